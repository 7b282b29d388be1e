// The download page with its real widgets (offscreen) inside a stand-in
// frame that has the wizard's three buttons: its first state, its list, and
// whole runs against the FTP server as the widgets show them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <filesystem>

#include "platform/user/application.h"
#include "platform/dialogs/dialog.h"
#include "platform/controls/list_ctrl.h"
#include "products/product_list.h"
#include "resources/resource.h"
#include "tests/support/temp_root.h"
#include "tests/update/engine_fixture.h"
#include "update/download_progress.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;
using velt::ui::ControlKind;
using velt::ui::DialogTemplate;

// The page changes buttons that belong to its parent, so the parent needs these three ids. The
// tests read the enabled states of all three and the text of the cancel button back from here.
DialogTemplate Frame() {
    return DialogTemplate{
        9000, "Rahmen", 0, 0, 340, 200, WS_POPUP | WS_CAPTION | WS_SYSMENU, "MS Sans Serif", 8,
        {
            {IDC_BACK, ControlKind::PushButton, "< &Zurück", 150, 180, 50, 14, WS_VISIBLE | WS_TABSTOP},
            {IDC_NEXT, ControlKind::PushButton, "&Weiter >", 200, 180, 50, 14, WS_VISIBLE | WS_TABSTOP},
            {IDCANCEL, ControlKind::PushButton, "Abbrechen", 260, 180, 50, 14, WS_VISIBLE | WS_TABSTOP},
        }};
}

// Puts the real page on top of the engine fixture's products and server files. Clicks reach the
// page as window messages, and the results are read back from the widgets, not from the engine's
// recording view.
class DownloadPage : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Qt needs its application object before the first widget, and the frame must exist before
        // the page that takes it as parent.
        ASSERT_NE(velt::ui::EnsureApplication(), nullptr);
        ASSERT_TRUE(frame_.CreateIndirect(Frame()));
        page_ = std::make_unique<CVELTDownLoadProgress>(&frame_);
        ASSERT_TRUE(page_->Create(CVELTDownLoadProgress::IDD, &frame_));
    }
    void TearDown() override {
        // The page goes before the frame, its parent.
        page_->DestroyWindow();
        page_.reset();
        frame_.DestroyWindow();
        // Widgets marked for later deletion go only when that event is delivered. No event loop
        // runs here to do it, so without this call they could still be counted as left over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left over";
        EngineTest::TearDown();
    }
    CListCtrl* List() { return static_cast<CListCtrl*>(page_->GetDlgItem(IDC_PRODUCT_LIST)); }
    std::string Text(CWnd* window, int id) {
        std::string text;
        window->GetDlgItemText(id, text);
        return text;
    }
    // One string for each row, name and status joined, such as "Alpha|Ausstehend".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0; i < List()->GetItemCount(); ++i)
            rows.push_back(List()->GetItemText(i, 0) + "|" + List()->GetItemText(i, 1));
        return rows;
    }
    // SendMessage returns after the page has handled the click, so a whole run is over when Click
    // returns. PostMessage, used for the stop clicks, only queues the same command.
    void Click() { page_->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DOWNLOAD_START, BN_CLICKED), 0); }

    CDialog frame_;
    std::unique_ptr<CVELTDownLoadProgress> page_;
};

TEST_F(DownloadPage, FirstState) {
    EXPECT_EQ(Text(page_.get(), IDC_DOWNLOAD_STATUS),
              "Klicken Sie auf die Schaltfläche Starten, um mit dem Herunterladen zu beginnen.\nDazu müssen Sie sich "
              "möglicherweise erst im Internet anmelden.");
    EXPECT_FALSE(page_->GetDlgItem(IDC_PROGRESS)->IsWindowVisible());
    EXPECT_FALSE(page_->GetDlgItem(IDC_DOWNLOAD_ANIMATION)->IsWindowVisible());
    EXPECT_EQ(Text(page_.get(), IDC_DOWNLOAD_START), "&Starten");
    // The two columns fill the list: the status column is its heading and 85 pixels.
    RECT rect{};
    List()->GetWindowRect(&rect);
    const int w = List()->GetStringWidth("Status");
    // With a list 300 pixels wide and a heading of 40, the status column gets 125 and the name
    // column 300 - 40 - 89 = 171. Together that is 296, 4 less than the window.
    EXPECT_EQ(List()->GetColumnWidth(1), w + 85);
    EXPECT_EQ(List()->GetColumnWidth(0), rect.right - rect.left - w - 89);
    EXPECT_EQ(page_->GetFirstTabStop(), static_cast<CWnd*>(List()));
    EXPECT_EQ(page_->GetLastTabStop(), page_->GetDlgItem(IDC_DOWNLOAD_START));
}

TEST_F(DownloadPage, ShownPageListsTheSelectedProducts) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    // Added with false as its last argument, so it gets no row, and Beta follows Alpha directly.
    AddProduct("Gamma", "GAMMA", "1.0.0.5", false);
    AddProduct("Beta", "BETA", "2.0.0.0");
    // Showing the page is what fills the list, so the products have to be added before this.
    page_->ShowWindow(SW_SHOW);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha|Ausstehend", "Beta|Ausstehend"}));
    // Shown again: refilled, whatever the rows said.
    page_->SetRowStatus(0, "Abgerufen");
    page_->ShowWindow(SW_HIDE);
    page_->ShowWindow(SW_SHOW);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha|Ausstehend", "Beta|Ausstehend"}));
}

