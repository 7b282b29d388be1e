// File name patterns as FindFirstFile matches them.
#pragma once

#include <string>
#include <string_view>

namespace velt::files {

// Matches a Windows-1252 name against a pattern without regard to case.
// "*" is any run of characters and "?" any one, with the DOS rules that
// Windows keeps: "*.*" matches every name (also one without a dot), "*."
// matches names without a dot, "?" before a dot or at the end also matches
// nothing ("a?.txt" finds "a.txt"), and a final "." matches the end.
bool MatchDosPattern(std::string_view pattern, std::string_view name);

}  // namespace velt::files
