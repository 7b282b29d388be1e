// Prints the ProductVersion that the module search finds for "VELTPat.exe".
// Built under the utility's name, so that it stands where the utility would.
#include <cstdio>
#include <vector>

#include "platform/version/version.h"

int main() {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA("VELTPat.exe", &handle);
    if (size == 0) {
        std::printf("error %u\n", GetLastError());
        return 1;
    }
    std::vector<char> info(size);
    LPVOID value = nullptr;
    UINT len = 0;
    if (!GetFileVersionInfoA("VELTPat.exe", handle, size, info.data()) ||
        !VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\ProductVersion", &value, &len)) {
        std::printf("error %u\n", GetLastError());
        return 1;
    }
    std::printf("%s\n", static_cast<const char*>(value));
    return 0;
}
