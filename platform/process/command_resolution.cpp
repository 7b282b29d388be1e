#include "platform/process/command_resolution.h"

namespace velt {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool SplitCommandProgram(const std::string& commandLine, const std::function<bool(const std::string&)>& exists,
                         CommandSplit& split, std::string& firstName) {
    firstName.clear();
    std::size_t i = 0;
    while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
    if (i == commandLine.size()) return false;
    if (commandLine[i] == '"') {
        const std::size_t close = commandLine.find('"', i + 1);
        firstName = commandLine.substr(i + 1, (close == std::string::npos ? commandLine.size() : close) - i - 1);
        if (!exists(firstName)) return false;
        split.name = firstName;
        split.arguments = close == std::string::npos ? "" : commandLine.substr(close + 1);
        return true;
    }
    std::string name;
    bool quoted = false;
    bool asked = false;
    for (std::size_t at = i; at <= commandLine.size(); ++at) {
        const bool end = at == commandLine.size();
        if (!end && commandLine[at] == '"') {
            quoted = !quoted;
            continue;
        }
        if (!end && (quoted || !IsBlank(commandLine[at]))) {
            name += commandLine[at];
            continue;
        }
        if (!asked) firstName = name;
        asked = true;
        if (exists(name)) {
            split.name = name;
            split.arguments = commandLine.substr(at);
            return true;
        }
        if (end) break;
        // The blanks join the next, longer name as they are written.
        while (at < commandLine.size() && IsBlank(commandLine[at])) name += commandLine[at++];
        if (at == commandLine.size()) break;
        --at;
    }
    return false;
}

}  // namespace velt
