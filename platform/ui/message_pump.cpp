#include "platform/ui/message_pump.h"

#include <QCoreApplication>
#include <chrono>

namespace velt::ui {

namespace {
// Asking the window system costs a poll(2) each time; long work pumps after
// every 512-byte block, so that part runs at most every half millisecond.
constexpr auto kWindowSystemInterval = std::chrono::microseconds(500);
}  // namespace

void ProcessPendingEvents() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    static std::chrono::steady_clock::time_point last{};
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kWindowSystemInterval) return;
    last = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace velt::ui
