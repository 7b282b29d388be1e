// Builds a VS_VERSIONINFO block in memory, laid out as a resource compiler
// lays it out, so that the utility's own block and test blocks read exactly
// like those of PE files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/version/version.h"

namespace velt::version {

struct VersionStringTable {
    std::string key;  // language and code page, "040904B0"
    std::vector<std::pair<std::string, std::string>> strings;  // name, value (Windows-1252)
};

struct VersionBlockContents {
    bool hasFixed = true;
    VS_FIXEDFILEINFO fixed{};
    std::vector<VersionStringTable> tables;
    std::vector<std::pair<WORD, WORD>> translations;  // language, code page
};

// A fixed part with the same file and product version, for a 32-bit
// Windows application.
VS_FIXEDFILEINFO MakeFixedFileInfo(WORD major, WORD minor, WORD build, WORD revision);

// The block (its root's wLength is its size), or an empty vector when the
// contents would not fit the 64 KiB that a block's 16-bit lengths allow.
std::vector<std::uint8_t> BuildVersionBlock(const VersionBlockContents& layout);

}  // namespace velt::version
