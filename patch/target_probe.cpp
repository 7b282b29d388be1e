#include "patch/target_probe.h"

#include <cstdio>
#include <vector>

#include "platform/files/files.h"
#include "platform/version/version.h"

namespace {

// The fixed file version of a version resource. A bare name is taken in the
// current directory: the module search would find another file of that name.
bool ReadFileVersion(const std::string& path, FileVersion& version) {
    std::string name = path.find_first_of("\\/:") == std::string::npos ? ".\\" + path : path;
    // One reading of the file gives the size and the block.
    std::vector<BYTE> block;
    if (!ReadFileVersionInfo(name.c_str(), block)) return false;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || !value || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    auto high = [](DWORD d) { return static_cast<WORD>(d >> 16); };
    auto low = [](DWORD d) { return static_cast<WORD>(d & 0xFFFF); };
    version.parts = {high(info->dwFileVersionMS), low(info->dwFileVersionMS), high(info->dwFileVersionLS),
                     low(info->dwFileVersionLS)};
    return true;
}

}  // namespace

std::string FileVersion::Text() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    return buffer;
}

TargetProbe ProbeTarget(const std::string& target, const std::string& source) {
    TargetProbe probe;
    probe.attributes = GetFileAttributesA(target.c_str());
    if (probe.attributes != INVALID_FILE_ATTRIBUTES && ReadFileVersion(target, probe.oldVersion)) {
        probe.hasOld = true;
        probe.hasNew = ReadFileVersion(source, probe.newVersion);
    }
    return probe;
}
