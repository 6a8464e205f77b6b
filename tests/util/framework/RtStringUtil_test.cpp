/*
 * Tests a search for the last match of a substring that ignores case, driven by a table, and a
 * sleep that must last its full time while a repeating alarm interrupts it.
 */
#include "RtStringUtil.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

TEST(RtStringUtil, CaseInsensitiveReverseSearch) {
    struct Case {
        char const* text;
        char const* needle;
        int at;  // offset of the match, -1 for none
    };
    // The last match wins: in "xabyAb" the needle "AB" is found at 4, not at 1. In "aaa" the
    // needle "aa" is found at 1, so overlapping matches count. An empty needle finds nothing,
    // unlike with strstr.
    std::vector<Case> const cases = {
        {"xabyAb", "AB", 4}, {"abcABC", "abc", 3}, {"aaa", "aa", 1},     {"Abc", "aBC", 0},
        {"abc", "abcd", -1}, {"abc", "x", -1},     {"", "a", -1},        {"abc", "", -1},
        {"a", "A", 0},       {"xAbAB", "ab", 3},   {"abcxab", "abc", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.needle);
        std::string text = c.text;
        std::string needle = c.needle;
        char* const found = rt_strcaserstr(&text[0], &needle[0]);
        if (c.at < 0) {
            EXPECT_EQ(nullptr, found);
        } else {
            EXPECT_EQ(&text[0] + c.at, found);
        }
    }
    char text[] = "abc";
    EXPECT_EQ(nullptr, rt_strcaserstr(nullptr, text));
    EXPECT_EQ(nullptr, rt_strcaserstr(text, nullptr));
}

// A handler has to be installed, because the default action of SIGALRM ends the process.
void OnAlarm(int) {}

TEST(RtStringUtil, SleepLastsTheWholeTimeDespiteSignals) {
    struct sigaction action = {};
    action.sa_handler = OnAlarm;  // no SA_RESTART: the alarms interrupt nanosleep
    ASSERT_EQ(0, ::sigaction(SIGALRM, &action, nullptr));
    // The first alarm comes after 5 ms and then one every 5 ms, so a 60 ms sleep is interrupted
    // about a dozen times.
    itimerval const every5ms = {{0, 5000}, {0, 5000}};
    ASSERT_EQ(0, ::setitimer(ITIMER_REAL, &every5ms, nullptr));

    auto const start = std::chrono::steady_clock::now();
    Sleep(60);
    auto const slept = std::chrono::steady_clock::now() - start;

    // A zero value disarms the timer, so no alarms reach later tests.
    itimerval const off = {};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(60));
}

}  // namespace
