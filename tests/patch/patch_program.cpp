// A stand-in for the program a patch runs, or for a slow archive: notes its
// start and its arguments, then sleeps in personality time.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/clock.h"

// Adds "pid args..." to the mark file. The whole new file is written under a
// name of its own and renamed into place, so that a reader that sees the
// mark file sees the pid in it.
void Mark(const char* mark, int argc, char** argv) {
    std::string text;
    if (FILE* old = std::fopen(mark, "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, old)) > 0;) text.append(buffer, n);
        std::fclose(old);
    }
    text += std::to_string(static_cast<int>(::getpid()));
    for (int i = 1; i < argc; ++i) text += std::string(" ") + argv[i];
    text += "\n";
    const std::string temporary = std::string(mark) + "." + std::to_string(static_cast<int>(::getpid())) + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return;
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) == 0 && written) std::rename(temporary.c_str(), mark);
}

int main(int argc, char** argv) {
    if (const char* mark = std::getenv("VELT_PROGRAM_MARK")) Mark(mark, argc, argv);
    const char* sleep = std::getenv("VELT_PROGRAM_SLEEP");
    if (sleep && std::strcmp(sleep, "forever") == 0)
        Sleep(INFINITE);
    else if (sleep)
        Sleep(static_cast<DWORD>(std::strtoul(sleep, nullptr, 10)));
    return 0;
}
