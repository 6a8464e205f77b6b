/*
 * Runs CTestWebAccess against a local HTTP peer with scripted answers and checks site opening,
 * request targets, redirects, the matching of answers to requests, whole-URL fetches and field
 * enciphering. Calls go to the object on the main thread. Synchronous requests return their answer
 * directly, while asynchronous ones end in m_Responses, which the test thread polls. What was
 * really sent is read from the peer's list of requests. A site must be open before a relative path
 * can be requested, so most tests call Open first.
 */
#include "WebAccessBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "WebTestKit.h"

namespace {

using rttest::CPyHttpAnswer;
using rttest::RunOnMain;

using webtest::CTestWebAccess;
using webtest::CResponse;

// The object is created and deleted on the main thread, inside the lifetime of the base fixture's
// peer and log.
class WebAccessBaseTest : public webtest::WebPeerTest {
protected:
    void SetUp() override {
        webtest::WebPeerTest::SetUp();
        RunOnMain([this] { m_pWeb = new CTestWebAccess; });
    }
    void TearDown() override {
        RunOnMain([this] { delete m_pWeb; });
        webtest::WebPeerTest::TearDown();
    }
    // With the defaults the object prefix becomes "meeting/", which is why the scripted paths
    // start with /meeting/.
    int Open(std::string const& aPath = "meeting", int aSlash = 1) {
        int rv = -1;
        RunOnMain([&] { rv = m_pWeb->InitSite(m_Peer.BaseUrl() + aPath, aSlash); });
        return rv;
    }
    // aAction comes back with an asynchronous answer and tells the tests whose answer it is.
    // aAnswer is filled by synchronous requests.
    int Send(int aAction, std::string const& aPath, bool aAsync, CRtString* aAnswer = nullptr) {
        int rv = -1;
        RunOnMain([&] { rv = m_pWeb->Request(m_pWeb->GetSite(), aAction, aPath, nullptr, aAsync, aAnswer); });
        return rv;
    }
    // Waits until the subclass has heard aCount answers.
    std::vector<CResponse> Responses(size_t aCount) {
        std::vector<CResponse> responses;
        // Polls every 10 ms for up to 10 s. The copy is made on the main thread, and the sleep is
        // off it, so answers can keep arriving. After the time limit it returns what there is, so
        // callers must check the size.
        for (int waited = 0; waited < 10000; waited += 10) {
            RunOnMain([&] { responses = m_pWeb->m_Responses; });
            if (responses.size() >= aCount) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return responses;
    }
    std::vector<std::string> Targets() {
        std::vector<std::string> targets;
        for (auto const& request : m_Peer.Requests()) targets.push_back(request.Target());
        return targets;
    }

    CTestWebAccess* m_pWeb = nullptr;
};

TEST_F(WebAccessBaseTest, ObjectNamesCarryPrefixPathAndAFreshCallId) {
    m_Peer.Script("/meeting/remoteServlet", CPyHttpAnswer::Body("<org/>"));
    m_Peer.Script("/im20/remoteServlet", CPyHttpAnswer::Body("<user/>"));
    ASSERT_EQ(0, Open());
    // Action 13 is sent under the prefix of the opened site, action 14 under /im20/ although the
    // same site is open.
    EXPECT_EQ(0, Send(13, "remoteServlet?funcName=getSiteOrgnization&token=T0KEN5ECRET", true));
    EXPECT_EQ(0, Send(14, "remoteServlet?funcName=getUserInfo&retrievedUserId=7", true));
    auto const responses = Responses(2);
    ASSERT_EQ(2u, responses.size());
    ASSERT_TRUE(m_Peer.WaitRequests(2));
    std::regex const callId("&rtCallID=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    std::vector<std::string> targets = Targets();
    // The two requests may reach the peer in either order. Sorting puts /im20 before /meeting and
    // fixes the indexes below.
    std::sort(targets.begin(), targets.end());
    // rfind with position 0 tests for a prefix: it gives 0 if the target starts with the text and
    // npos otherwise.
    EXPECT_EQ(0u, targets[0].rfind("/im20/remoteServlet?funcName=getUserInfo&retrievedUserId=7&rtCallID=", 0));
    EXPECT_EQ(0u, targets[1].rfind("/meeting/remoteServlet?funcName=getSiteOrgnization&token=T0KEN5ECRET&rtCallID=", 0));
    for (auto const& target : targets) EXPECT_TRUE(std::regex_search(target, callId)) << target;
    // The call id is 36 characters long, 32 hex digits and 4 dashes, so the two tails are the two
    // ids.
    EXPECT_NE(targets[0].substr(targets[0].size() - 36), targets[1].substr(targets[1].size() - 36));
    ExpectLogFree({"T0KEN5ECRET", "rtCallID"});
}

TEST_F(WebAccessBaseTest, OpeningASiteSplitsSiteUrlAndPrefix) {
    std::string const host = "http://127.0.0.1:" + std::to_string(m_Peer.Port());
    // A slash value of 1 ends the prefix with "/", but does not double one that is there ("a/")
    // and adds none to an empty prefix.
    struct {
        std::string url;
        int slash;
        std::string site, prefix;
    } const cases[] = {
        {host, 1, host + "/", ""},
        {host + "/a", 0, host + "/", "a"},
        {host + "/path/sub", 1, host + "/", "path/sub/"},
        {host + "/a/", 1, host + "/", "a/"},
    };
    for (auto const& c : cases) {
        RunOnMain([&] {
            EXPECT_EQ(0, m_pWeb->InitSite(c.url, c.slash)) << c.url;
            EXPECT_EQ(c.site, m_pWeb->GetSiteUrl()) << c.url;
            EXPECT_EQ(c.prefix, m_pWeb->GetObjectPrefix()) << c.url;
        });
    }
    RunOnMain([&] {
        m_pWeb->CloseSite();
        // A closed site refuses the request with 10002 and sends nothing.
        EXPECT_EQ(10002, m_pWeb->Request(m_pWeb->GetSite(), 1, "x", nullptr, true, nullptr));
        EXPECT_EQ(4001, m_pWeb->InitSite("https://127.0.0.1/x", 1));
    });
}

TEST_F(WebAccessBaseTest, SyncRedirectsAreFollowedOnTheSameSite) {
    // The host in the redirect cannot resolve, so the test passes only if the path and query are
    // kept and sent to the open site. The second redirect has no host at all.
    m_Peer.Script("/meeting/a", CPyHttpAnswer::Redirect("http://elsewhere.invalid/b?x=1"));
    m_Peer.Script("/b", CPyHttpAnswer::Redirect("/c"));
    m_Peer.Script("/c", CPyHttpAnswer::Body("at last"));
    ASSERT_EQ(0, Open());
    CRtString answer;
    EXPECT_EQ(0, Send(5, "a?q=1", false, &answer));
    EXPECT_EQ("at last", answer);
    std::vector<std::string> const targets = Targets();
    ASSERT_EQ(3u, targets.size());
    // The query comes from the redirect. The q=1 of the first request is not carried over.
    EXPECT_EQ("/b?x=1", targets[1]);
    EXPECT_EQ("/c", targets[2]);
}

TEST_F(WebAccessBaseTest, AsyncRedirectIsHiddenFromTheSubclass) {
    // This address names no port, yet the request must reach the peer on its own port.
    m_Peer.Script("/meeting/a", CPyHttpAnswer::Redirect("http://127.0.0.1/b"));
    m_Peer.Script("/b", CPyHttpAnswer::Body("renewed"));
    ASSERT_EQ(0, Open());
    EXPECT_EQ(0, Send(5, "a?q=1", true));
    auto const responses = Responses(1);
    ASSERT_EQ(1u, responses.size());
    // The renewed request still carries the first one's action, and the subclass hears one answer
    // for two requests.
    EXPECT_EQ(5, responses[0].m_nAction);
    EXPECT_EQ(0, responses[0].m_nResult);
    EXPECT_EQ("renewed", responses[0].m_strAnswer);
    EXPECT_EQ(2u, m_Peer.Requests().size());
}

TEST_F(WebAccessBaseTest, RedirectLoopsEndAtTheBound) {
    m_Peer.Script("/meeting/loop", CPyHttpAnswer::Redirect("/meeting/loop"));
    ASSERT_EQ(0, Open());
    CRtString answer;
    EXPECT_EQ(4004, Send(5, "loop?q=1", false, &answer));
    // The first request and five followed redirects make 6. The asynchronous run adds another 6
    // and reports 4004 once.
    EXPECT_EQ(6u, m_Peer.Requests().size());

    EXPECT_EQ(0, Send(6, "loop?q=1", true));
    auto const responses = Responses(1);
    ASSERT_EQ(1u, responses.size());
    EXPECT_EQ(4004, responses[0].m_nResult);
    EXPECT_EQ(12u, m_Peer.Requests().size());
}

TEST_F(WebAccessBaseTest, AnswersFindTheirRecordsInAnyOrder) {
    CPyHttpAnswer slow = CPyHttpAnswer::Body("slow");
    // Half a second holds the first answer back long enough for the second to overtake it.
    slow.m_dDelaySeconds = 0.5;
    m_Peer.Script("/meeting/slow", slow);
    m_Peer.Script("/meeting/fast", CPyHttpAnswer::Body("fast"));
    ASSERT_EQ(0, Open());
    EXPECT_EQ(0, Send(4, "slow?q=1", true));
    // Waits until the slow request has reached the peer, so that the fast one is certainly the
    // later of the two.
    ASSERT_TRUE(m_Peer.WaitRequests(1));
    EXPECT_EQ(0, Send(5, "fast?q=1", true));
    auto const responses = Responses(2);
    ASSERT_EQ(2u, responses.size());
    EXPECT_EQ(5, responses[0].m_nAction);
    EXPECT_EQ("fast", responses[0].m_strAnswer);
    EXPECT_EQ(4, responses[1].m_nAction);
    EXPECT_EQ("slow", responses[1].m_strAnswer);
}

TEST_F(WebAccessBaseTest, ClosingDropsPendingRequestsAndUnknownAnswers) {
    CPyHttpAnswer held = CPyHttpAnswer::Body("held");
    held.m_dDelaySeconds = 1;
    m_Peer.Script("/meeting/held", held);
    ASSERT_EQ(0, Open());
    EXPECT_EQ(0, Send(4, "held?q=1", true));
    // The request must be under way before the site closes, or there would be nothing pending to
    // drop.
    ASSERT_TRUE(m_Peer.WaitRequests(1));
    RunOnMain([this] {
        m_pWeb->CloseSite();
        EXPECT_EQ(0u, m_pWeb->GetPendingCount());
        // Hands in an answer whose handle has no record. It must be logged and must not reach the
        // subclass.
        m_pWeb->OnRequest(1, 0, "late");
    });
    EXPECT_TRUE(m_Peer.WaitClosed(1));
    // Outlasts the 1 s hold, so a held answer that still got through would be seen by the next
    // check.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(0u, Responses(0).size());
    EXPECT_NE(std::string::npos, m_Log.Text().find("no pending request handle=1 rv=10008"));
}

TEST_F(WebAccessBaseTest, GetUrlFileFetchesWholeUrls) {
    // The body has a zero byte in the middle, so its length is given, and the file must come back
    // with all 6 bytes.
    m_Peer.Script("/files/logo.png", CPyHttpAnswer::Body(std::string("\x89PNG\0\x01", 6)));
    std::string const base = "http://127.0.0.1:" + std::to_string(m_Peer.Port());
    RunOnMain([&] {
        // No site is open here: a whole URL is enough. What cannot be fetched gives an empty text,
        // be it no URL, a URL without a path or https.
        EXPECT_EQ(std::string("\x89PNG\0\x01", 6), m_pWeb->GetUrlFile(base + "/files/logo.png"));
        EXPECT_EQ("", m_pWeb->GetUrlFile("not a url"));
        EXPECT_EQ("", m_pWeb->GetUrlFile(base));
        EXPECT_EQ("", m_pWeb->GetUrlFile("https://127.0.0.1/x"));
    });
    EXPECT_NE(std::string::npos, m_Log.Text().find("https is not spoken"));
}

TEST_F(WebAccessBaseTest, FindObjFromUrlTable) {
    // The scheme and host, or a single leading slash, are cut off. Text with nothing behind the
    // host comes back unchanged.
    struct {
        char const* in;
        char const* out;
    } const cases[] = {
        {"http://host/b?x=1", "b?x=1"}, {"ftp://host/dir/f", "dir/f"}, {"/b", "b"},
        {"http://host", "http://host"}, {"plain", "plain"},            {"", ""},
    };
    for (auto const& c : cases) EXPECT_EQ(c.out, findObjFromUrl(c.in)) << c.in;
}

TEST_F(WebAccessBaseTest, TheKeySettingEnciphersFields) {
    CRtString cipher, plain;
    RunOnMain([&] {
        EXPECT_EQ(0, m_pWeb->EncryptField("pa55word", cipher));
        EXPECT_EQ(0, m_pWeb->DecryptField(cipher, plain));
    });
    EXPECT_FALSE(cipher.empty());
    EXPECT_EQ("pa55word", plain);
    // Neither the plain text, the cipher text, the key nor the initialization vector may show up
    // in the log.
    ExpectLogFree({"pa55word", cipher, webtest::kTestKey, webtest::kTestIvHex});
}

TEST_F(WebAccessBaseTest, AnUnusableKeySettingRefusesCipherWork) {
    // One key is empty and the other is the test key cut to 31 characters.
    for (std::string const key : {std::string(), std::string(webtest::kTestKey).substr(0, 31)}) {
        webtest::WriteKeySetting(m_Log, key);
        CRtString cipher = "untouched";
        RunOnMain([&] {
            // A new object is built after each setting is written, since the fixture's own was
            // made before the change.
            CTestWebAccess web;
            EXPECT_EQ(10002, web.EncryptField("pa55word", cipher));
        });
        // A refusal leaves the output as it was, so a caller cannot take it for a result from the
        // return code alone.
        EXPECT_EQ("untouched", cipher);
    }
    std::string const log = m_Log.Text();
    size_t count = 0;
    // Searching on from one past the last hit counts every occurrence.
    for (size_t at = log.find("[WEB] SITE_AES_KEY"); at != std::string::npos; at = log.find("[WEB] SITE_AES_KEY", at + 1)) {
        ++count;
    }
    // Each error line is in the info file and in the error file.
    EXPECT_EQ(4u, count);
    ExpectLogFree({"pa55word", std::string(webtest::kTestKey).substr(0, 31)});
}

}  // namespace
