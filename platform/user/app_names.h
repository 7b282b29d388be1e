// The names that the framework derives from the executable's path and from
// the command line.
#pragma once

#include <string>

namespace velt::ui {

struct AppNames {
    std::string appName;       // file name without its extension
    std::string exeName;       // the same, as the framework keeps it
    std::string helpFilePath;  // the path with its extension replaced by ".HLP"
};

// From the executable's Windows path ("C:\PROGS\VELTPat.exe").
AppNames AppNamesFromPath(const std::string& winExePath);

// The command line after the program name and the white space after it, as
// the start-up code of a Windows program hands it to the framework. A quoted
// program name ends at its closing quote.
std::string ArgumentsAfterProgramName(const std::string& commandLine);

}  // namespace velt::ui
