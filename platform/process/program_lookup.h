// Finding the program of a Windows command line as CreateProcess does.
#pragma once

#include <string>

#include "platform/core/wintypes.h"
#include "platform/process/process.h"

namespace velt {

// The program name as SplitCommandProgram finds it, each name asked as a
// file: a name without an extension
// gets ".exe" when such a file exists. A bare name is searched for in the
// current, system and Windows directories and then along the host's PATH.
// False with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND in error.
bool FindProgram(const std::string& commandLine, ResolvedProgram& match, DWORD& error);

// lpApplicationName: a path (relative to the current directory), no search.
bool FindApplication(const std::string& applicationName, std::string& host, DWORD& error);

// The interpreter of the personality, "C:\WINDOWS\COMMAND.COM", is veltcmd:
// when it is asked for and missing from the root, it becomes a link to the
// veltcmd beside the running program or in VELTPAT_BIN.
void EnsureCommandInterpreter();

// Host path of a program on the host's PATH ("" when there is none).
std::string FindOnHostPath(const std::string& name);

}  // namespace velt
