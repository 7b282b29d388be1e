// The one clock of the personality. VELTPAT_TIME_SCALE (default 1) divides
// every duration; VELTPAT_NOW ("YYYY-MM-DD HH:MM:SS") fixes calendar time.
#pragma once

#include <cstdint>

#include "platform/core/wintypes.h"

void Sleep(DWORD milliseconds);
DWORD GetTickCount();
void GetLocalTime(SYSTEMTIME* time);

namespace velt {
double TimeScale();
// Milliseconds of real time that a personality duration takes.
std::int64_t ScaledMilliseconds(std::int64_t milliseconds);
// 64-bit milliseconds since an arbitrary start, advancing scale times faster.
std::int64_t TickCount64();
// Seconds since the epoch of the local calendar time (VELTPAT_NOW aware).
std::int64_t NowSeconds();
}  // namespace velt
