/*
 * Drives CWebBaseImp against two local HTTP peers, m_Peer as the site and entry server and m_Cas
 * as the login server, and checks what it sends, what it reports and what it logs. Calls into the
 * object run on the main thread through RunOnMain or OnMain, while the test thread polls the peers
 * and the recording sink. Most tests first call LogIn, which fetches the site information, learns
 * the server addresses from it and then logs in. After that they script an answer, issue a
 * request, wait for the sink call and compare the request line.
 */
#include "WebBaseImp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WebAnswerReading.h"
#include "WebBaseText.h"
#include "WebFieldHelpers.h"
#include "WebTestKit.h"

namespace {

using rttest::CPyHttpAnswer;
using rttest::RunOnMain;

// The space in the name and in the password shows up as "+" in the request lines, which proves
// they are encoded.
char const kUser[] = "alice smith";
char const kPassword[] = "S3cret pass";
// Its MD5 digest begins with two zero bytes.
char const kZeroDigestPassword[] = "pw443";
char const kZeroDigestToken[] = "00000fe1006c8ce47a15e096f1e3de66";

std::string LowerMd5(std::string const& aText) {
    std::string digest = MD5Field(aText);
    // The cast is needed because tolower is undefined for negative char values.
    for (char& c : digest) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return digest;
}

// The site id decides the login: 7 is accepted, while 0 turns this otherwise successful answer
// into a refusal. The escaped name "x&amp;y" reads as "x&y", so it also tests encoding wherever
// the site name is sent.
std::string CasSuccess(int aSiteId) {
    return "<cas:serviceResponse><cas:authenticationSuccess><cas:ticket>TICKET-1</cas:ticket><cas:siteId>" +
           std::to_string(aSiteId) +
           "</cas:siteId><cas:userid>5</cas:userid><cas:siteName>x&amp;y</cas:siteName><cas:userName>alice"
           "</cas:userName><cas:roles>meeting.role.init.host;</cas:roles></cas:authenticationSuccess>"
           "</cas:serviceResponse>";
}

// Records the sink calls as "name result text".
class CRecordingWebSink : public IWebBaseSink {
public:
    void OnSiteInfoEx(int aResult, WASiteInfo const&, void*) override { Add("SiteInfoEx", aResult); }
    void OnChangePassword(int aResult) override { Add("ChangePassword", aResult); }
    void OnServiceList(int aResult, std::vector<WAService> const& aServices) override {
        std::string links;
        // Each link is closed by "|", the last one too, so two links read as "a|b|".
        for (WAService const& service : aServices) links += service.m_strServiceUrl + "|";
        Add("ServiceList", aResult, links);
    }
    void OnServerList(int aResult, std::vector<WAServer> const& aServers) override {
        Add("ServerList", aResult, std::to_string(aServers.size()));
    }
    void OnVersionUpdate(int aResult, CRtString const& aUrl) override { Add("VersionUpdate", aResult, aUrl); }
    void OnZqUpdateInfo(int aResult, WAZqUpdateInfo const& aInfo) override {
        Add("ZqUpdateInfo", aResult, aInfo.m_strLatestVersion);
    }
    void OnTerminalUpdateInfo(int aResult, WATerminalUpdateInfo const& aInfo) override {
        Add("TerminalUpdateInfo", aResult, aInfo.m_strUpdateUrl);
    }
    void OnGetInvitingServer(int aResult, CRtString const& aServer) override { Add("InvitingServer", aResult, aServer); }
    void OnSiteInfo(int aResult, WASiteInfo const& aInfo) override { Add("SiteInfo", aResult, aInfo.m_strSiteName); }
    void OnIMServerList(int aResult, CRtString& aServer, CRtString& aCluster) override {
        Add("IMServerList", aResult, aServer + "," + aCluster);
    }
    void OnGetIMOrgniztion(int aResult, char const* aAnswer, int aLength) override {
        Add("IMOrgniztion", aResult, std::string(aAnswer, static_cast<size_t>(aLength)));
    }
    void OnGetIMUserInfo(int aResult, char const* aAnswer, int aLength) override {
        Add("IMUserInfo", aResult, std::string(aAnswer, static_cast<size_t>(aLength)));
    }
    void OnSetIMUserInfo(int aResult) override { Add("SetIMUserInfo", aResult); }
    // This callback carries no result number, so a fixed 0 is recorded to keep the common format.
    void OnUserOrg(char const* aAnswer) override { Add("UserOrg", 0, aAnswer); }

