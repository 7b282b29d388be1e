// FindFirstFileA, FindNextFileA and FindClose.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "platform/core/paths.h"
#include "platform/files/errno_map.h"
#include "platform/files/files.h"
#include "platform/files/find_search.h"

using velt::files::FindSearch;

namespace {

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Accepts wildcards and also an empty pattern, which FindFirstFileA deals with after it has
// checked the directory.
bool ValidPattern(const std::string& p) {
    for (char c : p) {
        // Where char is signed, a byte of 128 or more would be negative and fail the test below
        // 32; the cast keeps accented letters valid.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == ':' || IsSep(c)) return false;
    }
    return true;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
    if (!fileName || !*fileName) return Fail(ERROR_PATH_NOT_FOUND);
    if (!findData) return Fail(ERROR_INVALID_PARAMETER);
    std::string name = fileName;
    // MAX_PATH counts the final zero, so with its value of 260 the longest name taken has 259
    // characters.
    if (name.size() >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE);
    // The directory is everything up to the last separator; the rest is the
    // pattern ("C:*.txt" searches the current directory of drive C:).
    std::string dir, pattern;
    // "C:\data\*.txt" gives the directory "C:\data\" and the pattern "*.txt". The separator stays
    // with the directory, so that "C:\" remains the root and does not become "C:".
    std::size_t sep = name.find_last_of("\\/");
    if (sep != std::string::npos) {
        dir = name.substr(0, sep + 1);
        pattern = name.substr(sep + 1);
    } else if (name.size() >= 2 && name[1] == ':') {
        dir = name.substr(0, 2);
        pattern = name.substr(2);
    } else {
        dir = ".";
        pattern = name;
    }
    if (!ValidPattern(pattern)) return Fail(ERROR_INVALID_NAME);
    velt::WinPathLookup found;
    DWORD error = ERROR_SUCCESS;
    // A search reports a bad drive as a path not found; other lookup errors pass through.
    if (!velt::LookupWinPath(dir, found, &error)) return Fail(error == ERROR_INVALID_DRIVE ? ERROR_PATH_NOT_FOUND : error);
    if (!found.exists) return Fail(ERROR_PATH_NOT_FOUND);
    struct stat st;
    if (::stat(found.host.c_str(), &st) != 0) return Fail(velt::files::ErrorFromErrno(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    // A search for a directory's own name with a final separator finds nothing.
    if (pattern.empty()) return Fail(ERROR_FILE_NOT_FOUND);
    // The whole listing is read now, so files made or deleted later do not change what this search
    // returns.
    auto search = std::make_shared<FindSearch>(FindSearch::Read(found.host, pattern, found.isRoot));
    if (search->Empty()) return Fail(ERROR_FILE_NOT_FOUND);
    // Hands out the first entry, so FindNextFileA begins with the second. Empty was tested above,
    // so this call has an entry to give.
    search->Next(*findData);
    return velt::NewHandle(std::move(search));
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData) {
    auto search = velt::LookupHandleAs<FindSearch>(find);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // At the end the position stays put, so further calls fail in the same way until the handle is
    // closed.
    if (!search->Next(*findData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    // The lookup comes first so that a handle of another kind, such as an open file's, is refused
    // and not released.
    if (!velt::LookupHandleAs<FindSearch>(find) || !velt::ReleaseHandle(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
