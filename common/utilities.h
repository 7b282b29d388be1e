// Small helpers that many parts of the utility share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/wintypes.h"

// Handles the messages that are waiting for the window (or for the
// application's main window) and returns at once; it never waits.
void PumpMessages(HWND window);

// Creates every directory of the path that is followed by a backslash, from
// the root down ("C:\A\B\file.exe" makes C:\A\ and C:\A\B\). Failures are
// ignored, since an existing directory fails too; always true.
bool CreateDirectoryPath(const std::string& path);

// The utility's own "ProductVersion" ("4, 0, 0, 0"). Leaves the output as
// it is when the version block cannot be read.
void GetOwnProductVersion(std::string& version);

bool IsWindowsNT();

// Replaces every occurrence of a character; a zero replacement removes them.
void ReplaceChar(std::string& text, char find, char replacement);

// The size of a file, or -1 when it cannot be opened.
std::int64_t LocalFileSize(const std::string& path);
