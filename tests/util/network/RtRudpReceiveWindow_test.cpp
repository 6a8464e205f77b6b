#include "RtRudpReceiveWindow.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kNow = 1000000000ull;
constexpr uint64_t kTimeout = CRtRudpReceiveWindow::MISSING_TIMEOUT_US;

TEST(RtRudpReceiveWindowTest, TellsNewNumbersFromDuplicatesAcrossTheWrap) {
    CRtRudpReceiveWindow window;
    unsigned dropped = 0;
    for (unsigned n = 0; n < 65536; ++n)
        ASSERT_TRUE(window.Accept(static_cast<uint16_t>(n), kNow, dropped)) << n;
    EXPECT_EQ(window.GetBase(), 0);
    EXPECT_EQ(window.GetSize(), 0u);
    // 65535 is now behind the base, 0 is the next number again.
    EXPECT_FALSE(window.Accept(65535, kNow, dropped));
    EXPECT_TRUE(window.Accept(0, kNow, dropped));
    EXPECT_FALSE(window.Accept(0, kNow, dropped));
    // Ahead of the base: the gap waits, what arrives inside it counts once.
    EXPECT_TRUE(window.Accept(4, kNow, dropped));
    EXPECT_EQ(window.GetSize(), 4u);
    EXPECT_TRUE(window.Accept(2, kNow, dropped));
    EXPECT_FALSE(window.Accept(2, kNow, dropped));
    EXPECT_FALSE(window.Accept(4, kNow, dropped));
    EXPECT_EQ(dropped, 0u);
}

TEST(RtRudpReceiveWindowTest, MissingNumbersExpireTenSecondsAfterALaterOne) {
    CRtRudpReceiveWindow window;
    unsigned dropped = 0;
    ASSERT_TRUE(window.Accept(3, kNow, dropped));             // 0, 1 and 2 missing
    ASSERT_TRUE(window.Accept(5, kNow + kTimeout, dropped));  // 4 missing, later deadline
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(window.GetBase(), 0);
    ASSERT_TRUE(window.Accept(6, kNow + kTimeout + 1, dropped));
    EXPECT_EQ(dropped, 3u);
    EXPECT_EQ(window.GetBase(), 4);
    // A given-up number is still taken, once.
    EXPECT_TRUE(window.Accept(1, kNow + kTimeout + 2, dropped));
    EXPECT_FALSE(window.Accept(1, kNow + kTimeout + 3, dropped));
    EXPECT_FALSE(window.Accept(3, kNow + kTimeout + 3, dropped));
}

TEST(RtRudpReceiveWindowTest, RemembersABoundedNumberOfGivenUpPackets) {
    CRtRudpReceiveWindow window;
    unsigned dropped = 0;
    unsigned const count = CRtRudpReceiveWindow::MAX_EXPIRED_REMEMBERED + 10;
    ASSERT_TRUE(window.Accept(static_cast<uint16_t>(count), kNow, dropped));
    ASSERT_TRUE(window.Accept(static_cast<uint16_t>(count + 1), kNow + kTimeout + 1, dropped));
    EXPECT_EQ(dropped, count);
    // The oldest ones are forgotten and count as duplicates; the newest are still taken.
    EXPECT_FALSE(window.Accept(0, kNow + kTimeout + 2, dropped));
    EXPECT_FALSE(window.Accept(9, kNow + kTimeout + 2, dropped));
    EXPECT_TRUE(window.Accept(10, kNow + kTimeout + 2, dropped));
    EXPECT_TRUE(window.Accept(static_cast<uint16_t>(count - 1), kNow + kTimeout + 2, dropped));
}

}  // namespace