    // Returns a copy made under the lock, so a test can go through it while further calls arrive.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Calls;
    }

private:
    void Add(char const* aName, int aResult, std::string const& aText = std::string()) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        // The text and its leading space are left out when empty: a plain success reads
        // "SetIMUserInfo 0".
        m_Calls.push_back(std::string(aName) + " " + std::to_string(aResult) + (aText.empty() ? "" : " " + aText));
    }
    // Guards m_Calls, which the test thread polls while callbacks add to it.
    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
};

class WebBaseImpTest : public webtest::WebPeerTest {
protected:
    void SetUp() override {
        webtest::WebPeerTest::SetUp();
        // If the second peer fails to start, GoogleTest skips the test body but still runs
        // TearDown, where deleting the null m_pWeb is harmless.
        ASSERT_TRUE(m_Cas.Start()) << m_Cas.Log();
        RunOnMain([this] {
            m_pWeb = new CWebBaseImp;
            // The object gets a pointer to m_Sink, a fixture member, and TearDown deletes the
            // object first, so the sink outlives it.
            m_pWeb->Initialize(&m_Sink);
        });
        ScriptCas(kPassword);
    }
    // The CAS answers success only for this password, deciphered as the site does.
    void ScriptCas(std::string const& aPassword) {
        // With any other user or password the peer answers with site id 0, which the login turns
        // into 4002.
        m_Cas.Script("/cas/auth2", webtest::CasAnswer(kUser, aPassword, CasSuccess(7), CasSuccess(0)));
    }
    void TearDown() override {
        // The object is deleted on the main thread, where it was created, and before the base
        // fixture is torn down.
        RunOnMain([this] { delete m_pWeb; });
        webtest::WebPeerTest::TearDown();
    }

