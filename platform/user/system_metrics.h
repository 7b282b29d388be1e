// System metrics and parameters (GetSystemMetrics, SystemParametersInfoA),
// the mouse capture and the foreground window, as the framework's screen
// and input state give them.
#pragma once

#include "platform/core/wintypes.h"
#include "platform/gdi/gdi.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;

// The primary screen; 0 for other indices. The cursor is 32 x 32, as on
// Windows at 96 dpi; the full-screen client area is the work area less a
// caption.
int GetSystemMetrics(int index);

constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;

struct NONCLIENTMETRICSA {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTA lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTA lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTA lfMenuFont;
    LOGFONTA lfStatusFont;
    LOGFONTA lfMessageFont;
};

// SPI_GETNONCLIENTMETRICS only: param points to a NONCLIENTMETRICSA whose
// cbSize is set. Every font is the application's font (negative pixel
// heights for the screen). Others fail with ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* param, UINT winIni);

// The window of ours that holds the mouse capture (a grab), or null.
HWND GetCapture();
// The active top-level window of this program; null while another
// program's window (or none) is active.
HWND GetForegroundWindow();
