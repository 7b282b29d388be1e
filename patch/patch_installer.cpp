#include "patch/patch_installer.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/diagnostic_log.h"
#include "patch/entry_path.h"
#include "patch/entry_target.h"
#include "patch/file_installer.h"
#include "patch/install_room.h"
#include "patch/instruction_file.h"
#include "patch/program_runner.h"
#include "patch/read_ahead.h"
#include "patch/target_probe.h"
#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/dialogs/message_box.h"
#include "platform/files/files.h"
#include "platform/files/private_dir.h"
#include "platform/profile/profile.h"
#include "platform/system/replaced_release.h"

namespace {

// A profile value read with a buffer of 260 bytes.
std::string ReadValue(const char* section, const std::string& key, const char* fallback, const std::string& file) {
    char buffer[260] = {};
    GetPrivateProfileStringA(section, key.c_str(), fallback, buffer, sizeof buffer, file.c_str());
    return buffer;
}

std::string FileKey(int n) { return "File" + std::to_string(n); }

// A name or path as compared without regard to case.
std::string NameKey(std::string name) {
    for (char& c : name) c = velt::Cp1252Upper(c);
    return name;
}

// The patch file that an entry names, for comparing entries.
std::string SourceKey(const std::string& entry) {
    std::string sourceName, destination;
    if (!SplitFileEntry(entry, sourceName, destination)) return {};
    return NameKey(std::move(sourceName));
}

constexpr const char* kInstructionKey = "VELTPAT.INF";

// "C:\..." and nothing relative to the current directory or drive.
bool IsAbsoluteDirectory(const std::string& path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
}

}  // namespace

CVELTPatchInstaller::CVELTPatchInstaller() : CVELTPatchInstaller(PatchFromArchive) {}

CVELTPatchInstaller::CVELTPatchInstaller(int mode) : mode_(mode) {}

CVELTPatchInstaller::~CVELTPatchInstaller() = default;

