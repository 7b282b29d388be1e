#include "patch/patch_details_dlg.h"

#include <cstdlib>
#include <new>

#include "platform/files/files.h"

namespace {

constexpr int kMargin = 7;
// Information texts come from the update server: more than this is not
// read (the rest would not be readable in the dialog anyway).
constexpr DWORD kMaxTextBytes = 8u << 20;

// The control's rectangle in its parent's client coordinates.
RECT ChildRect(CWnd* control, CWnd* parent) {
    RECT r{};
    control->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

}  // namespace

BEGIN_MESSAGE_MAP(CVELTPatchDetailsDlg, CDialog)
    ON_BN_CLICKED(IDC_CONTINUE, &CVELTPatchDetailsDlg::OnContinue)
    ON_BN_CLICKED(IDC_CANCEL_PATCH, &CVELTPatchDetailsDlg::OnCancelPatch)
    ON_BN_CLICKED(IDC_PRINT, &CVELTPatchDetailsDlg::OnPrint)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CVELTPatchDetailsDlg::CVELTPatchDetailsDlg(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CVELTPatchDetailsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    LoadText();
    // Gone whether it could be read or not: the caller downloaded it for
    // this one showing.
    DeleteFileA(textPath_.c_str());
    LayOutControls();
    return TRUE;  // the first control of the template, "&Abbrechen"
}

void CVELTPatchDetailsDlg::LoadText() {
    HANDLE file = CreateFileA(textPath_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD length = GetFileSize(file, nullptr);
    if (length == INVALID_FILE_SIZE) length = 0;
    if (length > kMaxTextBytes) length = kMaxTextBytes;
    std::string text;
    try {
        text.resize(static_cast<size_t>(length) + 2);
    } catch (const std::bad_alloc&) {
        CloseHandle(file);
        MessageBoxA(GetSafeHwnd(), "Nicht genug Speicher, um fortzufahren.", nullptr, MB_ICONSTOP | MB_OK);
        std::exit(0);
    }
    DWORD read = 0;
    if (!ReadFile(file, text.data(), length, &read, nullptr)) read = 0;
    text.resize(read);
    CloseHandle(file);
    // A window text ends at its first zero byte, as the edit control's does.
    SetDlgItemText(IDC_DETAILS_TEXT, text.c_str());
}

void CVELTPatchDetailsDlg::OnContinue() { EndDialog(IDOK); }

void CVELTPatchDetailsDlg::OnCancelPatch() { EndDialog(IDCANCEL); }

void CVELTPatchDetailsDlg::OnPrint() { PrintDetails(); }

void CVELTPatchDetailsDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayOutControls();
}

void CVELTPatchDetailsDlg::LayOutControls() {
    CWnd* cont = GetDlgItem(IDC_CONTINUE);
    CWnd* cancel = GetDlgItem(IDC_CANCEL_PATCH);
    CWnd* print = GetDlgItem(IDC_PRINT);
    CWnd* text = GetDlgItem(IDC_DETAILS_TEXT);
    if (!cont || !cancel || !print || !text) return;
    RECT client{};
    GetClientRect(&client);
    const int cw = client.right - client.left;
    const int ch = client.bottom - client.top;

    int right = cw - kMargin;
    int printTop = 0;
    for (CWnd* button : {cont, cancel, print}) {
        RECT r = ChildRect(button, this);
        int w = r.right - r.left, h = r.bottom - r.top;
        int left = right - w, top = ch - kMargin - h;
        button->MoveWindow(left, top, w, h);
        right = left - kMargin;
        printTop = top;
    }
    int height = printTop - 2 * kMargin;
    int width = cw - 2 * kMargin;
    text->MoveWindow(kMargin, kMargin, width > 0 ? width : 0, height > 0 ? height : 0);
}
