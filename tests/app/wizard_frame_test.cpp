// The wizard frame off screen: its buttons on every page, the Tab cycle
// through frame and page, the single-product mode, the start-up timer and
// the banner's place, the help button and the about box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/about_dlg.h"
#include "app/automated_update.h"
#include "common/process_flags.h"
#include "platform/files/files.h"
#include "platform/core/paths.h"
#include "platform/user/application.h"
#include "platform/user/menu.h"
#include "platform/user/message_pump.h"
#include "platform/resource/resource_icons.h"
#include "products/product_list.h"
#include "products/product_search_dlg.h"
#include "resources/resource.h"
#include "tests/app/wizard_frame_fixture.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

// A search page that notes the commands of its start button.
class RecordingSearchPage : public CVELTProductSearchDlg {
public:
    using CVELTProductSearchDlg::CVELTProductSearchDlg;
    // Rises by one per start command and is never reset, so a test can tell a single search from a
    // repeated one.
    int starts = 0;
    void OnStart() { ++starts; }
    DECLARE_MESSAGE_MAP()
};

// The derived map is searched before the base page's, so the start button's click ends in OnStart.
// OnStart does not call the base, so a test that opens this page counts the command without
// running a real search.
BEGIN_MESSAGE_MAP(RecordingSearchPage, CVELTProductSearchDlg)
    ON_BN_CLICKED(IDC_SEARCH_START, &RecordingSearchPage::OnStart)
END_MESSAGE_MAP()

// The frame with the recording search page and, when asked, a banner
// window that can be made.
class TestFrame : public CVELTAutomatedUpdate {
public:
    // Read when the frame asks for its banner, which can happen as early as the timer tick during
    // activation. Set it before Open; left false, MakeBanner yields null and the frame has to
    // manage without a banner.
    bool bannerWorks = false;
    // In the frame's client coordinates, as MakeBanner uses it unchanged as the geometry of a
    // child of the frame's widget.
    RECT bannerPlace{};
    int bannerTries = 0;

    // The cast holds because MakePage builds a RecordingSearchPage for index 1. Use it only while
    // the window exists: after DestroyWindow the frame's GetPage returns null.
    RecordingSearchPage* Search() const { return static_cast<RecordingSearchPage*>(GetPage(1)); }
    CWnd* Banner() const { return banner; }

protected:
    std::unique_ptr<CSubDlgDialog> MakePage(int index) override {
        if (index == 1) return std::make_unique<RecordingSearchPage>(this);
        return CVELTAutomatedUpdate::MakePage(index);
    }
    // Notes the attempt and the rectangle before deciding on success, so a refused banner can be
    // checked as well. RECT holds edges while setGeometry wants a size: left 10 and right 110
    // become a width of 100.
    std::unique_ptr<CWnd> MakeBanner(const RECT& place) override {
        ++bannerTries;
        bannerPlace = place;
        if (!bannerWorks) return nullptr;
        auto* widget = new QWidget(GetWidget());
        widget->setGeometry(place.left, place.top, place.right - place.left, place.bottom - place.top);
        auto wnd = std::make_unique<CWnd>();
        wnd->Attach(widget, true);
        banner = wnd.get();
        return wnd;
    }

private:
    // Not an owner: the unique_ptr returned by MakeBanner is, so this pointer is good only as long
    // as the frame keeps that banner.
    CWnd* banner = nullptr;
};

