// The wizard's first page: what the utility is about to do. Its texts are
// all in its template (500); it has no tab stops of its own.
#pragma once

#include "common/sub_dlg_dialog.h"
#include "resources/resource.h"

class CVELTIntroDlg : public CSubDlgDialog {
public:
    static constexpr UINT IDD = IDD_INTRO;
    explicit CVELTIntroDlg(CWnd* parent = nullptr);
};
