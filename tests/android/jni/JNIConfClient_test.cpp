/*
 * Tests CJNIConfClient against a recording component that notes each call's text and thread. Calls
 * from another thread are either posted, with their arguments copied, or sent and waited for,
 * while on the main worker thread the component answers directly. A null thread makes the hand-off
 * fail, and a cleared or null component leaves the wrapper to answer by itself. CMainThreadGate
 * holds the worker thread so that posted calls can be seen waiting.
 */
#include "JNIConfClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "MovedMainThread.h"
#include "RecordingConfClient.h"
#include "RtConditionVariable.h"

TEST(JNIConfClient, WithoutAMainThreadActionsFailAndQueriesStillAnswer) {
    rttest::CLogCapture log;
    rttest::CRecordingConfClient component;
    component.m_nSelfId = 0x0a000100;
    component.SetResult("IsSupportCloudRecord", 1);
    // The component is real and only the thread is null, so each -1 below comes from the failed
    // hand-off and not from a missing target.
    CJNIConfClient wrapper(nullptr, &component);
    EXPECT_EQ(-1, wrapper.JoinConference("<x/>", 4));
    EXPECT_EQ(-1, wrapper.LeaveConference(0));
    EXPECT_EQ(-1, wrapper.CloseConference());
    EXPECT_EQ(-1, wrapper.SetMeetingBox());
    EXPECT_EQ(-1, wrapper.SetMixVideo());
    unsigned id = 0;
    wrapper.GetSelfID(&id);
    EXPECT_EQ(0x0a000100u, id);
    EXPECT_EQ(1, wrapper.IsSupportCloudRecord());
    ASSERT_EQ(2u, component.Calls().size()) << "only the queries reached it";
    std::string text = log.Text();
    std::string const line = "JniConference::Switch2MainThread MainThread IS NULL";
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    // One line per action, each in the info and the error file.
    EXPECT_EQ(10, count);
}

TEST(JNIConfClient, AfterAnExitNothingReachesTheComponent) {
    rttest::CRecordingConfClient component;
    component.m_nSelfId = 5;
    CJNIConfClient wrapper(nullptr, &component);
    // The two queries would still be answered without a thread, so the defaults below (-1 for the
    // id, 0 for the support questions) show that the component itself is gone.
    wrapper.ClearTargets();
    unsigned id = 99;
    EXPECT_EQ(-1, wrapper.GetSelfID(&id));
    EXPECT_EQ(99u, id) << "nothing written";
    EXPECT_EQ(0, wrapper.IsSupportSvc());
    EXPECT_EQ(0, wrapper.IsSupportCloudRecord());
    EXPECT_TRUE(component.Calls().empty());
}

namespace {

// Keeps the main worker thread busy until opened (at most ten seconds).
class CMainThreadGate {
public:
    // Hold takes its place in the event queue at construction, so calls posted afterwards line up
    // behind it and cannot run until the gate opens.
    explicit CMainThreadGate(CRtThread* aMain) {
        aMain->GetEventQueue()->PostEvent(Bind::bind(this, &CMainThreadGate::Hold));
    }
    ~CMainThreadGate() { Open(); }
    void Open() { m_Gate.Signal(); }

private:
    void Hold() {
        CRtTimeValue limit(10, 0);
        m_Gate.Wait(&limit);
    }
    CRtEventThread m_Gate;
};

// Polls up to 1000 times with 10 ms pauses, about ten seconds, because a posted call gives its
// caller no sign of completion.
bool WaitForCalls(rttest::CRecordingConfClient& aComponent, size_t aCount) {
    for (int i = 0; i < 1000 && aComponent.Calls().size() < aCount; ++i) usleep(10000);
    return aComponent.Calls().size() >= aCount;
}

}  // namespace

