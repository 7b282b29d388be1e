// Device contexts of live windows: the paint bracket of WM_PAINT
// (BeginPaint, EndPaint, CPaintDC) and drawing at any time (GetDC,
// ReleaseDC, CClientDC), and invalidation, which any thread may ask for.
// What a window's device context draws stays in the window until drawn
// over, and copying from it (BitBlt) reads it back.
#pragma once

#include "platform/gdi/dc.h"

class CWnd;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;  // the background still needs erasing
    RECT rcPaint;  // the part to paint; drawing is clipped to it
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

constexpr UINT WM_ERASEBKGND = 0x0014;

// For windows made by CWnd::Create (the framework's own painted windows);
// null for other windows.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// Adds the rectangle (the whole client area for null) to what the next
// WM_PAINT paints, with the background to erase when erase is set. Safe
// from any thread: from another than the user-interface thread it takes
// effect when that thread next handles its messages.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

private:
    HWND window_;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;

private:
    HWND window_;
};
