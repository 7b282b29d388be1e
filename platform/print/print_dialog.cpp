#include "platform/print/print_dialog.h"

#include <QFile>
#include <cstdlib>

#include "platform/core/delay_load.h"
#include "platform/core/own_modules.h"
#include "platform/user/application.h"
#include "platform/gdi/dc_device.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/dialogs/message_box.h"  // IDOK, IDCANCEL
#include "platform/print/printer_module.h"
#include "platform/gdi/screen_text.h"

// Loaded with the first print: the start has no use for Qt's printing.
VELT_DELAYED_FUNCTION(VELT_MODULE_VELTPRINT, velt::ui::PrinterModule*, VeltPrinterModule, (), ())

namespace velt::ui {

namespace {

PrintDialogResponder& Responder() {
    static PrintDialogResponder responder;
    return responder;
}

int g_nextJob = 1;

class PrinterDevice : public DcDevice {
public:
    explicit PrinterDevice(std::unique_ptr<PrinterBackend> p) : printer_(std::move(p)) {
        // A printer's own font: a fixed-pitch face of 10 points.
        LOGFONTA f{};
        f.lfHeight = -((10 * printer_->Resolution() + 36) / 72);
        f.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        defaultFont = f;
    }
    ~PrinterDevice() override {
        if (painter_.isActive()) painter_.end();
    }

    QPaintDevice* MetricsDevice() override { return printer_->Device(); }
    QPainter* Painter() override { return inPage_ && painter_.isActive() ? &painter_ : nullptr; }
    int Caps(int index) override {
        QRect page = printer_->PaintRectPixels();
        QRect paper = printer_->FullRectPixels();
        switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZRES: return page.width();
        case VERTRES: return page.height();
        case PHYSICALWIDTH: return paper.width();
        case PHYSICALHEIGHT: return paper.height();
        case PHYSICALOFFSETX: return page.left() - paper.left();
        case PHYSICALOFFSETY: return page.top() - paper.top();
        case LOGPIXELSX:
        case LOGPIXELSY: return printer_->Resolution();
        case HORZSIZE: return static_cast<int>(printer_->PaintSizeMillimeters().width());
        case VERTSIZE: return static_cast<int>(printer_->PaintSizeMillimeters().height());
        case BITSPIXEL: return 24;
        default: return DcDevice::Caps(index);
        }
    }
    bool HasDocument() const override { return painter_.isActive(); }
    int StartDoc(const std::string& name, const std::string& output) override {
        printer_->SetDocName(ToScreen(name));
        if (!output.empty()) printer_->SetOutputFileName(QString::fromLocal8Bit(output.c_str()));
        if (!painter_.begin(printer_->Device())) return SP_ERROR;
        pages_ = 0;
        inPage_ = false;
        return g_nextJob++;
    }
    int StartPage() override {
        if (!painter_.isActive() || inPage_) return SP_ERROR;
        // Qt opens the first page with the painter; every later one is new.
        if (pages_ > 0 && !printer_->NewPage()) return SP_ERROR;
        ++pages_;
        inPage_ = true;
        return 1;
    }
    int EndPage() override {
        if (!inPage_) return SP_ERROR;
        inPage_ = false;
        return 1;
    }
    int EndDoc() override {
        if (!painter_.isActive()) return SP_ERROR;
        inPage_ = false;
        return painter_.end() ? 1 : SP_ERROR;
    }
    int AbortDoc() override {
        if (!painter_.isActive()) return SP_ERROR;
        inPage_ = false;
        printer_->Abort();
        painter_.end();
        // A PDF that was cut short is not left behind half written.
        if (printer_->IsPdf() && !printer_->OutputFileName().isEmpty()) QFile::remove(printer_->OutputFileName());
        return 1;
    }

private:
    std::unique_ptr<PrinterBackend> printer_;
    QPainter painter_;
    int pages_ = 0;
    bool inPage_ = false;
};

}  // namespace

void SetPrintDialogResponder(PrintDialogResponder responder) { Responder() = std::move(responder); }

HDC CreatePrinterDC(std::unique_ptr<PrinterBackend> printer) {
    if (!printer) return nullptr;
    return NewDC(std::make_unique<PrinterDevice>(std::move(printer)));
}

std::unique_ptr<PrinterBackend> PdfPrinter(const std::string& hostPath) {
    return VeltPrinterModule()->PdfPrinter(QString::fromLocal8Bit(hostPath.c_str()));
}

}  // namespace velt::ui

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent) : m_pd{}, parent_(parent) {
    m_pd.lStructSize = sizeof(PRINTDLGA);
    m_pd.Flags = flags | (printSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
    m_pd.nCopies = 1;
    m_pd.nFromPage = m_pd.nToPage = m_pd.nMinPage = 1;
    m_pd.nMaxPage = 0xFFFF;
    m_pd.hwndOwner = parent ? parent->GetSafeHwnd() : nullptr;
}

CPrintDialog::~CPrintDialog() = default;

void CPrintDialog::Accept(std::unique_ptr<velt::ui::PrinterBackend> printer) {
    bool pdf = printer->IsPdf();
    deviceName_ = pdf ? "PDF" : velt::ui::FromScreen(printer->PrinterName());
    portName_ = pdf ? velt::ui::FromScreen(printer->OutputFileName()) : "CUPS:" + deviceName_;
    driverName_ = pdf ? "PDF" : "CUPS";
    if (m_pd.Flags & (PD_RETURNDC | PD_RETURNIC)) m_pd.hDC = velt::ui::CreatePrinterDC(std::move(printer));
}

int CPrintDialog::DoModal() {
    m_pd.hDC = nullptr;
    if (auto& responder = velt::ui::Responder()) {
        velt::ui::PrintDialogAnswer a = responder(m_pd);
        if (a.result != IDOK) return IDCANCEL;
        if (a.dc) {
            m_pd.hDC = (m_pd.Flags & (PD_RETURNDC | PD_RETURNIC)) ? a.dc : nullptr;
            if (!m_pd.hDC) DeleteDC(a.dc);
            deviceName_ = a.deviceName;
            portName_ = a.portName;
            driverName_ = "";
            return IDOK;
        }
        Accept(velt::ui::PdfPrinter(a.pdfFile));
        if (!a.portName.empty()) portName_ = a.portName;
        return IDOK;
    }
    if (const char* pdf = std::getenv("VELTPAT_PRINT_TO_PDF"); pdf && *pdf) {
        Accept(velt::ui::PdfPrinter(pdf));
        return IDOK;
    }
    if (!velt::ui::EnsureApplication()) return IDCANCEL;
    unsigned options = 0;
    if (!(m_pd.Flags & PD_NOSELECTION)) options |= velt::ui::kPrintSelection;
    if (!(m_pd.Flags & PD_NOPAGENUMS)) options |= velt::ui::kPrintPageRange;
    auto printer = VeltPrinterModule()->RunPrintDialog(parent_ ? parent_->GetWidget() : nullptr, options);
    if (!printer) return IDCANCEL;
    Accept(std::move(printer));
    return IDOK;
}
