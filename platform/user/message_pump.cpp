#include "platform/user/message_pump.h"

#include <QCoreApplication>
#include <chrono>

#include "platform/system/clock_stride.h"

namespace velt::ui {

namespace {
// Asking the window system costs a poll(2) each time; long work pumps after
// every 512-byte block, so that part runs at most every half millisecond.
constexpr auto kWindowSystemInterval = std::chrono::microseconds(500);
}  // namespace

void ProcessPendingEvents() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    // Calls in quick succession look at the clock only now and then.
    static ClockStride stride(kWindowSystemInterval / 2, kWindowSystemInterval * 2);
    static std::chrono::steady_clock::time_point last{};
    std::chrono::steady_clock::time_point now;
    if (!stride.Step(&now) || now - last < kWindowSystemInterval) return;
    last = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace velt::ui
