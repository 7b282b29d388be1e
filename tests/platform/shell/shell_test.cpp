// The shell's "open" through a recording xdg-open on PATH, and the system
// metrics the popup places itself by.
#include "platform/shell/shell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/user/system_metrics.h"
#include "platform/user/window_class.h"
#include "tests/support/ui_test.h"
#include "tests/support/temp_root.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;

class ShellTest : public velt::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dir_ = fs::temp_directory_path() / ("velt-shell-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        record_ = dir_ / "opened";
        // The opener writes its argument, then renames it into place.
        std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << record_.string()
                                         << ".part\" && mv \"" << record_.string() << ".part\" \"" << record_.string()
                                         << "\"\n";
        fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        fs::remove_all(dir_);
        UiTest::TearDown();
    }
    std::string Opened() {
        if (!velt::test::WaitUntil([&] { return fs::exists(record_); })) return "";
        std::string s = velt::test::ReadHostFile(record_.string());
        fs::remove(record_);
        return s;
    }
    static intptr_t Code(HINSTANCE h) { return reinterpret_cast<intptr_t>(h); }

    fs::path dir_, record_;
    std::string oldPath_;
};

TEST_F(ShellTest, OpensWebAndFtpAddressesOnly) {
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", "http://www.zentrix.example/?a=1&b=2", nullptr, nullptr, 1)), 32);
    EXPECT_EQ(Opened(), "http://www.zentrix.example/?a=1&b=2");
    EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, "FTP://ftp.example/pub", nullptr, nullptr, 1)), 32);
    EXPECT_EQ(Opened(), "FTP://ftp.example/pub");

    struct Case {
        const char* verb;
        const char* file;
        intptr_t code;
    };
    const Case refused[] = {
        {"open", "file:///etc/passwd", SE_ERR_NOASSOC},
        {"open", "C:\\WINDOWS\\WIN.INI", SE_ERR_NOASSOC},
        {"open", "/usr/bin/xterm", SE_ERR_NOASSOC},
        {"open", "javascript:alert(1)", SE_ERR_NOASSOC},
        {"open", "http://", SE_ERR_NOASSOC},
        {"open", "http:///etc", SE_ERR_NOASSOC},
        {"open", "http://a b", SE_ERR_NOASSOC},
        {"open", "http://a\nb", SE_ERR_NOASSOC},
        {"open", "", SE_ERR_NOASSOC},
        {"open", nullptr, SE_ERR_NOASSOC},
        {"print", "http://a/", SE_ERR_ACCESSDENIED},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.file ? c.file : "(null)");
        EXPECT_EQ(Code(ShellExecuteA(nullptr, c.verb, c.file, nullptr, nullptr, 1)), c.code);
    }
    // None of them reached the opener.
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", "https://last.example/", nullptr, nullptr, 1)), 32);
    EXPECT_EQ(Opened(), "https://last.example/");
}

TEST_F(ShellTest, MissingOpenerFails) {
    setenv("PATH", dir_.string().c_str(), 1);
    fs::remove(dir_ / "xdg-open");
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "http://a.example/", nullptr, nullptr, 1)), SE_ERR_FNF);
}

class MetricsTest : public velt::test::UiTest {};

TEST_F(MetricsTest, ScreenCursorAndStatusFont) {
    EXPECT_EQ(GetSystemMetrics(SM_CYCURSOR), 32);
    EXPECT_GT(GetSystemMetrics(SM_CXFULLSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYFULLSCREEN), 0);
    EXPECT_LT(GetSystemMetrics(SM_CYFULLSCREEN), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_LE(GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(GetSystemMetrics(9999), 0);

    NONCLIENTMETRICSA m{};
    m.cbSize = sizeof m;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    EXPECT_LT(m.lfStatusFont.lfHeight, 0);
    EXPECT_NE(m.lfStatusFont.lfFaceName[0], '\0');
    m.cbSize = 12;
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 12, &m, 0));
    EXPECT_FALSE(SystemParametersInfoA(0x1234, 0, &m, 0));
    // Off screen nothing holds the pointer and no window is in front.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

}  // namespace

namespace {

TEST(WindowClass, RegistrationAndLookup) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "VeltTestClass";
    wc.hCursor = LoadCursorA(nullptr, IDC_HAND);
    EXPECT_NE(RegisterClassA(&wc), 0);
    SetLastError(0);
    EXPECT_EQ(RegisterClassA(&wc), 0);  // once per process
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    WNDCLASSA got{};
    ASSERT_TRUE(GetClassInfoA(nullptr, "VELTTESTCLASS", &got));  // names without case
    EXPECT_EQ(got.hCursor, wc.hCursor);
    EXPECT_STREQ(got.lpszClassName, "VeltTestClass");
    EXPECT_FALSE(GetClassInfoA(nullptr, "NoSuchClass", &got));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
    EXPECT_EQ(velt::ui::WindowClassOf("NoSuchClass").hCursor, nullptr);  // the default class
    EXPECT_TRUE(UnregisterClassA("VeltTestClass", nullptr));
    EXPECT_FALSE(UnregisterClassA("VeltTestClass", nullptr));

    // The framework's classes: one name for the same arguments, none with a cursor unless asked.
    LPCSTR plain = AfxRegisterWndClass(0);
    EXPECT_STREQ(AfxRegisterWndClass(0), plain);
    EXPECT_EQ(velt::ui::WindowClassOf(plain).hCursor, nullptr);
    LPCSTR withCursor = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_STRNE(withCursor, plain);
    EXPECT_EQ(velt::ui::WindowClassOf(withCursor).hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(velt::ui::WindowClassOf(withCursor).style, CS_DBLCLKS);
}

}  // namespace
