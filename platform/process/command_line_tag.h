// How a started program learns the exact Windows command line it was given:
// VELTPAT_CMDLINE holds the text and VELTPAT_CMDLINE_ARGV a digest of the
// host arguments it was turned into, so that a grandchild that inherited the
// variables but got other arguments is not fooled.
#pragma once

#include <string>
#include <vector>

namespace velt {

inline constexpr const char* kCommandLineVariable = "VELTPAT_CMDLINE";
inline constexpr const char* kCommandLineDigestVariable = "VELTPAT_CMDLINE_ARGV";

// Digest of the host arguments after the program (argv[1] on).
std::string ArgumentDigest(const std::vector<std::string>& hostArgumentsAfterProgram);

}  // namespace velt
