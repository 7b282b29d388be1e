// The wait dialog of the game-started mode, off screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "app/wait_dlg.h"
#include "platform/user/application.h"
#include "platform/user/message_pump.h"
#include "platform/resource/resource_icons.h"
#include "platform/user/win_app.h"
#include "resources/resource.h"

namespace {

// Every test destroys the windows it made before it ends, since TearDown counts any top-level
// widget still there as a failure.
class GameStartedDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(velt::ui::EnsureApplication(), nullptr); }
    void TearDown() override {
        // A widget given to deleteLater lives until its DeferredDelete event is delivered. No
        // event loop runs here, so the events are sent by hand; otherwise such a widget would
        // still be listed below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left over";
    }
};

// A main window that counts its paint requests.
class PaintCounter : public CWnd {
public:
    int paints = 0;
    void OnPaint() { ++paints; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintCounter, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(GameStartedDialogTest, StatusLineShowsTheTextAfterStatus) {
    CVELTWaitDlg dlg;
    ASSERT_TRUE(dlg.Create());
    std::string caption;
    dlg.GetWindowText(caption);
    EXPECT_EQ(caption, "Internet-Patch-Dienstprogramm");
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"Bitte warten Sie, bis das Produkt aktualisiert ist...",
         "Status: Bitte warten Sie, bis das Produkt aktualisiert ist..."},
        {"", "Status: "},
        {"Prüfung läuft", "Status: Prüfung läuft"},
    };
    // One dialog takes all the texts in turn, so each must replace the last: after the long first
    // text, the empty one leaves just "Status: " with its trailing blank.
    for (const auto& c : cases) {
        dlg.SetStatus(c.text);
        std::string line;
        dlg.GetDlgItemText(IDC_WAIT_STATUS, line);
        EXPECT_EQ(line, c.line);
    }
    dlg.DestroyWindow();
}

TEST_F(GameStartedDialogTest, StatusAsksTheMainWindowToRepaint) {
    CWinApp app;
    PaintCounter main;
    auto* widget = new QWidget;
    ASSERT_TRUE(main.Attach(widget, true));
    app.m_pMainWnd = &main;

    CVELTWaitDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.SetStatus("eins");
    dlg.SetStatus("zwei");
    // Two SetStatus calls leave the count at 0 until the queue is pumped, then bring it to 2: the
    // requests are not merged into one.
    EXPECT_EQ(main.paints, 0);  // posted, not sent
    velt::ui::ProcessPendingEvents();
    EXPECT_EQ(main.paints, 2);

    // Without a main window and with no window active, the request goes to
    // the thread's queue, where nobody takes it.
    app.m_pMainWnd = nullptr;
    // The main window still exists, so a request that reached it would raise the count to 3.
    dlg.SetStatus("drei");
    velt::ui::ProcessPendingEvents();
    EXPECT_EQ(main.paints, 2);
    dlg.DestroyWindow();
    main.DestroyWindow();
}

TEST_F(GameStartedDialogTest, CancelEscapeEnterAndCloseDoNothing) {
    CVELTWaitDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    dlg.SetForegroundWindow();
    // Qt has a focus widget only while one of the program's windows is active, and the key presses
    // below are sent to that widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetWidget()));

    QTest::mouseClick(dlg.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    dlg.GetWidget()->close();
    // Handles whatever the inputs above have posted, so that a delayed close would show in the
    // checks.
    velt::ui::ProcessPendingEvents();

    EXPECT_TRUE(dlg.IsWindowVisible());
    ASSERT_NE(dlg.GetSafeHwnd(), nullptr);
    std::string line;
    dlg.GetDlgItemText(IDC_WAIT_STATUS, line);
    // SetStatus was not called, so the line has its initial text, without the "Status: " prefix.
    EXPECT_EQ(line, "Bitte warten Sie, bis Ihrem System aktualisiert ist...");
    dlg.DestroyWindow();
}

TEST_F(GameStartedDialogTest, WindowAndDragIconsAreIcon128) {
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_VELTPAT));
    ASSERT_NE(icon, nullptr);
    CVELTWaitDlg dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetIcon(TRUE), icon);
    EXPECT_EQ(dlg.GetIcon(FALSE), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), icon);
    // The handles compared above do not show that the Qt window itself was given a picture.
    EXPECT_FALSE(dlg.GetWidget()->windowIcon().isNull());
    dlg.DestroyWindow();
}

}  // namespace
