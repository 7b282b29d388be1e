// The about box, offered in the wizard frame's window menu: the utility's
// version, author and copyright from its own version block.
#pragma once

#include "platform/dialogs/dialog.h"
#include "resources/resource.h"

class CVELTAboutDlg : public CDialog {
public:
    static constexpr UINT IDD = IDD_ABOUTBOX;

    explicit CVELTAboutDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
