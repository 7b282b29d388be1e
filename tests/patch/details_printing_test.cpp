// "&Drucken" of the details dialog: through a recording device context that
// the print dialog hands back, and once for real into a PDF file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "common/diagnostic_log.h"
#include "patch/patch_details_dlg.h"
#include "patch/print_lines.h"
#include "platform/files/files.h"
#include "platform/user/application.h"
#include "platform/print/print_dialog.h"
#include "platform/gdi/recording_dc.h"
#include "tests/support/temp_root.h"

namespace {

using velt::test::HostC;
using velt::test::ReadHostFile;
using velt::test::WriteHostFile;

// Prints the text of the details dialog while a responder answers in place of the print dialog,
// and checks the pages, the document name and the log. A test installs the responder first and
// then calls WithDialog, whose action starts the printing. PrintDetails gets its device context or
// PDF file from the responder's answer. The recording is held by a shared pointer, so it can still
// be examined after the dialog and its device context are gone.
constexpr char kTextPath[] = "C:\\GAME\\~VELTPat\\10050001.TXT";

std::string Numbered(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
    return text;
}

class DetailsPrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(velt::ui::EnsureApplication(), nullptr);
        // Starts the log empty, so that a search in it cannot meet entries from before this test.
        WriteHostFile(HostC("VELTPatch.log"), "");
        ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
        LogStartup();
    }
    void TearDown() override {
        // The responder is set through a free function and would outlive the fixture, answering
        // the print dialogs of later tests.
        velt::ui::SetPrintDialogResponder({});
        LogShutdown();
        // Objects given to deleteLater are destroyed by an event loop, and none runs after
        // DoModal. Without this call such windows would still be counted as left over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left over";
    }

    // Shows the dialog over text, runs act inside it, then closes it.
    static void WithDialog(const std::string& text, const std::function<void(CVELTPatchDetailsDlg&)>& act) {
        WriteHostFile(HostC("GAME/~VELTPat/10050001.TXT"), text);
        CVELTPatchDetailsDlg dlg;
        dlg.SetTextPath(kTextPath);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The timer is started before DoModal and fires in its loop. Until the window exists
            // and is visible, a tick does nothing and the next one comes 5 ms later.
            if (!dlg.GetWidget() || !dlg.GetWidget()->isVisible()) return;
            // Stopped before act, because printing may process events and another tick would then
            // run act a second time.
            poll.stop();
            act(dlg);
            dlg.EndDialog(IDCANCEL);
        });
        poll.start(5);
        dlg.DoModal();
    }

    // The print dialog answers OK with a recording device context whose
    // pages hold 60 lines of 10 units.
    static std::shared_ptr<velt::ui::RecordedPrint> RecordPrints(int startDocResult = 1) {
        // Owned jointly by the responder and the calling test, which reads it after WithDialog has
        // returned.
        auto record = std::make_shared<velt::ui::RecordedPrint>();
        velt::ui::SetPrintDialogResponder([record, startDocResult](const PRINTDLGA& request) {
            velt::ui::RecordingDcOptions options;
            // A line takes 8 + 2 = 10 units, so 601 units hold 60 whole lines and the unit left
            // over gives no 61st.
            options.height = 601;
            options.textHeight = 8;
            options.externalLeading = 2;
            options.startDocResult = startDocResult;
            velt::ui::PrintDialogAnswer answer;
            answer.result = IDOK;
            answer.dc = velt::ui::CreateRecordingDC(options, record);
            answer.deviceName = "Laserdrucker";
            answer.portName = "CUPS:Laserdrucker";
            // Only the flags in the mask are compared. PD_PRINTSETUP is in the mask but not in the
            // expected value, so it has to be clear.
            EXPECT_EQ(request.Flags & (PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIES |
                                       PD_RETURNDC | PD_PRINTSETUP),
                      PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIES | PD_RETURNDC);
            return answer;
        });
        return record;
    }
};

