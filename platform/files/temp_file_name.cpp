// GetTempFileNameA: a file name in a directory that no other caller gets.
#include <cstdio>
#include <random>
#include <string>

#include "platform/files/files.h"

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = pathName;
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    base += std::string(prefix ? prefix : "").substr(0, 3);
    auto nameOf = [&](UINT n) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%X", n & 0xFFFF);
        return base + digits + ".TMP";
    };
    auto put = [&](const std::string& name) {
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        std::snprintf(tempFileName, MAX_PATH, "%s", name.c_str());
        return true;
    };
    // A number given: the name only, as on Windows.
    if (unique) return put(nameOf(unique)) ? unique & 0xFFFF : 0;
    static std::random_device seed;
    const UINT start = seed() % 0xFFFF + 1;
    for (UINT i = 0; i < 0xFFFF; ++i) {
        UINT n = (start + i - 1) % 0xFFFF + 1;
        const std::string name = nameOf(n);
        // Made here, so that no other caller gets the same name.
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return put(name) ? n : 0;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return 0;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
