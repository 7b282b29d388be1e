// The wizard's first page: what the utility is about to do. Its texts are
// all in its template (500); it has no tab stops of its own.
#pragma once

#include "common/sub_dlg_dialog.h"

class CVELTIntroDlg : public CSubDlgDialog {
public:
    static constexpr UINT IDD = 500;
    explicit CVELTIntroDlg(CWnd* parent = nullptr);
};
