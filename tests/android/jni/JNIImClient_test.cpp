/*
 * Tests CJNIImClient against a manager that records each IM operation with its arguments and the
 * thread it ran on. CallAll performs the ten operations in a fixed order, and kCalls lists the
 * expected records in that same order, so the two must change together. From another thread the
 * caller gets the hand-off's result; on the main worker thread it gets the manager's own.
 */
#include "JNIImClient.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "ConfManagerCore.h"
#include "LogCapture.h"
#include "MainThread.h"

namespace {

using rttest::RunOnMain;

// The manager's IM operations as the wrapper reaches them: each call with its arguments and whether
// it ran on the main worker thread, answered with a set result.
class CImManager : public CConfManagerCore {
public:
    CImManager() : CConfManagerCore(nullptr) {}
    // Both component getters answer null, so whatever lands in m_Calls came through the manager's
    // own operations.
    IConfClientComponent* GetConfClientInstance() override { return nullptr; }
    IIMClientComponent* GetImClientInstance() override { return nullptr; }

    int GetIMOrgniztion(char const* aText) override { return Call("Org " + std::string(aText)); }
    int GetIMUserInfo(int aUserId) override { return Call("UserInfo " + std::to_string(aUserId)); }
    int SetIMUserInfo(int aUserId, char const* aDuty) override {
        return Call("SetUserInfo " + std::to_string(aUserId) + " " + aDuty);
    }
    int Web_GetIMServerList(unsigned long aValue) override { return Call("Servers " + std::to_string(aValue)); }
    int LoginIM(char const* aName, char const* aSecond, int aPingType) override {
        return Call("Login " + std::string(aName) + " " + aSecond + " " + std::to_string(aPingType));
    }
    int LogoffIM() override { return Call("Logoff"); }
    int SetPresence(int aPresence) override { return Call("Presence " + std::to_string(aPresence)); }
    int SendIMChat(unsigned long aUserId, char const* aData, int aLength) override {
        // Built from the length and not from a terminator, so zeros inside the message stay in the
        // record.
        return Call("Chat " + std::to_string(aUserId) + " " + std::string(aData, static_cast<size_t>(aLength)));
    }
    int SubscribeUserStatus() override { return Call("Subscribe"); }
    int GetUserOrg() override { return Call("UserOrg"); }

    std::vector<std::string> m_Calls;
    // Differs from the hand-off's 0 and from the wrapper's own -1, so a result tells who answered.
    int m_nResult = -5;

private:
    // m_Calls has no lock: the tests read it only after the sent or direct calls have returned.
    int Call(std::string const& aLine) {
        bool const onMain = CRtThreadManager::IsThreadEqual(rttest::MovedMainThread()->GetThreadId(), pthread_self());
        m_Calls.push_back(aLine + (onMain ? "@main" : "@caller"));
        return m_nResult;
    }
};

// Every operation once, with the results in call order.
std::vector<int> CallAll(CJNIImClient& aWrapper) {
    // Four bytes, of which SendIMChat is given three: the record must hold "a\0b" and not the 'c'.
    std::string chat("a\0bc", 4);
    std::string name = "alice";
    std::vector<int> results = {aWrapper.GetIMOrgaztion("node"), aWrapper.GetIMUserInfo(3),
                                aWrapper.SetIMUserInfo(4, "lead"), aWrapper.Web_GetIMServerList(9),
                                aWrapper.LoginIM(name.c_str(), "second", 1), aWrapper.LogoffIM(),
                                aWrapper.SetPresence(2), aWrapper.SendIMChat(0, chat.data(), 3),
                                aWrapper.SubscribeUserStatus(), aWrapper.GetUserOrg()};
    // The sent copies are the wrapper's own: the caller's texts may change at once.
    chat.assign("zzzz");
    name.assign("zzzzz");
    return results;
}

// The chat line needs its length of 10, 7 characters of prefix and 3 of message, or it would end
// at the inner zero.
std::vector<std::string> const kCalls = {"Org node", "UserInfo 3", "SetUserInfo 4 lead", "Servers 9",
                                         "Login alice second 1", "Logoff", "Presence 2",
                                         std::string("Chat 0 a\0b", 10), "Subscribe", "UserOrg"};

std::vector<std::string> On(char const* aThread) {
    std::vector<std::string> calls;
    for (std::string const& call : kCalls) calls.push_back(call + aThread);
    return calls;
}

TEST(JNIImClient, FromAJavaThreadEachCallIsSentAndAnswersWithTheHandOff) {
    rttest::CLogCapture log;
    CImManager manager;
    CJNIImClient wrapper(rttest::MovedMainThread(), nullptr, &manager);
    // The manager's -5 stays on the main worker thread.
    EXPECT_EQ(std::vector<int>(10, 0), CallAll(wrapper));
    EXPECT_EQ(On("@main"), manager.m_Calls);
    EXPECT_EQ(std::string::npos, log.Text().find("second")) << "the second login text is not logged";
}

TEST(JNIImClient, OnTheMainWorkerThreadTheManagerAnswers) {
    CImManager manager;
    std::vector<int> direct, bare;
    // The lambda fills locals captured by reference that are checked right afterwards, so
    // RunOnMain has to return only when the lambda is done.
    RunOnMain([&] {
        CJNIImClient wrapper(rttest::MovedMainThread(), nullptr, &manager);
        direct = CallAll(wrapper);
        // Without a manager the actions answer -1, the directory requests 0.
        CJNIImClient none(rttest::MovedMainThread(), nullptr);
        bare = CallAll(none);
    });
    EXPECT_EQ(std::vector<int>(10, -5), direct);
    EXPECT_EQ(On("@main"), manager.m_Calls);
    // The zeros are the first four requests and GetUserOrg; the five -1 are login, logoff,
    // presence, chat and subscribe.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, -1, -1, -1, -1, -1, 0}), bare);
}

TEST(JNIImClient, AfterAnExitOrWithoutAMainThreadNothingArrives) {
    CImManager manager;
    CJNIImClient cleared(rttest::MovedMainThread(), nullptr, &manager);
    cleared.ClearTargets();
    // The thread is still there, so each hand-off succeeds with 0 although the manager is no
    // longer reached; with a null thread the hand-off itself fails with -1.
    EXPECT_EQ(std::vector<int>(10, 0), CallAll(cleared));
    CJNIImClient orphan(nullptr, nullptr, &manager);
    EXPECT_EQ(std::vector<int>(10, -1), CallAll(orphan));
    EXPECT_EQ(-1, orphan.SendIMChat(0, "x", -1));
    EXPECT_TRUE(manager.m_Calls.empty());
}

}  // namespace
