// The outside programs that a patch starts: the self-extracting archive,
// which unpacks itself beside itself, and the program a patch names to run
// after its files are in. Both run hidden; both delete their program file
// after success.
#pragma once

#include <functional>
#include <string>

#include "platform/core/wintypes.h"

// Runs the archive through the command interpreter ("COMSPEC" /C archive
// -o -d directory, each path in quotes when it holds a blank) and waits for
// it at most 30 seconds. True when it ended within that time with exit
// status 0; the archive is then deleted. On a time-out the interpreter is
// terminated with everything it started.
bool ExplodeArchive(const std::string& archivePath);

// Starts a command line hidden: its program, found once as the process start
// finds it, must lie inside programDir (links and ".." resolved), else it is
// not run and the result is false. With wait exactly 1 it is waited for in steps
// of waitTime milliseconds, at most 82 of them, the main window repainted
// after each step that ran out; when they all run out the program is
// terminated with what it started and the result is false. Any other wait
// starts it and goes on. On success a command line without arguments has its
// program deleted; one with arguments deletes nothing.
bool RunProgram(const std::string& commandLine, const std::string& programDir, int wait, DWORD waitTime);

// What repaints the application's main window between the waits. An empty
// hook restores the default, UpdateWindow of the framework's main window.
void SetRepaintHook(std::function<void()> hook);
