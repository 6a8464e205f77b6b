/*
 * Drives the proxy manager and its getters through lookups, cache clearing, observer notices and
 * credential requests. All of these are reached through Instance(), so what a test stores stays
 * behind in those objects, and some expectations hold only from a fresh state, such as a lookup
 * with nothing configured. A lookup asks the getters for servers and keeps the chosen record as
 * current until the cache is cleared. The credential tests go from the manager to the getter,
 * which on another thread posts an event to the main worker thread's queue and waits there until
 * credentials are set or the request is interrupted.
 */
#include "RtHttpProxyManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "RtAutoPtr.h"
#include "RtEventQueue.h"
#include "RtHttpAuthInfoGetter.h"
#include "RtHttpProxyInfoGetter.h"
#include "RtThreadManager.h"

namespace {

typedef CRtHttpProxyInfo::PROXY_TYPE Type;

CRtHttpProxyManager* Manager() {
    return CRtHttpProxyManager::Instance();
}
CRtHttpProxyInfoGetterByUpperLayer* Getter() {
    return CRtHttpProxyInfoGetterByUpperLayer::Instance();
}

// One lookup: its answer and the record it gave (the caller's reference is held).
struct CLookup {
    int m_nResult = -1;
    CRtAutoPtr<CRtHttpProxyInfo> m_pInfo;
};
CLookup Lookup() {
    CLookup lookup;
    lookup.m_nResult = Manager()->GetProxyInfo("10.0.0.1", 443, *lookup.m_pInfo.ParaOut());
    return lookup;
}

class CRecordingObserver : public IRtObserver {
public:
    void OnObserve(char const* aTopic, void* aData) override {
        m_Topics.push_back(aTopic);
        // Null data is recorded as "<null>" so that it can't be mistaken for an empty string.
        // Other data is read as a C string, so this observer suits only notices that carry text.
        m_Texts.push_back(aData ? static_cast<char const*>(aData) : "<null>");
    }
    std::vector<std::string> m_Topics;
    std::vector<std::string> m_Texts;
};

TEST(HttpProxyManagerTest, WithNothingConfiguredEveryLookupAnswersNone) {
    // Asked three times, so that anything the first lookup left behind would show in the later
    // ones.
    for (int i = 0; i < 3; ++i) {
        CLookup lookup = Lookup();
        EXPECT_EQ(CRtHttpProxyManager::PROXY_NONE, lookup.m_nResult);
        EXPECT_EQ(nullptr, lookup.m_pInfo.Get());
    }
    // RT_OK from the clear means that no other proxy is left to try; RT_ERROR_FOUND, in the next
    // test, means that one is.
    EXPECT_EQ(RT_OK, Manager()->ClearCacheProxy("10.0.0.1", 443));
    EXPECT_EQ(CRtHttpProxyManager::PROXY_NONE, Lookup().m_nResult);
    EXPECT_TRUE(Manager()->IsBrowerProxySet());
}

TEST(HttpProxyManagerTest, TheGetterOffersItsServerUntilTheCacheIsCleared) {
    // The HTTPS server is set first, yet the lookup gives the HTTP one, so the order of the setter
    // calls does not decide which is offered.
    Getter()->SetServerHttps("  https-proxy:3129");
    Getter()->SetServerHttp("http-proxy:3128");
    CLookup first = Lookup();
    ASSERT_EQ(RT_OK, first.m_nResult);
    ASSERT_NE(nullptr, first.m_pInfo.Get());
    EXPECT_EQ("http-proxy", first.m_pInfo->GetHostName());
    EXPECT_EQ(3128, first.m_pInfo->GetPort());
    EXPECT_EQ(CRtHttpProxyInfo::HTTP_PROXY, first.m_pInfo->GetProxyType());
    // The chosen record stays current.
    EXPECT_EQ(first.m_pInfo.Get(), Lookup().m_pInfo.Get());

    // The getter offers the same server again, so another proxy is said to be available.
    EXPECT_EQ(RT_ERROR_FOUND, Manager()->ClearCacheProxy("10.0.0.1", 443));
    EXPECT_EQ(first.m_pInfo.Get(), Lookup().m_pInfo.Get());

    // Without servers the cache runs dry; the getters are then reset (their servers emptied)
    // and asked again by the next lookup.
    Getter()->Reset("10.0.0.1", 443);
    EXPECT_EQ(RT_OK, Manager()->ClearCacheProxy("10.0.0.1", 443));
    // This has to follow the clear. With a server already set, the clear would find it and answer
    // RT_ERROR_FOUND, as it did above.
    Getter()->SetServerHttps("https-proxy:3129");
    CLookup https = Lookup();
    ASSERT_EQ(RT_OK, https.m_nResult);
    EXPECT_EQ("https-proxy", https.m_pInfo->GetHostName());
    EXPECT_EQ(CRtHttpProxyInfo::HTTPS_PROXY, https.m_pInfo->GetProxyType());
}

TEST(HttpProxyManagerTest, CreateProxyInfoKeepsOneRecordPerHostAndPort) {
    CRtAutoPtr<CRtHttpProxyInfo> a, b, c, none;
    // Here 1 means success and 0 a refusal, unlike the RT_ codes used elsewhere. The same text
    // gives the same record again, while another port on the same host gives a new one.
    EXPECT_EQ(1, Manager()->CreateProxyInfo("proxy:1080", CRtHttpProxyInfo::SOCKS5_PROXY, *a.ParaOut()));
    EXPECT_EQ(1, Manager()->CreateProxyInfo("proxy:1080", CRtHttpProxyInfo::SOCKS5_PROXY, *b.ParaOut()));
    EXPECT_EQ(1, Manager()->CreateProxyInfo("proxy:1081", CRtHttpProxyInfo::SOCKS4_PROXY, *c.ParaOut()));
    ASSERT_NE(nullptr, a.Get());
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_NE(a.Get(), c.Get());
    // The last one made is current.
    EXPECT_EQ(c.Get(), Lookup().m_pInfo.Get());

    EXPECT_EQ(0, Manager()->CreateProxyInfo("  :80", CRtHttpProxyInfo::HTTP_PROXY, *none.ParaOut()));
    EXPECT_EQ(nullptr, none.Get());
    // An empty text chooses the direct connection: a null record, answer 0.
    EXPECT_EQ(1, Manager()->CreateProxyInfo("", CRtHttpProxyInfo::HTTP_PROXY, *none.ParaOut()));
    // The refused text and the direct connection both leave the pointer null; only the return
    // value, 0 or 1, tells them apart.
    EXPECT_EQ(nullptr, none.Get());
    CLookup direct = Lookup();
    EXPECT_EQ(RT_OK, direct.m_nResult);
    EXPECT_EQ(nullptr, direct.m_pInfo.Get());
}

TEST(HttpProxyManagerTest, ObserversAreToldOnceThenForgotten) {
    // The capture has to be in place before the calls with null, because their failed assertion
    // writes the text searched for below.
    rttest::CLogCapture log;
    CRecordingObserver one, two;
    EXPECT_EQ(RT_OK, Manager()->AddObserver(&one));
    EXPECT_EQ(RT_ERROR_FOUND, Manager()->AddObserver(&one));
    EXPECT_EQ(RT_OK, Manager()->AddObserver(&two));
    EXPECT_EQ(RT_ERROR_INVALID_ARG, Manager()->AddObserver(nullptr));
    EXPECT_EQ(RT_ERROR_INVALID_ARG, Manager()->RemoveObserver(nullptr));
    EXPECT_NE(std::string::npos, log.Text().find("Assert failed: aObserver"));

    // The observers don't get the topic passed in here: they record "HttpProxyManager" instead of
    // "anything". The second call finds nobody registered, so each list keeps a single entry.
    Manager()->OnObserve("anything", nullptr);
    Manager()->OnObserve("anything", nullptr);
    EXPECT_EQ(std::vector<std::string>{"HttpProxyManager"}, one.m_Topics);
    EXPECT_EQ(std::vector<std::string>{"HttpProxyManager"}, two.m_Topics);
    // The notice has already removed this observer, so there is nothing to remove and adding it
    // again is no duplicate. It is a local object, hence the last removal before the test returns.
    EXPECT_EQ(RT_ERROR_NOT_FOUND, Manager()->RemoveObserver(&one));
    EXPECT_EQ(RT_OK, Manager()->AddObserver(&one));
    EXPECT_EQ(RT_OK, Manager()->RemoveObserver(&one));
}

TEST(HttpProxyManagerTest, TheShownTextNamesTheHolderAndTheLastRealm) {
    CRtHttpProxyInfo holder;
    ASSERT_EQ(RT_OK, holder.Init("proxy.example", 8080, CRtHttpProxyInfo::HTTP_PROXY));
    struct Case {
        char const* m_pChallenge;
        char const* m_pShown;
    };
    // The last realm wins and its name matches in any letter case. An unquoted value ends at the
    // blank, so "abc def" gives "abc", and a quote that is never closed runs to the end of the
    // text. Without a realm the line break after the port is still there.
    std::vector<Case> const cases = {
        {"Digest realm=\"first\", nonce=\"n\", REALM=\"Last one\"", "proxy.example:8080\nLast one"},
        {"Basic Realm=abc def", "proxy.example:8080\nabc"},
        {"Basic realm=abc", "proxy.example:8080\nabc"},
        {"Basic realm=\"open", "proxy.example:8080\nopen"},
        {"Basic", "proxy.example:8080\n"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.m_pShown, CRtHttpProxyManager::MakeAuthShowText(c.m_pChallenge, holder)) << c.m_pChallenge;
}

TEST(HttpProxyManagerTest, CredentialRequestsAnswerFromTheStoredCredentials) {
    CRtHttpProxyInfo holder;
    holder.Init("proxy", 3128, CRtHttpProxyInfo::HTTP_PROXY);
    // A request without a holder and one with the NTLM scheme fail before a getter is chosen,
    // which is why the manager still has none afterwards.
    EXPECT_EQ(CRtHttpProxyManager::AUTH_INFO_FAILURE, Manager()->GetAuthInfoFromDialog("Basic realm=x", nullptr, nullptr));
    EXPECT_EQ(CRtHttpProxyManager::AUTH_INFO_FAILURE, Manager()->GetAuthInfoFromDialog("NTLM", &holder, nullptr));
    EXPECT_EQ(nullptr, Manager()->GetHttpAuthInfoGetter());

    // Nothing stored and nobody to ask: cancelled at once.
    EXPECT_EQ(CRtHttpProxyManager::AUTH_INFO_CANCELLED, Manager()->GetAuthInfoFromDialog("Basic realm=x", &holder, nullptr));
    EXPECT_EQ(CRtHttpAuthInfoGetterByUpperLayer::Instance(), Manager()->GetHttpAuthInfoGetter());
    EXPECT_EQ("", holder.GetUserName());

    CRtHttpAuthInfoGetterByUpperLayer::Instance()->SetUserNameAndPassword("user", "secret");
    // The scheme is accepted in lower case too, and the stored pair is copied into the holder.
    EXPECT_EQ(CRtHttpProxyManager::AUTH_INFO_OK, Manager()->GetAuthInfoFromDialog("digest realm=x", &holder, nullptr));
    EXPECT_EQ("user", holder.GetUserName());
    EXPECT_EQ("secret", holder.GetPassword());

    CRtString user, password;
    // The request above did not use up the stored pair, so asking the getter directly still
    // answers 1 with the same user.
    EXPECT_EQ(1, CRtHttpAuthInfoGetterByUpperLayer::Instance()->GetAuthInfoBlocked("x", -1, user, password, nullptr));
    EXPECT_EQ("user", user);
}

// Runs what has been posted to the main worker thread's queue, on the calling (main) thread.
int PumpMainQueue() {
    auto* pQueue = dynamic_cast<CRtEventQueueBase*>(
        CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_MAIN));
    EXPECT_NE(nullptr, pQueue);
    std::list<IRtEvent*> events;
    // A pop that does not answer RT_OK counts as no events run, which lets callers check that
    // nothing was posted.
    if (!pQueue || pQueue->PopPendingEvents(events) != RT_OK) return 0;
    CRtEventQueueBase::ProcessEvents(events);
    return static_cast<int>(events.size());
}

// Waits, without a fixed sleep, until the main worker thread's queue has an event.
bool AwaitMainEvent() {
    IRtEventQueue* pQueue = CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_MAIN);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The ten-second limit turns an event that never comes into a failed test instead of a hang.
    while (pQueue->GetPendingEventsCount() == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

struct CBlockedAnswer {
    int m_nResult;
    std::string m_strUser;
    std::string m_strPassword;
};

std::future<CBlockedAnswer> RequestOffMainThread(char const* aShow) {
    // The launch policy matters: a deferred call would run inside get() on the main worker thread,
    // where the request does not wait. Only the pointer to the text is captured, so the text must
    // outlive the request, as string literals do.
    return std::async(std::launch::async, [aShow] {
        CRtString user, password;
        int rv = CRtHttpAuthInfoGetterByUpperLayer::Instance()->GetAuthInfoBlocked(aShow, 0, user, password, nullptr);
        return CBlockedAnswer{rv, user, password};
    });
}

TEST(HttpProxyManagerTest, ARequestOffTheMainThreadWaitsForTheApplication) {
    // The test pumps the main worker thread's queue itself, so it has to be running on that
    // thread.
    ASSERT_TRUE(CRtThreadManager::IsEqualCurrentThread(CRtThreadManager::TT_MAIN));
    CRtHttpAuthInfoGetterByUpperLayer* pGetter = CRtHttpAuthInfoGetterByUpperLayer::Instance();
    CRecordingObserver application;
    pGetter->RegisterNotifaction(&application);

    // On the main worker thread it never waits.
    CRtString user, password;
    // With nothing stored the answer is 2, and no event is posted for the observer.
    EXPECT_EQ(2, pGetter->GetAuthInfoBlocked("host:80\nrealm", 0, user, password, nullptr));
    EXPECT_EQ(0, PumpMainQueue());

    std::future<CBlockedAnswer> answer = RequestOffMainThread("host:80\nrealm");
    // The event shows that the request has been made and found nothing stored. Pumping then
    // delivers the notice on this thread, and only after that are the credentials set, which
    // releases the waiting thread. Set earlier, they could answer the request at once and no event
    // would come.
    ASSERT_TRUE(AwaitMainEvent());
    EXPECT_EQ(1, PumpMainQueue());
    EXPECT_EQ(std::vector<std::string>{"HttpAuthInfoGetterByUpperLayer_g"}, application.m_Topics);
    EXPECT_EQ(std::vector<std::string>{"host:80\nrealm"}, application.m_Texts);
    pGetter->SetUserNameAndPassword("typed", "in");
    CBlockedAnswer got = answer.get();
    EXPECT_EQ(1, got.m_nResult);
    EXPECT_EQ("typed", got.m_strUser);
    EXPECT_EQ("in", got.m_strPassword);

    // An interrupted request answers from what is stored.
    pGetter->SetUserNameAndPassword("", "");
    std::future<CBlockedAnswer> interrupted = RequestOffMainThread("again");
    ASSERT_TRUE(AwaitMainEvent());
    EXPECT_EQ(1, PumpMainQueue());
    pGetter->InterruptGetAuthInfoBlocked(nullptr);
    EXPECT_EQ(2, interrupted.get().m_nResult);
    // The interrupt posts an event of its own, with another topic and an empty, non-null text.
    EXPECT_EQ(1, PumpMainQueue());
    EXPECT_EQ("HttpAuthInfoGetterByUpperLayer_i", application.m_Topics.back());
    EXPECT_EQ("", application.m_Texts.back());

    // Not waiting: an interrupt tells nobody.
    pGetter->InterruptGetAuthInfoBlocked(nullptr);
    EXPECT_EQ(0, PumpMainQueue());
    // The observer is a local object, so the getter has to let go of it before the test returns.
    pGetter->RegisterNotifaction(nullptr);
}

}  // namespace