// One button drives both halves: the first click downloads and stops at "Abgerufen", the second
// applies what was fetched.
TEST_F(DownloadPage, RunFetchesAndAppliesThroughTheButton) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    PutArchive("ALPHA", "1005ABCD.EXE", "NEW.DAT", "new data", "1.0.0.6");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    page_->ShowWindow(SW_SHOW);
    Click();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha|Abgerufen"}));
    EXPECT_EQ(Text(page_.get(), IDC_DOWNLOAD_STATUS),
              "Der Herunterladevorgang ist abgeschlossen.\nKlicken Sie auf Fortfahren, um die Aktualisierungen "
              "anzuwenden.\nSie können sich jetzt vom Internet abmelden.");
    EXPECT_EQ(Text(page_.get(), IDC_DOWNLOAD_START), "&Fortfahren");
    EXPECT_FALSE(page_->GetDlgItem(IDC_PROGRESS)->IsWindowVisible());
    // Between the two clicks the user can go on or cancel, but not leave the page through the
    // wizard's other buttons.
    EXPECT_FALSE(frame_.GetDlgItem(IDC_BACK)->IsWindowEnabled());
    EXPECT_FALSE(frame_.GetDlgItem(IDC_NEXT)->IsWindowEnabled());
    EXPECT_TRUE(frame_.GetDlgItem(IDCANCEL)->IsWindowEnabled());
    Click();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha|Aktualisiert"}));
    EXPECT_EQ(Text(page_.get(), IDC_DOWNLOAD_STATUS),
              "Die Aktualisierung ist jetzt abgeschlossen.\nVielen Dank.");
    EXPECT_FALSE(page_->GetDlgItem(IDC_DOWNLOAD_START)->IsWindowVisible());
    // After a completed update the text has no mnemonic; the runs that are cancelled or find
    // nothing end with "&Schließen".
    EXPECT_EQ(Text(&frame_, IDCANCEL), "Schließen");
    EXPECT_EQ(ReadHostFile(ProductHost("ALPHA", "NEW.DAT")), "new data");
}

// The same button command starts a run when the page is idle and stops it while one is under way.
// The stop must be queued before Click, which does not return until the run is over.
TEST_F(DownloadPage, StopClickArrivesThroughThePump) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    PutArchive("ALPHA", "1005ABCD.EXE", "NEW.DAT", "new data", "1.0.0.6");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    page_->ShowWindow(SW_SHOW);
    // The second click waits in the queue; the run's first pump handles it.
    page_->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_DOWNLOAD_START, BN_CLICKED), 0);
    Click();
    EXPECT_TRUE(page_->Engine().Cancelled);
    // The run went on to the archive, whose transfer ended after its first
    // block without writing it.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha|Abgebrochen"}));
    // The file must exist and be empty: this form of file_size throws if there is none.
    EXPECT_EQ(fs::file_size(ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE")), 0u);
    EXPECT_EQ(Text(page_.get(), IDC_DOWNLOAD_STATUS), "Die Aktualisierung wurde abgebrochen.");
    EXPECT_FALSE(page_->GetDlgItem(IDC_DOWNLOAD_START)->IsWindowVisible());
    EXPECT_EQ(Text(&frame_, IDCANCEL), "&Schließen");
    EXPECT_TRUE(frame_.GetDlgItem(IDCANCEL)->IsWindowEnabled());
    EXPECT_FALSE(frame_.GetDlgItem(IDC_BACK)->IsWindowEnabled());
}

TEST_F(DownloadPage, StopClickDuringAFastDownloadEndsItShortOfTheEnd) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    // Only the transfer matters: the stop comes long before any check.
    const size_t size = 32 << 20;
    // These are 33554432 bytes, enough that the transfer is still going on when the queued click
    // is handled.
    Put("private/update/ALPHA/1005ABCD.EXE", Pattern(size));
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    page_->ShowWindow(SW_SHOW);
    const std::string local = ProductHost("ALPHA", "~VELTPat/1005ABCD.EXE");
    // Looks at the download whenever the pumping turns the event loop; once
    // its first bytes are on disk, the click is queued.
    std::uintmax_t atClick = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Until the transfer has created the file, file_size reports an error here instead of
        // throwing inside the timer's callback.
        std::error_code ec;
        const std::uintmax_t now = fs::file_size(local, ec);
        // Once atClick is set nothing more is posted, so the run gets exactly one stop click.
        if (atClick || ec || now == 0) return;
        atClick = now;
        page_->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_DOWNLOAD_START, BN_CLICKED), 0);
    });
    // An interval of 0 fires on each turn of the event loop, which here turns only while Click is
    // pumping.
    watch.start(0);
    Click();
    watch.stop();
    EXPECT_TRUE(page_->Engine().Cancelled);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha|Abgebrochen"}));
    // Still 0 would mean that no click was ever queued and that the run ended for some other
    // reason.
    EXPECT_GT(atClick, 0u);
    EXPECT_LT(fs::file_size(local), size);
}

// No archive is put on the server, so the first click already ends the run and there is nothing
// left to apply.
TEST_F(DownloadPage, NoUpdateHidesTheButton) {
    AddProduct("Alpha", "ALPHA", "1.0.0.5");
    SERVE_OR_SKIP(ServerKind::Pyftpdlib);
    page_->ShowWindow(SW_SHOW);
    Click();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha|Keine Aktualisierungen"}));
    EXPECT_EQ(Text(page_.get(), IDC_DOWNLOAD_STATUS),
              "Es sind derzeit keine Aktualisierungen zum Herunterladen vorhanden.");
    EXPECT_FALSE(page_->GetDlgItem(IDC_DOWNLOAD_START)->IsWindowVisible());
    EXPECT_EQ(Text(&frame_, IDCANCEL), "&Schließen");
}

}  // namespace
}  // namespace velt::test
