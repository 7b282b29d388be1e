// What the printing module (libveltprint.so, over Qt's printing library)
// offers the framework: printers and the print dialog. The module is loaded
// with the first print, so the program's start need not load Qt's printing
// library; everything crosses as virtual calls on these interfaces.
#pragma once

#include <QRect>
#include <QSizeF>
#include <QString>
#include <memory>

class QPaintDevice;
class QWidget;

namespace velt::ui {

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // What a painter draws on.
    virtual QPaintDevice* Device() = 0;
    virtual int Resolution() = 0;
    virtual QRect PaintRectPixels() = 0;
    virtual QRect FullRectPixels() = 0;
    virtual QSizeF PaintSizeMillimeters() = 0;
    virtual void SetDocName(const QString& name) = 0;
    virtual void SetOutputFileName(const QString& path) = 0;
    virtual bool NewPage() = 0;
    virtual void Abort() = 0;
    virtual bool IsPdf() = 0;
    virtual QString OutputFileName() = 0;
    virtual QString PrinterName() = 0;
};

// The print dialog's options, as the module turns them into Qt's.
enum PrintDialogOption : unsigned {
    kPrintSelection = 1u,
    kPrintPageRange = 2u,
};

class PrinterModule {
public:
    virtual ~PrinterModule() = default;
    // A printer that writes a PDF file.
    virtual std::unique_ptr<PrinterBackend> PdfPrinter(const QString& path) = 0;
    // Shows the print dialog; the chosen printer, or null when cancelled.
    virtual std::unique_ptr<PrinterBackend> RunPrintDialog(QWidget* parent, unsigned options) = 0;
};

}  // namespace velt::ui

// The module's one entry point; the module lives as long as the program.
extern "C" velt::ui::PrinterModule* VeltPrinterModule();
