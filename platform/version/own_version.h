// The utility's own version block. On this platform the utility is not a PE
// file, so its block is compiled in; the module search hands it out where it
// finds "VELTPat.exe".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velt::version {

inline constexpr std::string_view kOwnExecutableName = "VELTPat.exe";

const std::vector<std::uint8_t>& OwnVersionBlock();

}  // namespace velt::version
