// The personality's root: a Wine-style prefix that holds drive C:, the
// drive mappings and the registry; or a real Wine prefix that a player's
// games live in.
#pragma once

#include <string>

namespace velt {

// Host path of the root, without a trailing slash: VELTPAT_ROOT, else
// WINEPREFIX, else $XDG_DATA_HOME/veltpat (~/.local/share/veltpat). A root of
// our own is made on first use with drive_c/WINDOWS/{SYSTEM32|SYSTEM,TEMP},
// dosdevices/c: and z:; a Wine prefix is taken as it is.
const std::string& RootDir();

// The root's host path when it is a Wine prefix, "" when it is a root of our
// own. It is one when WINEPREFIX chose it, or when it holds system.reg.
const std::string& WinePrefixDir();

// Where the personality keeps files of its own beside the registry (named
// mutexes, locks, the boot record): the root itself, or for a Wine prefix a
// folder outside it ($XDG_STATE_HOME/veltpat/wine-HASH), since a player's
// prefix gets nothing that Wine does not know.
const std::string& StateDir();

// Makes sure the root exists; cheap after the first call.
void EnsureRoot();

// True when the personality reports Windows 95 (VELTPAT_WINVER=95).
bool IsWin95Identity();

// The personality's folders as Windows paths; only TEMP ends with a backslash.
// In a Wine prefix they are spelt as the prefix has them (C:\windows).
std::string WindowsDirWin();  // C:\WINDOWS
std::string SystemDirWin();   // C:\WINDOWS\SYSTEM32, or SYSTEM as Windows 95
std::string TempDirWin();     // C:\WINDOWS\TEMP\ with its backslash

// Host path of the running executable (/proc/self/exe).
std::string OwnExecutableHostPath();

// Absolute host path of a program of ours installed beside the running one,
// or else in VELTPAT_BIN (the build's bin/ for tests); "" when neither has it.
std::string CompanionProgramHostPath(const std::string& name);

// Forgets every cached piece of personality state (root, current directory,
// open registry, profile cache) so that a changed environment takes effect.
// Tests call it between cases; modules register what they must forget.
void ResetPersonality();
void RegisterResetHook(void (*hook)());

}  // namespace velt
