// Progress bars: a position within a range (0 to 100 unless set).
#pragma once

#include "platform/user/wnd.h"

class CProgressCtrl : public CWnd {
public:
    void SetRange(short lower, short upper);
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // The position is kept within the range. Returns the one before.
    int SetPos(int pos);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();  // wraps to the start past the end, as Windows does
};