    std::string SiteBase() const { return "http://127.0.0.1:" + std::to_string(m_Peer.Port()); }
    std::string CasBase() const { return "http://127.0.0.1:" + std::to_string(m_Cas.Port()); }
    // The CAS address points at m_Cas and the entry address at m_Peer, so a test can tell which
    // server a request went to by the peer that saw it.
    std::string SiteInfoAnswer() const {
        return "<r><return>0</return><siteName>x&amp;y</siteName><siteLogo>" + SiteBase() +
               "/logo.png</siteLogo><ZQLogo>" + SiteBase() + "/zq.png</ZQLogo><URLList><CASURL>" + CasBase() +
               "/</CASURL><entryURL>" + SiteBase() + "/entry/</entryURL></URLList><siteId>7</siteId></r>";
    }
    // Site information, then the login; the login's result.
    int LogIn(std::string const& aPassword = kPassword) {
        // The answers are scripted anew on each login, the one for the entry path included, so a
        // test has to script its own entry answer after LogIn and not before. The CAS answer is
        // not touched here and may be set beforehand.
        m_Peer.Script("/site/", CPyHttpAnswer::Body(SiteInfoAnswer()));
        m_Peer.Script("/logo.png", CPyHttpAnswer::Body("LOGO"));
        m_Peer.Script("/zq.png", CPyHttpAnswer::Body("ZQ"));
        m_Peer.Script("/entry/remoteServlet", CPyHttpAnswer::Body("<r><return>0</return></r>"));
        int rv = -1;
        // The lambda writes to locals by reference, so this relies on RunOnMain returning only
        // once the lambda has run.
        RunOnMain([&] {
            WASiteInfo info;
            m_pWeb->setURL(SiteBase() + "/site");
            EXPECT_EQ(0, m_pWeb->GetSiteInfo(info, SiteBase() + "/site", "1.0", RT_ZQ_LANGUAGE_ZH_CN, 0, false));
            // The logo fields hold the downloaded bodies and not the URLs from the answer.
            EXPECT_EQ("LOGO", info.m_strSiteLogo);
            EXPECT_EQ("ZQ", info.m_strClientLogo);
            WAUserInfo user;
            // Login needs the CAS address that GetSiteInfo has just read, hence the order.
            rv = m_pWeb->Login(user, kUser, aPassword);
        });
        return rv;
    }
    // The request targets a peer saw, in order.
    static std::vector<std::string> Targets(rttest::CPyHttpPeer const& aPeer) {
        std::vector<std::string> targets;
        for (auto const& request : aPeer.Requests()) targets.push_back(request.Target());
        return targets;
    }
    // The last request target that begins with aPrefix, waiting for it.
    static std::string LastTarget(rttest::CPyHttpPeer const& aPeer, std::string const& aPrefix) {
        // Polls every 10 ms for about ten seconds and searches from the newest request back. An
        // older request with the same prefix is returned at once, so a test that repeats a request
        // waits for its sink call first. On timeout the result is empty and the caller's
        // comparison fails.
        for (int waited = 0; waited < 10000; waited += 10) {
            std::vector<std::string> const targets = Targets(aPeer);
            for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
                if (it->rfind(aPrefix, 0) == 0) return *it;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string();
    }
    std::vector<std::string> WaitCalls(size_t aCount) {
        // aCount is the total since the start of the test, not the number of new calls. After
        // about ten seconds the wait gives up and returns what there is, so callers check the size
        // before indexing where it matters.
        for (int waited = 0; waited < 10000 && m_Sink.Calls().size() < aCount; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // An empty task goes through the main thread, so a callback that was still running there
        // when the count was reached has finished.
        RunOnMain([] {});
        return m_Sink.Calls();
    }
    int OnMain(std::function<int()> aCall) {
        // -1 stays if the call never ran, so it cannot be mistaken for success.
        int rv = -1;
        RunOnMain([&] { rv = aCall(); });
        return rv;
    }

    rttest::CPyHttpPeer m_Cas;
    CRecordingWebSink m_Sink;
    // Created, used for requests and deleted on the main thread.
    CWebBaseImp* m_pWeb = nullptr;
};

TEST_F(WebBaseImpTest, LoginThroughTheCasWithTheEncipheredPassword) {
    ASSERT_EQ(0, LogIn());
    EXPECT_EQ(1, OnMain([this] { return m_pWeb->IsLogined(); }));
    EXPECT_EQ(1, m_pWeb->GetLoginUserRole());
    // User id 5 and site id 7 come from the CAS answer, not from anything the test passed to
    // Login.
    EXPECT_EQ(5, m_pWeb->GetLoginUserID());
    EXPECT_EQ(7, m_pWeb->GetLoginSiteID());
    std::string const login = LastTarget(m_Cas, "/cas/auth2?");
    // The site name "x&y" has to be sent as "x%26y"; a bare "&" would split it into two
    // parameters.
    EXPECT_EQ(0u, login.rfind("/cas/auth2?site=x%26y&userName=alice+smith&password=", 0)) << login;
    // The address was set as "/site" with no slash at the end, and the request still goes to
    // "/site/".
    EXPECT_EQ(0u, Targets(m_Peer)[0].rfind("/site/?from=ZQ&clientVersion=1.0&rtCallID=", 0));

    // The next request goes to the entry server and carries the digest of the password.
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetServerList(0); }));
    std::string const next = LastTarget(m_Peer, "/entry/remoteServlet?funcName=getServerList");
    // The line is cut before rtCallID, and everything up to there is compared exactly. The token
    // is the lower-case MD5 of the password.
    EXPECT_EQ("/entry/remoteServlet?funcName=getServerList&siteId=7&userId=5&token=" + LowerMd5(kPassword), next.substr(0, next.find("&rtCallID=")));
    // The last entry is the enciphered password exactly as it was sent, taken from "password=" to
    // the end of the login line.
    ExpectLogFree({kPassword, LowerMd5(kPassword), "TICKET-1", webtest::kTestKey, login.substr(login.find("password="))});
}

TEST_F(WebBaseImpTest, ATokenKeepsTheLeadingZerosOfTheDigest) {
    ScriptCas(kZeroDigestPassword);
    ASSERT_EQ(0, LogIn(kZeroDigestPassword));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetServerList(0); }));
    std::string const next = LastTarget(m_Peer, "/entry/remoteServlet?funcName=getServerList");
    // Matching from "&token=" to "&rtCallID=" pins the full 32 digits. Bytes printed without zero
    // padding would give a shorter token and fail here.
    EXPECT_NE(std::string::npos, next.find(std::string("&token=") + kZeroDigestToken + "&rtCallID=")) << next;
}

