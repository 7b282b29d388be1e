// The identification query, the escaping, the player information and the
// banner's fetch with its retries, time-out and abort, against real servers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "banner/ad_request.h"
#include "inet/wininet_binding.h"
#include "platform/registry/registry.h"
#include "tests/servers/servers.h"
#include "tests/support/temp_root.h"

namespace velt::test {
namespace {

// Stores the value with its terminating zero, hence size() + 1. The ASSERT lines return from this
// helper alone, so a failed write marks the test as failed while its body goes on. Nothing here
// removes the value again: it stays until the next call overwrites it.
void SetMachineId(const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "MachineID", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The settings shared by these tests. CacheDirectory is the Windows path whose host side the fetch
// tests reach as HostC("cache"), so both have to change together.
AdRequestContext Wizard() {
    AdRequestContext c;
    c.UserName = "Unbekannt";
    c.GameId = "VeltPatch";
    c.Sku = "Patch";
    c.CacheDirectory = "C:\\cache";
    return c;
}

// Letters and digits pass, while every other byte becomes a percent sign and two upper-case hex
// digits, even the hyphen: "{A1-B2}" gives %7BA1%2DB2%7D. The umlaut must come out as the one byte
// FC. An empty user name stays empty here, unlike in the player information.
TEST(AdQuery, EscapingAndTheFourParts) {
    struct Case {
        const char* user;
        const char* game;
        const char* machine;  // null: no MachineID value
        const char* query;
    } cases[] = {
        {"Unbekannt", "VeltPatch", nullptr, "user=Unbekannt&gp=VeltPatch&sku=Patch&machine="},
        {"", "VeltPatch", "{A1-B2}", "user=&gp=VeltPatch&sku=Patch&machine=%7BA1%2DB2%7D"},
        {"Grün Weiß", "a&b=c?", "", "user=Gr%FCn%20Wei%DF&gp=a%26b%3Dc%3F&sku=Patch&machine="},
        {"Z9z0", "\x01\xFF", nullptr, "user=Z9z0&gp=%01%FF&sku=Patch&machine="},
    };
    for (const auto& c : cases) {
        // A null machine writes nothing, so the order of the cases counts: the first runs before
        // this test has written a value, and the fourth meets the empty one left by the third.
        // Both have to end in a bare "machine=".
        if (c.machine) SetMachineId(c.machine);
        AdRequestContext context = Wizard();
        context.UserName = c.user;
        context.GameId = c.game;
        EXPECT_EQ(BuildQuery(context), c.query) << c.user;
    }
    // Read anew for every query; too long to read counts as none.
    SetMachineId("M1");
    EXPECT_EQ(ReadMachineId(), "M1");
    SetMachineId(std::string(300, 'm'));
    EXPECT_EQ(ReadMachineId(), "");
    // Each space grows to three characters, so the result is 3000 long and must not be cut at some
    // fixed buffer size.
    EXPECT_EQ(Escape(std::string(1000, ' ')), [] {
        std::string s;
        for (int i = 0; i < 1000; ++i) s += "%20";
        return s;
    }());
}

// The information is joined with a question mark even when the address already has a query, so
// "go?x=1" ends up with two. The space in "A B" stays as it is, and an empty user name is sent as
// Anonymous.
TEST(AdQuery, PlayerInfoIsAppendedUnescaped) {
    AdRequestContext c = Wizard();
    EXPECT_EQ(AppendPlayerInfo(c, "http://www.example.com/go"),
              "http://www.example.com/go?playerId=Unbekannt&gameId=VeltPatch");
    c.UserName = "";
    EXPECT_EQ(AppendPlayerInfo(c, "http://www.example.com/go?x=1"),
              "http://www.example.com/go?x=1?playerId=Anonymous&gameId=VeltPatch");
    c.UserName = "A B";
    EXPECT_EQ(AppendPlayerInfo(c, ""), "?playerId=A B&gameId=VeltPatch");
}

// Durations run a hundred times faster here: the 30 s without progress
// take 0.3 s, the 1 s polls 10 ms.
class AdFetchTest : public testing::Test {
protected:
    // If an ASSERT fails here, the test body is skipped but TearDown still runs, so TearDown has
    // to cope with an empty served_; the error_code keeps remove_all from throwing.
    void SetUp() override {
        BypassProxyForLoopback();
        ASSERT_TRUE(BindWinInet());
        served_ = MakeTempDir("veltads");
        std::filesystem::create_directories(HostC("cache"));
        context_ = Wizard();
    }
    void TearDown() override {
        ReleaseWinInet();
        std::error_code ec;
        std::filesystem::remove_all(served_, ec);
    }
    // Has to be called before Url and Requests, which use http_ unchecked. It returns a reference,
    // so a failed start can only be reported by EXPECT, since ASSERT needs a void function.
    HttpServer& Http(const std::string& script = "") {
        HttpServerOptions o;
        o.root = served_;
        o.script = script;
        http_ = std::make_unique<HttpServer>(o);
        EXPECT_TRUE(http_->Start()) << http_->Error();
        return *http_;
    }
    std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(http_->Port()) + path; }
    // The search text has no closing quote and so matches path prefixes: "/slow.jpg?" counts the
    // requests for that file whatever query follows.
    int Requests(const std::string& path) {
        int n = 0;
        for (auto& line : http_->LogLines()) n += line.find("\"path\": \"" + path) != std::string::npos;
        return n;
    }

    std::string served_;
    std::unique_ptr<HttpServer> http_;
    AdRequestContext context_;
};

TEST_F(AdFetchTest, DownloadSendsTheQueryAndRetriesFailures) {
    WriteHostFile(served_ + "/ads/AdBanner.adl", "[Ads]\n");
    Http(R"({"status": {"/ads/gone.jpg": 404, "/ads/broken.jpg": 503}})");
    SetMachineId("{A1-B2}");
    EXPECT_TRUE(Fetch(context_, Url("/ads/AdBanner.adl"), "AdBanner.adl"));
    EXPECT_EQ(ReadHostFile(HostC("cache/AdBanner.adl")), "[Ads]\n");
    EXPECT_EQ(Requests("/ads/AdBanner.adl?user=Unbekannt&gp=VeltPatch&sku=Patch&machine=%7BA1%2DB2%7D"), 1);
    // A server error may pass: tried three times. A missing file stays
    // missing: asked for once.
    EXPECT_FALSE(Fetch(context_, Url("/ads/broken.jpg"), "broken.jpg"));
    EXPECT_EQ(Requests("/ads/broken.jpg?"), 3);
    EXPECT_FALSE(Fetch(context_, Url("/ads/gone.jpg"), "gone.jpg"));
    EXPECT_EQ(Requests("/ads/gone.jpg?"), 1);
    // Bounded: a list larger than its cap is not taken.
    EXPECT_FALSE(Fetch(context_, Url("/ads/AdBanner.adl"), "AdBanner.adl", 3));
}

// On an FTP server a missing picture (550 "file unavailable", to its SIZE,
// RETR or the change into its directory) is asked for once; a busy one
// (450) may come later and is tried three times. With the banner's login
// and anonymously, where the whole address goes to the library. Each try
// is a login of its own.
TEST_F(AdFetchTest, FtpFileUnavailableIsFinalABusyFileIsRetried) {
    WriteHostFile(served_ + "/banner/there.jpg", "JPEG");
    WriteHostFile(served_ + "/banner/refused.jpg", "JPEG");
    WriteHostFile(served_ + "/banner/busy.jpg", "JPEG");
    FtpServerOptions o;
    o.root = served_;
    o.user = "banner";
    o.password = "xyz";
    o.anonymousRoot = served_;
    o.script = R"({"refuse": ["refused.jpg"], "busy": ["busy.jpg"]})";
    FtpServer ftp(o);
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    const std::string base = "ftp://127.0.0.1:" + std::to_string(ftp.Port());
    auto logins = [&] {
        int n = 0;
        for (const std::string& line : ftp.LogLines()) n += line.find("\"event\": \"login\"") != std::string::npos;
        return n;
    };
    struct Case {
        const char* path;
        bool fetched;
        int tries;
    };
    const Case cases[] = {
        {"/banner/there.jpg", true, 1},
        {"/banner/gone.jpg", false, 1},     // 550 to SIZE
        {"/banner/refused.jpg", false, 1},  // 550 to RETR
        {"/banner/busy.jpg", false, 3},     // 450 to RETR
        {"/nowhere/pic.jpg", false, 1},     // 550 to CWD
    };
    for (const bool login : {true, false}) {
        context_.FtpUser = login ? "banner" : "";
        context_.FtpPassword = login ? "xyz" : "";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(login ? "login " : "anonymous ") + c.path);
            const int before = logins();
            EXPECT_EQ(Fetch(context_, base + c.path, "pic.jpg"), c.fetched);
            EXPECT_EQ(logins() - before, c.tries);
        }
    }
    EXPECT_TRUE(ftp.LogContains("\"cmd\": \"RETR\", \"arg\": \"refused.jpg\""));
    EXPECT_TRUE(ftp.LogContains("\"cmd\": \"RETR\", \"arg\": \"busy.jpg\""));
}

