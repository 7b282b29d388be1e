// The framework's window class, as far as the application object needs it.
// Dialogs and child windows build on it.
#pragma once

#include "platform/core/wintypes.h"

class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd();

    HWND GetSafeHwnd() const { return m_hWnd; }

    HWND m_hWnd = nullptr;
};