TEST_F(WebBaseImpTest, AWrongPasswordOrSiteIdZeroIsRefused) {
    // The peer answers a wrong password with site id 0, so this one login covers both cases in the
    // test's name.
    EXPECT_EQ(4002, LogIn("not the password"));
    EXPECT_EQ(0, m_pWeb->GetUserStatus());
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->IsLogined(); }));
}

TEST_F(WebBaseImpTest, AFailedLoginRequestLeavesTheStatusLoggingIn) {
    CPyHttpAnswer dropped;
    dropped.m_bNoAnswer = true;
    m_Cas.Script("/cas/auth2", dropped);
    int const rv = LogIn();
    // A dropped connection must be distinguishable from a refusal: the result is neither 0 nor
    // 4002, and the status stays 1, where a refusal sets it to 0.
    EXPECT_NE(0, rv);
    EXPECT_NE(4002, rv);
    EXPECT_EQ(1, m_pWeb->GetUserStatus());
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->IsLogined(); }));
}

TEST_F(WebBaseImpTest, ASecondLoginLogsOffAndCancelsBothClientsRequests) {
    ASSERT_EQ(0, LogIn());
    CPyHttpAnswer held = CPyHttpAnswer::Body("<r/>");
    // The delay keeps both requests open long enough for the second login to cut them off.
    held.m_dDelaySeconds = 1;
    m_Peer.Script("/entry/remoteServlet", held);
    m_Peer.Script("/other/held", held);
    webtest::CTestWebAccess other;
    RunOnMain([&] {
        // Registering the second client lets a new login cancel its requests along with those of
        // m_pWeb.
        m_pWeb->AddWebAccess(&other);
        ASSERT_EQ(0, other.InitSite(SiteBase() + "/other", 1));
        EXPECT_EQ(0, other.Request(other.GetSite(), 5, "held?x=1", nullptr, true, nullptr));
        EXPECT_EQ(0, m_pWeb->GetServerList(0));
    });
    // The first login makes three requests to this peer, the site information and two logos, and
    // the two held ones make five. Waiting for them ensures that both are under way before the
    // second login.
    ASSERT_TRUE(m_Peer.WaitRequests(5));
    EXPECT_EQ(0, LogIn());
    EXPECT_TRUE(m_Peer.WaitClosed(2));
    // Longer than the one-second delay, so an answer that had not been cancelled would have
    // arrived by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    RunOnMain([&] {
        EXPECT_TRUE(other.m_Responses.empty());
        // The client is a local of this test and must be taken out of m_pWeb before it goes away.
        m_pWeb->RemoveWebAccess(&other);
        other.CloseSite();
    });
    for (std::string const& call : m_Sink.Calls()) EXPECT_EQ(std::string::npos, call.find("ServerList")) << call;
}

TEST_F(WebBaseImpTest, AnUnusableKeySettingRefusesTheLogin) {
    webtest::WriteKeySetting(m_Log, "");
    RunOnMain([this] {
        CWebBaseImp web;
        // No site information is fetched here, so the CAS address is set directly. A login sent in
        // spite of the setting would then reach m_Cas and show up in its requests.
        web.setURL(CasBase() + "/");
        WAUserInfo user;
        // The login fails with 10002 before anything goes out.
        EXPECT_EQ(10002, web.Login(user, kUser, kPassword));
    });
    EXPECT_TRUE(m_Cas.Requests().empty());
}