// The expectations name controls by number: on the frame 1003 is the next button, 1002 back, 2
// cancel and 1005 help; on page 3, 1018 is the start button. Renumbering the resources breaks
// these strings.
class WizardFrameTest : public velt::test::WizardFrameFixture {
protected:
    // Sends the key to whichever widget has the focus, as a keyboard would, so the frame's own Tab
    // and Escape handling is exercised. Without a focused widget the assertion ends this helper,
    // not the calling test.
    static void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, mods);
    }
    // The id must exist in the dialog, as the result of GetDlgItem is used without a check.
    static bool Enabled(CWnd& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled(); }
    // "frame:1005" or "page3:1022": where the focus is.
    static std::string FocusAt(CVELTAutomatedUpdate& frame) {
        // The focused control's direct parent decides the prefix. A control that belongs neither
        // to the frame nor to one of its pages gives "?", and no focus at all gives "none".
        CWnd* focus = CWnd::GetFocus();
        if (!focus) return "none";
        std::string where = "?";
        if (focus->GetParent() == &frame) where = "frame";
        for (int i = 0; i < CVELTAutomatedUpdate::kPageCount; ++i)
            if (focus->GetParent() == frame.GetPage(i)) where = "page" + std::to_string(i);
        return where + ":" + std::to_string(focus->GetDlgCtrlID());
    }
    static int VisiblePage(CVELTAutomatedUpdate& frame) {
        int shown = -1, count = 0;
        for (int i = 0; i < CVELTAutomatedUpdate::kPageCount; ++i)
            if (frame.GetPage(i)->IsWindowVisible()) {
                shown = i;
                ++count;
            }
        // A page number is returned only if exactly one page is visible. Otherwise the result is
        // negative and tells how many were: none gives -1, two give -3, so it can never equal an
        // expected page.
        return count == 1 ? shown : -1 - count;
    }
    // Goes into the shared product list, not into a frame, so it works before a frame exists as
    // well as in the middle of a run.
    static void AddProduct() {
        ProductList().AddProduct("Spiel Eins", "GAMEONE", "C:\\KESTRO\\GAMEONE\\", "", "1.0.0.0", "1.0.0.0");
    }
};

TEST_F(WizardFrameTest, ButtonsOnEveryPage) {
    TestFrame frame;
    Open(frame);
    EXPECT_EQ(FocusAt(frame), "frame:1003");

    enum Action { None, Next, Back, FoundProducts, PostNext };
    // The steps build on one another: each starts from the page and product list the previous one
    // left, and searchStarts is a running total. Inserting or moving a row changes what the later
    // rows must expect.
    struct Step {
        Action action;
        int page;
        bool back, next;
        int searchStarts;  // commands 1010 the search page has had so far
        const char* situation;
    } steps[] = {
        {None, 0, false, true, 0, "page 0"},
        {Next, 1, true, false, 1, "page 1, product list empty: the search starts by itself"},
        // What the search page does when it has found products.
        {FoundProducts, 2, true, true, 1, "page 2"},
        {Back, 1, true, true, 1, "page 1, products found: no new search"},
        {Back, 0, false, true, 1, "back on page 0"},
        {Next, 1, true, true, 1, "page 1 again"},
        {Next, 2, true, true, 1, "page 2 again"},
        {Next, 3, true, false, 1, "page 3"},
        {PostNext, 3, true, false, 1, "a posted next on the last page"},
        {Back, 2, true, true, 1, "back from page 3"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.situation);
        switch (s.action) {
        case None: break;
        case Next: Click(frame, IDC_NEXT); break;
        case Back: Click(frame, IDC_BACK); break;
        case FoundProducts:
            AddProduct();
            // The product has to be in the list before the move, because the later visits to page
            // 1 expect an enabled next button and no second search.
            frame.GetDlgItem(IDC_NEXT)->EnableWindow(TRUE);
            frame.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_NEXT, BN_CLICKED), 0);
            velt::ui::ProcessPendingEvents();
            break;
        case PostNext:
            // A click on the disabled button would never reach the frame. The posted command does,
            // so this shows that the frame itself refuses to go past page 3.
            frame.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_NEXT, BN_CLICKED), 0);
            velt::ui::ProcessPendingEvents();
            break;
        }
        EXPECT_EQ(frame.GetCurrentPage(), s.page);
        EXPECT_EQ(VisiblePage(frame), s.page);
        EXPECT_EQ(Enabled(frame, IDC_BACK), s.back);
        EXPECT_EQ(Enabled(frame, IDC_NEXT), s.next);
        EXPECT_EQ(frame.Search()->starts, s.searchStarts);
        // Going back to page 0 disables the back button just clicked, so the focus must move to a
        // control that can hold it.
        if (s.page == 0 && s.action == Back) {
            EXPECT_EQ(FocusAt(frame), "frame:1003");
        }
        // Entering page 3 disables the next button that was clicked, and the focus goes into the
        // page. The posted command is left out here, as it changes no page.
        if (s.page == 3 && s.action == Next) {
            EXPECT_EQ(FocusAt(frame), "page3:1018");
        }
    }
    frame.DestroyWindow();
}

