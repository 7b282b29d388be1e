// Finding the help file that a program names.
#pragma once

#include <string>

namespace velt::ui {

// Host path of the help file: the name as a Windows path (relative to the
// current directory), else its file name in exeDir (a host directory),
// looked up without regard to case. Empty when neither exists.
std::string FindHelpFile(const std::string& winName, const std::string& exeDir);

// The directory of the running executable (host path).
std::string OwnExecutableDir();

}  // namespace velt::ui
