/*
 * Checks the time value's normalization, arithmetic and ordering with fixed numbers, then the two
 * clock readers. Two of the clock tests install a fake clock as a local, so the readers return
 * exact values while it lives. The last test leaves the real clock in place and calls both readers
 * from several threads at once.
 */
#include "RtTimeValue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {

struct NormalizeCase {
    long sec, usec, wantSec, wantUsec;
};

TEST(RtTimeValue, NormalizeGivesBothPartsTheSameSign) {
    // A row holds the raw pair, then the normalized one. {1, -300000} totals 700000 microseconds,
    // so the second is borrowed and 0, 700000 is left; {-2, -999999} already has matching signs
    // and stays as it is.
    const NormalizeCase cases[] = {
        {1, -300000, 0, 700000},    {-1, 300000, 0, -700000}, {0, 2500000, 2, 500000},
        {0, -2500000, -2, -500000}, {3, 1000000, 4, 0},       {-2, -999999, -2, -999999},
        {5, -5000000, 0, 0},        {0, 999999, 0, 999999},
    };
    for (auto const& c : cases) {
        CRtTimeValue tv(c.sec, c.usec);
        EXPECT_EQ(c.wantSec, tv.GetSec()) << c.sec << " " << c.usec;
        EXPECT_EQ(c.wantUsec, tv.GetUsec()) << c.sec << " " << c.usec;
    }
}

TEST(RtTimeValue, ArithmeticAndOrder) {
    CRtTimeValue a(1, 800000), b(0, 400000);
    EXPECT_EQ(CRtTimeValue(2, 200000), a + b);
    EXPECT_EQ(CRtTimeValue(1, 400000), a - b);
    EXPECT_EQ(CRtTimeValue(0, -1400000), b - a);
    EXPECT_LT(b, a);
    EXPECT_LT(CRtTimeValue(-1, 0), CRtTimeValue::s_tvZero);
    EXPECT_EQ(2147483647, CRtTimeValue::s_tvMax.GetSec());
    EXPECT_EQ(999999, CRtTimeValue::s_tvMax.GetUsec());
    // The 999 microseconds short of a whole millisecond are dropped: 1000 + 500 = 1500, not 1501.
    EXPECT_EQ(1500, CRtTimeValue(1, 500999).GetTotalInMsec());
}

TEST(RtTimeValue, ClockReadersAgree) {
    rttest::CFakeClock clock(CRtTimeValue(1700000000, 123456));
    EXPECT_EQ(CRtTimeValue(1700000000, 123456), CRtTimeValue::GetTimeOfDay());
    EXPECT_EQ(1700000000123ULL, GetTickCountEx());
    // 123456 + 1000 = 124456 microseconds, which reads as 124 whole milliseconds.
    clock.Advance(CRtTimeValue(0, 1000));
    EXPECT_EQ(1700000000124ULL, GetTickCountEx());
}

TEST(RtTimeValue, ForwardJumpIsTakenAfterRereading) {
    // A jump of more than an hour is read twice; the second reading stands.
    rttest::CFakeClock clock(CRtTimeValue(1000, 0));
    // Leaves 1000 s as the previous reading, so that the next one is seen as a jump.
    CRtTimeValue::GetTimeOfDay();
    clock.Advance(CRtTimeValue(7200, 0));
    EXPECT_EQ(CRtTimeValue(8200, 0), CRtTimeValue::GetTimeOfDay());
}

TEST(RtTimeValue, ConcurrentReadsOfTheSharedPreviousReading) {
    // Run under ThreadSanitizer: the previous reading is shared by every thread.
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([] {
            for (int n = 0; n < 1000; ++n) {
                CRtTimeValue::GetTimeOfDay();
                GetTickCountEx();
            }
        });
    }
    for (auto& t : readers) t.join();
    SUCCEED();
}

}  // namespace
