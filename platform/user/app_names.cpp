#include "platform/user/app_names.h"

namespace velt::ui {

AppNames AppNamesFromPath(const std::string& winExePath) {
    size_t slash = winExePath.find_last_of("\\/:");
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = winExePath.rfind('.');
    bool hasExtension = dot != std::string::npos && dot >= nameStart;
    AppNames names;
    names.appName = winExePath.substr(nameStart, hasExtension ? dot - nameStart : std::string::npos);
    names.exeName = names.appName;
    names.helpFilePath = (hasExtension ? winExePath.substr(0, dot) : winExePath) + ".HLP";
    return names;
}

// As the C run-time's start-up code does it: a quoted name runs to its
// closing quote, an unquoted one to the first character at or below blank;
// then everything at or below blank is skipped.
std::string ArgumentsAfterProgramName(const std::string& commandLine) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t i = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        size_t close = commandLine.find('"', 1);
        i = close == std::string::npos ? commandLine.size() : close + 1;
    } else {
        while (i < commandLine.size() && !blank(commandLine[i])) ++i;
    }
    while (i < commandLine.size() && blank(commandLine[i])) ++i;
    return commandLine.substr(i);
}

}  // namespace velt::ui
