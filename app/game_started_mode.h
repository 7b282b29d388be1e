// The run a game starts: close the game, apply the patch it prepared in the
// temporary directory, and restart it.
#pragma once

#include <string>

void RunGameStartedMode(const std::string& gameTitle, const std::string& gameClass, const std::string& installedPath,
                        const std::string& restartCommand);