TEST(JNIConfClient, PostedCallsTakeCopiesAndSentCallsWaitForTheComponent) {
    CRtThread* main = rttest::MovedMainThread();
    rttest::CRecordingConfClient component;
    CJNIConfClient wrapper(main, &component);
    // Zeros inside the given lengths show whether the wrapper copies by length: a copy that
    // stopped at the first zero would lose the '1' and the 'k'.
    char number[] = {'5', '5', '\0', '1'};
    char name[] = {'d', '\0', 'k', '\0'};
    {
        CMainThreadGate gate(main);
        EXPECT_EQ(0, wrapper.InvitePhones(number, 4, name, 4));
        EXPECT_EQ(0, wrapper.CancelInvitePhone(number, 4));
        EXPECT_EQ(0, wrapper.UpdateASState(true));
        EXPECT_TRUE(component.Calls().empty()) << "the posted calls wait for the main worker thread";
        // Changed while the gate still holds the thread, so a wrapper that had kept only the
        // pointers would hand the component texts beginning with 'x'.
        number[0] = name[0] = 'x';
    }
    ASSERT_TRUE(WaitForCalls(component, 3));
    // The explicit length 23 keeps the zeros: 13 characters up to the bracket, 4 of number, a
    // comma, 4 of name and the closing bracket. The literal is split after \0 because "\01" would
    // be read as one octal escape.
    EXPECT_EQ(std::string("InvitePhones(55\0" "1,d\0k\0)", 23), component.Calls()[0].m_Text)
        << "the bytes as they were at the call, zeros and all";
    EXPECT_EQ(std::string("CancelInvitePhone(55\0" "1)", 23), component.Calls()[1].m_Text);
    EXPECT_EQ("UpdateASState(1)", component.Calls()[2].m_Text);
    for (auto const& call : component.Calls()) EXPECT_TRUE(CRtThreadManager::IsThreadEqual(call.m_Thread, main->GetThreadId()));

    char newName[] = {'n', '\0', 'w'};
    unsigned char data[] = {1, 0, 2};
    // No gate is held here: a sent call needs the worker thread free, since the caller waits for
    // it.
    EXPECT_EQ(0, wrapper.SetUserName(9, newName, 3));
    ASSERT_EQ(4u, component.Calls().size()) << "a sent call has run when it returns";
    EXPECT_EQ(std::string("SetUserName(9,n\0w)", 18), component.Calls()[3].m_Text);
    EXPECT_EQ(0, wrapper.Transparent_SendUserData(3, data));
    ASSERT_EQ(5u, component.Calls().size());
    EXPECT_EQ(std::string("Transparent_SendUserData(3:\1\0\2)", 31), component.Calls()[4].m_Text);
    EXPECT_TRUE(CRtThreadManager::IsThreadEqual(component.Calls()[4].m_Thread, main->GetThreadId()));

    // A null text with length 3 and a negative length are both turned down, and the count of calls
    // stays at five.
    EXPECT_EQ(-1, wrapper.SetUserName(9, nullptr, 3)) << "refused before the hand-off";
    EXPECT_EQ(-1, wrapper.InvitePhones(number, -1, name, 4));
    EXPECT_EQ(5u, component.Calls().size());
}

TEST(JNIConfClient, WithoutAMainThreadSentCallsFailWithOneErrorLine) {
    rttest::CLogCapture log;
    rttest::CRecordingConfClient component;
    CJNIConfClient wrapper(nullptr, &component);
    char name[] = "n";
    unsigned char data[] = {1};
    EXPECT_EQ(-1, wrapper.SetUserName(1, name, 1));
    EXPECT_EQ(-1, wrapper.Transparent_SendUserData(1, data));
    EXPECT_EQ(-1, wrapper.GetLiveState());
    EXPECT_TRUE(component.Calls().empty());
    std::string text = log.Text();
    std::string const line = "JniConference::Switch2MainThread MainThread IS NULL";
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    EXPECT_EQ(6, count) << "one line per call, in the info and the error file";
}

namespace {

// Calls made on the main worker thread, as a native inside a callback makes them.
struct CDirectCalls {
    void Run() {
        // A braced list is evaluated left to right, so the wrapper's two calls are the component's
        // records 0 and 1, and the results keep this order.
        m_results = {m_pWrapper->GetLiveState(), m_pWrapper->InviteH323User("g", "m", "u", 1),
                     m_pEmpty->GetLiveState(),   m_pEmpty->InviteH323User("g", "m", "u", 1),
                     m_pEmpty->Transparent_SendUserData(0, nullptr), m_pEmpty->StopCloudRecord()};
    }
    CJNIConfClient* m_pWrapper;
    CJNIConfClient* m_pEmpty;
    std::vector<int> m_results;
};

}  // namespace

TEST(JNIConfClient, OnTheMainThreadTheComponentAnswers) {
    CRtThread* main = rttest::MovedMainThread();
    rttest::CRecordingConfClient component;
    component.SetResult("GetLiveState", 5);
    component.SetResult("InviteH323User", 3);
    CJNIConfClient wrapper(main, &component);
    CJNIConfClient empty(main, nullptr);
    CDirectCalls direct{&wrapper, &empty, {}};
    // SendEvent comes back after Run has finished, so m_results is read here without a lock.
    ASSERT_EQ(0, main->GetEventQueue()->SendEvent(Bind::bind(&direct, &CDirectCalls::Run)));
    EXPECT_EQ((std::vector<int>{5, 3, -1, 1, 0, -1}), direct.m_results)
        << "the component's own results; without one the direct road's";
    // The 0 is the result of the hand-off; the component's own 5 does not travel back from a
    // posted call. This call becomes record 2, after the two made directly.
    EXPECT_EQ(0, wrapper.GetLiveState()) << "from another thread the query is posted";
    ASSERT_TRUE(WaitForCalls(component, 3));
    EXPECT_EQ("GetLiveState()", component.Calls()[2].m_Text);
}