TEST_F(WizardFrameTest, SingleProductModeOpensOnTheDownloadPage) {
    // Must come before Open, since the frame is expected to stand on page 3 as soon as it is open,
    // without a click.
    SingleProductMode = true;
    AddProduct();
    CVELTAutomatedUpdate frame;
    Open(frame);
    EXPECT_EQ(frame.GetCurrentPage(), 3);
    EXPECT_EQ(VisiblePage(frame), 3);
    EXPECT_FALSE(Enabled(frame, IDC_BACK));
    EXPECT_FALSE(Enabled(frame, IDC_NEXT));
    EXPECT_TRUE(Enabled(frame, IDCANCEL));
    // "&Weiter >" is disabled: the page's start button has the focus.
    EXPECT_EQ(FocusAt(frame), "page3:1018");
    frame.DestroyWindow();
}

TEST_F(WizardFrameTest, PagesFillThePlaceholder) {
    CVELTAutomatedUpdate frame;
    Open(frame);
    RECT locator{};
    // Kept in screen coordinates, as the pages are measured with GetWindowRect too; the two can be
    // compared without conversion. The placeholder itself stays hidden and merely marks the place.
    frame.GetDlgItem(IDC_LOCATOR)->GetWindowRect(&locator);
    EXPECT_FALSE(frame.GetDlgItem(IDC_LOCATOR)->IsWindowVisible());
    for (int i = 0; i < CVELTAutomatedUpdate::kPageCount; ++i) {
        SCOPED_TRACE(i);
        CSubDlgDialog* page = frame.GetPage(i);
        ASSERT_NE(page, nullptr);
        // Relies on the page templates having consecutive ids from IDD_INTRO on, in page order.
        EXPECT_EQ(page->GetTemplateId(), static_cast<UINT>(IDD_INTRO + i));
        EXPECT_EQ(page->GetParent(), &frame);
        RECT r{};
        page->GetWindowRect(&r);
        EXPECT_EQ(r.left, locator.left);
        EXPECT_EQ(r.top, locator.top);
        EXPECT_EQ(r.right, locator.right);
        EXPECT_EQ(r.bottom, locator.bottom);
    }
    std::string caption;
    frame.GetWindowText(caption);
    EXPECT_EQ(caption, "Tolvane Software - Automatisches Produkt-Upgrade");
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_VELTPAT));
    EXPECT_EQ(frame.GetIcon(TRUE), icon);
    EXPECT_EQ(frame.GetIcon(FALSE), icon);
    frame.DestroyWindow();
    // Destroying the frame also gives up its pages, so pointers taken from GetPage earlier must
    // not be used after this.
    for (int i = 0; i < CVELTAutomatedUpdate::kPageCount; ++i) EXPECT_EQ(frame.GetPage(i), nullptr);
}

