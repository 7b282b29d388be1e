// Runs the built utility (build/bin/VELTPat.exe) as a child process, the way
// a user or a game starts it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velt::test {

struct UtilityRun {
    int exitCode = -1;     // -1: did not end in time (then killed)
    std::string boxes;     // VELTPAT_MESSAGEBOX_LOG: "caption\ttext\ttype" lines
    std::string help;      // VELTPAT_HELP_LOG: "file\tcommand\tdata" lines
};

// Starts the utility with one command-line argument string (split by the
// shell's rules is not wanted: the utility sees exactly these arguments),
// the host working directory and extra environment; waits up to timeoutMs.
UtilityRun RunUtility(const std::vector<std::string>& args, const std::string& hostCwd,
                      const std::map<std::string, std::string>& env = {}, int timeoutMs = 60000);

}  // namespace velt::test
