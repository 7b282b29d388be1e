// Where the program name of a Windows command line ends, found the way
// CreateProcess finds it. Text work only: whether a name exists is the
// caller's question, so the rules can be checked on any input.
#pragma once

#include <functional>
#include <string>

namespace velt {

struct CommandSplit {
    std::string name;       // the program name, without its quotes
    std::string arguments;  // the rest of the command line, as written
};

// A command line that starts with a quote names the program up to the next
// quote (or the end), and nothing else is tried. Otherwise the name ends at a
// blank outside quotes; when exists is false for it, the longer names up to
// each further blank are asked in turn (several blanks are one step), so that
// an unquoted "C:\Program Files\x.exe" works. Quotes within such a name group
// blanks into it and are dropped. The first name that exists wins; false when
// none does. firstName is the first name asked ("" for an empty line).
bool SplitCommandProgram(const std::string& commandLine, const std::function<bool(const std::string&)>& exists,
                         CommandSplit& split, std::string& firstName);

}  // namespace velt