TEST_F(WizardFrameTest, TabRunsThroughFrameAndDownloadPage) {
    // With a product already listed, page 1 starts no search and leaves the next button enabled,
    // so three clicks in a row reach page 3.
    AddProduct();
    CVELTAutomatedUpdate frame;
    Open(frame);
    for (int i = 0; i < 3; ++i) Click(frame, IDC_NEXT);
    ASSERT_EQ(frame.GetCurrentPage(), 3);
    ASSERT_EQ(FocusAt(frame), "page3:1018");

    std::vector<std::string> forward, backward;
    // The cycle has five stops, so the sixth Tab must land on the first one again, which proves
    // that it closes.
    for (int i = 0; i < 6; ++i) {
        Key(Qt::Key_Tab);
        forward.push_back(FocusAt(frame));
    }
    // "&Weiter >" is disabled on this page and passed over.
    EXPECT_EQ(forward, (std::vector<std::string>{"frame:1005", "frame:1002", "frame:2", "page3:1022", "page3:1018",
                                                 "frame:1005"}));
    // Starts at frame:1005, where the forward run ended, so the first step back already crosses
    // from the frame into the page's last control. Qt reports Shift+Tab as Key_Backtab, hence the
    // key and modifier together.
    for (int i = 0; i < 6; ++i) {
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.push_back(FocusAt(frame));
    }
    EXPECT_EQ(backward, (std::vector<std::string>{"page3:1018", "page3:1022", "frame:2", "frame:1002", "frame:1005",
                                                  "page3:1018"}));
    frame.DestroyWindow();
}

TEST_F(WizardFrameTest, TabOnTheIntroductionPageStaysInTheFrame) {
    CVELTAutomatedUpdate frame;
    Open(frame);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        Key(Qt::Key_Tab);
        seen.push_back(FocusAt(frame));
    }
    // "< &Zurück" is disabled on page 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"frame:2", "frame:1005", "frame:1003"}));
    // From 1003 two steps back pass 1005 and reach 2, the forward order reversed.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusAt(frame), "frame:2");
    frame.DestroyWindow();
}

TEST_F(WizardFrameTest, TabEndThatCannotTakeTheFocusLeavesTheKeyToTheFrame) {
    AddProduct();
    CVELTAutomatedUpdate frame;
    Open(frame);
    for (int i = 0; i < 3; ++i) Click(frame, IDC_NEXT);
    CSubDlgDialog* page = frame.GetPage(3);
    page->GetDlgItem(IDC_DOWNLOAD_START)->ShowWindow(SW_HIDE);  // as after the apply step
    // False asks for the page's last Tab stop, the start button just hidden, and so fails; true
    // asks for the first, 1022, which can still take the focus.
    EXPECT_FALSE(page->FocusTabEnd(false));
    EXPECT_TRUE(page->FocusTabEnd(true));
    EXPECT_EQ(FocusAt(frame), "page3:1022");
    // Help is the frame's first stop, so Shift+Tab would normally enter the page at its end. As
    // that end refuses the focus, the key must carry on to the frame's cancel button instead of
    // getting lost.
    frame.GetDlgItem(IDC_HELP_BUTTON)->SetFocus();
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusAt(frame), "frame:2");
    frame.DestroyWindow();
}

TEST_F(WizardFrameTest, EscapeInAPageEndsTheWizard) {
    AddProduct();
    TestFrame frame;
    // Run modally as the application does: Escape on the download page's
    // button ends it with the cancel result.
    int result = 0;
    // Queued before DoModal because that call does not return until the wizard ends; the clicks
    // and the key then run inside its modal loop.
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 3; ++i) Click(frame, IDC_NEXT);
        ASSERT_EQ(FocusAt(frame), "page3:1018");
        Key(Qt::Key_Escape);
    });
    result = frame.DoModal();
    EXPECT_EQ(result, IDCANCEL);
    // The window is already gone when DoModal returns, so no DestroyWindow follows here.
    EXPECT_EQ(frame.GetSafeHwnd(), nullptr);
}

