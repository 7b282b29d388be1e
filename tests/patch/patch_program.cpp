// A stand-in for the program a patch runs, or for a slow archive: notes its
// start and its arguments, then sleeps in personality time.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system/clock.h"

int main(int argc, char** argv) {
    if (const char* mark = std::getenv("VELT_PROGRAM_MARK")) {
        if (FILE* f = std::fopen(mark, "a")) {
            std::fprintf(f, "%d", static_cast<int>(::getpid()));
            for (int i = 1; i < argc; ++i) std::fprintf(f, " %s", argv[i]);
            std::fprintf(f, "\n");
            std::fclose(f);
        }
    }
    const char* sleep = std::getenv("VELT_PROGRAM_SLEEP");
    if (sleep && std::strcmp(sleep, "forever") == 0)
        Sleep(INFINITE);
    else if (sleep)
        Sleep(static_cast<DWORD>(std::strtoul(sleep, nullptr, 10)));
    return 0;
}
