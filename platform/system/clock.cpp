// The one clock: every duration, tick count and calendar read goes through it.
#include "platform/system/clock.h"

#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/root.h"

namespace velt {

namespace {

using Steady = std::chrono::steady_clock;

// The settings and the anchor from which ticks are computed. State fills it on first use and again
// after a reset; g_mutex guards all of it.
struct ClockState {
    bool ready = false;
    double scale = 1.0;
    // The default value means that the clock has never started, which State tests to choose the
    // first tick base.
    Steady::time_point start;
    std::int64_t tickBase = 0;                 // personality ms at start
    std::optional<std::int64_t> fixedNowMs;  // VELTPAT_NOW, as epoch ms
};

std::mutex g_mutex;
ClockState g_state;

// The whole text must be a finite number above 0. "2x", "0", "-1" and "inf" all give 1.0.
double ReadScale() {
    const char* s = std::getenv("VELTPAT_TIME_SCALE");
    if (!s || !*s) return 1.0;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || *end || !std::isfinite(v) || v <= 0) return 1.0;
    return v;
}

std::optional<std::int64_t> ReadFixedNow() {
    const char* s = std::getenv("VELTPAT_NOW");
    if (!s || !*s) return std::nullopt;
    std::tm tm{};
    int consumed = 0;
    // %n does not count as a conversion, so a full match returns 6. The consumed length then
    // exposes trailing text, as in "2001-02-03 04:05:06Z".
    if (std::sscanf(s, "%4d-%2d-%2d %2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec, &consumed) != 6 ||
        s[consumed] != '\0')
        return std::nullopt;
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 60)
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // Lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(t) * 1000;
}

// Needs g_mutex and a started clock. Scaling microseconds keeps the fraction: at scale 10, 1500 us
// are 15 ms, where whole milliseconds would give 10.
std::int64_t TicksLocked(Steady::time_point now) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - g_state.start).count();
    return g_state.tickBase + static_cast<std::int64_t>(static_cast<double>(us) * g_state.scale / 1000.0);
}

void Forget();

// The caller holds g_mutex. The environment variables are read here once and stay in force until
// the next reset.
ClockState& State() {
    if (!g_state.ready) {
        // A static initializer runs once per process, so a restart after a reset does not register
        // the hook again.
        static bool registered = (RegisterResetHook(&Forget), true);
        (void)registered;
        auto now = Steady::now();
        // The tick count keeps running across a reset (never goes back); the
        // first start is the host's monotonic time, like an uptime.
        std::int64_t base = g_state.start == Steady::time_point{}
                                ? std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
                                : TicksLocked(now);
        // The base is computed above with the old scale and start; replacing these first would
        // make the tick count jump.
        g_state.scale = ReadScale();
        g_state.start = now;
        g_state.tickBase = base;
        g_state.fixedNowMs = ReadFixedNow();
        g_state.ready = true;
    }
    return g_state;
}

void Forget() {
    std::lock_guard lock(g_mutex);
    // Only the flag is cleared, because start, scale and tickBase are needed to continue the tick
    // count.
    g_state.ready = false;
}

}  // namespace

double TimeScale() {
    std::lock_guard lock(g_mutex);
    return State().scale;
}

// 10 ms at scale 4 take 2.5 ms and become 3. ScaledMicroseconds gives 2500 for the same duration.
std::int64_t ScaledMilliseconds(std::int64_t milliseconds) {
    if (milliseconds <= 0) return 0;
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(milliseconds) / TimeScale()));
}

std::int64_t ScaledMicroseconds(std::int64_t milliseconds) {
    if (milliseconds <= 0) return 0;
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(milliseconds) * 1000.0 / TimeScale()));
}

std::int64_t TickCount64() {
    std::lock_guard lock(g_mutex);
    State();
    return TicksLocked(Steady::now());
}

// With a fixed time, the ticks since tickBase are added to it, so it runs at the scaled rate.
// Without one, the host's time is returned unscaled.
std::int64_t NowMilliseconds() {
    std::lock_guard lock(g_mutex);
    ClockState& s = State();
    if (s.fixedNowMs) return *s.fixedNowMs + (TicksLocked(Steady::now()) - s.tickBase);
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<std::int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// Rounds down before the epoch as well: -1 ms is second -1, and -1001 ms is second -2, where plain
// division would give 0 and -1.
std::int64_t NowSeconds() {
    std::int64_t ms = NowMilliseconds();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace velt

void Sleep(DWORD milliseconds) {
    // Tested before scaling, since as an ordinary number INFINITE would end after about 49.7 days.
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(velt::ScaledMicroseconds(milliseconds)));
}

// The cast keeps the low 32 bits, so 4294967301 reads as 5.
DWORD GetTickCount() { return static_cast<DWORD>(velt::TickCount64()); }

void GetLocalTime(SYSTEMTIME* time) {
    if (!time) return;
    std::int64_t ms = velt::NowMilliseconds();
    std::time_t t = static_cast<std::time_t>(velt::NowSeconds());
    std::tm tm{};
    localtime_r(&t, &tm);
    time->wYear = static_cast<WORD>(tm.tm_year + 1900);
    time->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    time->wDay = static_cast<WORD>(tm.tm_mday);
    time->wHour = static_cast<WORD>(tm.tm_hour);
    time->wMinute = static_cast<WORD>(tm.tm_min);
    // A leap second can arrive as 60 and is given as 59.
    time->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    // Keeps the remainder within 0 to 999 for times before the epoch: -1 ms gives 999.
    time->wMilliseconds = static_cast<WORD>(((ms % 1000) + 1000) % 1000);
}
