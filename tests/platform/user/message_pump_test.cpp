/*
 * Shows that ProcessPendingEvents runs what is already queued and then returns, neither waiting
 * for later timers nor creating a Qt application, which is why the first test stands before the
 * fixture that needs one.
 */
#include "platform/user/message_pump.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>

#include "tests/support/ui_test.h"

namespace {

TEST(MessagePumpNoApplication, DoesNothingWithoutAnApplication) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "an application exists in this process";
    velt::ui::ProcessPendingEvents();
    // Pumping is no reason to start the framework.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

class MessagePumpTest : public velt::test::UiTest {};

TEST_F(MessagePumpTest, HandlesWhatIsWaiting) {
    QObject receiver;
    int ran = 0;
    // A queued call only posts an event to receiver, so ran stays 0 until the pump runs; one pump
    // must handle both.
    QMetaObject::invokeMethod(&receiver, [&] { ++ran; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&receiver, [&] { ++ran; }, Qt::QueuedConnection);
    velt::ui::ProcessPendingEvents();
    EXPECT_EQ(ran, 2);
}

TEST_F(MessagePumpTest, ReturnsAtOnceWhenNothingIsWaiting) {
    // A timer far in the future must not be waited for.
    QTimer later;
    bool fired = false;
    QObject::connect(&later, &QTimer::timeout, [&] { fired = true; });
    later.start(60000);
    auto start = std::chrono::steady_clock::now();
    // With nothing due, a hundred calls must not add up to the timer's 60 seconds.
    for (int i = 0; i < 100; ++i) velt::ui::ProcessPendingEvents();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(fired);
}

}  // namespace
