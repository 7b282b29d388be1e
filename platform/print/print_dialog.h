// The print dialog (Qt's, with the CUPS printers and printing to a PDF
// file) and the printer device context it returns.
//
// Without a dialog: a responder set by a test answers in its place, or the
// environment variable VELTPAT_PRINT_TO_PDF names a PDF file that the
// printing goes to (the dialog is then not shown, and the answer is OK).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/dialogs/message_box.h"  // IDOK, IDCANCEL
#include "platform/print/printer_module.h"
#include "platform/user/wnd.h"


constexpr DWORD PD_ALLPAGES = 0x00000000u;
constexpr DWORD PD_SELECTION = 0x00000001u;
constexpr DWORD PD_PAGENUMS = 0x00000002u;
constexpr DWORD PD_NOSELECTION = 0x00000004u;
constexpr DWORD PD_NOPAGENUMS = 0x00000008u;
constexpr DWORD PD_COLLATE = 0x00000010u;
constexpr DWORD PD_PRINTTOFILE = 0x00000020u;
constexpr DWORD PD_PRINTSETUP = 0x00000040u;
constexpr DWORD PD_NOWARNING = 0x00000080u;
constexpr DWORD PD_RETURNDC = 0x00000100u;
constexpr DWORD PD_RETURNIC = 0x00000200u;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400u;
constexpr DWORD PD_SHOWHELP = 0x00000800u;
constexpr DWORD PD_USEDEVMODECOPIES = 0x00040000u;
constexpr DWORD PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000u;
constexpr DWORD PD_DISABLEPRINTTOFILE = 0x00080000u;
constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000u;
constexpr DWORD PD_NONETWORKBUTTON = 0x00200000u;

struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;  // the printer device context with PD_RETURNDC, the caller's to delete
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
};

class CPrintDialog {
public:
    // As the framework's: PD_RETURNDC is added unless printSetupOnly.
    explicit CPrintDialog(BOOL printSetupOnly,
                          DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                          CWnd* parent = nullptr);
    CPrintDialog(const CPrintDialog&) = delete;
    CPrintDialog& operator=(const CPrintDialog&) = delete;
    ~CPrintDialog();

    // IDOK or IDCANCEL. With PD_RETURNDC, m_pd.hDC holds the printer's
    // device context after IDOK.
    int DoModal();
    HDC GetPrinterDC() const { return m_pd.hDC; }
    // The printer as the dialog reports it: the printer's name, its
    // "port" (the PDF file, or "CUPS:" and the printer's name) and driver.
    std::string GetDeviceName() const { return deviceName_; }
    std::string GetPortName() const { return portName_; }
    std::string GetDriverName() const { return driverName_; }

    PRINTDLGA m_pd;

private:
    void Accept(std::unique_ptr<velt::ui::PrinterBackend> printer);
    CWnd* parent_;
    std::string deviceName_;
    std::string portName_;
    std::string driverName_;
};

namespace velt::ui {

// What a responder answers in place of the user.
struct PrintDialogAnswer {
    int result = 2;  // IDOK or IDCANCEL
    // For IDOK with PD_RETURNDC: the device context to return (a recording
    // one, say); null makes a PDF printer on pdfFile.
    HDC dc = nullptr;
    std::string pdfFile;
    std::string deviceName;
    std::string portName;
};
using PrintDialogResponder = std::function<PrintDialogAnswer(const PRINTDLGA& request)>;
// Replaces the dialog until cleared with an empty responder.
void SetPrintDialogResponder(PrintDialogResponder responder);

// A printer device context over a printer (which it takes over).
HDC CreatePrinterDC(std::unique_ptr<PrinterBackend> printer);
// A printer that writes a PDF file.
std::unique_ptr<PrinterBackend> PdfPrinter(const std::string& hostPath);

}  // namespace velt::ui