bool CVELTPatchInstaller::ApplyPatch(const CVELTProduct& product) {
    success_ = true;
    deleteList_.clear();
    FixDirectories(product);
    std::string instructions = SourceDir + kInstructionFile;
    // Without a program of the patch nothing else runs between installing
    // and deleting: one look at the other processes serves the whole patch.
    std::optional<velt::InUseScanScope> wholePatch;
    if (!SourceDir.empty() && ReadValue("Run", "RunEXE", "", instructions).empty()) wholePatch.emplace();
    if (!success_) {
        // What a failed explosion left may be cut short: installing it
        // would put a part of a file over a whole one.
        LogPrintf("Explosion failed, nothing applied from %s\n", SourceDir.c_str());
    } else if (GetFileAttributesA(instructions.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Without instructions there is no new level to record: the old one
        // stays, so that the next run offers the patch again.
        LogPrintf("No %s in %s, nothing applied\n", kInstructionFile, SourceDir.c_str());
        success_ = false;
    } else {
        // Nothing runs when the files could not go in at all.
        if (InstallFiles(instructions)) RunPatchProgram(instructions);
        // Read before the patch files go: the instruction file may list
        // itself among them.
        std::string version = ReadValue("Info", "PatchVersion", "0.0.0.0", instructions);
        DeletePatchFiles();
        if (success_) RecordPatchVersion(version);
    }
    // An archive that found no private directory has no source directory:
    // a bare name would delete in the current directory.
    if (!SourceDir.empty()) {
        std::string upper = SourceDir + "VELTPAT.INF";
        DeleteFileA(upper.c_str());
        LogPrintf("Delete File %s\n", upper.c_str());
    }
    // Without a product directory (the utility's own update) what the
    // archive left stays where the archive lay, the temporary directory.
    if (mode_ == PatchFromArchive) stage_.Remove(DestDir.empty() && success_ ? archiveDir_ : std::string());
    return success_;
}

void CVELTPatchInstaller::FixDirectories(const CVELTProduct& product) {
    if (mode_ == PatchFromDirectory) {
        SourceDir = product.PatchPath;
        // Names are appended to it.
        if (!SourceDir.empty() && SourceDir.back() != '\\') SourceDir += '\\';
        DestDir = product.Directory;
        return;
    }
    archiveDir_ = ArchiveSourceDir(product.PatchPath);
    DestDir = ArchiveDestDir(archiveDir_);
    success_ = StageAndExplode(product.PatchPath);
    SourceDir = stage_.Directory();
}

bool CVELTPatchInstaller::StageAndExplode(const std::string& archivePath) {
    stage_.Remove();
    if (!stage_.Prepare(archivePath, !DestDir.empty()) || !stage_.Verify()) return false;
    return ExplodeArchive(stage_.Archive());
}

bool CVELTPatchInstaller::InstallFiles(const std::string& instructions) {
    // One look at the other processes' open files, and at each drive's
    // link, serves many files in a row.
    velt::InUseScanScope scan;
    velt::DriveLinkBatch drives;
    velt::ReplacedFileRelease release;
    std::vector<std::string> entries;
    {
        velt::ProfileReadBatch reads;
        for (int n = 1; n <= kMostFileEntries; ++n) {
            std::string entry = ReadValue("Files", FileKey(n), "", instructions);
            if (entry.empty()) break;
            entries.push_back(std::move(entry));
        }
    }
    std::vector<PlannedEntry> plan = PlanEntries(entries, ReadValue("Run", "RunEXE", "", instructions).empty());
    std::vector<PlannedCopy> copies;
    for (const PlannedEntry& planned : plan)
        if (planned.check == EntryCheck::Ok)
            copies.push_back({SourceDir + planned.target.sourceName, planned.target.target, planned.mayMove});
    if (!RoomForCopies(copies)) return false;
    // What each file's install reads before it moves the file is read ahead
    // for the targets that no other entry touches.
    const std::vector<std::size_t> readAhead = TargetsReadAhead(plan);
    ReadAhead<TargetProbe> probes(readAhead.size(), [&](std::size_t k) {
        const PlannedEntry& planned = plan[readAhead[k]];
        return ProbeTarget(planned.target.target, SourceDir + planned.target.sourceName);
    });
    for (std::size_t i = 0, k = 0; i < plan.size(); ++i) {
        const bool ahead = k < readAhead.size() && readAhead[k] == i;
        InstallEntry(plan[i], ahead ? &probes.Get(k++) : nullptr);
    }
    if (entries.size() == static_cast<std::size_t>(kMostFileEntries) &&
        !ReadValue("Files", FileKey(kMostFileEntries + 1), "", instructions).empty())
        LogPrintf("Entries after File%d ignored\n", kMostFileEntries);
    return true;
}

bool CVELTPatchInstaller::RoomForCopies(const std::vector<PlannedCopy>& copies) {
    RoomShortage shortage;
    if (HasRoomForCopies(copies, shortage)) return true;
    LogPrintf("Not enough room in %s: %llu bytes needed, %llu free, nothing installed\n", shortage.directory.c_str(),
              static_cast<unsigned long long>(shortage.needed), static_cast<unsigned long long>(shortage.available));
    const auto kib = [](std::uint64_t bytes) { return static_cast<unsigned long long>((bytes + 1023) / 1024); };
    char text[600];
    std::snprintf(text, sizeof text,
                  "Auf dem Laufwerk von %s ist nicht genug Platz für die Aktualisierung frei: benötigt werden %llu "
                  "KB, frei sind %llu KB.\nEs wurde nichts geändert. Bitte schaffen Sie Platz, und versuchen Sie es "
                  "noch einmal.",
                  shortage.directory.c_str(), kib(shortage.needed), kib(shortage.available));
    MessageBoxA(nullptr, text, "AutoAktualisierung", MB_OK | MB_ICONEXCLAMATION);
    success_ = false;
    return false;
}

std::vector<CVELTPatchInstaller::PlannedEntry> CVELTPatchInstaller::PlanEntries(const std::vector<std::string>& entries,
                                                                               bool mayMove) {
    // A patch file may take its target's place by a rename when nothing
    // needs it afterwards: not the instruction file, not a file that a later
    // entry installs again, none while a program of the patch is still to
    // run from the patch directory (mayMove false).
    std::unordered_map<std::string, std::size_t> lastUse;
    for (std::size_t i = 0; i < entries.size(); ++i) lastUse[SourceKey(entries[i])] = i;
    std::vector<PlannedEntry> plan(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PlannedEntry& planned = plan[i];
        planned.entry = entries[i];
        const std::string key = SourceKey(entries[i]);
        planned.mayMove = mayMove && lastUse[key] == i && key != kInstructionKey;
        planned.check = CheckEntryText(entries[i], DestDir, planned.target);
    }
    // Nothing is changed before every entry is checked: the looks for links
    // may all be taken at once.
    ReadAhead<char> links(plan.size(), [&](std::size_t i) -> char {
        return plan[i].check == EntryCheck::Ok && EntryPassesThroughLink(SourceDir, plan[i].target);
    });
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (links.Get(i)) plan[i].check = EntryCheck::LeavesDirectory;
    return plan;
}

std::vector<std::size_t> CVELTPatchInstaller::TargetsReadAhead(const std::vector<PlannedEntry>& plan) const {
    // A target that another entry replaces, or that is a patch file itself,
    // changes while the entries run: it is read when its turn comes.
    std::unordered_map<std::string, int> uses;
    for (const PlannedEntry& planned : plan) {
        if (planned.check != EntryCheck::Ok) continue;
        ++uses[NameKey(planned.target.target)];
        ++uses[NameKey(SourceDir + planned.target.sourceName)];
    }
    std::vector<std::size_t> ahead;
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i].check == EntryCheck::Ok && uses[NameKey(plan[i].target.target)] == 1) ahead.push_back(i);
    return ahead;
}

