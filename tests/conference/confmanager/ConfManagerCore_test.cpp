/*
 * Drives the conference manager between three partners: a local HTTP peer that plays the meeting
 * site, a fake web base, and fake conference and IM components that write down each call. For a
 * join, the manager asks the site for details and a join text, hands that text to conference
 * control and puts its own sink there in place of the Java one. Events arriving at that sink go on
 * to the Java sink, apart from the join result, which goes to the manager's result sink. Results
 * are recorded as text lines, so one comparison covers content and order. Manager calls run
 * through RunOnMain.
 */
#include "ConfManagerCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../WebAccess/WebTestKit.h"
#include "ConfClientComponent.h"
#include "FakeWebBase.h"
#include "RecordingConfClientSink.h"
#include "TimeZone.h"

namespace {

using rttest::CPyHttpAnswer;
using rttest::RunOnMain;
typedef rttest::CConfClientEvent E;

// Keeps null apart from empty: null gives the bare word, an empty text gives two quotes. The list
// tests depend on this, since a failed list reports null where a record without times reports ''.
std::string Text(char const* aText) {
    return aText ? std::string("'") + aText + "'" : "null";
}

// The manager's results, one line each.
class CRecordingManagerSink : public IConfManagerSink {
public:
    // Parameters without a name here and in OnGetConfList_v2 are left out of the line, so a change
    // in their values goes unnoticed by these tests.
    void OnGetConfList(int aResult, char const* aConfId, char const* aSubject, char const*, char const*, char const*,
                       int aConfType, unsigned aDuration, char const* aStart, char const* aEnd, int aMode,
                       int aAttendees, ConfStatus aStatus, int, int) override {
        Add("List " + std::to_string(aResult) + " " + Text(aConfId) + " " + Text(aSubject) + " " +
            std::to_string(aConfType) + " " + std::to_string(aDuration) + " " + Text(aStart) + " " + Text(aEnd) +
            " " + std::to_string(aMode) + " " + std::to_string(aAttendees) + " " + std::to_string(aStatus));
    }
    void OnGetConfList_v2(int aResult, int aCount, char const* aConfId, char const*, char const*, char const*,
                          char const*, int, unsigned, char const* aStart, char const* aEnd, char const* aSiteTime,
                          int aPreJoin, int, int aAttendees, ConfStatus, int, int) override {
        Add("List2 " + std::to_string(aResult) + " " + std::to_string(aCount) + " " + Text(aConfId) + " " +
            Text(aStart) + " " + Text(aEnd) + " " + Text(aSiteTime) + " " + std::to_string(aPreJoin) + " " +
            std::to_string(aAttendees));
    }
    // Writes down all fifteen values, in the order of the parameters.
    void OnGetConfInfo(int aResult, char const* aConfId, char const* aSubject, char const* aPassword,
                       char const* aHostName, char const* aHostPassword, int aConfType, char const* aStart,
                       char const* aEnd, char const* aSiteTime, int aPreJoin, int aAttendees, ConfStatus aStatus,
                       int aSvc, int aRecording) override {
        Add("Info " + std::to_string(aResult) + " " + Text(aConfId) + " " + Text(aSubject) + " " + Text(aPassword) +
            " " + Text(aHostName) + " " + Text(aHostPassword) + " " + std::to_string(aConfType) + " " + Text(aStart) +
            " " + Text(aEnd) + " " + Text(aSiteTime) + " " + std::to_string(aPreJoin) + " " +
            std::to_string(aAttendees) + " " + std::to_string(aStatus) + " " + std::to_string(aSvc) + " " +
            std::to_string(aRecording));
    }
    void OnScheduleConf(int aResult, char const* aText) override { Add("Schedule " + std::to_string(aResult) + " " + Text(aText)); }
    void OnGetInvitingServer(int aResult, char const*) override { Add("Inviting " + std::to_string(aResult)); }
    void OnGetIMOrgniztion(char const* aText, int) override { Add("Org " + Text(aText)); }
    void OnGetIMUserInfo(char const* aText, int) override { Add("UserInfo " + Text(aText)); }
    void OnSetIMUserInfo(int aResult) override { Add("SetUserInfo " + std::to_string(aResult)); }
    void OnIMServerList(int aResult, char const*, char const*) override { Add("IMServers " + std::to_string(aResult)); }
    void OnUserOrg(char const* aText) override { Add("UserOrg " + Text(aText)); }
    void OnJoinConf(int aResult, char const* aJoinText, char const* aInfoText) override {
        Add("Join " + std::to_string(aResult) + " " + Text(aJoinText) + " " + Text(aInfoText));
    }
    void OnLeaveConf(int aResult) override { Add("Leave " + std::to_string(aResult)); }
    void OnGetConfListArray(char const* aText) override { Add("ListText " + Text(aText)); }
    void OnSetSite(int aResult) override { Add("SetSite " + std::to_string(aResult)); }