TEST_F(WebBaseImpTest, ImServerAndOrganisationRequests) {
    ASSERT_EQ(0, LogIn());
    // Each character of aTypes makes one server: "122" gives addr1 of type 001, then addr2 and
    // addr3 of type 002.
    auto const serverList = [](std::string const& aTypes) {
        std::string xml = "<r><services><service><servers>";
        int i = 0;
        for (char const type : aTypes) {
            ++i;
            xml += std::string("<server><serverType>00") + type + "</serverType><serverAddress>addr" +
                   std::to_string(i) + "</serverAddress><domainId>dom" + std::to_string(i) + "</domainId></server>";
        }
        return xml + "</servers></service></services></r>";
    };
    m_Peer.Script("/entry/remoteServlet", CPyHttpAnswer::Body(serverList("122")));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetIMServerList(7); }));
    ASSERT_EQ(1u, WaitCalls(1).size());
    m_Peer.Script("/entry/remoteServlet", CPyHttpAnswer::Body(serverList("1")));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetIMServerList(7); }));
    auto calls = WaitCalls(2);
    ASSERT_EQ(2u, calls.size());
    // The first server of type 002 is reported, so addr2 is chosen over addr3. With only a 001
    // server the result is still 0 and both texts are empty.
    EXPECT_EQ("IMServerList 0 addr2,dom2", calls[0]);
    EXPECT_EQ("IMServerList 0 ,", calls[1]);

    m_Peer.Script("/entry/remoteServlet",
                  CPyHttpAnswer::Body("<r><return>0</return><users><user><userId>a</userId></user></users></r>"));
    // An empty parent id is sent as parentNodeId=1, the value expected below.
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetIMOrgniztion(5, 7, ""); }));
    WaitCalls(3);
    EXPECT_EQ(0u, LastTarget(m_Peer, "/entry/remoteServlet?funcName=getSiteOrgnization")
                      .find("/entry/remoteServlet?funcName=getSiteOrgnization&userId=5&siteId=7&parentNodeId=1&rtCallID="));
    m_Peer.Script("/entry/remoteServlet",
                  CPyHttpAnswer::Body("<r><return>0</return><users><user><userId>b</userId></user><user><userId>c"
                                      "</userId></user></users></r>"));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetIMOrgniztion(5, 7, "a&b"); }));
    WaitCalls(4);
    EXPECT_NE(std::string::npos, LastTarget(m_Peer, "/entry/remoteServlet?funcName=getSiteOrgnization").find("parentNodeId=a%26b&rtCallID="));
    std::vector<IMUser> users;
    RunOnMain([&] { m_pWeb->GetIMUsers(users); });
    // Only b and c remain. The answer reader itself appends to the list, so the user from the
    // earlier answer must be dropped before the new one is read.
    ASSERT_EQ(2u, users.size());
    EXPECT_EQ("b", users[0].m_strUserId);
    EXPECT_EQ("c", users[1].m_strUserId);
}

TEST_F(WebBaseImpTest, UserRequestsGoUnderTheImPrefix) {
    ASSERT_EQ(0, LogIn());
    std::string const token = LowerMd5(kPassword);
    m_Peer.Script("/im20/remoteServlet", CPyHttpAnswer::Body("<r><return>0</return><user>me</user></r>"));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->SetIMUserInfo(5, 7, "a&b c"); }));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetUserOrg(5, 7); }));
    auto const calls = WaitCalls(2);
    std::string const set = LastTarget(m_Peer, "/im20/remoteServlet?funcName=updateUserInfo");
    // The user's own id goes out a second time as retrievedUserId, and "a&b c" is encoded as
    // "a%26b+c".
    EXPECT_EQ("/im20/remoteServlet?funcName=updateUserInfo&userId=5&siteId=7&retrievedUserId=5&duty=a%26b+c&token=" + token,
              set.substr(0, set.find("&rtCallID=")));
    std::string const org = LastTarget(m_Peer, "/im20/remoteServlet?funcName=getUserInfo");
    EXPECT_EQ(0u, org.find("/im20/remoteServlet?funcName=getUserInfo&userId=5&retrievedUserId=5&siteId=7&token=" + token +
                           "&rtCallID=&rtCallID="));
    // Both requests are under way together and may finish in either order, so the calls are
    // searched for and not indexed. OnUserOrg gets the whole answer text, not only the user
    // element.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "UserOrg 0 <r><return>0</return><user>me</user></r>"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetIMUserInfo 0"), calls.end());
}

