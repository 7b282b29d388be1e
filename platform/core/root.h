// The personality's root: a Wine-style prefix that holds drive C:, the
// drive mappings and the registry.
#pragma once

#include <string>

namespace velt {

// Host path of the root, without a trailing slash: VELTPAT_ROOT, or
// $XDG_DATA_HOME/veltpat (~/.local/share/veltpat). Made on first use with
// drive_c/WINDOWS/{SYSTEM32|SYSTEM,TEMP}, dosdevices/c: and z:.
const std::string& RootDir();

// Makes sure the root exists; cheap after the first call.
void EnsureRoot();

// True when the personality reports Windows 95 (VELTPAT_WINVER=95).
bool IsWin95Identity();

// The personality's folders as Windows paths; only TEMP ends with a backslash.
std::string WindowsDirWin();  // C:\WINDOWS
std::string SystemDirWin();   // C:\WINDOWS\SYSTEM32, or SYSTEM as Windows 95
std::string TempDirWin();     // C:\WINDOWS\TEMP\ with its backslash

// Host path of the running executable (/proc/self/exe).
std::string OwnExecutableHostPath();

// Forgets every cached piece of personality state (root, current directory,
// open registry, profile cache) so that a changed environment takes effect.
// Tests call it between cases; modules register what they must forget.
void ResetPersonality();
void RegisterResetHook(void (*hook)());

}  // namespace velt
