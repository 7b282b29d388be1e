// The wizard's product search page (template 501).
//
// PLACEHOLDER: the search itself (StartSearch on command 1010, the
// animation, the tooltip, the status texts and moving the wizard on) is
// built with the product search; until then the page only shows its
// template and ignores command 1010.
#pragma once

#include "app/sub_dlg_dialog.h"

class CVELTProductSearchDlg : public CSubDlgDialog {
public:
    static constexpr UINT IDD = 501;
    static constexpr int IDC_START = 1010;
    explicit CVELTProductSearchDlg(CWnd* parent = nullptr);
};