TEST_F(WebBaseImpTest, AfterTheInvitingServerRequestsGoToTheCas) {
    ASSERT_EQ(0, LogIn());
    m_Cas.Script("/meeting/remoteServlet", CPyHttpAnswer::Body("<r><return>0</return><result>inv:1</result></r>"));
    m_Cas.Script("/im20/remoteServlet", CPyHttpAnswer::Body("<r><return>0</return><user>u</user></r>"));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetInvitingServer(); }));
    // The first request must have finished before the next is made, so that the calls come in a
    // known order.
    WaitCalls(1);
    // The arguments are user, retrieved user and site: 5, 9 and 7 appear as userId=5,
    // retrievedUserId=9 and siteId=7. The answer for this path is scripted on m_Cas, where the
    // request is now expected.
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetIMUserInfo(5, 9, 7); }));
    auto const calls = WaitCalls(2);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("InvitingServer 0 inv:1", calls[0]);
    EXPECT_EQ(0u, LastTarget(m_Cas, "/meeting/").find("/meeting/remoteServlet?funcName=getInvitingServer&siteId=1&rtCallID="));
    EXPECT_EQ(0u, LastTarget(m_Cas, "/im20/").find("/im20/remoteServlet?funcName=getUserInfo&userId=5&siteId=7&retrievedUserId=9"));
}

TEST_F(WebBaseImpTest, PasswordChangeRenewsTokenAndServiceLinks) {
    // Without a login the change is refused with 10015, and no request is sent.
    EXPECT_EQ(10015, OnMain([this] { return m_pWeb->ChangePassword(kPassword, "n3w pass"); }));
    EXPECT_TRUE(m_Peer.Requests().empty());
    ASSERT_EQ(0, LogIn());
    m_Peer.Script("/entry/remoteServlet", CPyHttpAnswer::Body("<r><err>0</err></r>"));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->ChangePassword(kPassword, "n3w pass"); }));
    // The new token is expected only after the server has confirmed the change, so the next
    // request waits for that.
    WaitCalls(1);
    std::string const change = LastTarget(m_Peer, "/entry/remoteServlet?funcName=changePass");
    // The change request itself still carries the digest of the old password.
    EXPECT_NE(std::string::npos, change.find("&oldPass=S3cret+pass&newPass=n3w+pass&token=" + LowerMd5(kPassword)));

    m_Peer.Script("/entry/remoteServlet",
                  CPyHttpAnswer::Body("<r><services><service><serviceURL>http://svc/</serviceURL><isClientAp>false"
                                      "</isClientAp><defaultService>false</defaultService></service><service>"
                                      "<serviceURL>http://app/</serviceURL><isClientAp>true</isClientAp></service>"
                                      "</services></r>"));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetServiceList(); }));
    auto const calls = WaitCalls(2);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("ChangePassword 0", calls[0]);
    std::string const services = LastTarget(m_Peer, "/entry/remoteServlet?funcName=getServiceList");
    // zh_CN matches the language LogIn passes to GetSiteInfo, and the token is now the digest of
    // the new password.
    EXPECT_NE(std::string::npos, services.find("&token=" + LowerMd5("n3w pass") + "&i18n=zh_CN&rtCallID="));
    // "ServiceList" has 11 characters, so searching from position 12 skips the first space and
    // finds the one after the result number. The links begin right behind it.
    std::string const link = calls[1].substr(calls[1].find(' ', 12) + 1);
    // The user name is "alice" from the CAS answer, not the "alice smith" that was typed in.
    std::string const prefix = CasBase() + "/cas/login?site=x&y&proxyUserName=alice&proxyPassword=";
    ASSERT_EQ(0u, link.find(prefix)) << link;
    std::string const sent = link.substr(prefix.size(), link.find("&service=") - prefix.size());
    unsigned char* buffer = nullptr;
    unsigned size = 0;
    // Undoing the URL encoding and then deciphering with the test key must give the new password,
    // so the link was built after the change.
    EXPECT_EQ("n3w pass", AES256Field(URLDecode(sent), buffer, size, webtest::kTestKey, false));
    // AES256Field hands the buffer over through the reference, and the caller frees it as an
    // array.
    delete[] buffer;
    // The first service is wrapped in a CAS login link and gains the site and client parameters.
    // The one marked isClientAp is passed on unchanged.
    EXPECT_NE(std::string::npos, link.find("&service=http://svc/?site=x&y&client=zq|http://app/|"));
    ExpectLogFree({"n3w pass", "n3w+pass", sent, LowerMd5("n3w pass")});
}

