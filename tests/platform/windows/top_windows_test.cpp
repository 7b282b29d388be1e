// Other programs' windows on a real X server with real xterms, with and
// without a window manager.
#include "platform/windows/top_windows.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xvfb.h"

namespace {

using velt::test::WaitUntil;
using velt::test::Xterm;

// The tests start real xterms or make a plain X window, call the window functions on them, and
// check the outcome through a second X connection, Client, that does not depend on the code under
// test. The X server, the window manager and the xterms act in their own time, so many effects are
// awaited with WaitUntil instead of being read once. TopWindowsTest runs each of its tests without
// and with a window manager. The last tests set DISPLAY themselves to cover a missing, a changed
// and a stopped server.
constexpr DWORD kSentinel = 0xDEADBEEF;

// The tests rely on a window handle being the X window id in pointer form, so id 0 becomes the
// null handle.
HWND H(uint32_t w) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w)); }

// The returned length excludes the terminator, so a failed call with length 0 gives an empty
// string.
std::string ClassOf(HWND w) {
    char buf[260];
    int n = GetClassNameA(w, buf, sizeof buf);
    return std::string(buf, static_cast<size_t>(n));
}

std::string TitleOf(HWND w) {
    char buf[260];
    int n = GetWindowTextA(w, buf, sizeof buf);
    return std::string(buf, static_cast<size_t>(n));
}

std::vector<HWND> WalkFromTop() {
    std::vector<HWND> out;
    // The limit of 100 ends the walk even if windows restacked on the way lead it in a circle.
    for (HWND w = GetTopWindow(nullptr); w && out.size() < 100; w = GetWindow(w, GW_HWNDNEXT)) out.push_back(w);
    return out;
}

// A connection of the test's own, to set properties and to own windows.
struct Client {
    // Connects when the object is made, to the server that DISPLAY names at that moment. A later
    // change of DISPLAY does not move it.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // Closing the connection also makes the server destroy the windows that were created on it.
    ~Client() { xcb_disconnect(c); }
    xcb_atom_t Atom(const char* name) {
        // The 0 asks the server to create the atom if it does not exist yet. Replies are allocated
        // by xcb and have to be freed here; without a reply the result is 0.
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }
    void SetString(uint32_t w, xcb_atom_t prop, xcb_atom_t type, const std::string& bytes) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, prop, type, 8, static_cast<uint32_t>(bytes.size()),
                            bytes.data());
        // xcb only queues the request. The round trip makes sure that the server has handled it
        // before another connection looks at the property.
        Sync();
    }
    void Delete(uint32_t w, xcb_atom_t prop) {
        xcb_delete_property(c, w, prop);
        Sync();
    }
    // True while the server still answers this connection.
    bool Sync() {
        // The focus does not matter here. Waiting for any reply sends what is queued and has the
        // server work through it first, and a broken connection shows up in the error check.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return !xcb_connection_has_error(c);
    }
    uint32_t Focus() {
        auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        uint32_t w = r ? r->focus : 0;
        free(r);
        return w;
    }
    // Reads what a window manager publishes on the root window. Without one the property is
    // normally absent, and the result is 0.
    uint32_t ActiveWindow() {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
        uint32_t w = 0;
        // Copies only when exactly one 32-bit id came back, so a missing or odd property leaves w
        // at 0.
        if (r && xcb_get_property_value_length(r) == 4) memcpy(&w, xcb_get_property_value(r), 4);
        free(r);
        return w;
    }
    // Viewable means that the window and all its ancestors are mapped, so it also turns false when
    // a window manager unmaps the frame around it.
    bool Viewable(uint32_t w) {
        auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        free(r);
        return v;
    }
    // A mapped top-level window with WM_CLASS and a title but no WM_PROTOCOLS.
    uint32_t MakeWindow(const std::string& cls, const std::string& title) {
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        uint32_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          s->root_visual, 0, nullptr);
        // WM_CLASS holds two zero-terminated strings, the instance and then the class. The zeros
        // are added as characters, since they would end a string literal early.
        SetString(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string("plain") + '\0' + cls + '\0');
        SetString(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
        // Mapping comes last, so a window manager finds the class and title in place when it first
        // sees the window.
        xcb_map_window(c, w);
        Sync();
        return w;
    }
};

