#include "products/found_products_dlg.h"

CVELTFoundProductsDlg::CVELTFoundProductsDlg(CWnd* parent) : CSubDlgDialog(IDD, parent) {}

BOOL CVELTFoundProductsDlg::OnInitDialog() {
    CSubDlgDialog::OnInitDialog();
    CWnd* list = GetDlgItem(IDC_PRODUCTS);
    SetTabEnds(list, list);
    return TRUE;
}