TEST_F(WebBaseImpTest, UpdateRequestLines) {
    ASSERT_EQ(0, LogIn());
    m_Peer.Script("/entry/remoteServlet", CPyHttpAnswer::Body("<r><return>0</return><updateUrl>u</updateUrl></r>"));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetServerList(7); }));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetServerList(0); }));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetTerminalUpdateInfo(); }));
    EXPECT_EQ(0, OnMain([this] { return m_pWeb->GetVersionUpdate("p", RT_ZQ_OS_VISTA64, RT_ZQ_LANGUAGE_EN); }));
    WaitCalls(4);
    std::vector<std::string> lists;
    for (std::string const& target : Targets(m_Peer)) {
        if (target.find("getServerList") != std::string::npos) lists.push_back(target.substr(0, target.find("&rtCallID=")));
    }
    ASSERT_EQ(2u, lists.size());
    // Site id 0 stands for the site logged in to, so 0 and 7 give the same line up to rtCallID.
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_EQ(0u, LastTarget(m_Peer, "/entry/remoteServlet?funcName=getZqTerminalUpdate")
                      .find("/entry/remoteServlet?funcName=getZqTerminalUpdate&rtCallID="));
    EXPECT_NE(std::string::npos,
              LastTarget(m_Peer, "/entry/remoteServlet?funcName=getZQUpdate").find("&os=Vista64&language=en_US&token="));
}

TEST_F(WebBaseImpTest, FilesFromUrls) {
    m_Peer.Script("/files/report.txt", CPyHttpAnswer::Body("file body"));
    rttest::CTempDir dir;
    std::string const url = SiteBase() + "/files/report.txt";
    // An empty name takes the last part of the URL, report.txt. The folder may end in a slash or
    // not, and a missing one is created. Names such as ".." or with either kind of slash, and an
    // empty folder, are refused with 10008.
    struct {
        std::string path, name;
        int result;
        std::string written;
    } const cases[] = {
        {dir.Path() + "/a", "", 0, dir.Path() + "/a/report.txt"},
        {dir.Path() + "/b/", "named.txt", 0, dir.Path() + "/b/named.txt"},
        {dir.Path(), "..", 10008, ""},
        {dir.Path(), "x/y", 10008, ""},
        {dir.Path(), "x\\y", 10008, ""},
        {"", "n", 10008, ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.result, OnMain([&] { return m_pWeb->GetFileFromUrl(url, c.path, c.name); })) << c.name;
        if (!c.written.empty()) EXPECT_EQ("file body", rttest::ReadFile(c.written)) << c.written;
    }
    // A plain file stands where a folder is needed, so the download fails with 10001, the same
    // result as for a URL the peer has no answer for.
    rttest::WriteFile(dir.Path() + "/plain", "x");
    EXPECT_EQ(10001, OnMain([&] { return m_pWeb->GetFileFromUrl(url, dir.Path() + "/plain", ""); }));
    EXPECT_EQ(10001, OnMain([&] { return m_pWeb->GetFileFromUrl(SiteBase() + "/files/missing", dir.Path(), ""); }));
}

TEST(WebBaseText, Helpers) {
    // Besides "%41" and "+", the literal text "0x0D" is decoded too, into a newline.
    EXPECT_EQ("A b\nz", URLDecode("%41+b0x0Dz"));
    // Values outside the known languages and systems fall back to en_US and Win32.
    EXPECT_EQ("en_US", LanguageTranslate(static_cast<RT_ZQ_LANGUAGE>(0)));
    EXPECT_EQ("zh_TW", LanguageTranslate(RT_ZQ_LANGUAGE_ZH_TW));
    EXPECT_EQ("Win32", OSTranslate(static_cast<RT_ZQ_OS>(22)));
    EXPECT_EQ("Vista32", OSTranslate(RT_ZQ_OS_VISTA32));
    // 255 marks a character that is not a hexadecimal digit.
    EXPECT_EQ(255, Char2Int('g'));
    EXPECT_EQ(11, Char2Int('B'));
    // The inserted "XX" is not searched again, or the replacement would never end. An empty search
    // text leaves the input as it is.
    EXPECT_EQ("aXXa", StrReplace("aXa", "X", "XX"));
    EXPECT_EQ("abc", StrReplace("abc", "", "Z"));
}

}  // namespace
