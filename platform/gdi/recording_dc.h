// A device context that records what is printed on it, page by page, for
// tests of printing code: no printer, no painting.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace velt::ui {

struct RecordedPrint {
    struct Text {
        int page;  // 0-based; -1 outside a page
        int x;
        int y;
        std::string text;
    };
    std::string docName;
    std::string output;
    int docsStarted = 0;
    bool ended = false;
    bool aborted = false;
    bool deleted = false;  // DeleteDC was called
    // The texts of each page (TextOut and DrawText), in the order drawn.
    std::vector<std::vector<std::string>> pages;
    std::vector<Text> texts;
    // A page started and not yet ended.
    bool pageOpen = false;
};

struct RecordingDcOptions {
    int width = 4800;   // HORZRES
    int height = 6600;  // VERTRES
    int dpi = 600;      // LOGPIXELSX and LOGPIXELSY
    // Text metrics of every font: tmHeight and tmExternalLeading (and a
    // fixed character width). textHeight 0: the real font's metrics at dpi.
    int textHeight = 0;
    int externalLeading = 0;
    int charWidth = 0;
    // What StartDoc returns (a positive job number, or SP_ERROR to fail).
    int startDocResult = 1;
};

// The record lives on after DeleteDC.
HDC CreateRecordingDC(const RecordingDcOptions& options, std::shared_ptr<RecordedPrint> record);

}  // namespace velt::ui