class TopWindowsTest : public velt::test::XvfbTest, public testing::WithParamInterface<bool> {
protected:
    // Has to happen in the constructor, because googletest runs SetUp after it and the base
    // class's setting must be known by then.
    TopWindowsTest() { withWindowManager_ = GetParam(); }

    void StartXterm(Xterm& xterm, const std::string& title) {
        std::string error;
        ASSERT_TRUE(xterm.Start("GxiWin", title, &error)) << error;
    }
};

TEST_P(TopWindowsTest, ZOrderWalkFindsXtermsNewestOnTop) {
    Xterm a, b;
    StartXterm(a, "Spiel A");
    StartXterm(b, "Spiel B");
    auto walk = WalkFromTop();
    ASSERT_GE(walk.size(), 2u);
    EXPECT_EQ(walk[0], H(b.Window()));
    EXPECT_EQ(walk[1], H(a.Window()));
    EXPECT_EQ(ClassOf(walk[0]), "GxiWin");
    EXPECT_EQ(TitleOf(walk[1]), "Spiel A");
    // Nothing lies above the top window, so the step upwards ends in null.
    EXPECT_EQ(GetWindow(walk[0], GW_HWNDPREV), nullptr);
    EXPECT_EQ(GetWindow(walk[1], GW_HWNDFIRST), walk[0]);
}

TEST_P(TopWindowsTest, ClassAndTitleAreTruncatedToTheBuffer) {
    Xterm a;
    StartXterm(a, "Spiel A");
    // maxCount includes the terminator: 7 holds all six letters of "GxiWin", 6 leaves room for
    // five, and 1 holds only the zero.
    struct Case {
        int maxCount;
        int expectedLength;
        const char* expectedClass;
    } cases[] = {{260, 6, "GxiWin"}, {7, 6, "GxiWin"}, {6, 5, "GxiWi"}, {1, 0, ""}};
    for (const auto& c : cases) {
        char buf[260];
        // Filling the buffer first makes a missing terminator visible, because the comparison
        // would run on into the x's.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(GetClassNameA(H(a.Window()), buf, c.maxCount), c.expectedLength) << c.maxCount;
        EXPECT_STREQ(buf, c.expectedClass) << c.maxCount;
    }
    char buf[4];
    EXPECT_EQ(GetWindowTextA(H(a.Window()), buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "Spi");
}

TEST_P(TopWindowsTest, TitleComesFromNetWmNameElseWmNameInWindows1252) {
    Xterm a;
    StartXterm(a, "Spiel A");
    Client x;
    // UTF-8 "Grüße €", Latin-1 "Grüße".
    x.SetString(a.Window(), x.Atom("_NET_WM_NAME"), x.Atom("UTF8_STRING"), "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac");
    // In Windows-1252 the euro sign is the single byte 80. The literal is split before the "e"
    // because that is a hex digit and would be read as part of the escape.
    EXPECT_EQ(TitleOf(H(a.Window())), "Gr\xfc\xdf" "e \x80");
    // The fallback is tested with the first property gone, as it would otherwise win over WM_NAME.
    x.Delete(a.Window(), x.Atom("_NET_WM_NAME"));
    x.SetString(a.Window(), XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Gr\xfc\xdf" "e");
    EXPECT_EQ(TitleOf(H(a.Window())), "Gr\xfc\xdf" "e");
}

TEST_P(TopWindowsTest, FindWindowMatchesClassAndTitleWithoutRegardToCase) {
    Xterm a, b;
    StartXterm(a, "Spiel A");
    StartXterm(b, "Spiel B");
    // A null class or title matches anything, and of several matches the topmost window is
    // returned, hence b for a null title. An empty title is a real condition and not a wildcard,
    // and "Spiel" shows that the whole title has to match.
    struct Case {
        const char* cls;
        const char* title;
        uint32_t expected;
    } cases[] = {
        {"GxiWin", "Spiel A", a.Window()}, {"gxiwin", "SPIEL a", a.Window()}, {nullptr, "Spiel B", b.Window()},
        {"GxiWin", nullptr, b.Window()},   {"GxiWin", "Spiel C", 0},          {"XTerm", "Spiel A", 0},
        {"GxiWin", "", 0},                 {"GxiWin", "Spiel", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindWindowA(c.cls, c.title), H(c.expected))
            << (c.cls ? c.cls : "(null)") << " / " << (c.title ? c.title : "(null)");
}

TEST_P(TopWindowsTest, EndedXtermIsNoWindowAndEndsTheWalk) {
    Xterm a;
    StartXterm(a, "Spiel A");
    HWND w = H(a.Window());
    EXPECT_TRUE(IsWindow(w));
    a.Kill();
    // The server removes the window only when it notices that the client is gone, so this has to
    // be awaited before the error checks below.
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(w); }));
    SetLastError(kSentinel);
    EXPECT_EQ(GetWindow(w, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(kSentinel);
    char buf[16] = "x";
    EXPECT_EQ(GetClassNameA(w, buf, sizeof buf), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(FindWindowA("GxiWin", nullptr), nullptr);
    EXPECT_FALSE(IsWindow(nullptr));
}

TEST_P(TopWindowsTest, WmCloseAsksTheXtermToClose) {
    Xterm a;
    StartXterm(a, "Spiel A");
    HWND w = FindWindowA("GxiWin", "Spiel A");
    ASSERT_EQ(w, H(a.Window()));
    EXPECT_EQ(SendMessageA(w, WM_CLOSE, 0, 0), 0);
    // The process itself has to end, not just its window disappear.
    EXPECT_TRUE(WaitUntil([&] { return a.Exited(); }));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(w); }));
}

