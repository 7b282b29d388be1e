// What every program of ours answers on its command line as Linux tools do,
// beside its own (often Windows-style) syntax: --help and --version on
// standard output with status 0, a wrong option or a missing argument with a
// short usage on standard error and status 2, file errors as "name: file:
// reason".
#pragma once

#include <string>

namespace velt {

inline constexpr int kUsageStatus = 2;

// The environment line every program of the personality shares in its help.
#define VELT_ROOT_HELP "  VELTPAT_ROOT  the personality root (default ~/.local/share/veltpat)\n"

struct ToolText {
    const char* name;   // as the user types it: "veltreg"
    const char* usage;  // the usage lines, each "usage: ..." or indented
    const char* help;   // what --help prints after the usage lines
};

// The version of the whole program set ("4.0.0").
const char* ProgramVersion();

// Answers "--help" and "--version" as the first argument (only those, so
// that a Windows-style command line is left alone): true, with the exit
// status, when the program is done.
bool AnswerStandardOption(int argc, char** argv, const ToolText& tool, int& status);

// The same, and any other "--name" as the first argument is a wrong option
// (UsageError): for programs whose own syntax has no such options.
bool AnswerToolOptions(int argc, char** argv, const ToolText& tool, int& status);

// True for an argument that only a Linux-style option can be ("--name").
bool IsLongOption(const char* argument);

// "name: problem", then the usage lines, on standard error; returns 2.
int UsageError(const ToolText& tool, const std::string& problem);

// "name: file: reason" on standard error (UTF-8 text).
void SayFileError(const ToolText& tool, const std::string& file, const std::string& reason);

// The system's text for the calling thread's errno.
std::string ErrnoText();

}  // namespace velt
