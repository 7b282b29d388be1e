// The ping of the ad server over the real echo methods of this system, its
// passes and pauses, the stop, and the remembered answer. Durations run a
// hundred times faster.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "banner/ad_ping.h"
#include "platform/dialogs/message_box.h"

namespace {

// 203.0.113.0/24 is reserved for documentation: no host there answers.
constexpr const char* kSilentHost = "203.0.113.1";

// Counts the echoes (each is made under the lock) and sets the stop flag
// when the given echo begins.
class CountingLock : public CPingLock {
public:
    explicit CountingLock(std::atomic<bool>* stopping, int stopAt = -1) : stopping_(stopping), stopAt_(stopAt) {}
    void Lock() override {
        CPingLock::Lock();
        if (++echoes == stopAt_) stopping_->store(true);
    }
    int echoes = 0;

private:
    std::atomic<bool>* stopping_;
    int stopAt_;
};

struct Fixture {
    std::atomic<bool> stopping{false};
    CountingLock lock;
    PingContext context;
    explicit Fixture(int stopAt = -1) : lock(&stopping, stopAt) {
        context.Stopping = &stopping;
        context.PingLock = &lock;
    }
};

TEST(AdPing, EveryEchoMethodAnswersOnLoopback) {
    int methods = 0;
    for (const char* method : {"dgram", "raw", "ping"}) {
        setenv("VELTPAT_ICMP_METHODS", method, 1);
        Fixture f;
        bool shown = false;
        velt::ui::SetMessageBoxResponder([&](const velt::ui::MessageBoxCall&) {
            shown = true;
            return IDOK;
        });
        const LONG rtt = Ping("127.0.0.1", f.context);
        velt::ui::SetMessageBoxResponder({});
        if (shown) continue;  // this method is not allowed on this system
        ++methods;
        EXPECT_GE(rtt, 0) << method;
        EXPECT_EQ(f.lock.echoes, 1) << method;
        Fixture byName;
        EXPECT_GE(Ping("localhost", byName.context), 0) << method;
    }
    unsetenv("VELTPAT_ICMP_METHODS");
    EXPECT_GE(methods, 1);
}

TEST(AdPing, SilentHostPassesPausesAndStops) {
    struct Case {
        int stopAt;  // the echo at whose start the banner stops; 0: before the ping
        int echoes;
    } cases[] = {
        {-1, 9},  // three passes of three
        {0, 1},   // stopping already: one echo, no pauses
        {4, 4},   // stopped while the second pass begins: no third pass
        {2, 2},
    };
    for (const auto& c : cases) {
        Fixture f(c.stopAt);
        if (c.stopAt == 0) f.stopping = true;
        EXPECT_EQ(Ping(kSilentHost, f.context), -1);
        EXPECT_EQ(f.lock.echoes, c.echoes) << c.stopAt;
    }
    Fixture unknown;
    EXPECT_EQ(Ping("nohost.invalid", unknown.context), -1);
}

TEST(AdPing, MissingEchoFacilityShowsTheBox) {
    setenv("VELTPAT_ICMP_METHODS", "none", 1);
    std::vector<velt::ui::MessageBoxCall> calls;
    velt::ui::SetMessageBoxResponder([&](const velt::ui::MessageBoxCall& call) {
        calls.push_back(call);
        return IDOK;
    });
    Fixture f;
    EXPECT_EQ(Ping("127.0.0.1", f.context), -1);
    velt::ui::SetMessageBoxResponder({});
    unsetenv("VELTPAT_ICMP_METHODS");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "Unable to locate ICMP.DLL!");
    EXPECT_EQ(calls[0].caption, "Ping Failure");
    EXPECT_EQ(calls[0].type, MB_ICONSTOP | MB_OK);
    EXPECT_EQ(f.lock.echoes, 0);
}

TEST(AdServerReachable, SuccessIsRememberedFailureIsNot) {
    Fixture f;
    EXPECT_FALSE(IsAdServerReachable("", FALSE, f.context));
    EXPECT_EQ(f.lock.echoes, 0);
    EXPECT_FALSE(IsAdServerReachable(kSilentHost, FALSE, f.context));
    EXPECT_FALSE(IsAdServerReachable(kSilentHost, FALSE, f.context));
    EXPECT_EQ(f.lock.echoes, 18);  // a failed ping is repeated
    EXPECT_TRUE(IsAdServerReachable("127.0.0.1", FALSE, f.context));
    EXPECT_TRUE(IsAdServerReachable("127.0.0.1", FALSE, f.context));
    EXPECT_TRUE(IsAdServerReachable(kSilentHost, FALSE, f.context));  // remembered, not asked
    EXPECT_EQ(f.lock.echoes, 19);
    EXPECT_TRUE(IsAdServerReachable("127.0.0.1", TRUE, f.context));
    EXPECT_EQ(f.lock.echoes, 20);
    // A stop answers false and forgets: the next banner pings again.
    f.stopping = true;
    EXPECT_FALSE(IsAdServerReachable("127.0.0.1", FALSE, f.context));
    f.stopping = false;
    EXPECT_TRUE(IsAdServerReachable("127.0.0.1", FALSE, f.context));
    EXPECT_EQ(f.lock.echoes, 21);
}

}  // namespace