    std::vector<std::string> m_Lines;

private:
    void Add(std::string const& aLine) { m_Lines.push_back(aLine); }
};

// Conference control as the manager drives it: its joins, leaves and closes, and the sink set on it.
class CFakeConfControl : public IConfClientComponent {
public:
    int JoinConference(char const* aXml, int aLength) override {
        // Built from pointer and length, so a wrong length shows up as a text that is cut or too
        // long.
        m_Calls.push_back("Join " + std::string(aXml, static_cast<size_t>(aLength)));
        return 0;
    }
    int LeaveConference(int aMode) override {
        m_Calls.push_back("Leave " + std::to_string(aMode));
        return 0;
    }
    int CloseConference() override {
        m_Calls.push_back("Close");
        return 0;
    }
    // A plain store: whichever sink the manager installs can be read back from m_pSink, and the
    // tests fire events through it.
    void SetSink(IConfClientSink* aSink) override { m_pSink = aSink; }
    IConfClientSink* GetSink() override { return m_pSink; }

    IConfClientSink* m_pSink = nullptr;
    std::vector<std::string> m_Calls;
};

// The IM client as the manager drives it.
class CFakeImClient : public IIMClientComponent {
public:
    // Doesn't go through Call, so a login answers 0 whatever m_nResult holds. The third text is
    // quoted because it can be empty; an empty site name shows as two spaces in a row.
    int LoginIM_(char const* aClusterId, int aServerCount, char const* aServers, char const* aUserName,
                 char const* aSiteName, unsigned long aUserId, unsigned long aSiteId, char const* aSecondText,
                 char const* aThirdText, bool aSingleServer, int aPingType) override {
        m_Calls.push_back("Login " + std::string(aClusterId) + " " + std::to_string(aServerCount) + " " + aServers +
                          " " + aUserName + " " + aSiteName + " " + std::to_string(aUserId) + " " +
                          std::to_string(aSiteId) + " " + aSecondText + " '" + aThirdText + "' " +
                          std::to_string(aSingleServer) + " " + std::to_string(aPingType));
        return 0;
    }
    int Logoff() override { return Call("Logoff"); }
    int SetPresence(int aPresence) override { return Call("Presence " + std::to_string(aPresence)); }
    // Uses the length, so a zero byte inside the message stays in the recorded line.
    int SendIMChat(unsigned long aUserId, char const* aData, int aLength) override {
        return Call("Chat " + std::to_string(aUserId) + " " + std::string(aData, static_cast<size_t>(aLength)));
    }
    int SubscribeUserStatus(std::vector<im_User> aUsers) override {
        return Call("Subscribe " + std::to_string(aUsers.size()));
    }
    void SetSink(IIMClientSink* aSink) override { m_pSink = aSink; }
    IIMClientSink* GetSink() override { return m_pSink; }

    IIMClientSink* m_pSink = nullptr;
    std::vector<std::string> m_Calls;
    // The answer of the operations that go through Call; a test sets it to see whether the manager
    // hands a component's result on unchanged.
    int m_nResult = 0;

private:
    int Call(std::string const& aLine) {
        m_Calls.push_back(aLine);
        return m_nResult;
    }
};

// The IM events the previous sink received.
class CRecordingImSink : public IIMClientSink {
public:
    void OnReviceIMMsg(char const* aData, int aLength) override {
        m_Lines.push_back("Msg " + std::string(aData, static_cast<size_t>(aLength)));
    }
    void OnUserStatus(char const* aXml, int) override { m_Lines.push_back("Status " + std::string(aXml)); }
    void OnLoginIM(int aResult) override { m_Lines.push_back("Login " + std::to_string(aResult)); }
    void OnPresence(unsigned long aUserId, int aStatus) override {
        m_Lines.push_back("Presence " + std::to_string(aUserId) + " " + std::to_string(aStatus));
    }
    void OnOfflineNotice() override { m_Lines.push_back("Offline"); }

