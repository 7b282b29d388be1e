#include "common/utilities.h"

#include <algorithm>
#include <vector>

#include "platform/files/files.h"
#include "platform/system/system.h"
#include "platform/user/message_pump.h"
#include "platform/version/version.h"

void PumpMessages(HWND window) {
    // The framework dispatches whatever is pending for every window of the
    // thread; the download page relies on its own button being handled here.
    velt::ui::ProcessPendingEvents();
}

bool CreateDirectoryPath(const std::string& path) {
    // The head is the path up to its first backslash ("C:\"); a path without
    // one gives an empty head, and only that is tried.
    size_t first = path.find('\\');
    std::string head = first == std::string::npos ? std::string() : path.substr(0, first + 1);
    std::string rest = first == std::string::npos ? path : path.substr(first + 1);
    do {
        size_t next = rest.find('\\');
        size_t take = next == std::string::npos ? 0 : next + 1;
        head += rest.substr(0, take);
        rest.erase(0, take);
        CreateDirectoryA(head.c_str(), nullptr);
    } while (rest.find('\\') != std::string::npos);
    return true;
}

void GetOwnProductVersion(std::string& version) {
    // Named without a directory: the module search finds our own file first.
    static const char kModule[] = "VELTPat.exe";
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(kModule, &handle);
    if (size == 0) return;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(kModule, handle, size, block.data())) return;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\ProductVersion", &value, &length) || !value)
        return;
    const char* text = static_cast<const char*>(value);
    // The length counts the terminating zero when there is one.
    size_t n = 0;
    while (n < length && text[n] != '\0') ++n;
    version.assign(text, n);
}

bool IsWindowsNT() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return false;
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void ReplaceChar(std::string& text, char find, char replacement) {
    // Replacing a character by itself would never end, and the zero character
    // is never part of a text.
    if (find == '\0' || find == replacement) return;
    if (replacement == '\0') {
        text.erase(std::remove(text.begin(), text.end(), find), text.end());
    } else {
        std::replace(text.begin(), text.end(), find, replacement);
    }
}

std::int64_t LocalFileSize(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    CloseHandle(file);
    return (static_cast<std::int64_t>(high) << 32) | low;
}
