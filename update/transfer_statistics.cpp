/*
 * Turns progress calls into a mean speed, a text and a bar position. Start sets the origin of the
 * elapsed time, Sample adds speeds to a running sum, and the text divides the missing bytes by
 * their mean. The caller supplies the clock, and must call Start before the samples of a transfer.
 */
#include "update/transfer_statistics.h"

#include <cmath>
#include <cstdio>

void CTransferStatistics::Sample(DWORD received, std::int64_t nowSeconds) {
    const std::int64_t elapsed = nowSeconds - start_;
    ++callCounter_;
    // Every call of the first ten seconds samples (from the second second
    // on), and every tenth call at any time, so a call between 1 and 9
    // seconds may add two samples.
    if (elapsed != 0 && elapsed < 10) {
        // The tenth call, at second 5 with 5120 bytes, adds 1024 here and 1024 again below.
        speedSum_ += static_cast<double>(received) / static_cast<double>(elapsed);
        sampleCount_ += 1;
    }
    if (callCounter_ >= 10) {
        callCounter_ = 0;
        if (elapsed != 0) {
            speedSum_ += static_cast<double>(received) / static_cast<double>(elapsed);
            sampleCount_ += 1;
        }
    }
}

double CTransferStatistics::RemainingSeconds(DWORD received, std::int64_t expected) const {
    // Catches both no samples and samples that are all zero, either of which would lead to a
    // division by zero below.
    if (sampleCount_ * speedSum_ == 0) return 0;
    // Signed: a file longer than its listing has nothing left to wait for.
    const double missing = static_cast<double>(static_cast<std::int64_t>(expected) - received);
    return missing / (speedSum_ / sampleCount_);
}

std::string CTransferStatistics::ProgressText(DWORD received, std::int64_t expected) const {
    char text[160];
    if (expected == kUnknownTransferSize) {
        std::snprintf(text, sizeof text, "%lu Bytes kopiert \n", static_cast<unsigned long>(received));
        return text;
    }
    const double remaining = RemainingSeconds(received, expected);
    // 125 seconds give 2 whole minutes and a rest of 5. A negative estimate fails both tests below
    // and gets the text without a time.
    const double minutes = std::trunc(remaining * 0.016666666666666666);
    const double seconds = remaining - minutes * 60;
    if (minutes > 0 || std::trunc(seconds) > 0) {
        std::snprintf(text, sizeof text, "%lu Bytes von %lld kopiert \nVerbleibende Zeit: %3.0fmin %3.0fsek",
                      static_cast<unsigned long>(received), static_cast<long long>(expected), minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%lu Bytes von %lld kopiert \n", static_cast<unsigned long>(received),
                      static_cast<long long>(expected));
    }
    return text;
}

int CTransferStatistics::BarPosition(DWORD received, std::int64_t expected) {
    if (expected <= 0) return -1;
    // 50 of 200 bytes give 25; more bytes than expected stay at 100.
    const std::int64_t position = static_cast<std::int64_t>(received) * 100 / expected;
    return position > 100 ? 100 : static_cast<int>(position);
}

// start_ is left alone, since Start sets it for each transfer.
void CTransferStatistics::Reset() {
    sampleCount_ = 0;
    speedSum_ = 0;
    callCounter_ = 0;
}
