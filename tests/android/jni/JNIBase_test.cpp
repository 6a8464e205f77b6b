#include "JNIBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "LogCapture.h"
#include "RtConditionVariable.h"
#include "RtThread.h"
#include "RtThreadManager.h"

namespace {

// A target whose call waits until the test lets it go, recording where and when it ran.
class CGatedTarget {
public:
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

// The main worker loop moved onto its own thread, as the start does; the test body is a Java caller.
CRtThread* MovedMainThread() {
    static CRtThread* s_pMain = [] {
        CRtThread* pMain = CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_MAIN);
        pMain->CreateIndirection(CRtThreadManager::TT_MAIN, CRtThreadManager::TF_JOINABLE);
        // Until the moved loop has taken its queue, a send would run on the caller.
        CRtEventThread running;
        pMain->GetEventQueue()->PostEvent(Bind::bind(&running, &CRtEventThread::Signal));
        CRtTimeValue limit(10, 0);
        running.Wait(&limit);
        return pMain;
    }();
    return s_pMain;
}

}  // namespace

TEST(JNIBase, PostedCallReturnsBeforeItRunsOnTheMainThread) {
    CJNIBase base(MovedMainThread());
    CGatedTarget target;
    target.m_pMain = MovedMainThread();
    EXPECT_EQ(0, base.Switch2MainThread(Bind::bind(&target, &CGatedTarget::Run, 7), 1));
    EXPECT_EQ(0, target.m_nValue) << "the caller is back before the call ran";
    target.Open();
    CRtTimeValue limit(5, 0);
    ASSERT_EQ(0, target.m_Ran.Wait(&limit));
    EXPECT_TRUE(target.m_bOnMain);
    EXPECT_EQ(7, target.m_nValue);
}

TEST(JNIBase, SentCallReturnsOnlyOnceItHasRun) {
    CJNIBase base(MovedMainThread());
    CGatedTarget target;
    target.m_pMain = MovedMainThread();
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
