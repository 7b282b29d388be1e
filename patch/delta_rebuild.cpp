/*
 * Turns the patches of an exploded delta archive into whole files in three steps. ReadSection
 * pairs each [Delta] entry with the installed file it builds on, a first pass compares the
 * signatures of those files, and a second pass builds, checks and renames each result. Installed
 * files are only read; writing happens in the source directory alone.
 */
#include "patch/delta_rebuild.h"

#include <vector>

#include "common/diagnostic_log.h"
#include "patch/entry_target.h"
#include "patch/instruction_file.h"
#include "platform/core/text.h"
#include "platform/delta/file_patch.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/system/next_start.h"

namespace {

// A missing key and an empty value both come back as "", which the numbered loops take as the end
// of their list. The buffer holds 259 characters and the final zero, so a longer value arrives
// cut.
std::string ReadValue(const char* section, const std::string& key, const std::string& file) {
    char buffer[260] = {};
    GetPrivateProfileStringA(section, key.c_str(), "", buffer, sizeof buffer, file.c_str());
    return buffer;
}

std::string Upper(std::string text) {
    for (char& c : text) c = velt::Cp1252Upper(c);
    return text;
}

// Here base is a path, while entry.base is the signature that the file at this path must have.
struct Rebuild {
    DeltaEntry entry;
    std::string base;  // the installed file
};

// The installed file that the first [Files] entry of this source replaces,
// checked as the installer checks it; empty when no entry names it.
std::string InstalledFileOf(const std::string& source, const std::string& instructions, const std::string& sourceDir,
                            std::string destDir) {
    const std::string key = Upper(source);
    for (int n = 1; n <= kMostFileEntries; ++n) {
        const std::string entry = ReadValue("Files", "File" + std::to_string(n), instructions);
        // Numbers must run without a gap: with File1, File2 and File4, the search ends at File3
        // and File4 is not seen.
        if (entry.empty()) break;
        EntryTarget target;
        // Entries before the wanted one are checked too, because a check may change destDir for
        // those after it. destDir is this function's own copy, so each search starts again from
        // the caller's directory.
        const EntryCheck check = CheckFileEntry(entry, sourceDir, destDir, target);
        // The name is compared before the result is looked at, so a refused entry for some other
        // file does not stop the search.
        if (Upper(target.sourceName) != key) continue;
        if (check != EntryCheck::Ok) {
            LogRefusedEntry(check, entry);
            return {};
        }
        return target.target;
    }
    return {};
}

// One bad entry fails the whole section. A section without entries is no error: rebuilds stays
// empty and the caller ends with Done.
bool ReadSection(const std::string& sourceDir, const std::string& destDir, std::vector<Rebuild>& rebuilds) {
    const std::string instructions = sourceDir + kInstructionFile;
    velt::ProfileReadBatch reads;
    for (int n = 1; n <= kMostDeltaEntries; ++n) {
        const std::string value = ReadValue(kDeltaSection, "Delta" + std::to_string(n), instructions);
        if (value.empty()) break;
        Rebuild rebuild;
        if (!ParseDeltaEntry(value, rebuild.entry)) {
            LogPrintf("Delta entry refused: %s\n", value.c_str());
            return false;
        }
        rebuild.base = InstalledFileOf(rebuild.entry.source, instructions, sourceDir, destDir);
        if (rebuild.base.empty()) {
            LogPrintf("Delta for %s names no file of the patch\n", rebuild.entry.source.c_str());
            return false;
        }
        rebuilds.push_back(std::move(rebuild));
    }
    return true;
}

}  // namespace

// Leaves out as it was when no signature can be made, for instance for a missing file.
bool FileSignature(const std::string& path, std::string& out) {
    char buffer[PATCH_SIGNATURE_BUFFER_SIZE] = {};
    if (!GetFilePatchSignatureA(path.c_str(), 0, nullptr, 0, nullptr, 0, nullptr, sizeof buffer, buffer)) return false;
    out = buffer;
    return true;
}

DeltaRebuild RebuildDeltaFiles(const std::string& sourceDir, const std::string& destDir, std::string* differing) {
    std::vector<Rebuild> rebuilds;
    if (!ReadSection(sourceDir, destDir, rebuilds)) return DeltaRebuild::Failed;
    // Every installed file is looked at before anything is rebuilt: one that
    // differs sends the whole patch to the full archive.
    for (const Rebuild& rebuild : rebuilds) {
        std::string signature;
        // A file that gives no signature counts as differing, so a missing installed file also
        // ends in BaseDiffers, not in Failed.
        if (!FileSignature(rebuild.base, signature) || signature != rebuild.entry.base) {
            LogPrintf("Delta base differs: %s\n", rebuild.base.c_str());
            if (differing) *differing = rebuild.base;
            return DeltaRebuild::BaseDiffers;
        }
    }
    for (const Rebuild& rebuild : rebuilds) {
        const std::string patch = sourceDir + rebuild.entry.source;
        // The result needs its own name because the patch is still being read: "A.DLL" is built as
        // "A.DLL.~DL". Being in the same directory also keeps the later rename on one volume.
        const std::string rebuilt = patch + ".~DL";
        std::string signature;
        if (!ApplyPatchToFileA(patch.c_str(), rebuild.base.c_str(), rebuilt.c_str(), 0)) {
            LogPrintf("Delta for %s not applied (error %lu)\n", rebuild.entry.source.c_str(),
                      static_cast<unsigned long>(GetLastError()));
            return DeltaRebuild::Failed;
        }
        // The check comes before the rename, so a wrong result never takes the place of its patch.
        if (!FileSignature(rebuilt, signature) || signature != rebuild.entry.result) {
            LogPrintf("Rebuilt %s differs from its signature\n", rebuild.entry.source.c_str());
            DeleteFileA(rebuilt.c_str());
            return DeltaRebuild::Failed;
        }
        // The whole file takes the patch's name, so the [Files] entry finds it unchanged. This
        // uses the patch up: if a later entry fails, the files done so far stay whole and the rest
        // are still patches.
        if (!MoveFileExA(rebuilt.c_str(), patch.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            LogPrintf("Rebuilt %s not put in place\n", rebuild.entry.source.c_str());
            DeleteFileA(rebuilt.c_str());
            return DeltaRebuild::Failed;
        }
        LogPrintf("Rebuilt %s from %s\n", rebuild.entry.source.c_str(), rebuild.base.c_str());
    }
    return DeltaRebuild::Done;
}