TEST_P(TopWindowsTest, WmCloseEndsAClientThatCannotBeAsked) {
    Client owner;
    uint32_t raw = owner.MakeWindow("GxiWin", "Ohne Protokoll");
    // Waits until the window is listed, which with a window manager takes until it has dealt with
    // the new window.
    ASSERT_TRUE(WaitUntil([&] { return FindWindowA("GxiWin", "Ohne Protokoll") == H(raw); }));
    SendMessageA(H(raw), WM_CLOSE, 0, 0);
    // Sync turns false once the server has closed this connection. A client without WM_PROTOCOLS
    // cannot be asked to close, so it is cut off as a whole.
    EXPECT_TRUE(WaitUntil([&] { return !owner.Sync(); }));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(H(raw)); }));
}

TEST_P(TopWindowsTest, SetForegroundWindowRaisesAndFocuses) {
    Xterm a, b;
    StartXterm(a, "Spiel A");
    StartXterm(b, "Spiel B");
    // The newer window is on top at first, so the raise below has something to change.
    ASSERT_EQ(GetTopWindow(nullptr), H(b.Window()));
    EXPECT_TRUE(SetForegroundWindow(H(a.Window())));
    EXPECT_TRUE(WaitUntil([&] { return GetTopWindow(nullptr) == H(a.Window()); }));
    Client x;
    // A window manager handles the request in its own time and then publishes the active window.
    // Without one, the focus is expected to be set by the time the call has returned, so it is
    // checked without waiting.
    if (GetParam())
        EXPECT_TRUE(WaitUntil([&] { return x.ActiveWindow() == a.Window(); }));
    else
        EXPECT_EQ(x.Focus(), a.Window());
    SetLastError(kSentinel);
    EXPECT_FALSE(SetForegroundWindow(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_P(TopWindowsTest, MinimisedWindowStaysFindableAndComesBack) {
    Xterm a;
    StartXterm(a, "Spiel A");
    HWND w = H(a.Window());
    Client x;
    EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE));  // it was visible
    EXPECT_TRUE(WaitUntil([&] { return !x.Viewable(a.Window()); }));
    EXPECT_EQ(FindWindowA("GxiWin", "Spiel A"), w);
    // ShowWindow reports whether the window was visible before the call, hence false for a
    // minimised one.
    EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL));
    EXPECT_TRUE(WaitUntil([&] { return x.Viewable(a.Window()); }));
    EXPECT_EQ(FindWindowA("GxiWin", "Spiel A"), w);
}

