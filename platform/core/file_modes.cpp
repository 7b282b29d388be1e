/*
 * Reads the umask from the process's status in /proc and tightens it where needed.
 */
#include "platform/core/file_modes.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velt {

mode_t CurrentUmask() {
    // Stands when /proc cannot be read or has no such line.
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

void NarrowUmask() {
    const mode_t mask = CurrentUmask();
    // The OR keeps stricter bits: 002 becomes 022, 007 becomes 027.
    if ((mask & 022) != 022) ::umask(mask | 022);
}

}  // namespace velt
