// The PE fixtures built for these tests, and what python3-pefile reads
// from them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/version/version.h"

namespace velt::test {

// Host path of a fixture DLL (full64.dll, full32.dll, newer32.dll,
// rcdata64.dll, other_id64.dll, bare64.dll; far64.dll is full64.dll's
// resources behind 40 KB of data).
std::string FixturePath(const std::string& name);
std::vector<std::uint8_t> ReadFixture(const std::string& name);

// Copies a fixture into drive C: under a Windows-relative host path.
void InstallFixture(const std::string& name, const std::string& relativeToC);

struct PefileView {
    bool ok = false;
    DWORD fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
    // "TABLE\NAME" -> value in Windows-1252
    std::map<std::string, std::string> strings;
};
PefileView ReadWithPefile(const std::string& hostPath);

// "%d.%d.%d.%d" of a pair of version double words.
std::string VersionText(DWORD ms, DWORD ls);

// GetFileVersionInfoSizeA + GetFileVersionInfoA into a buffer; empty on failure.
std::vector<std::uint8_t> LoadVersionInfo(const std::string& winPath);

// VerQueryValueA of a text value, or "<none>" when the query fails.
std::string QueryString(const std::vector<std::uint8_t>& info, const std::string& path);

}  // namespace velt::test
