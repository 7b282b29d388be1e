// The one clock of the personality. VELTPAT_TIME_SCALE (default 1) divides
// every duration; VELTPAT_NOW ("YYYY-MM-DD HH:MM:SS", local) fixes calendar
// time at start, from where it advances in personality time.
#pragma once

#include <cstdint>

#include "platform/core/wintypes.h"

// Sleeps for a personality duration (INFINITE sleeps for good; 0 yields).
void Sleep(DWORD milliseconds);
// Personality milliseconds, wrapping at 2^32 as Windows' does.
DWORD GetTickCount();
void GetLocalTime(SYSTEMTIME* time);

namespace velt {
double TimeScale();
// Milliseconds of real time that a personality duration takes (rounded up,
// so that a duration above 0 never becomes 0).
std::int64_t ScaledMilliseconds(std::int64_t milliseconds);
// The same in microseconds, for waits that must not lose the fraction.
std::int64_t ScaledMicroseconds(std::int64_t milliseconds);
// 64-bit personality milliseconds since an arbitrary start, advancing
// scale times faster than real time.
std::int64_t TickCount64();
// Seconds since the Unix epoch (a time_t) of the calendar time: the real
// time, or VELTPAT_NOW plus the personality time since this process started.
std::int64_t NowSeconds();
// The same in milliseconds.
std::int64_t NowMilliseconds();
}  // namespace velt
