#include "platform/system/clock_stride.h"

#include <time.h>

namespace velt {

namespace {

constexpr int kMostStride = 256;

// The kernel's tick count as a time: a few nanoseconds to read, a few
// milliseconds fine.
std::chrono::steady_clock::duration CoarseNow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

void ClockStride::Reset() {
    stride_ = 1;
    count_ = 0;
    last_ = {};
    lastCoarse_ = {};
}

bool ClockStride::Step(std::chrono::steady_clock::time_point* now) {
    // Calls that slow down after a fast run are caught by the coarse clock
    // before the stride comes round.
    const auto coarse = CoarseNow();
    if (++count_ < stride_ && coarse - lastCoarse_ <= far_) return false;
    count_ = 0;
    lastCoarse_ = coarse;
    const auto reading = std::chrono::steady_clock::now();
    const auto gap = reading - last_;
    if (gap < close_ && stride_ < kMostStride)
        stride_ *= 2;
    else if (gap > far_ && stride_ > 1)
        stride_ /= 2;
    last_ = reading;
    if (now) *now = reading;
    return true;
}

}  // namespace velt
