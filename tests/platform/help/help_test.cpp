/*
 * Checks WinHelpA along the ways a help request can go: into a log file, to a message box when the
 * file is missing, to a viewer widget inside the test process, and to a separate viewer program on
 * an X server. The lookup of the help file is tested directly through FindHelpFile. Which way a
 * call takes depends on an environment variable and on hooks shared by the whole process, so
 * HelpTest resets them after each test. HELP_QUIT closes the viewer in both forms.
 */
#include "platform/help/help.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTextBrowser>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/help/help_file.h"
#include "platform/help/help_viewer.h"
#include "platform/dialogs/message_box.h"
#include "platform/gdi/screen_text.h"
#include "platform/windows/top_windows.h"
#include "tests/support/ui_test.h"
#include "tests/support/temp_root.h"
#include "tests/support/xvfb.h"

namespace {

using velt::ui::FindHelpFile;
using velt::ui::HelpViewer;

std::string RealHelpFileWin() { return velt::HostToWin(velt::test::SourceDir() + "/resources/VELTPat.hlp"); }

// Visible viewers only: Qt still lists a top-level widget that is closed but not yet deleted, and
// a test would otherwise count it as open.
std::vector<HelpViewer*> Viewers() {
    std::vector<HelpViewer*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = dynamic_cast<HelpViewer*>(w); v && v->isVisible()) out.push_back(v);
    return out;
}

class HelpTest : public velt::test::UiTest {
protected:
    // The log variable and both hooks outlive a test and would steer the calls of the next one.
    // The message box test's responder also refers to a vector local to its body, which is gone by
    // now, so it must not stay installed.
    void TearDown() override {
        WinHelpA(nullptr, nullptr, HELP_QUIT, 0);
        unsetenv("VELTPAT_HELP_LOG");
        velt::ui::SetHelpViewerProgram(std::nullopt);
        velt::ui::SetMessageBoxResponder({});
        UiTest::TearDown();
    }
};

TEST_F(HelpTest, LogRecordsTheCallInsteadOfOpening) {
    std::string log = velt::RootDir() + "/help.log";
    setenv("VELTPAT_HELP_LOG", log.c_str(), 1);
    EXPECT_TRUE(WinHelpA(nullptr, "VELTPat.hlp", HELP_CONTENTS, 3));
    EXPECT_TRUE(WinHelpA(nullptr, "C:\\FEHLT\\NICHTDA.HLP", HELP_CONTEXT, 42));
    // One line a call, with name, command and data parted by tabs: HELP_CONTENTS is 3 and
    // HELP_CONTEXT is 1. The name is logged as passed, and a file that does not exist makes no
    // difference.
    EXPECT_EQ(velt::test::ReadHostFile(log), "VELTPat.hlp\t3\t3\nC:\\FEHLT\\NICHTDA.HLP\t1\t42\n");
    EXPECT_TRUE(Viewers().empty());
}

TEST_F(HelpTest, HelpFileIsFoundWithoutRegardToCase) {
    velt::test::WriteHostFile(velt::test::HostC("Prog/velTPat.Hlp"), "<html></html>");
    std::string exeDir = velt::RootDir() + "/exe";
    velt::test::WriteHostFile(exeDir + "/VeltPat.HLP", "<html></html>");
    velt::SetCurrentWinDirectory("C:\\PROG");
    // Both directories hold a match, so the expected path shows which one was searched. A bare
    // name finds the copy in the current directory, C:\PROG, first. A full path into the absent
    // C:\ANDERS falls back to the executable's directory, not to the current one.
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"C:\\PROG\\VELTPAT.HLP", velt::test::HostC("Prog/velTPat.Hlp")},
        {"VELTPat.hlp", velt::test::HostC("Prog/velTPat.Hlp")},  // current directory
        {"C:\\ANDERS\\VELTPAT.HLP", exeDir + "/VeltPat.HLP"},     // beside the executable
        {"C:\\ANDERS\\SONST.HLP", ""},
        {"", ""},
        {"C:\\PROG", ""},  // a directory is no help file
    };
    for (const auto& c : cases) EXPECT_EQ(FindHelpFile(c.name, exeDir), c.expected) << c.name;
}

TEST_F(HelpTest, MissingHelpFileIsReportedInGerman) {
    std::vector<velt::ui::MessageBoxCall> boxes;
    velt::ui::SetMessageBoxResponder([&](const velt::ui::MessageBoxCall& call) {
        boxes.push_back(call);
        return IDOK;
    });
    SetLastError(0);
    EXPECT_FALSE(WinHelpA(nullptr, "C:\\FEHLT\\NICHTDA.HLP", HELP_CONTENTS, 3));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Die Hilfedatei C:\\FEHLT\\NICHTDA.HLP wurde nicht gefunden.");
    EXPECT_EQ(boxes[0].caption, "Hilfe");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(Viewers().empty());
}

