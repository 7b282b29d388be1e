// Mirrors: further servers of the same layout, tried in order after the
// update server on a refused connection or login, or a transfer that fails
// after its resume tries. The log says which server served what.
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"
#include "tests/update/session_fixture.h"
#include "update/internet_hook.h"

#include <cstdio>

namespace velt::test {
namespace {

class Mirrors : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(CreateDirectoryA("C:\\DL", nullptr));
    }
};

TEST_F(Mirrors, MirrorTakesOverWhenTheFirstServerFails) {
    const std::string data = Pattern(120000);
    Put("private/update/GAME/1005ABCD.EXE", data);
    struct Case {
        const char* name;
        const char* password;  // of the first server
        const char* script;    // of the first server
        const char* takeover;  // the log line that says why
        bool down = false;     // the first server is stopped: its port refuses the connection
    } cases[] = {
        {"login refused", "not-this-one", "", "Login at 127.0.0.1:%d failed: trying 127.0.0.1:%d"},
        {"connection refused", "moonpetal", "", "Login at 127.0.0.1:%d failed: trying 127.0.0.1:%d", true},
        {"transfer cut at every try", "moonpetal", R"({"cut": {"1005ABCD.EXE": 20000}, "cut_mode": "data"})",
         "Transfer failed at 127.0.0.1:%d: trying 127.0.0.1:%d"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        owner_.events.clear();
        owner_.progress.clear();
        ASSERT_TRUE(Serve(ServerKind::Pyftpdlib));  // the mirror
        FtpServerOptions o;
        o.root = root_;
        o.password = k.password;
        o.script = k.script;
        FtpServer first(o);
        ASSERT_TRUE(first.Start()) << first.Error();
        const int firstPort = first.Port();
        if (k.down) first.Stop();
        SetSetting("UpdatePort", static_cast<DWORD>(firstPort));
        SetSetting("PassiveFtp", 1u);
        const std::string mirror = "127.0.0.1:" + std::to_string(ftp_->Port());
        SetMirrors("no such host:99999" + std::string(1, '\0') + mirror + std::string(2, '\0'));

        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
        EXPECT_TRUE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE", data.size()));
        EXPECT_TRUE(ReadHostFile(HostC("DL/1005ABCD.EXE")) == data);
        EXPECT_EQ(owner_.Count("started"), 1u);
        EXPECT_EQ(owner_.Count("ended"), 1u);
        char line[160];
        std::snprintf(line, sizeof line, k.takeover, firstPort, ftp_->Port());
        EXPECT_TRUE(LogHas(line)) << testing::PrintToString(LogLines());
        EXPECT_TRUE(LogHas(mirror + " served /private/update/GAME/1005ABCD.EXE"));
        EXPECT_TRUE(ftp_->LogContains(R"("cmd": "RETR")"));
        SetMirrors(std::string(1, '\0'));
    }
}

TEST_F(Mirrors, WithoutMirrorsARefusedLoginIsToldOnce) {
    FtpServerOptions o;
    o.root = root_;
    o.password = "not-this-one";
    FtpServer only(o);
    ASSERT_TRUE(only.Start()) << only.Error();
    SetSetting("UpdateServer", "127.0.0.1");
    SetSetting("UpdatePort", static_cast<DWORD>(only.Port()));
    CVELTInternetHook hook(&owner_);
    EXPECT_FALSE(hook.OpenSession());
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(LogHas("Login at 127.0.0.1:" + std::to_string(only.Port()) + " failed: trying"));
}

}  // namespace
}  // namespace velt::test
