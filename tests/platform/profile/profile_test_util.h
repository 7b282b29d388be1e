// Helpers of the profile tests: a read into a guarded buffer, and files under
// drive C: of the test's root.
#pragma once

#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/support/temp_root.h"

namespace velt::test {

constexpr DWORD kSentinel = 0xdeadbeef;

struct ReadResult {
    DWORD ret;
    std::string bytes;  // the buffer up to and including its first zero (two zeros for lists)
    DWORD error;
    bool guardIntact;   // nothing written past the capacity
};

// Calls GetPrivateProfileStringA with a buffer of `size` bytes followed by
// guard bytes. `list` keeps the buffer up to the double zero.
inline ReadResult Read(const char* section, const char* key, const char* def, DWORD size, const char* file,
                       bool list = false) {
    std::vector<char> buf(size + 16, '\xCC');
    SetLastError(kSentinel);
    ReadResult r;
    r.ret = GetPrivateProfileStringA(section, key, def, buf.data(), size, file);
    r.error = GetLastError();
    r.guardIntact = true;
    for (std::size_t i = size; i < buf.size(); ++i)
        if (buf[i] != '\xCC') r.guardIntact = false;
    std::size_t end = 0;
    if (list) {
        while (end + 1 < size && !(buf[end] == 0 && buf[end + 1] == 0)) ++end;
        end = end + 1 < size ? end + 2 : size;
    } else {
        while (end < size && buf[end] != 0) ++end;
        end = end < size ? end + 1 : size;
    }
    r.bytes.assign(buf.data(), end);
    return r;
}

// The bytes of a literal with its zeros, including the one that ends it.
template <std::size_t N>
std::string Z(const char (&s)[N]) {
    return std::string(s, N);
}

}  // namespace velt::test
