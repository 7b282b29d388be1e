// Window classes (RegisterClassA and the framework's AfxRegisterWndClass):
// a name for the style, cursor and background that windows made by
// CWnd::Create or CWnd::CreateEx with that class name get. The procedure of
// a class is not called: the framework's windows take their messages
// through their message maps.
#pragma once

#include <string>

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"
#include "platform/resource/cursor.h"
#include "platform/gdi/gdi.h"

struct HBRUSH__;
using HBRUSH = HBRUSH__*;

using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_SAVEBITS = 0x0800;

constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// The framework's window procedure: does nothing and returns 0 here.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Names compare without regard to case. A second registration of a name
// fails with ERROR_CLASS_ALREADY_EXISTS.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
// ERROR_CLASS_DOES_NOT_EXIST for names never registered.
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* windowClass);

// The framework's default class: no style, cursor, background or icon.
inline constexpr char AFX_DEFAULT_WND_CLASS[] = "AfxWnd";
// A registered class with these, named after them, registered once; the
// name stays valid for the life of the process.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);

namespace velt::ui {
// The class of that name (null or unknown: the default class).
WNDCLASSA WindowClassOf(LPCSTR className);
}  // namespace velt::ui