TEST_F(HelpTest, ViewerInsideTheProcessShowsTheRealHelpText) {
    // Keeps the viewer in this process, where Viewers() can reach its widget.
    velt::ui::SetHelpViewerProgram(std::string());
    ASSERT_TRUE(WinHelpA(nullptr, RealHelpFileWin().c_str(), HELP_CONTENTS, 3));
    auto viewers = Viewers();
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(velt::ui::FromScreen(viewers[0]->windowTitle()), "Hilfe zur AutoAktualisierung");
    std::string text = velt::ui::FromScreen(viewers[0]->Browser()->toPlainText());
    EXPECT_NE(text.find("Der Assistent"), std::string::npos);
    EXPECT_NE(text.find("\\VELTPatch.log"), std::string::npos);
    EXPECT_NE(text.find("/i:C:\\SPIELE\\PRODUKT\\"), std::string::npos);
    EXPECT_NE(text.find("hält Ihre installierten Produkte"), std::string::npos);
    // The data value 3 does not count as a context with HELP_CONTENTS: the text stays at its top.
    EXPECT_EQ(viewers[0]->Browser()->verticalScrollBar()->value(), 0);

    // Non-modal: the call returned with the window open. HELP_QUIT closes it.
    EXPECT_TRUE(WinHelpA(nullptr, nullptr, HELP_QUIT, 0));
    // Deferred deletions wait for an event loop, which this test does not run, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Viewers().empty());
}

TEST_F(HelpTest, ContextOpensAtItsAnchor) {
    velt::ui::SetHelpViewerProgram(std::string());
    ASSERT_TRUE(WinHelpA(nullptr, RealHelpFileWin().c_str(), HELP_CONTEXT, 4));
    auto viewers = Viewers();
    ASSERT_EQ(viewers.size(), 1u);
    // It scrolls once it has its size on the screen.
    EXPECT_TRUE(velt::test::WaitUntil([&] {
        QCoreApplication::processEvents();
        return viewers[0]->Browser()->verticalScrollBar()->value() > 0;
    }, 5000));
    EXPECT_GT(viewers[0]->Browser()->verticalScrollBar()->value(), 0);
}

// The process that owns a window, as the window says (_NET_WM_PID).
uint32_t WindowPid(HWND w) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const char name[] = "_NET_WM_PID";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    uint32_t pid = 0;
    if (atom) {
        // The HWND's value serves as the X window id. One 32-bit unit is requested, and the length
        // check below lets only a full four bytes into pid; without the property the result stays
        // 0.
        auto* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(w)), atom->atom,
                                XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        if (r && xcb_get_property_value_length(r) == 4) memcpy(&pid, xcb_get_property_value(r), 4);
        free(r);
        free(atom);
    }
    xcb_disconnect(c);
    return pid;
}

// The viewer program on a real X server: it opens its own window, which
// the windows service finds, and HELP_QUIT ends it.
class HelpProgramTest : public velt::test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // Remembered for TearDown; if the variable was not set, the default "offscreen" is put in
        // its place.
        if (const char* p = std::getenv("QT_QPA_PLATFORM")) oldPlatform_ = p;
        setenv("QT_QPA_PLATFORM", "xcb", 1);  // for the viewer we start
    }
    void TearDown() override {
        // Sent before the base class takes its part down, so that a viewer left over from a failed
        // assertion is ended too.
        WinHelpA(nullptr, nullptr, HELP_QUIT, 0);
        setenv("QT_QPA_PLATFORM", oldPlatform_.c_str(), 1);
        XvfbTest::TearDown();
    }
    std::string oldPlatform_ = "offscreen";
};

TEST_F(HelpProgramTest, ViewerProgramShowsTheHelpUntilQuit) {
    const std::string win = RealHelpFileWin();
    ASSERT_TRUE(WinHelpA(nullptr, win.c_str(), HELP_CONTENTS, 3));
    HWND viewer = nullptr;
    // The viewer starts as a process of its own, so its window may appear only some time after
    // WinHelpA has returned.
    EXPECT_TRUE(velt::test::WaitUntil([&] {
        viewer = FindWindowA("VeltHelp", "Hilfe zur AutoAktualisierung");
        return viewer != nullptr;
    }));
    uint32_t firstPid = WindowPid(viewer);
    EXPECT_NE(firstPid, 0u);
    // Asked again, it replaces its window rather than opening a second one.
    ASSERT_TRUE(WinHelpA(nullptr, win.c_str(), HELP_CONTEXT, 2));
    // During the change there may be no window or two. The wait ends when the one found belongs to
    // another process than the first and no further window follows it.
    EXPECT_TRUE(velt::test::WaitUntil([&] {
        HWND now = FindWindowA("VeltHelp", nullptr);
        return now && WindowPid(now) != firstPid && GetWindow(now, GW_HWNDNEXT) == nullptr;
    }));
    EXPECT_TRUE(WinHelpA(nullptr, nullptr, HELP_QUIT, 0));
    EXPECT_TRUE(velt::test::WaitUntil([] { return FindWindowA("VeltHelp", nullptr) == nullptr; }));
}

}  // namespace
