// The system cursors and the application-wide cursor.
#pragma once

#include <cstdint>

#include "platform/core/wintypes.h"

struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;

#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#endif

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)

constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// The system cursors by their IDC_ ids, for any instance; anything else
// fails with ERROR_RESOURCE_NAME_NOT_FOUND.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName);

// Shows the cursor over the whole application until the next call and
// returns the previous one. The arrow gives every window its own cursor
// back (as Windows does on the next mouse move); others override them all.
// Before a QApplication exists the choice is only remembered.
HCURSOR SetCursor(HCURSOR cursor);