TEST_P(TopWindowsTest, HiddenWindowLeavesTheListUntilShown) {
    Xterm a;
    StartXterm(a, "Spiel A");
    HWND w = H(a.Window());
    ShowWindow(w, SW_HIDE);
    EXPECT_TRUE(WaitUntil([&] { return FindWindowA("GxiWin", "Spiel A") == nullptr; }));
    // Hiding takes the window out of the search, but it still exists and its handle stays valid.
    EXPECT_TRUE(IsWindow(w));
    ShowWindow(w, SW_SHOW);
    EXPECT_TRUE(WaitUntil([&] { return FindWindowA("GxiWin", "Spiel A") == w; }));
}

// The prefix is empty, so the tests are listed under the suite's own name, with the names below in
// place of 0 and 1.
INSTANTIATE_TEST_SUITE_P(, TopWindowsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Openbox" : "NoWindowManager";
                         });

class TopWindowsThreads : public velt::test::XvfbTest {};

TEST_F(TopWindowsThreads, ThreadsShareTheOneConnection) {
    Xterm a;
    std::string error;
    ASSERT_TRUE(a.Start("GxiWin", "Spiel A", &error)) << error;
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each round makes two calls, so lookups and class queries from different threads mix.
            // A reply that reached the wrong thread would cost a count.
            for (int i = 0; i < 50; ++i)
                if (FindWindowA("GxiWin", "Spiel A") == H(a.Window()) && ClassOf(H(a.Window())) == "GxiWin") ++found;
        });
    for (auto& t : threads) t.join();
    // The total is read after all threads are joined, and one missed round out of 400 fails the
    // test.
    EXPECT_EQ(found, 8 * 50);
}

TEST(TopWindowsNoDisplay, NoDisplayMeansNoWindows) {
    unsetenv("DISPLAY");
    EXPECT_EQ(GetTopWindow(nullptr), nullptr);
    EXPECT_EQ(FindWindowA("GxiWin", nullptr), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, nullptr), nullptr);
    EXPECT_FALSE(IsWindow(H(0x400001)));
    SetLastError(kSentinel);
    EXPECT_FALSE(SetForegroundWindow(H(0x400001)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // Here DISPLAY is set but the connection fails, a different path from the unset variable above
    // with the same result.
    setenv("DISPLAY", ":9876", 1);  // nobody there
    EXPECT_EQ(GetTopWindow(nullptr), nullptr);
    EXPECT_EQ(FindWindowA("GxiWin", nullptr), nullptr);
}

TEST(TopWindowsNoDisplay, ChangedDisplayIsFollowed) {
    velt::test::Xvfb first, second;
    std::string error;
    ASSERT_TRUE(first.Start(&error)) << error;
    ASSERT_TRUE(second.Start(&error)) << error;
    setenv("DISPLAY", first.Display().c_str(), 1);
    Xterm a;
    ASSERT_TRUE(a.Start("GxiWin", "Erster", &error)) << error;
    EXPECT_EQ(FindWindowA("GxiWin", nullptr), H(a.Window()));
    setenv("DISPLAY", second.Display().c_str(), 1);
    // The second server runs but has no xterm. A match here would mean that the first connection
    // was still being asked.
    EXPECT_EQ(FindWindowA("GxiWin", nullptr), nullptr);
    setenv("DISPLAY", first.Display().c_str(), 1);
    // Going back must find the same window again, so the switch has to work in both directions.
    EXPECT_EQ(FindWindowA("GxiWin", nullptr), H(a.Window()));
    a.Kill();
    first.Stop();
    // A server that went away is no error, just no windows.
    EXPECT_EQ(FindWindowA("GxiWin", nullptr), nullptr);
    // Leaves no name of a stopped server behind for tests that run later in this process.
    unsetenv("DISPLAY");
}

}  // namespace
