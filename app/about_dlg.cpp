/*
 * Puts the text from AboutBoxText into its control as the dialog opens.
 */
#include "app/about_dlg.h"

#include "app/about_text.h"

CVELTAboutDlg::CVELTAboutDlg(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CVELTAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ABOUT_TEXT, AboutBoxText().c_str());
    return TRUE;
}
