/*
 * Tests how CJNIBase hands a bound call to the main worker thread: last argument 1 posts it, 0
 * waits until it has run, and a null thread refuses both. CGatedTarget makes the order visible
 * with two events: m_Gate holds Run back and m_Ran reports its end. Each test that has a thread
 * must open the gate, or Run keeps that thread blocked.
 */
#include "JNIBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "LogCapture.h"
#include "MovedMainThread.h"
#include "RtConditionVariable.h"
#include "RtThread.h"
#include "RtThreadManager.h"

namespace {

// A target whose call waits until the test lets it go, recording where and when it ran.
class CGatedTarget {
public:
    // Both results are stored before m_Ran is signalled, so a test that wakes from m_Ran reads
    // finished values.
    void Run(int aValue) {
        m_Gate.Wait();
        m_bOnMain = CRtThreadManager::IsThreadEqual(pthread_self(), m_pMain->GetThreadId());
        m_nValue = aValue;
        m_Ran.Signal();
    }
    void Open() { m_Gate.Signal(); }

    CRtThread* m_pMain = nullptr;
    CRtEventThread m_Gate;
    CRtEventThread m_Ran;
    std::atomic<bool> m_bOnMain{false};
    std::atomic<int> m_nValue{0};
};

}  // namespace

TEST(JNIBase, PostedCallReturnsBeforeItRunsOnTheMainThread) {
    CJNIBase base(rttest::MovedMainThread());
    CGatedTarget target;
    target.m_pMain = rttest::MovedMainThread();
    EXPECT_EQ(0, base.Switch2MainThread(Bind::bind(&target, &CGatedTarget::Run, 7), 1));
    EXPECT_EQ(0, target.m_nValue) << "the caller is back before the call ran";
    target.Open();
    CRtTimeValue limit(5, 0);
    ASSERT_EQ(0, target.m_Ran.Wait(&limit));
    EXPECT_TRUE(target.m_bOnMain);
    EXPECT_EQ(7, target.m_nValue);
}

TEST(JNIBase, SentCallReturnsOnlyOnceItHasRun) {
    CJNIBase base(rttest::MovedMainThread());
    CGatedTarget target;
    target.m_pMain = rttest::MovedMainThread();
    // The gate opens first because the sent call blocks this thread until Run ends; an Open placed
    // after it would never be reached.
    target.Open();
    EXPECT_EQ(0, base.Switch2MainThread(Bind::bind(&target, &CGatedTarget::Run, 9), 0));
    EXPECT_EQ(9, target.m_nValue);
    EXPECT_TRUE(target.m_bOnMain);
}

TEST(JNIBase, WithoutAMainThreadEveryHandOffFailsWithOneLine) {
    rttest::CLogCapture log;
    CJNIBase base(nullptr);
    CGatedTarget target;
    EXPECT_EQ(-1, base.Switch2MainThread(Bind::bind(&target, &CGatedTarget::Run, 1), 1));
    EXPECT_EQ(-1, base.Switch2MainThread(Bind::bind(&target, &CGatedTarget::Run, 2), 0));
    EXPECT_EQ(0, target.m_nValue);
    std::string text = log.Text();
    std::string const line = "JniConference::Switch2MainThread MainThread IS NULL";
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    // One line per call, each in the info and the error file.
    EXPECT_EQ(4, count);
}
