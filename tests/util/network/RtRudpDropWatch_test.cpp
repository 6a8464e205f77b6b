#include "RtRudpDropWatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CTick {
    uint16_t m_wReceiveDrops;
    uint16_t m_wSendDrops;
    bool m_bSwitch;          // a switch notice is due after this tick
    uint16_t m_wExtraAfter;  // the extra resend count after it
};

void RunTicks(std::vector<CTick> const& aTicks, uint16_t aExtra = 0) {
    CRtRudpDropWatch watch;
    uint16_t extra = aExtra;
    for (size_t i = 0; i < aTicks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(aTicks[i].m_bSwitch,
                  watch.OnTick(aTicks[i].m_wReceiveDrops, aTicks[i].m_wSendDrops, extra, nullptr));
        EXPECT_EQ(aTicks[i].m_wExtraAfter, extra);
    }
}

// Two bad receive ticks in a row make one notice; a tick below 76 between them starts the count
// again, and after a notice two more bad ticks are needed.
TEST(RudpDropWatchTest, ReceiveDropsNeedTwoBadTicksInARow) {
    RunTicks({
        {76, 0, false, 0},
        {75, 0, false, 0},
        {80, 0, false, 0},
        {200, 0, true, 0},
        {200, 0, false, 0},
        {0, 0, false, 0},
        {90, 0, false, 0},
        {90, 0, true, 0},
    });
}

// Send drops first raise the extra resend count to 2; only then do bad ticks count, and quiet ticks
// lower the count again, never below 1.
TEST(RudpDropWatchTest, SendDropsTuneResendsBeforeTheyCount) {
    RunTicks({
        {0, 100, false, 1},
        {0, 100, false, 2},
        {0, 100, false, 2},
        {0, 100, true, 2},
        {0, 24, false, 2},  // a small loss starts the count again
        {0, 76, false, 2},
        {0, 0, false, 1},
        {0, 0, false, 1},
        {0, 30, false, 2},
    });
}

// Either kind of loss makes the notice due; both at once make one.
TEST(RudpDropWatchTest, EitherLossMakesTheNoticeDue) {
    RunTicks({{100, 100, false, 2}, {100, 100, true, 2}}, 2);
}

}  // namespace
