/*
 * Drives CConfWebAccess from both sides: a fake web base and a scripted HTTP peer stand for the
 * web, and a recording manager notes what is relayed. List results are handed in through
 * OnGetConferenceList, other results through the sink that the object sets on the fake base.
 * Joining combines two earlier steps, the site opened by Web_Get_SiteInfo and the record cached
 * from a delivered list, so most join tests do both first. The object is used on the main thread,
 * through RunOnMain.
 */
#include "ConfWebAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeWebBase.h"
#include "IConfManagerWebSink.h"
#include "TimeZone.h"
#include "WebTestKit.h"

namespace {

using rttest::CPyHttpAnswer;
using rttest::RunOnMain;

// The manager's side: every relayed result as "name result count id", and the list texts.
class CRecordingManager : public IConfManagerWebSink {
public:
    void OnSiteInfo(int aResult) override { Add("SiteInfo", aResult); }
    // A null record is written out as "null", so the call that closes an empty or failed list can
    // be told from one with a record.
    void OnGetConfList(int aResult, unsigned aCount, WAConfInfo const* aInfo) override {
        m_Calls.push_back("ConfList " + std::to_string(aResult) + " " + std::to_string(aCount) + " " +
                          (aInfo ? std::string(aInfo->m_strConfId) : "null"));
    }
    void OnScheduleConf(int aResult, char const* aConfId) override { Add("ScheduleConf", aResult, aConfId); }
    void OnSetSite(int aResult) override { Add("SetSite", aResult); }
    void OnGetInvitingServer(int aResult, char const* aServer) override { Add("InvitingServer", aResult, aServer); }
    // This callback carries no result, so a 0 is noted to keep the line format the same.
    void OnGetIMOrgniztion(char const* aText, int) override { Add("IMOrgniztion", 0, aText); }
    void OnGetIMUserInfo(char const* aText, int) override { Add("IMUserInfo", 0, aText); }
    void OnSetIMUserInfo(int aResult) override { Add("SetIMUserInfo", aResult); }
    void OnIMServerList(int aResult, char const* aServer, char const* aCluster) override {
        Add("IMServerList", aResult, std::string(aServer) + "," + aCluster);
    }
    void OnUserOrg(char const* aText) override { Add("UserOrg", 0, aText); }
    // Texts are kept apart from the calls, so the order between a text and a call is not recorded.
    void OnGetConfListArray(char const* aText) override { m_Texts.push_back(aText); }

    std::vector<std::string> m_Calls;
    std::vector<std::string> m_Texts;

private:
    // An empty text adds no trailing blank, so the expected line is "SiteInfo 0" and not "SiteInfo
    // 0 ".
    void Add(char const* aName, int aResult, std::string const& aText = std::string()) {
        m_Calls.push_back(std::string(aName) + " " + std::to_string(aResult) + (aText.empty() ? "" : " " + aText));
    }
};

// The record is allocated here and handed over with the delivered list. No test deletes it, so
// each one must be delivered.
WAConfInfo* Record(std::string const& aId, unsigned aStatus = 1, unsigned aType = 1, std::string const& aName = "n") {
    WAConfInfo* pInfo = new WAConfInfo;
    pInfo->m_strConfId = aId;
    pInfo->m_strName = aName;
    pInfo->m_dwStatus = aStatus;
    pInfo->m_dwConfType = aType;
    return pInfo;
}

// The object holds pointers to the fake base and the manager. Both are members of the fixture, and
// TearDown deletes the object before they go.
class ConfWebAccessTest : public webtest::WebPeerTest {
protected:
    // The base fixture is set up first and torn down last, so the object lives wholly within its
    // time.
    void SetUp() override {
        webtest::WebPeerTest::SetUp();
        RunOnMain([this] { m_pAccess = new CConfWebAccess(&m_Manager, &m_WebBase); });
    }
    void TearDown() override {
        RunOnMain([this] { delete m_pAccess; });
        webtest::WebPeerTest::TearDown();
    }
    // The call is finished when this returns, so a test can look at the recorded calls at once.
    void Deliver(int aResult, std::vector<WAConfInfo*> const& aMine, std::vector<WAConfInfo*> const& aShared) {
        RunOnMain([&] { m_pAccess->OnGetConferenceList(aResult, 1000, aMine, aShared, "site"); });
    }
    std::string SiteBase() const { return "http://127.0.0.1:" + std::to_string(m_Peer.Port()); }

