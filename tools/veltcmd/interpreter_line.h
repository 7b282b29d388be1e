// The interpreter's own command line: switches, then "/C" and the command.
#pragma once

#include <string>

namespace velt {

struct InterpreterLine {
    bool run = false;     // "/C" was given
    std::string command;  // the rest of the line after "/C"
};

// The program name is skipped by the rule of a command line's first piece;
// switches before "/C" (and any other words) are ignored.
InterpreterLine ParseInterpreterLine(const std::string& commandLine);

}  // namespace velt
