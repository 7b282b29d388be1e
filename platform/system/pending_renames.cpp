/*
 * Stores the moves waiting for the next system start as one registry value, a flat list of strings
 * in pairs of source and target. The list is read and written whole, so adding a pair means
 * reading, appending and writing back. The functions take no lock themselves: callers hold a
 * NextStartLock across the whole sequence, or two programs could overwrite each other's pairs.
 */
#include "platform/system/pending_renames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/core/root.h"
#include "platform/registry/registry.h"

namespace velt {

namespace {
constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kValue = "PendingFileRenameOperations";
}  // namespace

NextStartLock::NextStartLock() {
    std::string path = StateDir() + "/next_start.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Waits until no other holder is left; a signal that interrupts the wait only starts it again.
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

NextStartLock::~NextStartLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

std::vector<std::string> ReadPendingRenames() {
    std::vector<std::string> entries;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return entries;
    DWORD type = 0, size = 0;
    std::string data;
    // The first query asks for the size, the second fetches the data. A failed second query sets
    // size to 0, which leaves the list empty.
    if (RegQueryValueExA(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        data.resize(size);
        if (RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) !=
            ERROR_SUCCESS)
            size = 0;
        data.resize(size);
    }
    RegCloseKey(key);
    // A list ends at its first empty string; pairs may hold an empty target,
    // so the strings are taken as they come and the double zero ends them.
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t end = data.find('\0', pos);
        if (end == std::string::npos) end = data.size();
        // With "a", "", "b", "c" stored, the empty string at index 2 has data after it and is kept
        // as a target; the zero at index 7, the last of 8 bytes, ends the list.
        if (end == pos && (end + 1 >= data.size())) break;  // the final terminator
        entries.push_back(data.substr(pos, end - pos));
        pos = end + 1;
    }
    return entries;
}

bool WritePendingRenames(const std::vector<std::string>& entries) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    std::string data;
    for (const auto& e : entries) {
        data += e;
        data += '\0';
    }
    // Without this extra zero, an empty target at the end of the list would be read as the
    // terminator and its deletion lost.
    data += '\0';
    LSTATUS rc = RegSetValueExA(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void ClearPendingRenames() {
    HKEY key = nullptr;
    // If the key cannot be opened, the list is left as it is. Only the value is deleted, not the
    // key.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, kValue);
    RegCloseKey(key);
}

}  // namespace velt
