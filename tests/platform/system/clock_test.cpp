#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "platform/core/root.h"
#include "platform/system/clock.h"

namespace {

void SetClockEnv(const char* scale, const char* now) {
    if (scale) setenv("VELTPAT_TIME_SCALE", scale, 1); else unsetenv("VELTPAT_TIME_SCALE");
    if (now) setenv("VELTPAT_NOW", now, 1); else unsetenv("VELTPAT_NOW");
    velt::ResetPersonality();
}

long long RealMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

TEST(Clock, ScaleShortensEveryDuration) {
    SetClockEnv("100", nullptr);
    EXPECT_EQ(velt::TimeScale(), 100.0);
    // 3300 / 100 = 33 real milliseconds.
    EXPECT_EQ(velt::ScaledMilliseconds(3300), 33);
    EXPECT_EQ(velt::ScaledMilliseconds(1), 1);  // never rounds to nothing
    // Takes milliseconds and gives microseconds: 1 ms is 1000 µs, and a hundredth of that is 10.
    EXPECT_EQ(velt::ScaledMicroseconds(1), 10);
    auto start = std::chrono::steady_clock::now();
    DWORD ticks = GetTickCount();
    std::int64_t ticks64 = velt::TickCount64();
    Sleep(3300);
    long long real = RealMs(start);
    EXPECT_GE(real, 33);
    // A loose upper bound: it proves the sleep was shortened and still passes on a busy machine.
    EXPECT_LT(real, 3000);
    // Ticks advance in personality milliseconds.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - ticks), 3300u);
    EXPECT_GE(velt::TickCount64() - ticks64, 3300);
}

TEST(Clock, BadScalesMeanOne) {
    // Zero, negative, text, empty, and a number too large for a double.
    for (const char* bad : {"0", "-5", "fast", "", "1e999"}) {
        SetClockEnv(bad, nullptr);
        EXPECT_EQ(velt::TimeScale(), 1.0) << bad;
    }
}

TEST(Clock, TicksNeverGoBackAcrossAReset) {
    SetClockEnv("1000", nullptr);
    // Takes 5 ms of real time but puts the ticks 5 s ahead, a lead that the reset to scale 1 must
    // not take back.
    Sleep(5000);
    std::int64_t before = velt::TickCount64();
    SetClockEnv(nullptr, nullptr);
    EXPECT_GE(velt::TickCount64(), before);
}

TEST(Clock, FixedNowStartsThereAndAdvances) {
    const auto reset = std::chrono::steady_clock::now();
    SetClockEnv("100", "2001-03-04 05:06:07");
    SYSTEMTIME t{};
    GetLocalTime(&t);
    // A hundred personality seconds to the real second: it has gone on by
    // as much as the real time since the reset allows, and no further.
    const long long mostSeconds = RealMs(reset) / 10 + 1;
    EXPECT_EQ(t.wYear, 2001);
    EXPECT_EQ(t.wMonth, 3);
    EXPECT_EQ(t.wDay, 4);
    EXPECT_EQ(t.wDayOfWeek, 0);  // a Sunday
    const long long since = (t.wHour * 3600 + t.wMinute * 60 + t.wSecond) - (5 * 3600 + 6 * 60 + 7);
    EXPECT_GE(since, 0);
    EXPECT_LE(since, mostSeconds);

    std::tm tm{};
    tm.tm_year = 101;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    std::int64_t expected = std::mktime(&tm);
    std::int64_t now = velt::NowSeconds();
    EXPECT_GE(now, expected);
    Sleep(120000);  // two personality minutes, 1.2 s of real time
    EXPECT_GE(velt::NowSeconds() - now, 119);
    GetLocalTime(&t);
    EXPECT_GE(t.wMinute, 8);
}

TEST(Clock, RealTimeWithoutOrWithABadNow) {
    // The cast gives all list elements one type, which the loop needs to deduce it.
    for (const char* now : {static_cast<const char*>(nullptr), "2001-13-01 00:00:00", "yesterday", "2001-03-04"}) {
        SetClockEnv(nullptr, now);
        std::int64_t real = std::time(nullptr);
        EXPECT_LE(std::llabs(velt::NowSeconds() - real), 2) << (now ? now : "(unset)");
    }
}
