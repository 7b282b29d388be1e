// The utility's answers on the terminal: --help and --version print and end
// without a window; another "--word" is a wrong option (status 2). A game's
// command line always holds "/" between its parts, so a line of "--" words
// without "/" or "\" can only be meant for the terminal.
#pragma once

// True, with the exit status, when the program is done.
bool AnswerTerminalOptions(int argc, char** argv, int& status);
