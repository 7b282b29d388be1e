/*
 * Passes the template id to the page base and adds no behaviour.
 */
#include "app/intro_dlg.h"

CVELTIntroDlg::CVELTIntroDlg(CWnd* parent) : CSubDlgDialog(IDD, parent) {}
