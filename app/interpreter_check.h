// Makes sure that no game interpreter of the publisher is running before
// anything is patched.
#pragma once

#include <functional>
#include <string>

#include "platform/core/wintypes.h"

// The wait between two tries; Sleep unless a test watches the tries.
using InterpreterWait = std::function<void(DWORD milliseconds)>;

inline constexpr int kInterpreterTries = 6;
inline constexpr DWORD kInterpreterTryWait = 3300;

// Walks the top-level windows from the top of the Z order. A window whose
// class contains "GxiWin" is brought to the foreground and given time to
// close; the six tries are shared by every such window of the walk. When one
// stays open, tells the user (caption: the application's name) and returns
// false.
bool CheckGameInterpreters(const std::string& caption, const InterpreterWait& wait = {});
