// Top-level windows of other programs, over X11 through xcb. No display
// means no windows.
#pragma once

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT WM_CLOSE = 0x0010;

// Null parent: the top of the Z order of the desktop's top-level windows.
HWND GetTopWindow(HWND parent);
HWND GetWindow(HWND window, UINT command);
int GetClassNameA(HWND window, LPSTR className, int maxCount);
int GetWindowTextA(HWND window, LPSTR text, int maxCount);
BOOL IsWindow(HWND window);
BOOL SetForegroundWindow(HWND window);
BOOL ShowWindow(HWND window, int cmdShow);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
