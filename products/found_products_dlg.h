// The wizard's found-products page (template 502).
//
// PLACEHOLDER: the list of found products with its check boxes and
// tooltip is built with the found-products page; until then the page only
// shows its template, with its list as both tab ends.
#pragma once

#include "app/sub_dlg_dialog.h"

class CVELTFoundProductsDlg : public CSubDlgDialog {
public:
    static constexpr UINT IDD = 502;
    static constexpr int IDC_PRODUCTS = 1011;
    explicit CVELTFoundProductsDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
