// A server that sends every byte of a file and never its final reply
// ("226"): a file with a listed size ends by its size, and a stop ends any
// other at once instead of after libcurl's minute of waiting.
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/files/files.h"
#include "tests/support/temp_root.h"
#include "tests/update/session_fixture.h"
#include "update/internet_hook.h"

namespace velt::test {
namespace {

// Stops once its condition holds, and notes when it first saw that.
class ConditionOwner : public RecordingOwner {
public:
    bool StopRequested() const override {
        if (Cancelled) return true;
        if (!condition || !condition()) return false;
        if (!stopSince) stopSince = std::chrono::steady_clock::now();
        return true;
    }
    std::function<bool()> condition;
    mutable std::optional<std::chrono::steady_clock::time_point> stopSince;
};

class FinalReply : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(CreateDirectoryA("C:\\DL", nullptr));
    }
};

// Told by SIZE, libcurl knows the end; told only by the listing, the
// session does.
TEST_F(FinalReply, WithheldReplyAfterEveryListedByteIsAWholeFile) {
    const std::string data = Pattern(300000);
    Put("private/update/GAME/1005ABCD.EXE", data);
    for (const char* script : {R"({"withhold_226": ["1005ABCD.EXE"]})",
                               R"({"withhold_226": ["1005ABCD.EXE"], "refuse_size": true})"}) {
        SCOPED_TRACE(script);
        owner_.events.clear();
        owner_.progress.clear();
        ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, script));
        CVELTInternetHook hook(&owner_);
        ASSERT_TRUE(hook.OpenSession());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(hook.RetrieveFile("/GAME/1005ABCD.EXE", "C:\\DL\\1005ABCD.EXE", data.size()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("whole file without 226: %.3f s\n", seconds);
        EXPECT_LT(seconds, 30.0);  // a hang guard: libcurl alone would wait a minute
        EXPECT_TRUE(ftp_->LogContains("withheld_226"));
        EXPECT_TRUE(ReadHostFile(HostC("DL/1005ABCD.EXE")) == data);
        EXPECT_EQ(owner_.Count("ended"), 1u);
        EXPECT_EQ(owner_.progress.back(), data.size());
        EXPECT_FALSE(LogHas("Can't read the file - Closing connection"));
        EXPECT_FALSE(hook.HasConnection());
    }
}

// Without a size only the end of the data could end the transfer: the stop
// does, within a second or two of being asked.
TEST_F(FinalReply, StopWhileTheReplyIsWithheldEndsTheDownload) {
    Put("private/update/GAME/VERSION.INI", "[VerRef]\r\n1.0.0.0=1.0.0.2\r\n" + Pattern(5000));
    // No size anywhere: only the stop can end it.
    ASSERT_TRUE(Serve(ServerKind::Pyftpdlib, R"({"withhold_226": ["VERSION.INI"], "refuse_size": true})"));
    ConditionOwner owner;
    owner.condition = [this] { return ftp_->LogContains("withheld_226"); };
    CVELTInternetHook hook(&owner);
    ASSERT_TRUE(hook.OpenSession());
    // The file is a few kilobytes on loopback: the time is the stop's.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(hook.RetrieveFile("/GAME/VERSION.INI", "C:\\DL\\VERSION.INI"));
    const auto end = std::chrono::steady_clock::now();
    ASSERT_TRUE(owner.stopSince.has_value());
    const double seconds = std::chrono::duration<double>(end - start).count();
    std::printf("stop while 226 is withheld: %.3f s from the call, %.3f s from the stop\n", seconds,
                std::chrono::duration<double>(end - *owner.stopSince).count());
    EXPECT_LT(seconds, 10.0);  // a hang guard: libcurl alone would wait a minute
    EXPECT_EQ(owner.Count("ended"), 1u);
    EXPECT_FALSE(LogHas("Can't read the file - Closing connection"));
    EXPECT_FALSE(hook.HasConnection());
}

}  // namespace
}  // namespace velt::test
