// What the benchmarks read of a process (/proc) and hand a child they start.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace velt::bench {

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A field of /proc/PID/status in KiB ("VmHWM:", "VmRSS:"); pid 0 is this
// process. 0 when it is missing or the process is gone.
inline long StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
    return 0;
}

// The peak resident size, in KiB.
inline long PeakRssKiB(pid_t pid = 0) { return StatusKiB(pid, "VmHWM:"); }

// This process's environment without what a child is to get afresh: its
// display, its Qt platform and the personality's settings.
inline std::vector<std::string> InheritedEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("DISPLAY=", 0) && v.rfind("QT_QPA_PLATFORM=", 0) && v.rfind("VELTPAT_", 0)) env.push_back(v);
    }
    return env;
}

}  // namespace velt::bench