    std::vector<std::string> m_Lines;
};

// Supplies the components through the two getters the manager asks, so that fakes, or null for a
// missing component, can take their place. It doesn't own them: the fixture deletes them.
class CTestManager : public CConfManagerCore {
public:
    CTestManager(IWebBase* aWebBase, IConfClientComponent* aConf, IIMClientComponent* aIm)
        : CConfManagerCore(aWebBase), m_pConf(aConf), m_pIm(aIm) {}
    IConfClientComponent* GetConfClientInstance() override { return m_pConf; }
    IIMClientComponent* GetImClientInstance() override { return m_pIm; }

    IConfClientComponent* m_pConf;
    IIMClientComponent* m_pIm;
};

// An answer that reads as conference information and as a join answer alike.
std::string const kJoin38 = "<r><return>0</return><message/>   </r>";
// One character has index 38 here: the text is 40 long, index 36 starts "</r>", and 38 is its "r",
// so the reported text ends in "</>". The text above is exactly 38 long, ends at index 37 and so
// is reported whole.
std::string const kJoin40 = "<r k=\"\"><return>0</return><message/></r>";

// Holds the peer, the fakes and the manager for one test. The web base and the recording sinks are
// plain members, so they outlive the manager, which TearDown deletes.
class ConfManagerCoreTest : public webtest::WebPeerTest {
protected:
    void SetUp() override {
        webtest::WebPeerTest::SetUp();
        RunOnMain([this] {
            m_pConf = new CFakeConfControl;
            m_pIm = new CFakeImClient;
            // The Java sinks must be in place before the manager first uses a component, because
            // they are what it later forwards to and gives back.
            m_pConf->SetSink(&m_JavaConfSink);
            m_pIm->SetSink(&m_JavaImSink);
            m_pManager = new CTestManager(&m_WebBase, m_pConf, m_pIm);
            m_pManager->SetSink(&m_Sink);
        });
    }
    void TearDown() override {
        // The manager goes first: its destructor puts the old sinks back into the components,
        // which therefore must still exist.
        RunOnMain([this] {
            delete m_pManager;
            delete m_pConf;
            delete m_pIm;
        });
        webtest::WebPeerTest::TearDown();
    }
    std::string SiteBase() const { return "http://127.0.0.1:" + std::to_string(m_Peer.Port()); }
    void SetSite() {
        RunOnMain([this] { EXPECT_EQ(0, m_pManager->SetSite(SiteBase().c_str(), false)); });
    }
    void Join(std::string const& aAnswer) {
        // Scripted before the join starts. The same body serves the details request and the join
        // request, which is why it has to read as both.
        m_Peer.Script("/meeting/remoteServlet", CPyHttpAnswer::Body(aAnswer));
        // The 0 says that the join was started; its outcome comes through the sinks. A failed join
        // answers 0 as well.
        RunOnMain([this] { EXPECT_EQ(0, m_pManager->JoinConf("881", "Pa55-J0in", "Dis Play")); });
    }

