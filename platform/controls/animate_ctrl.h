// Animation controls: play a clip resource (frame strips here, in place of
// AVI clips). ACS_CENTER centres the frames in the control; without it the
// control takes the frames' size when a clip opens. ACS_TRANSPARENT lets
// the dialog show through. The parent gets WM_COMMAND with ACN_START and
// ACN_STOP as playing starts and ends.
#pragma once

#include "platform/user/wnd.h"

constexpr WORD ACN_START = 1;
constexpr WORD ACN_STOP = 2;

class CAnimateCtrl : public CWnd {
public:
    // A clip resource by number; FALSE when there is none. Shows frame 0.
    BOOL Open(UINT resourceId);
    BOOL Open(LPCSTR resourceName);  // MAKEINTRESOURCEA(id)
    // Frames from to to (0xFFFF or -1: the last), repeat times (-1: without
    // end), starting now. FALSE when no clip is open.
    BOOL Play(UINT from, UINT to, UINT repeat);
    BOOL Stop();
    // Closes the clip: the control shows nothing.
    BOOL Close();
    BOOL Seek(UINT frame);
    BOOL IsPlaying() const;
};
