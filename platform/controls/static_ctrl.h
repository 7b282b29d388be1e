// Static controls: texts, icons and pictures.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/user/wnd.h"

class CStatic : public CWnd {
public:
    // The picture stays the caller's (the control shows a copy). Returns the
    // one set before. A control without SS_CENTERIMAGE or
    // SS_REALSIZECONTROL takes the picture's size.
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;
};
