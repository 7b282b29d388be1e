/*
 * Host-side helpers let the tests prepare and inspect files without going through the calls under
 * test, and one helper writes a file through the API itself. The host helpers that change
 * something report no failure of chmod or setxattr, so a test notices only by its later checks.
 */
#include "tests/platform/files/files_test_util.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>

namespace velt::test {

void MakeHostDir(const std::string& hostPath) { std::filesystem::create_directories(hostPath); }

void SetHostMode(const std::string& hostPath, unsigned mode) { ::chmod(hostPath.c_str(), mode); }

std::string HostXattr(const std::string& hostPath) {
    // A value longer than this makes getxattr fail, which reads as no attribute at all.
    char buf[256];
    ssize_t n = ::getxattr(hostPath.c_str(), "user.DOSATTRIB", buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

void SetHostXattr(const std::string& hostPath, const std::string& value) {
    ::setxattr(hostPath.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0);
}

bool HostExists(const std::string& hostPath) {
    struct stat st;
    // lstat looks at the link itself, so a dangling link counts as existing.
    return ::lstat(hostPath.c_str(), &st) == 0;
}

bool WriteWinFile(const char* winPath, const std::string& bytes) {
    HANDLE h = CreateFileA(winPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    // Closing comes first in the expression so that the handle is released even when the write
    // failed.
    return CloseHandle(h) && ok;
}

}  // namespace velt::test