    rttest::CFakeWebBase m_WebBase;
    CRecordingManager m_Manager;
    CConfWebAccess* m_pAccess = nullptr;
};

TEST_F(ConfWebAccessTest, OwnConferencesListedAsPublicAreDeliveredOnce) {
    // B is in both lists. It is reported once and moves to the second text, the public one, so
    // three records make two calls.
    Deliver(0, {Record("A"), Record("B")}, {Record("B")});
    EXPECT_EQ((std::vector<std::string>{"ConfList 0 1 A", "ConfList 0 1 B"}), m_Manager.m_Calls);
    ASSERT_EQ(2u, m_Manager.m_Texts.size());
    EXPECT_NE(std::string::npos, m_Manager.m_Texts[0].find("\"ConfID\":\"A\""));
    EXPECT_EQ(std::string::npos, m_Manager.m_Texts[0].find("\"ConfID\":\"B\""));
    EXPECT_NE(std::string::npos, m_Manager.m_Texts[1].find("\"ConfID\":\"B\""));
    // A was an own conference alone and is not kept. B stays because the public list had it.
    EXPECT_EQ(1u, m_pAccess->GetCachedCount());
    EXPECT_NE(nullptr, m_pAccess->GetCached("B"));
}

TEST_F(ConfWebAccessTest, EmptyAndFailedListsCloseWithANullRecord) {
    Deliver(0, {}, {});
    // An empty success makes three calls and a failure five, while the texts number one for each
    // of the two lists.
    EXPECT_EQ(3u, m_Manager.m_Calls.size());
    EXPECT_EQ((std::vector<std::string>{"{\"result\":\"0\"}", "{\"result\":\"0\"}"}), m_Manager.m_Texts);
    // Cleared so that the next count covers the failed delivery alone.
    m_Manager.m_Calls.clear();
    Deliver(4005, {}, {});
    EXPECT_EQ(std::vector<std::string>(5, "ConfList 4005 0 null"), m_Manager.m_Calls);
    // Two records of one id: the later one is cached, the former freed once.
    Deliver(0, {Record("X"), Record("X")}, {});
    // Both were own records, and those do not stay in the cache after the delivery.
    EXPECT_EQ(0u, m_pAccess->GetCachedCount());
}

TEST_F(ConfWebAccessTest, ListTextStartTimes) {
    // Start times are written in local time, so the zone is pinned while the text is made.
    rttest::CTimeZone tz("Asia/Shanghai");
    WAConfInfo none, some;
    some.m_dwStartTime = 1577927107;  // 2020-01-02 09:05:07 in Shanghai
    some.m_dwConfType = 4294967295u;
    // ListText only reads the records: these two live on the stack and must not be freed by it.
    std::string const text = CConfWebAccess::ListText(0, {&none, &some});
    // A start time of 0 gives an empty text and not a date in 1970.
    EXPECT_NE(std::string::npos, text.find("\"StartTime\":\"\",\"endTime\""));
    // Month and day are written without a leading zero, the clock with one.
    EXPECT_NE(std::string::npos, text.find("\"StartTime\":\"2020-1-2 09:05:07\""));
    // The type is printed as a signed number, so the largest unsigned value shows as -1.
    EXPECT_NE(std::string::npos, text.find("\"ConfType\":\"-1\""));
    EXPECT_NE(std::string::npos, text.find("\"maxAttendees\":\"5\",\"ConfStatus\":\"0\"}"));
}

TEST_F(ConfWebAccessTest, TheListTextIsJsonWhateverTheNames) {
    // A quote, a backslash, a newline and a control character are what JSON forbids unescaped in a
    // string. Python's strict parser would reject the text if one slipped through.
    std::string const name = "say \"hi\" \\ back\nline\x01";
    WAConfInfo info;
    info.m_strConfId = "7";
    info.m_strName = name;
    rttest::CTempDir dir;
    // The same record twice puts both into one flat object with repeated keys.
    rttest::WriteFile(dir.Path() + "/list.json", CConfWebAccess::ListText(0, {&info, &info}));
    // The raw name goes through a file, so the shell never has to quote it.
    rttest::WriteFile(dir.Path() + "/name", name);
    // Python's json keeps the repeated keys with a pairs hook.
    std::string const reader = "python3 -c \"import sys,json;t=open(sys.argv[1]).read();n=open(sys.argv[2]).read();"
                               "p=json.loads(t,object_pairs_hook=lambda p:p);"
                               "print(len(p),[k for k,v in p].count('ConfName'),[v for k,v in p if k=='ConfName'][0]==n)\" " +
                               dir.Path() + "/list.json " + dir.Path() + "/name";
    FILE* pipe = popen(reader.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char buffer[256] = {};
    size_t const n = fread(buffer, 1, sizeof(buffer) - 1, pipe);
    pclose(pipe);
    // 21 key and value pairs, ConfName twice, and the first name equal to the original byte for
    // byte.
    EXPECT_EQ("21 2 True\n", std::string(buffer, n));
}

TEST_F(ConfWebAccessTest, JoinOrStartByTheCachedStatus) {
    // One path serves both joining and starting. The site is opened without a path, so the
    // "/meeting/" part is added by the object.
    m_Peer.Script("/meeting/remoteServlet", CPyHttpAnswer::Body("<r><return>0</return><confDownloadUrl>d"
                                                                "</confDownloadUrl></r>"));
    // The blank has to arrive encoded in the query, as "my+site".
    m_WebBase.m_SiteInfo.m_strSiteName = "my site";
    RunOnMain([this] { EXPECT_EQ(0, m_pAccess->Web_Get_SiteInfo(SiteBase(), false)); });
    // Only the public list stays cached.
    Deliver(0, {}, {Record("J", 2, 1), Record("S", 1, 1)});
    RunOnMain([this] {
        EXPECT_EQ(0, m_pAccess->Web_JoinConference("Dis Play", "J", "Pa55-J0in"));
        // Position 0 means that the kept text begins with the raw answer.
        EXPECT_EQ(0u, m_pAccess->GetJoinAnswerText().find("<r><return>0</return>"));
        EXPECT_EQ(0, m_pAccess->Web_JoinConference("Dis Play", "S", "Pa55-J0in"));
    });
    auto const requests = m_Peer.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_NE(std::string::npos, requests[0].Target().find("funcName=joinConf&"));
    EXPECT_NE(std::string::npos, requests[0].Target().find("&siteName=my+site&rtCallID="));
    EXPECT_NE(std::string::npos, requests[1].Target().find("funcName=startConf&"));
    // The password is looked for as typed and percent-encoded, where "-" becomes %2D. The last
    // entry stands for the answer body.
    ExpectLogFree({"Pa55-J0in", "Pa55%2DJ0in", "confDownloadUrl"});
}

TEST_F(ConfWebAccessTest, ARefusedJoinLeavesNoAnswerBehind) {
    m_Peer.Script("/meeting/remoteServlet", CPyHttpAnswer::Body("<r><return>-10</return></r>"));
    RunOnMain([this] {
        // An old answer is planted first. Without it, the empty text below would not show that the
        // refused join cleared anything.
        char old[] = "old answer";
        m_pAccess->OnSetXMLString(old, 10);
        EXPECT_EQ(0, m_pAccess->Web_Get_SiteInfo(SiteBase(), false));
        // Called directly and not through Deliver, because this code already runs on the main
        // thread.
        m_pAccess->OnGetConferenceList(0, 1000, {}, {Record("J", 2, 1)}, "s");
        EXPECT_EQ(4017, m_pAccess->Web_JoinConference("Dis Play", "J", "pw"));
        EXPECT_EQ("", m_pAccess->GetJoinAnswerText());
        // Neither cached nor obtainable.
        EXPECT_EQ(1, m_pAccess->Web_StartConference("Dis Play", "unknown", "pw"));
    });
}

TEST_F(ConfWebAccessTest, WithoutASiteJoinAndListFail) {
    RunOnMain([this] {
        char old[] = "old answer";
        m_pAccess->OnSetXMLString(old, 10);
        m_pAccess->OnGetConferenceList(0, 1000, {}, {Record("J", 2, 1)}, "s");
        // Drops what the delivery just recorded, so the lists below hold the failed list request
        // alone.
        m_Manager.m_Calls.clear();
        m_Manager.m_Texts.clear();
        EXPECT_EQ(10002, m_pAccess->Web_JoinConference("Dis Play", "J", "pw"));
        EXPECT_EQ("", m_pAccess->GetJoinAnswerText());
        m_pAccess->Web_Get_ConfereceList();
    });
    // Without a site the list request reports a single null record, not the five of a failed
    // delivery.
    EXPECT_EQ((std::vector<std::string>{"ConfList 10002 0 null"}), m_Manager.m_Calls);
    EXPECT_EQ((std::vector<std::string>{"{\"result\":\"10002\"}"}), m_Manager.m_Texts);
    EXPECT_TRUE(m_Peer.Requests().empty());
}

TEST_F(ConfWebAccessTest, ReservedFormsThatCannotBeSentAndLogOff) {
    RunOnMain([this] {
        EXPECT_EQ(0, m_pAccess->Web_Get_SiteInfo(SiteBase(), false));
        // The first form starts and ends at the same moment. The second spans an hour but has 2 as
        // its third argument. Both are turned down with -1 before a request goes out.
        EXPECT_EQ(-1, m_pAccess->Web_ScheduleReservedConf("S", "p", 0, "2020-1-2 3:4:5", "2020-1-2 3:4:5", 0, 0, 9, 0,
                                                          0, 0, "TCP", false, 0, 0, 0, 0));
        EXPECT_EQ(-1, m_pAccess->Web_ScheduleReservedConf("S", "p", 2, "2020-1-2 3:4:5", "2020-1-2 4:4:5", 0, 0, 9, 0,
                                                          0, 0, "TCP", false, 0, 0, 0, 0));
        // A date without a time of day does not convert and gives 0.
        EXPECT_EQ(0u, CConfWebAccess::StringToDatetime("2020-1-2"));
        EXPECT_EQ(0, m_pAccess->Web_LogOff());
    });
    EXPECT_TRUE(m_Peer.Requests().empty());
    RunOnMain([this] {
        // With a null web base, logging in and off return -5, and the user id stays 0.
        CConfWebAccess bare(&m_Manager, nullptr);
        EXPECT_EQ(-5, bare.Web_LogOff());
        EXPECT_EQ(-5, bare.Web_Login("n", "p"));
        EXPECT_EQ(0, bare.GetUser().m_nUserId);
    });
}

TEST_F(ConfWebAccessTest, SiteAndDirectoryResultsAreRelayed) {
    RunOnMain([this] {
        WASiteInfo site;
        site.m_strSiteName = "named";
        // Plays the web base's part by calling the sink directly. The site name must be stored as
        // well as relayed.
        m_WebBase.m_pSink->OnSiteInfo(0, site);
        EXPECT_EQ("named", m_pAccess->m_rtstrSiteName);
        CRtString server = "im:1", cluster = "c9";
        m_WebBase.m_pSink->OnIMServerList(0, server, cluster);
        EXPECT_EQ("im:1", m_pAccess->Web_GetIMServer());
        EXPECT_EQ(0, m_pAccess->Web_SetIMUserInfo(5, 7, "lead"));
        EXPECT_EQ(0, m_pAccess->Web_GetIMServerList(7));
        // Asking for a new server list forgets the stored server at once, before an answer comes.
        EXPECT_EQ("", m_pAccess->Web_GetIMServer());
    });
    EXPECT_EQ((std::vector<std::string>{"SiteInfo 0", "IMServerList 0 im:1,c9"}), m_Manager.m_Calls);
    // The server list request came last, so the user info call is the one before it.
    EXPECT_EQ("SetIMUserInfo lead", m_WebBase.m_Calls[m_WebBase.m_Calls.size() - 2]);
}

}  // namespace
