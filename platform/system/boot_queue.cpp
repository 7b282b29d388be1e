// The next-start queues carried out as a system start would.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/core/text.h"
#include "platform/system/host_move.h"
#include "platform/system/next_start.h"
#include "platform/system/pending_renames.h"

namespace velt {

namespace {

constexpr const char* kPendingQueue = "PendingFileRenameOperations";
constexpr const char* kWininitQueue = "Wininit.ini";

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string StripNtPrefix(const std::string& p) { return p.rfind("\\??\\", 0) == 0 ? p.substr(4) : p; }

// Runs one step and writes its outcome into action. A path that does not convert to a host path
// ends the step with done still false, and nothing on disk is touched.
void Carry(BootAction& action, bool replace) {
    std::string source, target;
    DWORD error = ERROR_SUCCESS;
    if (!WinToHost(action.source, source, &error) ||
        (action.kind == BootAction::Kind::Rename && !WinToHost(action.target, target, &error))) {
        action.error = error;
        return;
    }
    if (action.kind == BootAction::Kind::Delete) {
        error = HostDelete(source);
        // Nothing left to delete is what the step asked for.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) error = ERROR_SUCCESS;
    } else {
        HostMoveOptions options;
        options.replaceExisting = replace;
        // Lets HostMove copy and delete when source and target lie on different file systems.
        options.copyAllowed = true;
        options.refuseInUse = false;  // nothing is in use while the system starts
        error = HostMove(source, target, options);
    }
    action.error = error;
    action.done = error == ERROR_SUCCESS;
}

void RunPendingRenames(std::vector<BootAction>& actions) {
    auto entries = ReadPendingRenames();
    // Entries come in pairs of source and target; the bound i + 1 skips a last entry without a
    // partner.
    for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
        BootAction action;
        action.queue = kPendingQueue;
        action.source = StripNtPrefix(entries[i]);
        std::string target = entries[i + 1];
        bool replace = !target.empty() && target[0] == '!';
        if (replace) target.erase(0, 1);
        target = StripNtPrefix(target);
        action.kind = target.empty() ? BootAction::Kind::Delete : BootAction::Kind::Rename;
        action.target = target;
        Carry(action, replace);
        actions.push_back(action);
    }
    // The list is cleared even when steps failed, so a failed step is not tried again at the next
    // boot.
    if (!entries.empty()) ClearPendingRenames();
}

// The file is read line by line: it holds one "NUL=" line per deletion, which
// no profile read can tell apart.
void RunWininit(std::vector<BootAction>& actions) {
    std::string ini;
    if (!WinToHost(WindowsDirWin() + "\\Wininit.ini", ini)) return;
    std::ifstream in(ini, std::ios::binary);
    if (!in) return;
    std::string line;
    bool inRename = false;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            auto close = t.find(']');
            // For "[Rename]" close is 7 and the six characters from index 1 are compared. Any
            // other section, or a header without "]", switches the reading off.
            inRename = close != std::string::npos && EqualsNoCase(Trim(t.substr(1, close - 1)), "rename");
            continue;
        }
        if (!inRename) continue;
        auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        // Lines read target=source, the reverse of the registry pairs: "C:\b.dll=C:\a.dll" moves
        // a.dll to b.dll.
        std::string target = Trim(t.substr(0, eq));
        std::string source = Trim(t.substr(eq + 1));
        if (source.empty()) continue;
        BootAction action;
        action.queue = kWininitQueue;
        action.source = source;
        if (EqualsNoCase(target, "NUL")) {
            action.kind = BootAction::Kind::Delete;
        } else {
            action.kind = BootAction::Kind::Rename;
            action.target = target;
        }
        // This queue has no mark for replacing, so an existing target is always allowed to be
        // replaced.
        Carry(action, true);
        actions.push_back(action);
    }
    in.close();
    std::string bak;
    // Moving the file aside keeps its steps from running at the next boot; a Wininit.bak from an
    // earlier run is replaced.
    if (WinToHost(WindowsDirWin() + "\\Wininit.bak", bak)) {
        HostMoveOptions options;
        options.replaceExisting = true;
        options.refuseInUse = false;
        HostMove(ini, bak, options);
    }
}

// A file that cannot be read gives an empty string, which RunBootQueueIfNewBoot takes as no boot
// recorded yet.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

void RecordBoot() {
    std::string id = CurrentBootId();
    if (id.empty()) return;
    std::string file = BootIdFile();
    // The id is written to a second file and renamed over the first, so a reader never finds a
    // half-written id. The inner block closes the stream before the rename.
    std::string tmp = file + ".new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << id << "\n";
        if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
}

// The caller holds the NextStartLock. The boot is recorded after both queues, so a run cut short
// before that is taken up again by the next program to start. With no steps at all the result is
// true.
bool RunLocked(std::vector<BootAction>* actionsOut) {
    std::vector<BootAction> actions;
    RunPendingRenames(actions);
    RunWininit(actions);
    RecordBoot();
    bool ok = true;
    for (const auto& a : actions) ok = ok && a.done;
    if (actionsOut) *actionsOut = std::move(actions);
    return ok;
}

}  // namespace

std::string CurrentBootId() { return ReadFirstLine("/proc/sys/kernel/random/boot_id"); }

std::string BootIdFile() { return StateDir() + "/boot_id"; }

bool RunBootQueue(std::vector<BootAction>* actions) {
    NextStartLock lock;
    return RunLocked(actions);
}

void RunBootQueueIfNewBoot() {
    std::string current = CurrentBootId();
    if (current.empty()) return;  // no way to tell a new boot
    NextStartLock lock;
    // Compared under the lock: of two programs starting together, the second waits, then finds the
    // id recorded by the first and returns.
    if (ReadFirstLine(BootIdFile()) == current) return;
    RunLocked(nullptr);
}

}  // namespace velt
