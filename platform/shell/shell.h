// The shell's "open" (shellapi.h): addresses go to the desktop's URL opener.
#pragma once

#include "platform/core/wintypes.h"

constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_NOASSOC = 31;

// Verb "open" (or null) with an http, https or ftp address starts xdg-open
// with it and returns a value above 32. Anything else is refused: other
// schemes and file names with SE_ERR_NOASSOC, other verbs with
// SE_ERR_ACCESSDENIED; SE_ERR_FNF when the opener cannot be started.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int showCmd);

namespace velt::ui {
// Whether the text is an http, https or ftp address with a host and no
// blank or control character.
bool IsOpenableAddress(const char* text);
}  // namespace velt::ui
