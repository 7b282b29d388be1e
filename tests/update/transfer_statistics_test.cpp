// The speed samples and the progress text as a table of calls over a fixed
// clock: transfer start at second 1000, each row one progress call.
#include <gtest/gtest.h>

#include "update/transfer_statistics.h"

namespace {

struct Call {
    DWORD received;
    std::int64_t second;
    LONG expected;
    const char* text;
    double samples;  // the sample count after the call
};

void RunCalls(CTransferStatistics& stats, const std::vector<Call>& calls) {
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        stats.Sample(calls[i].received, calls[i].second);
        EXPECT_EQ(stats.ProgressText(calls[i].received, calls[i].expected), calls[i].text);
        EXPECT_EQ(stats.SampleCount(), calls[i].samples);
    }
}

TEST(TransferStatistics, FirstSecondTakesNoSampleAndShowsOnlyTheCounts) {
    CTransferStatistics stats;
    stats.Start(1000);
    RunCalls(stats, {
                        {0, 1000, 10000, "0 Bytes von 10000 kopiert \n", 0},
                        {512, 1000, 10000, "512 Bytes von 10000 kopiert \n", 0},
                        // 2000 B in 2 s: 1000 B/s, 8000 B to go.
                        {2000, 1002, 10000, "2000 Bytes von 10000 kopiert \nVerbleibende Zeit:   0min   8sek", 1},
                    });
}

TEST(TransferStatistics, BelowOneSecondShowsOnlyTheCounts) {
    CTransferStatistics stats;
    stats.Start(1000);
    // 9500 B/s, 500 B to go: 0.05 s.
    RunCalls(stats, {{9500, 1001, 10000, "9500 Bytes von 10000 kopiert \n", 1}});
}

TEST(TransferStatistics, MinutesAndSecondsOfTheMeanOfAllSamples) {
    CTransferStatistics stats;
    stats.Start(1000);
    RunCalls(stats, {
                        // 1000 B/s, 99000 B to go: 99 s.
                        {1000, 1001, 100000, "1000 Bytes von 100000 kopiert \nVerbleibende Zeit:   1min  39sek", 1},
                        // Samples 1000 and 3000: mean 2000 B/s, 94000 B to go: 47 s.
                        {6000, 1002, 100000, "6000 Bytes von 100000 kopiert \nVerbleibende Zeit:   0min  47sek", 2},
                    });
}

TEST(TransferStatistics, AfterTenSecondsOnlyEveryTenthCallSamples) {
    CTransferStatistics stats;
    stats.Start(1000);
    for (int i = 1; i <= 9; ++i) {
        stats.Sample(1000, 1012);
        EXPECT_EQ(stats.SampleCount(), 0) << i;
        EXPECT_EQ(stats.ProgressText(1000, 5000), "1000 Bytes von 5000 kopiert \n");
    }
    stats.Sample(12000, 1012);  // the tenth: 1000 B/s
    EXPECT_EQ(stats.SampleCount(), 1);
    EXPECT_EQ(stats.CallCounter(), 0u);
    EXPECT_EQ(stats.ProgressText(12000, 102000), "12000 Bytes von 102000 kopiert \nVerbleibende Zeit:   1min  30sek");
}

TEST(TransferStatistics, TenthCallInTheFirstTenSecondsAddsTwoSamples) {
    CTransferStatistics stats;
    stats.Start(1000);
    for (int i = 0; i < 9; ++i) stats.Sample(0, 1000);  // no samples in the first second
    EXPECT_EQ(stats.SampleCount(), 0);
    stats.Sample(4000, 1004);
    EXPECT_EQ(stats.SampleCount(), 2);
    EXPECT_EQ(stats.SpeedSum(), 2000);
}

TEST(TransferStatistics, SamplesOutliveTheTransfer) {
    CTransferStatistics stats;
    stats.Start(1000);
    stats.Sample(10000, 1001);  // 10000 B/s
    stats.Start(2000);          // the next transfer
    stats.Sample(0, 2000);      // its first second: no sample of its own
    EXPECT_EQ(stats.SampleCount(), 1);
    EXPECT_EQ(stats.ProgressText(0, 50000), "0 Bytes von 50000 kopiert \nVerbleibende Zeit:   0min   5sek");
    stats.Reset();
    EXPECT_EQ(stats.SampleCount(), 0);
    EXPECT_EQ(stats.ProgressText(0, 50000), "0 Bytes von 50000 kopiert \n");
}

TEST(TransferStatistics, UnknownSizeShowsOnlyTheBytesSoFar) {
    CTransferStatistics stats;
    stats.Start(1000);
    stats.Sample(4096, 1002);
    EXPECT_EQ(stats.ProgressText(4096, kUnknownTransferSize), "4096 Bytes kopiert \n");
    EXPECT_EQ(CTransferStatistics::BarPosition(4096, kUnknownTransferSize), -1);
}

TEST(TransferStatistics, MoreBytesThanListedHasNothingLeft) {
    CTransferStatistics stats;
    stats.Start(1000);
    stats.Sample(3000, 1001);
    EXPECT_EQ(stats.ProgressText(3000, 1000), "3000 Bytes von 1000 kopiert \n");
}

TEST(TransferStatistics, BarPositionInSixtyFourBits) {
    struct {
        DWORD received;
        LONG expected;
        int position;
    } cases[] = {
        {0, 1000, 0},
        {999, 1000, 99},
        {1000, 1000, 100},
        {0, 0, -1},                          // no size: the bar stays
        {50000000, 100000000, 50},           // 5e9 overflows 32 bits
        {150000000, 200000000, 75},
        {209715200, 209715200, 100},         // 200 MiB
        {300, 200, 100},                     // longer than listed
    };
    for (auto& c : cases) {
        EXPECT_EQ(CTransferStatistics::BarPosition(c.received, c.expected), c.position)
            << c.received << " of " << c.expected;
    }
}

}  // namespace