TEST_F(DetailsPrintingTest, OneHundredFiftyLinesGiveThreePages) {
    auto record = RecordPrints();
    WithDialog(Numbered(150), [](CVELTPatchDetailsDlg& dlg) { dlg.PrintDetails(); });
    // Stops the test on a wrong count, since the lines below index all three pages.
    ASSERT_EQ(record->pages.size(), 3u);
    EXPECT_EQ(record->pages[0].size(), 60u);
    EXPECT_EQ(record->pages[1].size(), 60u);
    EXPECT_EQ(record->pages[2].size(), 30u);
    EXPECT_EQ(record->pages[2].back(), "Zeile 150");
    EXPECT_EQ(record->docName, "10050001.TXT");
    EXPECT_TRUE(record->ended);
    EXPECT_TRUE(record->deleted);
    ASSERT_FALSE(record->texts.empty());
    // Entry 1 is the second line printed: one line height of 10 down and 2 units in from the left.
    EXPECT_EQ(record->texts[1].x, 2);
    EXPECT_EQ(record->texts[1].y, 10);
    EXPECT_NE(ReadHostFile(HostC("VELTPatch.log"))
                  .find("Printer path CUPS:Laserdrucker\r\nPrinting will now begin"),
              std::string::npos);
}

TEST_F(DetailsPrintingTest, EditedTextIsPrinted) {
    auto record = RecordPrints();
    WithDialog("alt\r\n", [](CVELTPatchDetailsDlg& dlg) {
        // Changes the control after the file was loaded, so the output shows which of the two
        // PrintDetails reads.
        dlg.SetDlgItemText(IDC_DETAILS_TEXT, "neu\r\nund mehr");
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PRINT, BN_CLICKED), 0);
    });
    ASSERT_EQ(record->pages.size(), 1u);
    EXPECT_EQ(record->pages[0], (std::vector<std::string>{"neu", "und mehr"}));
}

TEST_F(DetailsPrintingTest, CancelledDialogOrFailedDocumentPrintsNothing) {
    velt::ui::SetPrintDialogResponder([](const PRINTDLGA&) { return velt::ui::PrintDialogAnswer{}; });
    WithDialog(Numbered(3), [](CVELTPatchDetailsDlg& dlg) { dlg.PrintDetails(); });
    // The printer path is logged only once a printer has been chosen, so its absence shows that
    // printing stopped at the dialog.
    EXPECT_EQ(ReadHostFile(HostC("VELTPatch.log")).find("Printer path"), std::string::npos);

    // StartDoc reports failure with a value of zero or less. The device context must be deleted on
    // this path too.
    auto record = RecordPrints(-1);
    WithDialog(Numbered(3), [](CVELTPatchDetailsDlg& dlg) { dlg.PrintDetails(); });
    EXPECT_TRUE(record->pages.empty());
    EXPECT_TRUE(record->deleted);
}

TEST_F(DetailsPrintingTest, PrintsToARealPdfFile) {
    std::string pdf = HostC("details.pdf");
    velt::ui::SetPrintDialogResponder([pdf](const PRINTDLGA&) {
        velt::ui::PrintDialogAnswer answer;
        answer.result = IDOK;
        answer.pdfFile = pdf;
        return answer;
    });
    WithDialog(Numbered(150), [](CVELTPatchDetailsDlg& dlg) { dlg.PrintDetails(); });
    ASSERT_FALSE(ReadHostFile(pdf).empty());

    // pdfinfo reads the page count; how many lines go to a page follows from
    // the PDF printer's page and default font.
    int expected = 0;
    {
        // Asks a second PDF printer for its metrics, with a file of its own so that details.pdf
        // stays as printed.
        CDC probe;
        ASSERT_TRUE(probe.Attach(velt::ui::CreatePrinterDC(velt::ui::PdfPrinter(HostC("probe.pdf")))));
        TEXTMETRICA tm{};
        ASSERT_TRUE(probe.GetTextMetrics(&tm));
        int perPage = velt::patch::LinesPerPage(probe.GetDeviceCaps(VERTRES), tm.tmHeight + tm.tmExternalLeading);
        ASSERT_GT(perPage, 0);
        // PageBreaks gives one element per page, so its size is the page count to expect.
        expected = static_cast<int>(velt::patch::PageBreaks(150, perPage).size());
    }
    std::string command = "pdfinfo '" + pdf + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    size_t at = out.find("Pages:");
    ASSERT_NE(at, std::string::npos) << out;
    // "Pages:" is six characters long, and stoi skips the blanks before the number.
    int pages = std::stoi(out.substr(at + 6));
    EXPECT_EQ(pages, expected) << out;
    // Makes sure that a page break really took place; equal counts of 1 would not show that.
    EXPECT_GE(pages, 2);
}

}  // namespace
