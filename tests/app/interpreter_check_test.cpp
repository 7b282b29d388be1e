// The check for running game interpreters against real xterm windows on a
// private X server. The wait between tries is watched (and still done, time-
// scaled), so a test can count the tries and close a window during them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/interpreter_check.h"
#include "platform/system/clock.h"
#include "platform/dialogs/message_box.h"
#include "tests/support/xvfb.h"

namespace {

using velt::test::Xterm;

class InterpreterCheck : public velt::test::XvfbTest {
protected:
    void SetUp() override {
        setenv("VELTPAT_TIME_SCALE", "200", 1);
        XvfbTest::SetUp();
        velt::ui::SetMessageBoxResponder([this](const velt::ui::MessageBoxCall& call) {
            boxes_.push_back(call);
            return IDOK;
        });
    }
    void TearDown() override {
        velt::ui::SetMessageBoxResponder({});
        XvfbTest::TearDown();
    }

    void Start(Xterm& term, const std::string& cls, const std::string& title) {
        std::string error;
        ASSERT_TRUE(term.Start(cls, title, &error)) << error;
    }

    // Counts the tries; at the given try, runs the action first.
    InterpreterWait Watch(int atTry = 0, std::function<void()> action = {}) {
        return [this, atTry, action](DWORD ms) {
            EXPECT_EQ(ms, 3300u);
            ++tries_;
            if (tries_ == atTry && action) action();
            Sleep(ms);
        };
    }

    // Ends the xterm and waits until the server has destroyed its window.
    static void Close(Xterm& term, const std::string& cls, const std::string& title) {
        term.Kill();
        ASSERT_TRUE(velt::test::WaitUntil([&] { return velt::test::FindClientWindows(cls, title).empty(); }));
    }

    std::vector<velt::ui::MessageBoxCall> boxes_;
    int tries_ = 0;
};

const char kStillRunning[] =
    " läuft noch.\nBitte schließen Sie diese Anwendung, und führen Sie die AutoAktualisierung erneut aus.";

TEST_F(InterpreterCheck, NoWindowsAtAll) {
    EXPECT_TRUE(CheckGameInterpreters("VELTPat", Watch()));
    EXPECT_EQ(tries_, 0);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(InterpreterCheck, OtherClassesAreLeftAlone) {
    Xterm plain, lower;
    Start(plain, "XTerm", "Shell");
    Start(lower, "gxiwin", "Not a game: the class is compared with case");
    EXPECT_TRUE(CheckGameInterpreters("VELTPat", Watch()));
    EXPECT_EQ(tries_, 0);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(InterpreterCheck, WindowThatStaysOpenStopsTheProgram) {
    Xterm game;
    Start(game, "MyGxiWin32", "Spiel Eins");  // the class only has to contain GxiWin
    EXPECT_FALSE(CheckGameInterpreters("VELTPat", Watch()));
    EXPECT_EQ(tries_, 6);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, std::string("Spiel Eins") + kStillRunning);
    EXPECT_EQ(boxes_[0].caption, "VELTPat");
    EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_OK));
}

TEST_F(InterpreterCheck, WindowClosingDuringTheTriesLetsTheProgramGoOn) {
    Xterm game;
    Start(game, "GxiWin", "Game");
    EXPECT_TRUE(CheckGameInterpreters("VELTPat", Watch(2, [&] { Close(game, "GxiWin", "Game"); })));
    EXPECT_EQ(tries_, 2);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(InterpreterCheck, TwoWindowsShareTheSixTries) {
    Xterm first, second;
    Start(first, "GxiWin", "Game One");
    Start(second, "GxiWin", "Game Two");
    EXPECT_FALSE(CheckGameInterpreters("VELTPat", Watch()));
    // Six tries in all, not six for each: the upper one gets them all and
    // the message names it.
    EXPECT_EQ(tries_, 6);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, std::string("Game Two") + kStillRunning);
}

TEST_F(InterpreterCheck, ClosedWindowEndsTheWalk) {
    Xterm lower, upper;
    Start(lower, "GxiWin", "Game");
    Start(upper, "GxiWin", "Other Game");
    // The upper window closes at the fourth try. A closed window has no
    // successor, so the walk ends there and the lower one is not reached.
    EXPECT_TRUE(CheckGameInterpreters("VELTPat", Watch(4, [&] { Close(upper, "GxiWin", "Other Game"); })));
    EXPECT_EQ(tries_, 4);
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
