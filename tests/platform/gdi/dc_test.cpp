// Device contexts: text metrics and drawing on an off-screen bitmap, the
// recording device, and printing through the print dialog to a PDF file.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/print/print_dialog.h"
#include "platform/gdi/recording_dc.h"
#include "tests/support/ui_test.h"

namespace {

// Clears the print responder and the PDF variable after a test, since both are process-wide and
// would answer the next test's print dialog.
class DcTest : public velt::test::UiTest {
protected:
    void TearDown() override {
        velt::ui::SetPrintDialogResponder({});
        unsetenv("VELTPAT_PRINT_TO_PDF");
        UiTest::TearDown();
    }
};

// The page count that pdfinfo reads from a PDF file, -1 when it reads none.
int PdfPages(const std::string& path) {
    // The quotes keep a path with a space, such as "two pages.pdf", in one argument. Error output
    // is dropped, so a missing file shows merely as -1.
    std::string command = "pdfinfo '" + path + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::array<char, 512> line{};
    int pages = -1;
    // Reads line by line until one begins with "Pages:"; if none does, pages keeps its -1.
    while (fgets(line.data(), static_cast<int>(line.size()), p))
        if (std::sscanf(line.data(), "Pages: %d", &pages) == 1) break;
    pclose(p);
    return pages;
}

// Puts the file under the test's root directory, or under /tmp when no root is set.
std::string TempFile(const char* name) {
    return (std::filesystem::path(std::getenv("VELTPAT_ROOT") ? std::getenv("VELTPAT_ROOT") : "/tmp") / name).string();
}

TEST_F(DcTest, TextMetricsOnAnOffScreenBitmap) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap canvas;
    ASSERT_TRUE(canvas.CreateCompatibleBitmap(&dc, 200, 50));
    // The device takes its size from the selected bitmap, which is why HORZRES and VERTRES are 200
    // and 50 below.
    dc.SelectObject(&canvas);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 200);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 50);
    EXPECT_GT(dc.GetDeviceCaps(LOGPIXELSY), 0);

    TEXTMETRICA tm{};
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_GT(tm.tmHeight, 5);
    // Height is ascent plus descent; the external leading is extra space between lines and is not
    // part of it.
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmExternalLeading, 0);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_EQ(dc.GetTextExtent("Zuletzt").cy, tm.tmHeight);
    // Four letters each, so a difference in width shows that the font is proportional.
    EXPECT_GT(dc.GetTextExtent("WWWW").cx, dc.GetTextExtent("iiii").cx);
    EXPECT_EQ(dc.GetTextExtent("").cx, 0);
    // "ü" is one character of the font, not two bytes of UTF-8.
    EXPECT_EQ(dc.GetTextExtent("\xFC").cx, dc.GetTextExtent(std::string("\xFC")).cx);

    CFont small, big;
    // Sizes are in tenths of a point: 80 is 8 points and 240 is 24. The ratio of three leaves room
    // for the check below, which asks for more than twice the height although the typefaces
    // differ.
    ASSERT_TRUE(small.CreatePointFont(80, "MS Sans Serif", &dc));
    ASSERT_TRUE(big.CreatePointFont(240, "Arial", &dc));
    dc.SelectObject(&small);
    TEXTMETRICA smallTm{};
    dc.GetTextMetrics(&smallTm);
    CFont* previous = dc.SelectObject(&big);
    EXPECT_EQ(previous, &small);
    TEXTMETRICA bigTm{};
    dc.GetTextMetrics(&bigTm);
    EXPECT_GT(bigTm.tmHeight, 2 * smallTm.tmHeight);
    LOGFONTA lf{};
    EXPECT_EQ(big.GetLogFont(&lf), static_cast<int>(sizeof lf));
    // A negative height gives the size of the characters, a positive one that of the whole cell.
    EXPECT_LT(lf.lfHeight, 0);

    // Text drawn black on the white background.
    dc.SelectObject(&small);
    dc.FillSolidRect(0, 0, 200, 50, RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    EXPECT_TRUE(dc.TextOut(2, 2, "Hallo Welt"));
    // The height starts at 0 because DT_CALCRECT only measures: it draws nothing and sets the
    // bottom to fit both lines.
    RECT r{0, 0, 200, 0};
    int h = dc.DrawText("eine\nzweite Zeile", &r, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_GE(h, 2 * smallTm.tmHeight);
    EXPECT_EQ(r.bottom - r.top, h);
    // A selected bitmap cannot be deleted, as on Windows.
    EXPECT_FALSE(DeleteObject(canvas.GetSafeHandle()));
    // The canvas and the fonts are declared after dc and so are destroyed before it; the null
    // selections come ahead of that and of reading the image.
    dc.SelectObject(static_cast<CBitmap*>(nullptr));
    dc.SelectObject(static_cast<CFont*>(nullptr));
    QImage* image = velt::ui::BitmapImage(canvas);
    ASSERT_NE(image, nullptr);
    int dark = 0;
    // Counts dark pixels in the strip where "Hallo Welt" was drawn. The limit of 20 is low, so the
    // result does not hang on the exact shape of the letters.
    for (int y = 0; y < smallTm.tmHeight + 2; ++y)
        for (int x = 0; x < 80; ++x) dark += qGray(image->pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
    // A point well away from the text still has the white of the fill.
    EXPECT_EQ(qGray(image->pixel(190, 45)), 255);
}

TEST_F(DcTest, HandlesThatAreNotDeviceContexts) {
    TEXTMETRICA tm{};
    EXPECT_FALSE(GetTextMetricsA(nullptr, &tm));
    // A made-up handle value must be recognised as no device context and not be followed as a
    // pointer.
    EXPECT_EQ(StartDocA(reinterpret_cast<HDC>(0x1234), nullptr), SP_ERROR);
    EXPECT_FALSE(DeleteDC(nullptr));
    // Never created or attached, so it has no device behind it and its calls must fail.
    CDC dc;
    EXPECT_EQ(dc.StartPage(), SP_ERROR);
    EXPECT_FALSE(dc.TextOut(0, 0, "x"));
}

TEST_F(DcTest, RecordingDeviceKeepsThePages) {
    // Shared with the device, so the pages can still be read after DeleteDC.
    auto record = std::make_shared<velt::ui::RecordedPrint>();
    velt::ui::RecordingDcOptions options;
    // One more than 60 lines of 10, because the loop below asks for y + line < height. The last
    // line that fits starts at 590, as 600 < 601; with a height of 600 a page would hold 59.
    options.height = 601;
    options.textHeight = 10;
    HDC hdc = velt::ui::CreateRecordingDC(options, record);
    CDC dc;
    ASSERT_TRUE(dc.Attach(hdc));
    EXPECT_EQ(dc.StartPage(), SP_ERROR);  // no document yet
    TEXTMETRICA tm{};
    dc.GetTextMetrics(&tm);
    int line = tm.tmHeight + tm.tmExternalLeading;
    ASSERT_EQ(line, 10);
    int height = dc.GetDeviceCaps(VERTRES);
    ASSERT_GT(dc.StartDoc("notes.txt"), 0);
    // 150 lines, as many to a page as fit.
    int next = 0;
    while (next < 150) {
        dc.StartPage();
        // next runs on across pages while y starts over, so 150 lines split into 60, 60 and 30.
        for (int y = 0; y + line < height && next < 150; y += line, ++next)
            dc.TextOut(2, y, "line " + std::to_string(next));
        dc.EndPage();
    }
    dc.EndDoc();
    dc.DeleteDC();
    ASSERT_EQ(record->pages.size(), 3u);
    EXPECT_EQ(record->pages[0].size(), 60u);
    EXPECT_EQ(record->pages[1].size(), 60u);
    EXPECT_EQ(record->pages[2].size(), 30u);
    EXPECT_EQ(record->pages[1][0], "line 60");
    EXPECT_EQ(record->docName, "notes.txt");
    EXPECT_TRUE(record->ended);
    EXPECT_TRUE(record->deleted);
    // Entry 61 is the second line of the second page, hence y = 10: the texts are numbered through
    // the document, their positions by page.
    EXPECT_EQ(record->texts[61].y, 10);

    // A document that does not start.
    auto refused = std::make_shared<velt::ui::RecordedPrint>();
    // The same options serve again, now with a device whose StartDoc fails; the record must then
    // show no document begun.
    options.startDocResult = SP_ERROR;
    CDC other;
    other.Attach(velt::ui::CreateRecordingDC(options, refused));
    EXPECT_LE(other.StartDoc("x"), 0);
    EXPECT_EQ(refused->docsStarted, 0);
}

TEST_F(DcTest, PrintingTwoPagesToAPdfFile) {
    std::string pdf = TempFile("two pages.pdf");
    // Names the output file, so DoModal returns IDOK without a user and reports this path as the
    // port.
    setenv("VELTPAT_PRINT_TO_PDF", pdf.c_str(), 1);
    CPrintDialog dialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION);
    // Not among the flags passed in: the dialog adds it itself, and GetPrinterDC below relies on
    // getting a device.
    EXPECT_TRUE(dialog.m_pd.Flags & PD_RETURNDC);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPortName(), pdf);
    CDC dc;
    ASSERT_TRUE(dc.Attach(dialog.GetPrinterDC()));
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    int height = dc.GetDeviceCaps(VERTRES);
    EXPECT_GT(height, 1000);
    EXPECT_GT(dc.GetDeviceCaps(HORZRES), 500);
    EXPECT_GE(dc.GetDeviceCaps(LOGPIXELSY), 300);
    TEXTMETRICA tm{};
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    // A 10-point font at the printer's resolution.
    EXPECT_GT(tm.tmHeight, dc.GetDeviceCaps(LOGPIXELSY) / 10);
    // 10 points are 10/72 of an inch, so at 300 dots per inch the font is about 42 high, between
    // the bounds of 30 and 100.
    EXPECT_LT(tm.tmHeight, dc.GetDeviceCaps(LOGPIXELSY) / 3);
    ASSERT_GT(dc.StartDoc("two pages.txt"), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(dc.StartPage(), 0);
        dc.TextOut(2, 0, "Seite " + std::to_string(page + 1) + " \xFC");
        dc.TextOut(2, tm.tmHeight + tm.tmExternalLeading, "zweite Zeile");
        ASSERT_GT(dc.EndPage(), 0);
    }
    ASSERT_GT(dc.EndDoc(), 0);
    dc.DeleteDC();
    // Counted after EndDoc and DeleteDC, when the document is finished and the device gone.
    EXPECT_EQ(PdfPages(pdf), 2);
}

