/*
 * Answers the options that the programs share and words their errors. AnswerToolOptions tries
 * AnswerStandardOption first, so that --help and --version are not refused as unknown, then turns
 * away other first arguments that start with "--". Both write status only when they return true.
 */
#include "platform/core/tool_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velt {

const char* ProgramVersion() { return VELTPAT_VERSION; }

bool AnswerToolOptions(int argc, char** argv, const ToolText& tool, int& status) {
    if (AnswerStandardOption(argc, argv, tool, status)) return true;
    if (argc < 2 || !IsLongOption(argv[1])) return false;
    status = UsageError(tool, std::string("unrecognized option '") + argv[1] + "'");
    return true;
}

// A null argument gives false, and "--" alone counts as an option.
bool IsLongOption(const char* argument) { return argument && argument[0] == '-' && argument[1] == '-'; }

bool AnswerStandardOption(int argc, char** argv, const ToolText& tool, int& status) {
    if (argc < 2) return false;
    const std::string first = argv[1];
    if (first == "--help") {
        std::printf("%s\n%s", tool.usage, tool.help);
        // The flush brings out a failed write, such as to a full disk, while the status can still
        // report it.
        status = std::fflush(stdout) == 0 ? 0 : 1;
        return true;
    }
    if (first == "--version") {
        std::printf("%s (VELTPat) %s\n", tool.name, ProgramVersion());
        status = std::fflush(stdout) == 0 ? 0 : 1;
        return true;
    }
    return false;
}

int UsageError(const ToolText& tool, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n%s\nTry '%s --help' for more information.\n", tool.name, problem.c_str(),
                 tool.usage, tool.name);
    return kUsageStatus;
}

void SayFileError(const ToolText& tool, const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", tool.name, file.c_str(), reason.c_str());
}

// Call it before anything else that may change errno.
std::string ErrnoText() { return std::strerror(errno); }

}  // namespace velt