void CVELTPatchInstaller::InstallEntry(const PlannedEntry& planned, const TargetProbe* probe) {
    CurrentEntry = planned.entry;
    Destination = planned.target.destination;
    if (planned.check != EntryCheck::Ok) {
        LogRefusedEntry(planned.check, planned.entry);
        return;
    }
    std::string source = SourceDir + planned.target.sourceName;
    Destination = ResolveDestination(Destination, DestDir);
    LogPrintf("Copy from %s\n", source.c_str());
    // A file neither installed nor queued leaves the product between two
    // levels: the patch has not applied and is offered again next time.
    bool moved = false;
    const std::string target = Destination + LastComponent(planned.target.sourceName);
    if (target != planned.target.target) probe = nullptr;  // not the file that was read ahead
    if (!InstallFile(target, source, planned.mayMove, &moved, probe)) success_ = false;
    deleteList_.push_back({source, moved});
}

void CVELTPatchInstaller::RunPatchProgram(const std::string& instructions) {
    std::string runExe = ReadValue("Run", "RunEXE", "", instructions);
    if (runExe.empty()) return;
    // The program is one of the patch's files: it may not lie elsewhere.
    const std::string program = runExe.substr(0, runExe.find_first_of(" \t"));
    if (LeavesDirectory(program) || velt::PathPassesThroughLink(SourceDir, SourceDir + program)) {
        LogPrintf("Path leaves its directory in %s, program not run\n", runExe.c_str());
        success_ = false;
        return;
    }
    Destination = BuildRunCommand(SourceDir, runExe, DestDir);
    int wait = static_cast<int>(GetPrivateProfileIntA("Run", "Wait", 1, instructions.c_str()));
    DWORD waitTime = GetPrivateProfileIntA("Run", "WaitTime", 12000, instructions.c_str());
    LogPrintf("Run EXE: %s\n", Destination.c_str());
    // The program runs even after a failed file; it cannot make the patch whole.
    if (!RunProgram(Destination, SourceDir, wait, waitTime)) success_ = false;
}

void CVELTPatchInstaller::DeletePatchFiles() {
    velt::InUseScanScope scan;
    for (const PatchFile& file : deleteList_) {
        LogPrintf("Delete File %s\n", file.path.c_str());
        // A file renamed into the product is gone from here already.
        if (!file.moved) DeleteFileA(file.path.c_str());
    }
}

void CVELTPatchInstaller::RecordPatchVersion(const std::string& version) {
    LogPrintf("New patch ver %s\n", version.c_str());
    // Without a product directory there is no product to record it for: the
    // current directory's "KESTRO.INF" belongs to whatever lies there.
    if (!IsAbsoluteDirectory(DestDir)) {
        LogPrintf("No product directory: patch level not recorded\n");
        return;
    }
    std::string productFile = DestDir + "KESTRO.INF";
    WritePrivateProfileStringA("Ident", "PatchVersion", version.c_str(), productFile.c_str());
}
