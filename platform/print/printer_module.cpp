// libveltprint.so: printers and the print dialog over Qt's printing library.
#include "platform/print/printer_module.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

namespace velt::ui {

namespace {

class QtPrinter : public PrinterBackend {
public:
    QtPrinter() : printer_(QPrinter::HighResolution) {}
    QPrinter& Printer() { return printer_; }

    QPaintDevice* Device() override { return &printer_; }
    int Resolution() override { return printer_.resolution(); }
    QRect PaintRectPixels() override { return printer_.pageLayout().paintRectPixels(printer_.resolution()); }
    QRect FullRectPixels() override { return printer_.pageLayout().fullRectPixels(printer_.resolution()); }
    QSizeF PaintSizeMillimeters() override { return printer_.pageLayout().paintRect(QPageLayout::Millimeter).size(); }
    void SetDocName(const QString& name) override { printer_.setDocName(name); }
    void SetOutputFileName(const QString& path) override { printer_.setOutputFileName(path); }
    bool NewPage() override { return printer_.newPage(); }
    void Abort() override { printer_.abort(); }
    bool IsPdf() override { return printer_.outputFormat() == QPrinter::PdfFormat; }
    QString OutputFileName() override { return printer_.outputFileName(); }
    QString PrinterName() override { return printer_.printerName(); }

private:
    QPrinter printer_;
};

class QtPrinterModule : public PrinterModule {
public:
    std::unique_ptr<PrinterBackend> PdfPrinter(const QString& path) override {
        auto printer = std::make_unique<QtPrinter>();
        printer->Printer().setOutputFormat(QPrinter::PdfFormat);
        printer->Printer().setOutputFileName(path);
        return printer;
    }
    std::unique_ptr<PrinterBackend> RunPrintDialog(QWidget* parent, unsigned options) override {
        auto printer = std::make_unique<QtPrinter>();
        QPrintDialog dialog(&printer->Printer(), parent);
        // Printing to a PDF file stays on offer even where the caller hid
        // "print to file": on this system it is how a printout is kept.
        QAbstractPrintDialog::PrintDialogOptions qtOptions =
            QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize;
        if (options & kPrintSelection) qtOptions |= QAbstractPrintDialog::PrintSelection;
        if (options & kPrintPageRange) qtOptions |= QAbstractPrintDialog::PrintPageRange;
        dialog.setOptions(qtOptions);
        if (dialog.exec() != QDialog::Accepted) return nullptr;
        return printer;
    }
};

}  // namespace

}  // namespace velt::ui

extern "C" __attribute__((visibility("default"))) velt::ui::PrinterModule* VeltPrinterModule() {
    static velt::ui::QtPrinterModule module;
    return &module;
}
