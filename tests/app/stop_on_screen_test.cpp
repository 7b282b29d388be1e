// The stop on a real X server, with the built utility: a server that sends
// "VERSION.INI" whole and never its final reply (nor its size) holds the
// transfer until the user acts. "&Anhalten" (Alt+A) and Escape each end it
// at once, where libcurl alone would wait a minute. (The close box does
// nothing while the wizard's button 2 is disabled, as in a Windows dialog.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/windows/top_windows.h"
#include "tests/app/utility_run.h"
#include "tests/servers/servers.h"
#include "tests/support/temp_root.h"
#include "tests/support/xvfb.h"

namespace {

using velt::test::HostC;
using velt::test::ReadHostFile;
using velt::test::WriteHostFile;
using Clock = std::chrono::steady_clock;

const char kWizardTitle[] = "Tolvane Software - Automatisches Produkt-Upgrade";

void SetValue(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\VELTPatch", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void SetText(const char* name, const std::string& value) {
    SetValue(name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

// Keys as a person presses them, to the wizard's window.
void Press(HWND window, const std::string& keys) {
    const std::string id = std::to_string(reinterpret_cast<std::uintptr_t>(window));
    const std::string command = "xdotool windowfocus --sync " + id + " >/dev/null 2>&1; xdotool key --clearmodifiers " +
                                keys + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string Log() { return ReadHostFile(HostC("VELTPatch.log")); }

// The utility run on a thread of its own while the test acts on its
// window. Leaving early (a failed step) closes the wizard and waits for it.
class UtilityOnThread {
public:
    UtilityOnThread(std::vector<std::string> args, std::map<std::string, std::string> env)
        : thread_([this, args = std::move(args), env = std::move(env)] {
              run_ = velt::test::RunUtility(args, HostC(""), env, 120000);
              endedAt_ = Clock::now();
              ended_ = true;
          }) {}
    ~UtilityOnThread() {
        if (!thread_.joinable()) return;
        if (wizard_) SendMessageA(wizard_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    // True once the wizard's window is there.
    bool WaitForWizard() {
        return velt::test::WaitUntil([&] { return (wizard_ = FindWindowA(nullptr, kWizardTitle)) != nullptr; },
                                     60000);
    }
    void Join() { thread_.join(); }
    HWND Wizard() const { return wizard_; }
    bool Ended() const { return ended_.load(); }
    Clock::time_point EndedAt() const { return endedAt_; }
    const velt::test::UtilityRun& Run() const { return run_; }

private:
    velt::test::UtilityRun run_;
    std::atomic<bool> ended_{false};
    Clock::time_point endedAt_;
    HWND wizard_ = nullptr;
    std::thread thread_;  // last: it starts once the rest is there
};

class StopOnScreen : public velt::test::XvfbTest {};

TEST_F(StopOnScreen, AnhaltenAndEscapeEndAWithheldTransfer) {
    enum class Act { Anhalten, Escape };
    struct Case {
        const char* name;
        Act act;
    } cases[] = {{"Anhalten", Act::Anhalten}, {"Escape", Act::Escape}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string served = velt::test::MakeTempDir("veltstopscreen");
        WriteHostFile(served + "/private/update/GAMEONE/VERSION.INI",
                      "[VerRef]\r\n1.0.0.0=1.0.0.2\r\n" + std::string(5000, ';') + "\r\n");
        velt::test::FtpServerOptions o;
        o.root = served;
        o.script = R"({"withhold_226": ["VERSION.INI"], "refuse_size": true})";
        velt::test::FtpServer ftp(o);
        ASSERT_TRUE(ftp.Start()) << ftp.Error();
        SetText("UpdateServer", "127.0.0.1");
        const DWORD port = static_cast<DWORD>(ftp.Port());
        SetValue("UpdatePort", REG_DWORD, &port, sizeof port);
        SetText("AdServerHost", "");
        WriteHostFile(HostC("KESTRO/GAMEONE/KESTRO.INF"),
                      "[Ident]\r\nShortTitle=GameOne\r\nVersion=1.0.0.0\r\nPatchVersion=0.0.0.0\r\n");
        WriteHostFile(HostC("KESTRO/GAMEONE/LANGUAGE.INF"), "[Ident]\r\nTitle=Game One\r\nDirName=GAMEONE\r\n");
        WriteHostFile(HostC("VELTPatch.log"), "");

        UtilityOnThread utility({"/i:C:\\KESTRO\\GAMEONE\\"}, {{"VELTPAT_TIME_SCALE", "10"},
                                                                {"DISPLAY", xvfb_.Display()},
                                                                {"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_TRUE(utility.WaitForWizard());
        const HWND wizard = utility.Wizard();
        Press(wizard, "alt+s");  // "&Starten"
        ASSERT_TRUE(velt::test::WaitUntil([&] { return ftp.LogContains("withheld_226"); }, 60000)) << Log();
        const auto actedAt = Clock::now();
        Press(wizard, k.act == Act::Anhalten ? "alt+a" : "Escape");
        double seconds = 0;
        if (k.act == Act::Anhalten) {
            // The run goes on from the cross-reference to the search.
            ASSERT_TRUE(velt::test::WaitUntil(
                [&] {
                    const std::string log = Log();
                    const size_t at = log.find("Looking for /private/update/GAMEONE/VERSION.INI");
                    return at != std::string::npos &&
                           log.find("/private/update/GAMEONE/", at + 20) != std::string::npos &&
                           log.find("????.EXE", at) != std::string::npos;
                },
                60000))
                << Log();
            seconds = std::chrono::duration<double>(Clock::now() - actedAt).count();
            EXPECT_TRUE(velt::test::WaitUntil([&] { return Log().find("No updates available\r\n") != std::string::npos; }));
            SendMessageA(wizard, WM_CLOSE, 0, 0);
        }
        utility.Join();
        if (k.act != Act::Anhalten) seconds = std::chrono::duration<double>(utility.EndedAt() - actedAt).count();
        std::printf("%s ends the withheld transfer in %.3f s\n", k.name, seconds);
        EXPECT_LT(seconds, 20.0);  // a hang guard: libcurl alone would wait a minute
        EXPECT_TRUE(utility.Ended());
        EXPECT_EQ(utility.Run().exitCode, 0);
        std::filesystem::remove_all(served);
    }
}

// The wizard on its intro page while its banner fetches a picture from an
// FTP server that holds the transfer: the picture sent whole and never its
// final reply (nor its size beforehand), or dripped a few bytes a second.
// Escape closes the utility at once, where the banner's stop would wait on
// libcurl.
TEST_F(StopOnScreen, EscapeEndsTheWizardWhileTheBannerWaitsOnAHeldPicture) {
    struct Case {
        const char* name;
        const char* script;
        const char* heldWhen;  // the FTP log's line once the worker waits
        bool sentWhole;
    } cases[] = {
        {"withheld final reply", R"({"withhold_226": ["ad_summer.jpg"], "refuse_size": true})", "withheld_226", true},
        {"drip", R"({"rate": 256})", R"({"cmd": "RETR", "arg": "ad_summer.jpg")", false},
    };
    const std::string picture = ReadHostFile(velt::test::BinDir() + "/../ads/ad_summer.jpg");
    ASSERT_FALSE(picture.empty());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string pub = velt::test::MakeTempDir("veltbannerftp");
        WriteHostFile(pub + "/ad_summer.jpg", picture);
        velt::test::FtpServerOptions o;
        o.root = pub;
        o.anonymousRoot = pub;
        o.script = k.script;
        velt::test::FtpServer ftp(o);
        ASSERT_TRUE(ftp.Start()) << ftp.Error();

        const std::string site = velt::test::MakeTempDir("veltbannerhttp");
        WriteHostFile(site + "/cgi-bin/AdDriver.exe",
                      "[AdList]\r\nFile00=ad_summer.jpg\r\nSrcPath00=ftp://127.0.0.1:" + std::to_string(ftp.Port()) +
                          "/\r\nSize00=" + std::to_string(picture.size()) +
                          "\r\nVisibleTime00=5000\r\nURL00=http://www.zentrix.example/\r\nPopupText00=Zentrix\r\n");
        velt::test::HttpServerOptions h;
        h.root = site;
        velt::test::HttpServer http(h);
        ASSERT_TRUE(http.Start()) << http.Error();
        SetText("AdServerHost", "127.0.0.1");
        SetText("AdListUrl", "http://127.0.0.1:" + std::to_string(http.Port()) + "/cgi-bin/AdDriver.exe");
        WriteHostFile(HostC("VELTPatch.log"), "");

        UtilityOnThread utility({}, {{"DISPLAY", xvfb_.Display()}, {"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_TRUE(utility.WaitForWizard());
        const HWND wizard = utility.Wizard();
        ASSERT_TRUE(velt::test::WaitUntil([&] { return ftp.LogContains(k.heldWhen); }, 60000)) << Log();
        const auto actedAt = Clock::now();
        Press(wizard, "Escape");
        // A hang guard only: a utility still running by then fails the test.
        ASSERT_TRUE(velt::test::WaitUntil([&] { return utility.Ended(); }, 10000)) << Log();
        utility.Join();
        const double seconds = std::chrono::duration<double>(utility.EndedAt() - actedAt).count();
        std::printf("Escape ends the wizard with its banner's picture held (%s) in %.3f s\n", k.name, seconds);
        EXPECT_EQ(utility.Run().exitCode, 0);
        // A dripped picture never came whole: the worker was stopped inside it.
        if (!k.sentWhole) {
            EXPECT_FALSE(ftp.LogContains("\"file_sent\""));
        }
        std::filesystem::remove_all(pub);
        std::filesystem::remove_all(site);
    }
}
}  // namespace
