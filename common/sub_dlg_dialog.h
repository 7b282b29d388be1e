// The base of the wizard's pages: a child dialog without caption that the
// frame creates modeless inside itself. The frame's own dialog navigation
// does not reach into a child dialog, so each page names its first and
// last tab stop ("tab ends"); the page leaves a Tab at its end to the frame,
// and the frame hands a Tab from its edge buttons to the page (see
// CVELTAutomatedUpdate). Frame and page then make one Tab cycle.
#pragma once

#include "platform/dialogs/dialog.h"

class CVELTWizardFrame;

class CSubDlgDialog : public CDialog {
public:
    CSubDlgDialog(UINT templateId, CWnd* parent);

    // Remembers the page's first and last control in tab order.
    void SetTabEnds(CWnd* first, CWnd* last);
    // Forward: focuses the first tab stop, else the last. False when that
    // end is not set, or cannot take the focus now (disabled or hidden):
    // the frame's navigation then goes on as usual.
    bool FocusTabEnd(bool forward);

    CWnd* GetFirstTabStop() const { return firstTabStop_; }
    CWnd* GetLastTabStop() const { return lastTabStop_; }

    // The wizard frame around the page, or null when the page stands alone.
    CVELTWizardFrame* GetWizardFrame() const;

    BOOL PreTranslateMessage(MSG* msg) override;

private:
    CWnd* firstTabStop_ = nullptr;
    CWnd* lastTabStop_ = nullptr;
};
