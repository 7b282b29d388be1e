// The profile calls: find the file, then read through the cache or rewrite
// the file as a whole.
#include "platform/profile/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/profile/profile_cache.h"
#include "platform/profile/profile_editor.h"
#include "platform/profile/profile_reads.h"

namespace {

using namespace velt::profile;

constexpr LPCSTR kWinIni = "WIN.INI";

// Writers of this process take turns; readers never wait for them.
std::mutex g_writeMutex;

// Host paths of the files seen so far, by full Windows path: a file that
// is still there is still where it was, so a read costs one stat.
std::mutex g_pathMutex;
std::unordered_map<std::string, std::string> g_hostPaths;

void ForgetHostPaths() {
    std::lock_guard lock(g_pathMutex);
    g_hostPaths.clear();
}

// A name without a directory means that file in the Windows directory, as on
// Windows. A missing name means the Windows initialisation file.
bool FullPathOf(LPCSTR fileName, std::string& full, DWORD& error) {
    std::string win = fileName ? fileName : kWinIni;
    if (win.empty()) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    if (win.find_first_of("\\/:") == std::string::npos) win = velt::WindowsDirWin() + "\\" + win;
    full = velt::FullWinPath(win);
    return true;
}

// The document of a profile file (null when missing), and its host path.
DocumentPtr Load(LPCSTR fileName, std::string& host, DWORD& error) {
    static bool registered = (velt::RegisterResetHook(&ForgetHostPaths), true);
    (void)registered;
    std::string full;
    if (!FullPathOf(fileName, full, error)) return nullptr;
    {
        std::lock_guard lock(g_pathMutex);
        auto it = g_hostPaths.find(full);
        if (it != g_hostPaths.end()) host = it->second;
    }
    if (!host.empty()) {
        if (DocumentPtr doc = LoadProfile(host, error)) return doc;
        std::lock_guard lock(g_pathMutex);
        g_hostPaths.erase(full);
    }
    if (!velt::WinToHost(full, host, &error)) return nullptr;
    DocumentPtr doc = LoadProfile(host, error);
    if (doc) {
        std::lock_guard lock(g_pathMutex);
        if (g_hostPaths.size() >= 4096) g_hostPaths.clear();
        g_hostPaths[full] = host;
    }
    return doc;
}

// Write through a link to the file it names, not over the link.
void FollowLink(std::string& host) {
    struct stat st;
    if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (::realpath(host.c_str(), buf)) host = buf;
    }
}

bool HasLineBreak(LPCSTR s) {
    for (; s && *s; ++s)
        if (*s == '\r' || *s == '\n') return true;
    return false;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool IsBlank(LPCSTR s) { return TrimProfileSpace(s).empty(); }

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue, LPSTR returnedString, DWORD size,
                               LPCSTR fileName) {
    if (!returnedString || size == 0) return 0;
    std::string host;
    DWORD error = ERROR_SUCCESS;
    DocumentPtr doc = Load(fileName, host, error);
    return ReadProfileString(doc.get(), appName, keyName, defaultValue, returnedString, size);
}

UINT GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue, LPCSTR fileName) {
    if (!appName || !keyName) return static_cast<UINT>(defaultValue);
    std::string host;
    DWORD error = ERROR_SUCCESS;
    DocumentPtr doc = Load(fileName, host, error);
    return ReadProfileInt(doc.get(), appName, keyName, defaultValue);
}

BOOL WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR value, LPCSTR fileName) {
    std::string host;
    DWORD error = ERROR_SUCCESS;
    if (!appName && !keyName && !value) {
        // Windows' "flush" call: nothing is held back here, but the next read
        // starts afresh. Windows reports FALSE for it.
        std::string full;
        if (FullPathOf(fileName, full, error) && velt::WinToHost(full, host, &error)) ForgetProfile(host);
        return FALSE;
    }
    if (!appName) return Fail(ERROR_FILE_NOT_FOUND);
    // Windows crashes on empty names; a line break would let the text make
    // sections and keys of its own.
    if (IsBlank(appName) || (keyName && IsBlank(keyName))) return Fail(ERROR_INVALID_PARAMETER);
    if (HasLineBreak(appName) || HasLineBreak(keyName) || HasLineBreak(value)) return Fail(ERROR_INVALID_PARAMETER);
    std::string full;
    if (!FullPathOf(fileName, full, error)) return Fail(error);

    std::lock_guard lock(g_writeMutex);
    // The file's place is looked up afresh: a write may create it.
    if (!velt::WinToHost(full, host, &error)) return Fail(error);
    FollowLink(host);
    DocumentPtr doc = LoadProfile(host, error);
    struct stat st;
    const bool exists = ::stat(host.c_str(), &st) == 0;
    if (!doc && exists) return Fail(error);  // there, but not readable (or too large)
    if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(host.c_str(), W_OK) != 0))
        return Fail(ERROR_ACCESS_DENIED);  // a read-only file stays as it is

    const ProfileDocument empty{std::string()};
    const ProfileDocument& current = doc ? *doc : empty;
    std::string bytes;
    if (!keyName) {
        if (!DeleteProfileSection(current, appName, bytes)) return TRUE;
    } else if (!value) {
        if (!DeleteProfileKey(current, appName, keyName, bytes)) return TRUE;
    } else {
        bytes = SetProfileValue(current, appName, keyName, value);
    }
    if (doc && bytes == doc->Bytes()) return TRUE;

    FileIdentity id;
    if (!ReplaceFile(host, bytes, id, error)) {
        if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;
        return Fail(error);
    }
    StoreProfile(host, std::make_shared<const ProfileDocument>(std::move(bytes)), id);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue, LPSTR returnedString, DWORD size) {
    return GetPrivateProfileStringA(appName, keyName, defaultValue, returnedString, size, kWinIni);
}

UINT GetProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue) {
    return GetPrivateProfileIntA(appName, keyName, defaultValue, kWinIni);
}

BOOL WriteProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR value) {
    return WritePrivateProfileStringA(appName, keyName, value, kWinIni);
}