    rttest::CFakeWebBase m_WebBase;
    rttest::CRecordingConfClientSink m_JavaConfSink;
    CRecordingImSink m_JavaImSink;
    CRecordingManagerSink m_Sink;
    CFakeConfControl* m_pConf = nullptr;
    CFakeImClient* m_pIm = nullptr;
    CTestManager* m_pManager = nullptr;
};

TEST_F(ConfManagerCoreTest, TheJoinTextReachesConferenceControlAndTheResultLosesItsCharacter38) {
    SetSite();
    struct {
        std::string answer, reported;
    } const cases[] = {
        {kJoin38, kJoin38},
        {kJoin40, "<r k=\"\"><return>0</return><message/></>"},
    };
    for (auto const& c : cases) {
        // Both records are emptied so that each pass compares just its own join.
        m_Sink.m_Lines.clear();
        m_pConf->m_Calls.clear();
        Join(c.answer);
        // Conference control gets the site's text unchanged; the character is missing in the
        // reported copy alone.
        ASSERT_EQ(std::vector<std::string>{"Join " + c.answer}, m_pConf->m_Calls) << c.answer;
        // Plays conference control's answer to the join through the sink the manager installed.
        RunOnMain([this] { m_pConf->m_pSink->OnJoinConference(0); });
        // The information text is the site's answer to the details request.
        EXPECT_EQ((std::vector<std::string>{"Join 0 '" + c.reported + "' '" + c.answer + "'"}), m_Sink.m_Lines);
    }
    // The password must stay out of the log both as typed and in its URL-encoded form, where "-"
    // becomes %2D.
    ExpectLogFree({"Pa55-J0in", "Pa55%2DJ0in"});
}

TEST_F(ConfManagerCoreTest, OneInnerSinkPassesEveryEventButTheJoinToTheJavaSink) {
    SetSite();
    Join(kJoin38);
    // Kept to compare identity after the second join, which must reuse this object instead of
    // creating another.
    IConfClientSink* inner = m_pConf->m_pSink;
    ASSERT_NE(&m_JavaConfSink, inner);
    // A sink set since is overwritten by the next manager call with the same inner sink.
    rttest::CRecordingConfClientSink other;
    m_pConf->SetSink(&other);
    Join(kJoin40);
    EXPECT_EQ(inner, m_pConf->m_pSink);
    RunOnMain([this] {
        IConfClientSink* sink = m_pConf->m_pSink;
        // The join result is the exception: it must appear as "Join 7" in the result sink and not
        // at all in the Java sink.
        sink->OnJoinConference(7);
        sink->OnLeaveConference(40501);
        sink->OnCallAtt(true, 30, 9);
        sink->OnRosterInfoUpdate(static_cast<UpdateRosterInfoType>(2), 5, "ab", 2, 1);
        sink->OnTransparent_RecvData(3, reinterpret_cast<unsigned char const*>("xyz"));
        sink->OnFirstJoin(true);
        EXPECT_EQ(0, m_pManager->LeaveConf());
        EXPECT_EQ(0, m_pManager->CloseConf());
    });
    EXPECT_EQ(0u, m_JavaConfSink.Count(E::JOIN));
    // The sink set in between doesn't become a new target: events keep going to the Java sink
    // found at first.
    EXPECT_EQ(0u, other.Events().size());
    EXPECT_EQ((std::vector<std::vector<long long>>{{40501}}), m_JavaConfSink.ArgsOf(E::LEAVE));
    EXPECT_EQ(1u, m_JavaConfSink.Count(E::CALL_ATT));
    EXPECT_EQ(1u, m_JavaConfSink.Count(E::ROSTER));
    EXPECT_EQ(1u, m_JavaConfSink.Count(E::TRANSPARENT));
    EXPECT_EQ(1u, m_JavaConfSink.Count(E::FIRST_JOIN));
    ASSERT_FALSE(m_Sink.m_Lines.empty());
    // rfind with position 0 tests for a prefix, which leaves the two long texts after the result
    // unchecked.
    EXPECT_EQ(0u, m_Sink.m_Lines.back().rfind("Join 7 ", 0));
    // LeaveConf reaches the component as mode 0, and both joins come before it.
    EXPECT_EQ((std::vector<std::string>{"Join " + kJoin38, "Join " + kJoin40, "Leave 0", "Close"}), m_pConf->m_Calls);
}

TEST_F(ConfManagerCoreTest, AJoinTheSiteFailsHandsNothingToConferenceControl) {
    // No site: the conference is neither cached nor obtainable (1).
    RunOnMain([this] { EXPECT_EQ(0, m_pManager->JoinConf("881", "pw", "n")); });
    SetSite();
    m_Peer.Script("/meeting/remoteServlet", CPyHttpAnswer::Body("<r><return>-10</return></r>"));
    RunOnMain([this] { EXPECT_EQ(0, m_pManager->StartConf("881", "pw", "n")); });
    // Both failures are reported as 1. The first has no texts because nothing was asked of a site;
    // the second still carries the details answer as its information text, though that answer says
    // -10.
    EXPECT_EQ((std::vector<std::string>{"Join 1 '' ''", "Join 1 '' '<r><return>-10</return></r>'"}), m_Sink.m_Lines);
    EXPECT_TRUE(m_pConf->m_Calls.empty());
    // Failed joins leave the Java sink in place, so its owner goes on receiving events directly.
    EXPECT_EQ(&m_JavaConfSink, m_pConf->m_pSink);
}

TEST_F(ConfManagerCoreTest, WithoutComponentsTheirOperationsAnswerMinusFive) {
    SetSite();
    // The site's answer is a good one, so the -5 of JoinConf below comes from the missing
    // component and not from the site.
    m_Peer.Script("/meeting/remoteServlet", CPyHttpAnswer::Body(kJoin38));
    RunOnMain([this] {
        CTestManager bare(&m_WebBase, nullptr, nullptr);
        EXPECT_EQ(-5, bare.LeaveConf());
        EXPECT_EQ(-5, bare.CloseConf());
        // Setting the site needs no component and still answers 0.
        EXPECT_EQ(0, bare.SetSite(SiteBase().c_str(), false));
        EXPECT_EQ(-5, bare.JoinConf("881", "pw", "n"));
        EXPECT_EQ(-5, bare.LoginIM("a", "b", 1));
        EXPECT_EQ(-5, bare.LogoffIM());
        EXPECT_EQ(-5, bare.SetPresence(1));
        EXPECT_EQ(-5, bare.SendIMChat(0, "ab", 2));
        EXPECT_EQ(-5, bare.SubscribeUserStatus());
        // The notify-sink accessors.
        EXPECT_EQ(&bare, bare.GetIM(nullptr));
        // The nine accessors share one signature, so a list of member pointers can hold them. Each
        // answers null, unlike GetIM above, which gives the manager itself.
        for (auto accessor : {&IConfManager::GetAudio, &IConfManager::GetConfCtrl, &IConfManager::GetChat,
                              &IConfManager::GetVideo, &IConfManager::GetAs, &IConfManager::GetDs, &IConfManager::GetFt,
                              &IConfManager::GetMp, &IConfManager::GetRecord})
            EXPECT_EQ(nullptr, (bare.*accessor)(nullptr));
    });
}

TEST_F(ConfManagerCoreTest, ConferenceDetailsAsLocalTimeTexts) {
    // The site's times are read as UTC and written in the local zone, eight hours ahead here:
    // 01:05:07 becomes 09:05:07.
    rttest::CTimeZone tz("Asia/Shanghai");
    SetSite();
    std::string const answer =
        "<r><return>0</return><systemTime>2016-03-04T01:00:00</systemTime><message><confId>881</confId>"
        "<subject>Weekly</subject><password>pw</password><hostName>Host</hostName><hostPassword>hpw9</hostPassword>"
        "<startTime>2016-03-04T01:05:07</startTime><endTime>2016-03-04T02:35:07</endTime><status>1</status>"
        "<attendeeAmount>12</attendeeAmount><confType>3</confType><needLogin>true</needLogin><svc>1</svc>"
        "<recording>1</recording></message></r>";
    m_Peer.Script("/meeting/remoteServlet", CPyHttpAnswer::Body(answer));
    char texts[7][32];
    // Filling with 'x' makes visible which bytes the call writes and where it stops.
    memset(texts, 'x', sizeof(texts));
    // These are capacities. The fourth is 2, so the host password "hpw9" is cut to "hp"; 31 leaves
    // the last byte of a buffer alone.
    int sizes[7] = {31, 31, 31, 2, 31, 31, 31};
    int preJoin = -1, svc = -1, recording = -1, attendees = -1, needLogin = -1;
    ConfStatus status = ConfStatus(-1);
    RunOnMain([&] {
        EXPECT_EQ(0, m_pManager->GetConfInfo("881", texts[0], sizes[0], texts[1], sizes[1], texts[2], sizes[2],
                                             texts[3], sizes[3], texts[4], sizes[4], texts[5], sizes[5], texts[6],
                                             sizes[6], preJoin, status, svc, recording));
    });
    EXPECT_EQ("Weeklyx", std::string(texts[0], 7));  // no terminator is written
    EXPECT_EQ("hpx", std::string(texts[3], 3));  // cut to its capacity
    // Month and day have no leading zero here, unlike the times of the list reports. The text is
    // 17 characters long, and the next byte is still the fill.
    EXPECT_EQ("2016-3-4 09:05:07x", std::string(texts[4], 18));
    EXPECT_EQ("2016-3-4 10:35:07x", std::string(texts[5], 18));
    // The plain form leaves the seventh buffer alone.
    EXPECT_EQ('x', texts[6][0]);
    EXPECT_EQ(2, status);  // the site's 1 read as started
    EXPECT_EQ(1, svc);
    EXPECT_EQ(1, recording);
    // The plain form answers through its buffers and reports nothing to the result sink.
    EXPECT_TRUE(m_Sink.m_Lines.empty());
    // The extended form fills the seventh buffer with the site's time and reports the details.
    memset(texts, 0, sizeof(texts));
    RunOnMain([&] {
        EXPECT_EQ(0, m_pManager->GetConfInfoEx("881", texts[0], sizes[0], texts[1], sizes[1], texts[2], sizes[2],
                                               texts[3], sizes[3], texts[4], sizes[4], texts[5], sizes[5], texts[6],
                                               sizes[6], preJoin, status, attendees, needLogin, svc, recording));
    });
    // The report has the host password as cut to its capacity, "hp", not as the site sent it. The
    // subject, times and site time are whole because 31 characters are enough for them.
    EXPECT_EQ((std::vector<std::string>{"Info 0 '881' 'Weekly' 'pw' 'Host' 'hp' 3 '2016-3-4 09:05:07' "
                                        "'2016-3-4 10:35:07' '2016-3-4 09:00:00' 0 12 2 1 1"}),
              m_Sink.m_Lines);
    EXPECT_EQ(1, needLogin);
}

TEST_F(ConfManagerCoreTest, DetailsWithoutTimesOrWithoutAnAnswer) {
    SetSite();
    m_Peer.Script("/meeting/remoteServlet",
                  CPyHttpAnswer::Body("<r><return>0</return><message><subject>0123456789</subject></message></r>"));
    char texts[7][16];
    memset(texts, 'x', sizeof(texts));
    // Capacity 4 cuts the ten digits to "0123".
    int sizes[7] = {4, 15, 15, 15, 15, 15, 15};
    int preJoin = -1, svc = -1, recording = -1;
    ConfStatus status = ConfStatus(-1);
    // Returns the manager's result; rv is filled by reference on the main thread and read once
    // RunOnMain is back.
    auto get = [&] {
        int rv = 0;
        RunOnMain([&] {
            rv = m_pManager->GetConfInfo("881", texts[0], sizes[0], texts[1], sizes[1], texts[2], sizes[2], texts[3],
                                         sizes[3], texts[4], sizes[4], texts[5], sizes[5], texts[6], sizes[6],
                                         preJoin, status, svc, recording);
        });
        return rv;
    };
    EXPECT_EQ(0, get());
    EXPECT_EQ("0123x", std::string(texts[0], 5));
    // Times missing from the answer leave their buffers untouched, not emptied, so a caller has to
    // prepare them.
    EXPECT_EQ(std::string(16, 'x'), std::string(texts[4], 16));
    EXPECT_EQ(std::string(16, 'x'), std::string(texts[5], 16));
    // Refilled, with the status set back to -1, so that the failing call is judged on its own
    // writes.
    memset(texts, 'x', sizeof(texts));
    status = ConfStatus(-1);
    m_Peer.Script("/meeting/remoteServlet", CPyHttpAnswer::Body("<r><return>-1</return></r>"));
    EXPECT_EQ(-1, get());
    // Compares the seven buffers as one block: after a failure no byte of them has changed.
    EXPECT_EQ(std::string(sizeof(texts), 'x'), std::string(&texts[0][0], sizeof(texts)));
    EXPECT_EQ(-1, status);
    EXPECT_TRUE(m_Sink.m_Lines.empty());
}

TEST_F(ConfManagerCoreTest, ListRecordsWithLocalTimes) {
    rttest::CTimeZone tz("Asia/Shanghai");
    WAConfInfo timed, untimed;
    timed.m_strConfId = "881";
    timed.m_strName = "Weekly";
    timed.m_dwStartTime = 1457053507;  // 2016-03-04 09:05:07 in Shanghai
    timed.m_dwServerTime = 1457053200;
    // Minutes: 90 * 60 = 5400 seconds after the start gives the end 10:35:07.
    timed.m_dwDuration = 90;
    timed.m_dwConferencePattern = 4;
    timed.m_dwAttendeeAmount = 12;
    timed.m_dwStatus = 2;
    timed.m_dwConfType = 3;
    timed.m_dwPreJoinTime = 15;
    // Its times stay zero and must be reported as empty texts, not as a date in 1970.
    untimed.m_strConfId = "882";
    RunOnMain([&] {
        // The count 2 is passed on in the extended report, while each call describes just the one
        // record it was given.
        m_pManager->OnGetConfList(0, 2, &timed);
        m_pManager->OnGetConfList(0, 2, &untimed);
    });
    // Each record is reported twice, the extended form first. The dates are padded here ("03-04"),
    // and the conference pattern 4 appears as the mode.
    EXPECT_EQ((std::vector<std::string>{
                  "List2 0 2 '881' '2016-03-04 09:05:07' '2016-03-04 10:35:07' '2016-03-04 09:00:00' 15 12",
                  "List 0 '881' 'Weekly' 3 90 '2016-03-04 09:05:07' '2016-03-04 10:35:07' 4 12 2",
                  "List2 0 2 '882' '' '' '' 0 0", "List 0 '882' '' 0 0 '' '' 0 0 0"}),
              m_Sink.m_Lines);
}

TEST_F(ConfManagerCoreTest, AFailedOrEmptyListGivesTwoEmptyReports) {
    WAConfInfo info;
    info.m_strConfId = "881";
    struct {
        int result;
        unsigned count;
        WAConfInfo const* info;
    } const cases[] = {{4005, 0, nullptr}, {0, 0, nullptr}, {10002, 3, &info}};
    for (auto const& c : cases) {
        m_Sink.m_Lines.clear();
        RunOnMain([&] { m_pManager->OnGetConfList(c.result, c.count, c.info); });
        std::string const result = std::to_string(c.result);
        // The count is passed on as given, 3 in the last case. The extended report has -1 for the
        // attendees where the older one has 0.
        EXPECT_EQ((std::vector<std::string>{"List2 " + result + " " + std::to_string(c.count) + " null null null null 0 -1",
                                            "List " + result + " null null 0 0 null null 0 0 0"}),
                  m_Sink.m_Lines);
    }
    // Without a result sink nothing is reported.
    RunOnMain([&] {
        // From here on the manager has no result sink and must test for that before each report.
        m_pManager->SetSink(nullptr);
        m_pManager->OnGetConfList(4005, 0, nullptr);
        m_pManager->OnSiteInfo(0);
    });
    // The two lines left are those of the last case above; the calls without a sink added none.
    EXPECT_EQ(2u, m_Sink.m_Lines.size());
}

TEST_F(ConfManagerCoreTest, SiteLoginAndDirectoryRequests) {
    RunOnMain([this] {
        EXPECT_EQ(0, m_pManager->Login("", ""));
        EXPECT_EQ(0, m_pManager->Login("", "secret-pw"));
        // The three numbers, up to the largest 32-bit one, are each recorded by the web base as 0.
        EXPECT_EQ(0, m_pManager->Web_GetIMServerList(0));
        EXPECT_EQ(0, m_pManager->Web_GetIMServerList(7));
        EXPECT_EQ(0, m_pManager->Web_GetIMServerList(4294967295ul));
        // Makes the web base fail. The manager doesn't pass 4005 on but answers with a code for
        // each operation: -3 for a login, -6 for setting the site.
        m_WebBase.m_nResult = 4005;
        EXPECT_EQ(-3, m_pManager->Login("user", "secret-pw"));
        EXPECT_EQ(-6, m_pManager->SetSite("http://127.0.0.1:1", false));
    });
    std::vector<std::string> logins, lists;
    // Picks calls by their first word, as the web base records other operations in the same list.
    for (std::string const& call : m_WebBase.m_Calls) {
        if (call.rfind("Login", 0) == 0) logins.push_back(call);
        if (call.rfind("GetIMServerList", 0) == 0) lists.push_back(call);
    }
    // Three logins at the manager leave two at the web base: one of the two with an empty name
    // isn't passed on, although both were answered with 0.
    EXPECT_EQ((std::vector<std::string>{"Login ", "Login user"}), logins);
    EXPECT_EQ(std::vector<std::string>(3, "GetIMServerList 0"), lists);
    ExpectLogFree({"secret-pw"});
}

TEST_F(ConfManagerCoreTest, SiteResultsAreRelayed) {
    RunOnMain([this] {
        // OnSiteInfo and OnSetSite end in the same result event, so the sink gets two "SetSite"
        // lines that differ in their number.
        m_pManager->OnSiteInfo(3);
        m_pManager->OnSetSite(4);
        m_pManager->OnScheduleConf(0, "881");
        m_pManager->OnIMServerList(0, "im:1", "c9");
        m_pManager->OnGetConfListArray("{}");
    });
    EXPECT_EQ((std::vector<std::string>{"SetSite 3", "SetSite 4", "Schedule 0 '881'", "IMServers 0", "ListText '{}'"}),
              m_Sink.m_Lines);
}

TEST_F(ConfManagerCoreTest, IMOperationsGoThroughTheInnerSink) {
    RunOnMain([this] {
        CRtString server = "127.0.0.1:5222", cluster = "c9";
        // Has to come before the login: the cluster and the server address that LoginIM sends are
        // the ones reported here, through the sink the manager has at the web base.
        m_WebBase.m_pSink->OnIMServerList(0, server, cluster);
        EXPECT_EQ(0, m_pManager->LoginIM("alice", "second", 2));
        // Three bytes with a zero in the middle; treated as a C string the message would end after
        // "a".
        EXPECT_EQ(0, m_pManager->SendIMChat(0, "a\0b", 3));
        EXPECT_EQ(0, m_pManager->SetPresence(3));
        EXPECT_EQ(0, m_pManager->SubscribeUserStatus());
        // Set after the calls that expect 0; LogoffIM must return this 9 as it is.
        m_pIm->m_nResult = 9;
        EXPECT_EQ(9, m_pManager->LogoffIM());
        IIMClientSink* sink = m_pIm->m_pSink;
        ASSERT_NE(&m_JavaImSink, sink);
        sink->OnLoginIM(0);
        // The length 11 covers the whole text, which must reach the Java sink but not the log.
        sink->OnReviceIMMsg("chat-text-7", 11);
        sink->OnPresence(77, 2);
        sink->OnUserStatus("<s/>", 4);
        sink->OnOfflineNotice();
    });
    // The login goes out with one server, an empty site name and zero for both IDs, with LoginIM's
    // last argument 2 as the ping type. The chat line needs its length of 10, seven characters
    // before the message and three of it, because of the zero byte. The subscription has an empty
    // user list.
    EXPECT_EQ((std::vector<std::string>{"Login c9 1 127.0.0.1:5222 alice  0 0 second '' 0 2",
                                        std::string("Chat 0 a\0b", 10), "Presence 3", "Subscribe 0", "Logoff"}),
              m_pIm->m_Calls);
    EXPECT_EQ((std::vector<std::string>{"Login 0", "Msg chat-text-7", "Presence 77 2", "Status <s/>", "Offline"}),
              m_JavaImSink.m_Lines);
    ExpectLogFree({"chat-text-7"});
}

TEST_F(ConfManagerCoreTest, TheDestroyedManagerGivesTheComponentsTheirSinksBack) {
    SetSite();
    // Puts the manager's sink on conference control. The IM client gets its own from SetPresence
    // below, so both are replaced before the manager is destroyed.
    Join(kJoin38);
    RunOnMain([this] {
        m_pManager->SetPresence(1);
        EXPECT_NE(&m_JavaConfSink, m_pConf->m_pSink);
        EXPECT_NE(&m_JavaImSink, m_pIm->m_pSink);
        delete m_pManager;
        // Keeps TearDown from deleting the manager a second time; deleting null does nothing.
        m_pManager = nullptr;
        EXPECT_EQ(&m_JavaConfSink, m_pConf->m_pSink);
        EXPECT_EQ(&m_JavaImSink, m_pIm->m_pSink);
        // An event after the manager's end reaches the Java sinks only.
        m_pConf->m_pSink->OnLeaveConference(0);
        m_pIm->m_pSink->OnLoginIM(5);
    });
    // Exactly one event: the Java sink is called directly now, not once more through a sink left
    // behind.
    EXPECT_EQ(1u, m_JavaConfSink.Count(E::LEAVE));
    EXPECT_EQ(std::vector<std::string>{"Login 5"}, m_JavaImSink.m_Lines);
}

}  // namespace
