// The download page's speed samples and its progress text. Each sample is
// the average speed of one transfer from its start to the moment of a
// progress call; the estimate divides the bytes still missing by the mean of
// all samples of the page's life (samples are not reset between transfers).
// Times are calendar seconds handed in by the caller, so a table of calls
// over a fixed clock gives fixed texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/wintypes.h"

// ExpectedSize of a transfer whose size no listing gave ("VERSION.INI", a
// signature file): no total, no estimate and no bar position.
inline constexpr std::int64_t kUnknownTransferSize = -1;

class CTransferStatistics {
public:
    // A transfer starts at this calendar second.
    void Start(std::int64_t nowSeconds) { start_ = nowSeconds; }

    // One progress call with the bytes received before the block: takes the
    // samples that the call is due.
    void Sample(DWORD received, std::int64_t nowSeconds);

    // Seconds still to go for expected bytes at the mean speed; 0 without
    // samples.
    double RemainingSeconds(DWORD received, std::int64_t expected) const;

    // "%d Bytes von %d kopiert \n", followed by the time remaining when the
    // estimate is at least one second; "%d Bytes kopiert \n" for an unknown size.
    std::string ProgressText(DWORD received, std::int64_t expected) const;

    // The bar's position, 0 to 100, computed in 64 bits (B x 100 overflows
    // 32 bits above 21 MB); -1 when there is no size to measure against.
    static int BarPosition(DWORD received, std::int64_t expected);

    void Reset();

    double SampleCount() const { return sampleCount_; }
    double SpeedSum() const { return speedSum_; }
    std::uint32_t CallCounter() const { return callCounter_; }

private:
    double sampleCount_ = 0;
    double speedSum_ = 0;
    std::uint32_t callCounter_ = 0;
    std::int64_t start_ = 0;
};
