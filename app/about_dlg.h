// The about box, offered in the wizard frame's window menu: the utility's
// version, author and copyright from its own version block.
#pragma once

#include "platform/ui/dialog.h"

class CVELTAboutDlg : public CDialog {
public:
    static constexpr UINT IDD = 144;
    static constexpr int IDC_ABOUT_TEXT = 1029;

    explicit CVELTAboutDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