TEST_F(WizardFrameTest, FirstTimerTickTriesTheBannerOnceAndTheHeaderStays) {
    TestFrame frame;
    // Armed by the creation, before any event is processed: the 10 ms tick
    // may come while the frame becomes active.
    ASSERT_TRUE(frame.Create(CVELTAutomatedUpdate::IDD, nullptr));
    EXPECT_EQ(frame.GetTimerId(), CVELTAutomatedUpdate::kStartTimer);
    frame.ShowWindow(SW_SHOW);
    frame.SetForegroundWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.GetWidget()));
    // A timer id of 0 means that no timer is running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.GetTimerId() == 0; }, 5000));
    // The first tick killed the timer: there is none left to tick again.
    EXPECT_FALSE(frame.KillTimer(CVELTAutomatedUpdate::kStartTimer));
    EXPECT_EQ(frame.bannerTries, 1);
    EXPECT_FALSE(frame.HasBanner());
    EXPECT_TRUE(frame.GetDlgItem(IDC_HEADER)->IsWindowVisible());

    // The header's rectangle in the frame, 4 pixels wider and higher, but
    // never past the client area: the header spans the frame's width, so
    // the banner ends where the client area ends.
    RECT header{}, client{};
    frame.GetDlgItem(IDC_HEADER)->GetWindowRect(&header);
    // GetWindowRect gives screen coordinates, whereas bannerPlace is relative to the frame, so the
    // header is converted before the comparison.
    frame.ScreenToClient(&header);
    frame.GetClientRect(&client);
    EXPECT_EQ(frame.bannerPlace.left, header.left);
    EXPECT_EQ(frame.bannerPlace.top, header.top);
    EXPECT_EQ(header.right, client.right);
    EXPECT_EQ(frame.bannerPlace.right, client.right);
    // Downwards there is room for the full 4 pixels: a header ending at 60 gives a banner ending
    // at 64. To the right the header already touches the client edge, so nothing is added there.
    EXPECT_EQ(frame.bannerPlace.bottom, header.bottom + 4);
    EXPECT_LE(frame.bannerPlace.bottom, client.bottom);
    frame.DestroyWindow();
}

TEST_F(WizardFrameTest, BannerCoversTheHeaderUntilTheFrameGoes) {
    TestFrame frame;
    frame.bannerWorks = true;
    Open(frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.HasBanner(); }, 5000));
    EXPECT_FALSE(frame.GetDlgItem(IDC_HEADER)->IsWindowVisible());
    frame.CreateBanner();  // what the download page does: only when there is none
    EXPECT_EQ(frame.bannerTries, 2);
    // Taking the banner away must bring the header back, or the top of the frame would stay empty.
    frame.DestroyBanner();
    EXPECT_FALSE(frame.HasBanner());
    EXPECT_TRUE(frame.GetDlgItem(IDC_HEADER)->IsWindowVisible());
    frame.DestroyWindow();
}

TEST_F(WizardFrameTest, PagesReachTheFrameAsWizardFrame) {
    CVELTAutomatedUpdate frame;
    Open(frame);
    for (int i = 0; i < CVELTAutomatedUpdate::kPageCount; ++i)
        EXPECT_EQ(frame.GetPage(i)->GetWizardFrame(), static_cast<CVELTWizardFrame*>(&frame));
    // A page without a parent has no wizard frame to reach, and must answer null so that callers
    // can tell.
    CSubDlgDialog alone(IDD_INTRO, nullptr);
    EXPECT_EQ(alone.GetWizardFrame(), nullptr);
    frame.DestroyWindow();
}

