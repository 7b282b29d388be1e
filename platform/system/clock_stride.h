// Which of many calls in a row read the precise clock. Long work reports and pumps
// after every 512-byte block; on a fast line a clock reading per block
// costs more than the block, on a slow one each block takes long enough to
// read it every time. The stride between readings grows while readings
// come closer than `close` and shrinks when they lie further apart than
// `far`; a reading is never more than `far` and a kernel tick old.
#pragma once

#include <chrono>

namespace velt {

class ClockStride {
public:
    ClockStride(std::chrono::steady_clock::duration close, std::chrono::steady_clock::duration far)
        : close_(close), far_(far) {}
    // Starts again with a reading on every call.
    void Reset();
    // True on the calls that are to read the clock; *now is then the reading.
    bool Step(std::chrono::steady_clock::time_point* now = nullptr);

private:
    std::chrono::steady_clock::duration close_, far_;
    int stride_ = 1;
    int count_ = 0;
    std::chrono::steady_clock::time_point last_{};
    std::chrono::steady_clock::duration lastCoarse_{};
};

}  // namespace velt
