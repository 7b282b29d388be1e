#include "app/about_text.h"

#include <vector>

#include "platform/version/version.h"

namespace {

// One string of the block's English (Unicode) table; empty when missing.
std::string BlockString(const std::vector<BYTE>& block, const char* name) {
    std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || !value) return {};
    const char* text = static_cast<const char*>(value);
    size_t n = 0;
    while (n < length && text[n] != '\0') ++n;
    return std::string(text, n);
}

}  // namespace

std::string AboutBoxText() {
    // Named without a directory, as the own product version is read: the
    // module search finds our own file first.
    static const char kModule[] = "VELTPat.exe";
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(kModule, &handle);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(kModule, handle, size, block.data())) return {};
    std::string text = "Version: " + BlockString(block, "ProductVersion");
    for (const char* name : {"Author", "LegalCopyright"}) {
        std::string value = BlockString(block, name);
        if (!value.empty()) text += "\n" + value;
    }
    return text;
}