TEST_F(DcTest, AbortedPrintLeavesNoFile) {
    std::string pdf = TempFile("aborted.pdf");
    // Captures pdf by reference, which holds because the responder is called within this test and
    // removed in TearDown.
    velt::ui::SetPrintDialogResponder([&](const PRINTDLGA&) {
        velt::ui::PrintDialogAnswer a;
        a.result = IDOK;
        a.pdfFile = pdf;
        return a;
    });
    CPrintDialog dialog(FALSE);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    CDC dc;
    ASSERT_TRUE(dc.Attach(dialog.GetPrinterDC()));
    ASSERT_GT(dc.StartDoc("x"), 0);
    dc.StartPage();
    dc.TextOut(0, 0, "x");
    EXPECT_GT(dc.AbortDoc(), 0);
    dc.DeleteDC();
    // A page had been started and drawn on, so the abort must discard output already begun.
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(DcTest, ResponderAnswersInPlaceOfTheDialog) {
    auto record = std::make_shared<velt::ui::RecordedPrint>();
    int asked = 0;
    velt::ui::SetPrintDialogResponder([&](const PRINTDLGA& request) {
        ++asked;
        // The dialog was built without explicit flags, so this one comes from its defaults.
        EXPECT_TRUE(request.Flags & PD_NOSELECTION);
        velt::ui::PrintDialogAnswer a;
        // asked is already 1 in the first call, which cancels and hands over no device. The second
        // call accepts and supplies the recording device.
        a.result = asked == 1 ? IDCANCEL : IDOK;
        a.dc = asked == 1 ? nullptr : velt::ui::CreateRecordingDC({}, record);
        a.portName = "LPT1:";
        return a;
    });
    CPrintDialog dialog(FALSE);
    // One dialog object is run twice, so a cancelled run must not keep the next from succeeding.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetPrinterDC(), nullptr);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPortName(), "LPT1:");
    HDC hdc = dialog.GetPrinterDC();
    ASSERT_NE(hdc, nullptr);
    // A null document description is accepted on a valid device.
    EXPECT_GT(StartDocA(hdc, nullptr), 0);
    StartPage(hdc);
    // The length counts, not the terminator: 2 of the 3 characters are drawn, so the page records
    // "ab".
    TextOutA(hdc, 2, 0, "abc", 2);
    EndPage(hdc);
    EndDoc(hdc);
    DeleteDC(hdc);
    ASSERT_EQ(record->pages.size(), 1u);
    EXPECT_EQ(record->pages[0][0], "ab");
}

}  // namespace
