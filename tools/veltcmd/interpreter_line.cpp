/*
 * Walks the command line once with a single index, past the program name and any other words, and
 * takes what follows "/C" unchanged except for trailing blanks and line ends.
 */
#include "interpreter_line.h"

namespace velt {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

InterpreterLine ParseInterpreterLine(const std::string& s) {
    InterpreterLine line;
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && s[i] == '"') {
        std::size_t close = s.find('"', i + 1);
        i = close == std::string::npos ? s.size() : close + 1;
    } else {
        while (i < s.size() && !IsBlank(s[i])) ++i;
    }
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size()) break;
        // Only these two characters are compared, so the command may follow them directly: "/Cdir"
        // yields "dir", and "/c  dir a " yields "dir a".
        if (s[i] == '/' && i + 1 < s.size() && (s[i + 1] == 'C' || s[i + 1] == 'c')) {
            i += 2;
            while (i < s.size() && IsBlank(s[i])) ++i;
            line.run = true;
            line.command = s.substr(i);
            while (!line.command.empty() && (IsBlank(line.command.back()) || line.command.back() == '\r' ||
                                              line.command.back() == '\n'))
                line.command.pop_back();
            return line;
        }
        while (i < s.size() && !IsBlank(s[i])) ++i;  // a switch or word of no interest
    }
    return line;
}

}  // namespace velt
