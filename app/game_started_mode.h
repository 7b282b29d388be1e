// The run a game starts: close the game, apply the patch it prepared in the
// temporary directory, and restart it.
#pragma once

#include <string>

#include "platform/core/wintypes.h"

// How long the game's window may take to go after the close request
// (personality time). A game that asks its user first, or refuses, would
// otherwise hold the run for good; past it the run goes on as when the
// window turns up again: the user is asked to close it, and asked again.
inline constexpr DWORD kGameCloseBound = 60000;

// Closes the game's window (class and title must both match), applies the
// patch from the temporary directory to installedPath (prepared files, in
// directory mode), and runs restartCommand unless a file waits for the next
// system start.
void RunGameStartedMode(const std::string& gameTitle, const std::string& gameClass, const std::string& installedPath,
                        const std::string& restartCommand);
