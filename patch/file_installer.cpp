#include "patch/file_installer.h"

#include <array>
#include <cstdio>
#include <vector>

#include "common/diagnostic_log.h"
#include "common/process_flags.h"
#include "common/utilities.h"
#include "patch/target_probe.h"
#include "platform/core/text.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/system/next_start.h"
#include "platform/system/system.h"

namespace {

bool StartsWith(const std::string& text, const char* token) { return text.rfind(token, 0) == 0; }

std::string DirectoryOf(UINT (*get)(LPSTR, UINT)) {
    char buffer[260] = {};
    UINT n = get(buffer, sizeof buffer);
    return n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// The text from its first "\" on, the "\" included; empty without one.
std::string FromFirstBackslash(const std::string& text) {
    std::size_t slash = text.find('\\');
    return slash == std::string::npos ? std::string() : text.substr(slash);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Replacing the target as a delete and a copy would: CopyFileA writes the
// whole new file under a temporary name beside the target and renames it
// over the target, so that an interruption at any moment leaves the old file
// or the new one, never a part, and a failed copy leaves the old file. A
// source that may move is renamed over the target instead where both lie on
// one file system: as whole at every moment, with no data copied and no
// patch file left to delete. What would keep a delete from removing the
// target (in use, no right to remove it) stops either; hidden and system
// attributes, which only keep an overwrite from happening, go as they would
// with the deleted file.
enum class Replace { Done, CopyFailed, TargetBusy };

// Where the rename cannot be done (another file system, a patch directory
// that cannot be changed) the copy is made, and its error counts.
bool PutInPlace(const std::string& target, const std::string& source, bool mayMove, bool& moved) {
    moved = mayMove && MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    return moved || CopyFileA(source.c_str(), target.c_str(), FALSE) != FALSE;
}

Replace ReplaceTarget(const std::string& target, const std::string& source, DWORD attributes, bool mayMove,
                      bool& moved, DWORD& error) {
    constexpr DWORD kKeepOut = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    bool cleared = (attributes & kKeepOut) &&
                   SetFileAttributesA(target.c_str(), attributes & ~(kKeepOut | FILE_ATTRIBUTE_READONLY));
    if (PutInPlace(target, source, mayMove, moved)) return Replace::Done;
    error = GetLastError();
    if (cleared) SetFileAttributesA(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    bool targetRefused = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    return targetRefused && Exists(target) ? Replace::TargetBusy : Replace::CopyFailed;
}

bool QueueReplacement(const std::string& target, const std::string& source) {
    LogPrintf("Copy to: >>File is in use. File replace will occur when rebooted<<\n");
    RebootRequired = true;
    std::string temporary = QueuedReplacementName(target);
    if (temporary.empty() || !MoveFileA(source.c_str(), temporary.c_str())) {
        // Queuing without the new file in place would delete the installed
        // one at the next start and put nothing there.
        LogPrintf("Could not move %s beside %s, nothing queued\n", source.c_str(), target.c_str());
        return false;
    }
    LogPrintf("Update file location %s\n", temporary.c_str());
    if (IsWindowsNT()) {
        // The old file goes first, then the new one takes its name.
        MoveFileExA(target.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT);
    } else {
        WritePrivateProfileStringA("rename", target.c_str(), temporary.c_str(), "Wininit.ini");
    }
    return true;
}

}  // namespace

std::string ResolveDestination(const std::string& destination, std::string& destDir, bool create) {
    bool hasBackslash = create && destination.find('\\') != std::string::npos;
    std::string path;
    if (StartsWith(destination, "*DESTDIR")) {
        std::size_t slash = destination.find('\\');
        path = destDir + (slash == std::string::npos ? std::string() : destination.substr(slash + 1));
    } else if (StartsWith(destination, "*WINDOWSDIR")) {
        path = DirectoryOf(GetWindowsDirectoryA) + FromFirstBackslash(destination);
    } else if (StartsWith(destination, "*SYSTEMDIR")) {
        path = DirectoryOf(GetSystemDirectoryA) + FromFirstBackslash(destination);
    } else if (StartsWith(destination, "*KESTRODIR")) {
        for (char& c : destDir) c = velt::Cp1252Upper(c);
        std::size_t at = destDir.find("KESTRO");
        // Without "KESTRO" the prefix is empty: a relative KESTRO\.
        path = (at == std::string::npos ? std::string() : destDir.substr(0, at)) + "KESTRO" +
               FromFirstBackslash(destination);
    } else {
        path = destDir;
    }
    if (!path.empty() && path.back() != '\\') path += '\\';
    if (hasBackslash) CreateDirectoryPath(path);
    return path;
}

bool InstallFile(const std::string& target, const std::string& source, bool mayMove, bool* moved,
                 const TargetProbe* probed) {
    bool movedHere = false;
    if (!moved) moved = &movedHere;
    *moved = false;
    const TargetProbe probe = probed ? *probed : ProbeTarget(target, source);
    const DWORD attributes = probe.attributes;
    bool targetExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (targetExists && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);

    if (probe.hasOld) LogPrintf("Old file %s version %s \n", target.c_str(), probe.oldVersion.Text().c_str());
    if (probe.hasNew) LogPrintf("New file %s version %s \n", source.c_str(), probe.newVersion.Text().c_str());
    if (probe.hasOld && probe.hasNew && probe.newVersion.parts <= probe.oldVersion.parts) {
        LogPrintf("Copy to: >>File is an older or the same version then the one on the system<<\n");
        return true;
    }

    if (!targetExists) {
        // Nothing to lose: the file lands whole or not at all.
        bool copied = PutInPlace(target, source, mayMove, *moved);
        DWORD error = GetLastError();
        LogPrintf("Copy to %s\n", target.c_str());
        if (!copied) LogPrintf("Copying %s failed (error %lu)\n", source.c_str(), static_cast<unsigned long>(error));
        return copied;
    }
    DWORD error = ERROR_SUCCESS;
    switch (ReplaceTarget(target, source, attributes, mayMove, *moved, error)) {
        case Replace::Done:
            LogPrintf("Copy to %s\n", target.c_str());
            return true;
        case Replace::CopyFailed:
            LogPrintf("Copy to %s\n", target.c_str());
            LogPrintf("Copying %s failed (error %lu), the file on the system is kept\n", source.c_str(),
                      static_cast<unsigned long>(error));
            return false;
        case Replace::TargetBusy:
            return QueueReplacement(target, source);
    }
    return false;
}

std::string QueuedReplacementName(const std::string& target) {
    std::size_t sep = target.find_last_of("\\/:");
    std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    bool shortName = target.size() - nameStart < 3;
    std::string stem = shortName ? target + "." : target.substr(0, target.size() - 3);
    for (int n = 0; n < 100; ++n) {
        char suffix[4];
        if (n == 0)
            std::snprintf(suffix, sizeof suffix, "UPD");
        else if (n < 10)
            std::snprintf(suffix, sizeof suffix, "UP%d", n);
        else
            std::snprintf(suffix, sizeof suffix, "U%d", n);
        std::string candidate = stem + suffix;
        if (!Exists(candidate)) return candidate;
    }
    return {};
}
