/*
 * Stands in for a printer: drawing calls are written into a shared RecordedPrint instead of being
 * painted. CreateRecordingDC wraps a RecordingDevice in an HDC, and the caller reads the results
 * through its own pointer to the record. StartDoc must succeed before StartPage, and pages cannot
 * nest. Whether a document is open is known only to the device, while the open page is flagged in
 * the record.
 */
#include "platform/gdi/recording_dc.h"

#include <QImage>

#include "platform/gdi/dc_device.h"
#include "platform/gdi/gdi_objects.h"

namespace velt::ui {

namespace {

class RecordingDevice : public DcDevice {
public:
    RecordingDevice(const RecordingDcOptions& o, std::shared_ptr<RecordedPrint> r)
        : options_(o), record_(std::move(r)), probe_(1, 1, QImage::Format_RGB32) {
        // Qt takes the resolution in dots per metre; adding 0.5 rounds to nearest, so 600 dpi
        // gives 23622.
        int dotsPerMetre = static_cast<int>(o.dpi / 0.0254 + 0.5);
        probe_.setDotsPerMeterX(dotsPerMetre);
        probe_.setDotsPerMeterY(dotsPerMetre);
        LOGFONTA f{};
        // Ten points in device pixels, rounded by adding half of 72: at 600 dpi, 6036 / 72 gives
        // 83. The minus sign asks for character height, not cell height.
        f.lfHeight = -((10 * o.dpi + 36) / 72);
        f.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        defaultFont = f;
    }
    ~RecordingDevice() override {
        if (record_) record_->deleted = true;
    }

    QPaintDevice* MetricsDevice() override { return &probe_; }
    QPainter* Painter() override { return nullptr; }
    int Caps(int index) override {
        switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZRES:
        case PHYSICALWIDTH: return options_.width;
        case VERTRES:
        case PHYSICALHEIGHT: return options_.height;
        case LOGPIXELSX:
        case LOGPIXELSY: return options_.dpi;
        // Millimetres, with the fraction cut off: 4800 dots at 600 dpi are 203.2, reported as 203.
        case HORZSIZE: return static_cast<int>(options_.width * 25.4 / options_.dpi);
        case VERTSIZE: return static_cast<int>(options_.height * 25.4 / options_.dpi);
        case PHYSICALOFFSETX:
        case PHYSICALOFFSETY: return 0;
        default: return DcDevice::Caps(index);
        }
    }
    bool HasDocument() const override { return open_; }
    int StartDoc(const std::string& name, const std::string& output) override {
        // A configured failure leaves the record untouched and no document open, so StartPage then
        // fails too.
        if (options_.startDocResult <= 0) return options_.startDocResult;
        open_ = true;
        record_->docName = name;
        record_->output = output;
        ++record_->docsStarted;
        return options_.startDocResult;
    }
    int StartPage() override {
        if (!open_ || record_->pageOpen) return SP_ERROR;
        record_->pages.emplace_back();
        record_->pageOpen = true;
        return 1;
    }
    int EndPage() override {
        if (!open_ || !record_->pageOpen) return SP_ERROR;
        record_->pageOpen = false;
        return 1;
    }
    // A page still open is closed along with the document rather than treated as an error.
    int EndDoc() override {
        if (!open_) return SP_ERROR;
        open_ = false;
        record_->pageOpen = false;
        record_->ended = true;
        return 1;
    }
    int AbortDoc() override {
        if (!open_) return SP_ERROR;
        open_ = false;
        record_->pageOpen = false;
        record_->aborted = true;
        return 1;
    }
    void Text(int x, int y, const std::string& text) override {
        // Text drawn outside a page gets page -1 and goes into texts alone, never into pages.
        int page = record_->pageOpen ? static_cast<int>(record_->pages.size()) - 1 : -1;
        if (page >= 0) record_->pages.back().push_back(text);
        record_->texts.push_back(RecordedPrint::Text{page, x, y, text});
    }
    bool FixedMetrics(TEXTMETRICA* tm) override {
        if (options_.textHeight <= 0) return false;
        tm->tmHeight = options_.textHeight;
        // Descent is the remainder, so the two always add up to the height: 99 gives 79 and 20.
        tm->tmAscent = options_.textHeight * 4 / 5;
        tm->tmDescent = options_.textHeight - tm->tmAscent;
        tm->tmExternalLeading = options_.externalLeading;
        tm->tmAveCharWidth = options_.charWidth > 0 ? options_.charWidth : std::max(1, options_.textHeight / 2);
        tm->tmMaxCharWidth = tm->tmAveCharWidth;
        tm->tmWeight = FW_NORMAL;
        tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = options_.dpi;
        return true;
    }

private:
    RecordingDcOptions options_;
    std::shared_ptr<RecordedPrint> record_;
    QImage probe_;
    bool open_ = false;
};

}  // namespace

HDC CreateRecordingDC(const RecordingDcOptions& options, std::shared_ptr<RecordedPrint> record) {
    // The device's methods use the record without a null check, so a missing one is replaced here.
    if (!record) record = std::make_shared<RecordedPrint>();
    return NewDC(std::make_unique<RecordingDevice>(options, std::move(record)));
}

}  // namespace velt::ui