TEST_F(WizardFrameTest, AboutItemShowsTheVersion) {
    // The own version block is found where the built utility lies.
    std::string bin = velt::HostToWin(fs::absolute(velt::test::BinDir()).string());
    ASSERT_TRUE(SetCurrentDirectoryA(bin.c_str()));
    CVELTAutomatedUpdate frame;
    Open(frame);
    std::string text, caption;
    // Reads and closes the about box once it is up inside its modal loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            CWnd* about = CWnd::FromWidget(w);
            // Passes over Qt widgets that have no CWnd, the wizard itself, and a box that is not
            // yet visible; in that last case the next tick tries again.
            if (!about || about == &frame || !w->isVisible()) continue;
            // Stopped before the box is read and closed, so that no further tick handles it a
            // second time.
            poll.stop();
            about->GetWindowText(caption);
            about->GetDlgItemText(IDC_ABOUT_TEXT, text);
            about->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    });
    poll.start(10);
    // Does not return until the about box is closed, which is why the timer must be running
    // beforehand. Windows uses the low four bits of a system command itself, so the frame has to
    // mask them before comparing.
    frame.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX | 0x3, 0);  // low bits ignored
    EXPECT_EQ(caption, "Info über AutoAktualisierung");
    EXPECT_EQ(text, "Version: 4, 0, 0, 0\nKestroWorks Patch Team\nCopyright \xA9 1998 KestroWorks");
    EXPECT_TRUE(frame.IsWindowVisible());
    frame.DestroyWindow();
}

TEST_F(WizardFrameTest, WindowMenuEndsWithTheAboutItemAndCannotMaximise) {
    CVELTAutomatedUpdate frame;
    Open(frame);
    CMenu* menu = frame.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    int n = menu->GetMenuItemCount();
    ASSERT_GE(n, 2);
    // A separator has no command, so its id reads as 0.
    EXPECT_EQ(menu->GetMenuItemID(n - 2), 0u);  // the separator
    EXPECT_EQ(menu->GetMenuItemID(n - 1), IDM_ABOUTBOX);
    std::string text;
    menu->GetMenuString(IDM_ABOUTBOX, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "Info über AutoAktualisierung");
    // GetMenuState returns -1 for an item that does not exist, so maximising must be removed from
    // the menu, not just greyed.
    EXPECT_EQ(menu->GetMenuState(SC_MAXIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
    frame.DestroyWindow();
}

TEST_F(WizardFrameTest, AboutTextIsEmptyWithoutTheVersionBlock) {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    CVELTAboutDlg about;
    ASSERT_TRUE(about.Create(CVELTAboutDlg::IDD));
    // A value that differs from the expected empty text, so the check fails if the call leaves the
    // string untouched.
    std::string text = "unchanged";
    about.GetDlgItemText(IDC_ABOUT_TEXT, text);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(text, "");
    about.DestroyWindow();
}

TEST_F(WizardFrameTest, HelpMovesToTheParentDirectoryWhenTheFileIsNotHere) {
    std::string helpLog = velt::test::HostC("help.log");
    setenv("VELTPAT_HELP_LOG", helpLog.c_str(), 1);
    fs::create_directories(velt::test::HostC("KESTRO/VELTPAT"));
    // The help file lies one level above the current directory set next, so the first click has to
    // look in the parent to find it.
    velt::test::WriteHostFile(velt::test::HostC("KESTRO/VELTPat.hlp"), "<html></html>");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\KESTRO\\VELTPAT"));
    CVELTAutomatedUpdate frame;
    Open(frame);
    Click(frame, IDC_HELP_BUTTON);
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof dir, dir);
    EXPECT_STREQ(dir, "C:\\KESTRO");
    // Found here: the directory stays.
    Click(frame, IDC_HELP_BUTTON);
    GetCurrentDirectoryA(sizeof dir, dir);
    EXPECT_STREQ(dir, "C:\\KESTRO");
    // One line per click: help was opened both times, after the change of directory and again
    // without one.
    EXPECT_EQ(velt::test::ReadHostFile(helpLog), "VELTPat.hlp\t3\t3\nVELTPat.hlp\t3\t3\n");
    // The environment belongs to the whole process, so the variable is removed to keep later tests
    // from writing to this log.
    unsetenv("VELTPAT_HELP_LOG");
    frame.DestroyWindow();
}

}  // namespace
