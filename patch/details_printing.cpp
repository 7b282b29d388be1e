// "&Drucken": the edit control's text on the printer the user picks, one
// line per text line, as many lines to a page as fit.
#include <string>

#include "common/diagnostic_log.h"
#include "patch/patch_details_dlg.h"
#include "patch/print_lines.h"
#include "platform/gdi/dc.h"
#include "platform/print/print_dialog.h"

void CVELTPatchDetailsDlg::PrintDetails() {
    CPrintDialog dialog(FALSE,
                        PD_ALLPAGES | PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIES |
                            PD_RETURNDC,
                        nullptr);
    if (dialog.DoModal() != IDOK) return;
    CDC dc;
    if (!dc.Attach(dialog.GetPrinterDC())) return;

    // The document is named after the text file.
    size_t slash = textPath_.find_last_of('\\');
    std::string docName = slash == std::string::npos ? textPath_ : textPath_.substr(slash + 1);
    std::string port = dialog.GetPortName();
    LogPrintf("Printer path %s\n", port.c_str());

    int pageHeight = dc.GetDeviceCaps(VERTRES);
    TEXTMETRICA metrics{};
    dc.GetTextMetrics(&metrics);
    int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    LogPrintf("Printing will now begin");

    // The document goes to the printer itself. (Naming its port as the
    // output would, on this platform, make the port a file name.)
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = docName.c_str();
    if (dc.StartDoc(&info) <= 0) return;  // the device context goes with dc

    std::string text;
    GetDlgItemText(IDC_DETAILS_TEXT, text);
    velt::patch::PrintPages(dc, text, pageHeight, lineHeight);
    dc.EndDoc();
    dc.DeleteDC();
}