TEST_F(AdFetchTest, SilentServerEndsInTheTimeOutAndAbortEndsAtOnce) {
    WriteHostFile(served_ + "/slow.jpg", "SLOW");
    Http(R"({"delays": {"/slow.jpg": 600}})");
    // Thirty (scaled) seconds without progress, three times over.
    EXPECT_FALSE(Fetch(context_, Url("/slow.jpg"), "slow.jpg"));
    EXPECT_EQ(Requests("/slow.jpg?"), 3);
    // The flag is set before the call, so at most one request may join the three already logged; a
    // retry after the abort would make it five.
    std::atomic<bool> abort{true};
    context_.AbortFetch = &abort;
    EXPECT_FALSE(Fetch(context_, Url("/slow.jpg"), "slow.jpg"));
    EXPECT_LE(Requests("/slow.jpg?"), 4);
}

TEST_F(AdFetchTest, FtpLoginTakesTheBannersAccount) {
    // The picture is exactly as long as the cap of 70000 given below: the cap itself is still
    // accepted, and a cap one byte lower refuses the same file.
    WriteHostFile(served_ + "/banner/pic.jpg", std::string(70000, 'p'));
    FtpServerOptions o;
    o.root = served_;
    o.user = "banner";
    o.password = "xyz";
    FtpServer ftp(o);
    ASSERT_TRUE(ftp.Start()) << ftp.Error();
    const std::string url = "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/banner/pic.jpg";
    context_.FtpUser = "banner";
    context_.FtpPassword = "xyz";
    EXPECT_TRUE(Fetch(context_, url, "pic.jpg", 70000));
    EXPECT_EQ(ReadHostFile(HostC("cache/pic.jpg")).size(), 70000u);
    EXPECT_FALSE(Fetch(context_, url, "pic.jpg", 69999));  // larger than the picture's size
    context_.FtpPassword = "wrong";
    // The cap is back at the full size, so only the password can make this fetch fail.
    EXPECT_FALSE(Fetch(context_, url, "pic.jpg", 70000));
    EXPECT_FALSE(ftp.LogContains("\"xyz\""));  // the log masks it; the query is not sent
}

}  // namespace
}  // namespace velt::test
