// MoveFileExA: a move now, or one queued for the next system start.
#include <filesystem>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/system/host_move.h"
#include "platform/system/next_start.h"
#include "platform/system/pending_renames.h"

namespace {

std::string BaseName(const std::string& win) {
    auto pos = win.find_last_of("\\/");
    return pos == std::string::npos ? win : win.substr(pos + 1);
}

// Windows keeps NT paths in the list: "\??\" and the full DOS path.
BOOL QueueForNextStart(LPCSTR existing, LPCSTR newName, DWORD flags) {
    if (velt::IsWin95Identity()) {
        // Windows 95 has no delayed moves; its callers write "Wininit.ini".
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    if (flags & MOVEFILE_COPY_ALLOWED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string source = "\\??\\" + velt::FullWinPath(existing);
    std::string target;
    if (newName && *newName) {
        if (flags & MOVEFILE_REPLACE_EXISTING) target = "!";
        target += "\\??\\" + velt::FullWinPath(newName);
    }
    velt::NextStartLock lock;
    auto entries = velt::ReadPendingRenames();
    entries.push_back(source);
    entries.push_back(target);
    if (!velt::WritePendingRenames(entries)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
    if (!existing || !*existing) {
        SetLastError(existing ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return QueueForNextStart(existing, newName, flags);
    if (!newName || !*newName) {
        SetLastError(newName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    velt::WinPathLookup from, to;
    struct stat sourceStat, targetStat;
    DWORD error = ERROR_SUCCESS;
    if (!velt::LookupWinPath(existing, from, &error, &sourceStat) ||
        !velt::LookupWinPath(newName, to, &error, &targetStat)) {
        SetLastError(error);
        return FALSE;
    }
    std::string source = std::move(from.host), target = std::move(to.host);
    velt::HostMoveOptions options;
    // What the lookups found needs no second look.
    if (from.exists) options.sourceStat = &sourceStat;
    if (to.exists) options.targetStat = &targetStat;
    // A rename that changes only the case finds the source as its target;
    // the new name is then taken as written.
    if (target == source) {
        std::string parent = std::filesystem::path(source).parent_path().string();
        target = parent + "/" + velt::HostName(BaseName(newName));
        options.targetStat = nullptr;
        if (target == source) {
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    options.replaceExisting = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    options.copyAllowed = (flags & MOVEFILE_COPY_ALLOWED) != 0;
    error = velt::HostMove(source, target, options);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
