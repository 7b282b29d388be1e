// Writes GetCommandLineA() to the host file named by VELT_PROBE_OUT.
#include <cstdio>
#include <cstdlib>

#include "platform/process/process.h"

int main() {
    const char* out = std::getenv("VELT_PROBE_OUT");
    if (!out) return 2;
    FILE* f = std::fopen(out, "wb");
    if (!f) return 3;
    std::fputs(GetCommandLineA(), f);
    std::fclose(f);
    return 0;
}
