#include "products/product_search_dlg.h"

CVELTProductSearchDlg::CVELTProductSearchDlg(CWnd* parent) : CSubDlgDialog(IDD, parent) {}
