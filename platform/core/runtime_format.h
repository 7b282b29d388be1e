// printf-style formatting as the Windows runtime does it by default: in the
// "C" locale, whatever locale the toolkit has set for the process (a
// decimal point, never a comma).
#pragma once

#include <cstdarg>
#include <string>

namespace velt {

// Empty when the format is refused.
std::string FormatV(const char* format, va_list args);

}  // namespace velt
