/*
 * Checks that the error text is the decimal number, a colon and strerror's text, also for zero,
 * negative and unknown numbers.
 */
#include "RtSystemErrorInfo.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

TEST(SystemErrorInfoTest, NumberColonAndTheSystemTextWithNothingBetween) {
    for (int err : {ECONNRESET, EADDRINUSE, 0, -1, 99999}) {
        SCOPED_TRACE(err);
        EXPECT_EQ(std::to_string(err) + ":" + ::strerror(err), std::string(RtGetSystemErrorInfo(err)));
    }
}

}  // namespace
