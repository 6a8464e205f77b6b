#include "WebConfImp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <thread>

#include "TimeZone.h"
#include "WebFieldHelpers.h"
#include "WebTestKit.h"

namespace {

using rttest::CPyHttpAnswer;
using rttest::RunOnMain;

// Records the sink calls as "name result text".
class CRecordingConfSink : public IWebAcessSink {
public:
    // The length is passed to the string constructor, so the text need not end in a zero byte.
    void OnSetXMLString(char* aText, int aLength) override { m_Calls.push_back("XML " + std::string(aText, aLength)); }
    void OnRequest() override {}
    void OnWriteFile() override {}
    void OnConfState() override {}
    void OnJoinConference(int aResult, unsigned aTag, CRtString&, CRtString&, CRtString& aJoinText, CRtString&) override {
        m_Calls.push_back("Join " + std::to_string(aResult) + " " + std::to_string(aTag) + " " + aJoinText);
    }
    // Only the two list sizes are recorded, so an answer with one own conference and no shared one
    // reads "List 0 1000 1 0".
    void OnGetConferenceList(int aResult, unsigned aTag, std::vector<WAConfInfo*> const& aMine,
                             std::vector<WAConfInfo*> const& aShared, CRtString const&) override {
        m_Calls.push_back("List " + std::to_string(aResult) + " " + std::to_string(aTag) + " " +
                          std::to_string(aMine.size()) + " " + std::to_string(aShared.size()));
        // The sink frees the entries it is handed. The vectors are const and keep the old
        // pointers, so nothing may use them after this call.
        for (WAConfInfo* pInfo : aMine) delete pInfo;
        for (WAConfInfo* pInfo : aShared) delete pInfo;
    }
    void OnStartConference(int aResult, unsigned, CRtString&, CRtString&, CRtString&, CRtString&) override {
        m_Calls.push_back("Start " + std::to_string(aResult));
    }
    void OnScheduleConference(int aResult, unsigned aTag, CRtString const& aConfId, CRtString const&) override {
        m_Calls.push_back("Schedule " + std::to_string(aResult) + " " + std::to_string(aTag) + " " + aConfId);
    }
    int Web_GetLoginUserRole() override { return 0; }
    int Web_GetLoginUserMonitor() override { return 0; }

    // Filled by the callbacks in the order they arrive. The tests read it inside RunOnMain, so
    // that they do not race with a callback.
    std::vector<std::string> m_Calls;
};

class WebConfImpTest : public webtest::WebPeerTest {
protected:
    void SetUp() override {
        // The base starts the peer, and Prepare below needs its port.
        webtest::WebPeerTest::SetUp();
        // The answer the peer gives unless a test scripts another one for this path.
        m_Peer.Script("/meeting/remoteServlet", CPyHttpAnswer::Body("<r><return>0</return><confDownloadUrl>d"
                                                                    "</confDownloadUrl></r>"));
        RunOnMain([this] {
            m_pConf = new WebConfImp(nullptr);
            m_pConf->OpenWith(&m_Sink);
            m_User.m_nUserId = 5;
            // The space here and the "&" in the token must be encoded in a query: they are
            // expected as "us+er" and "tok%261".
            m_User.m_Names.m_strUserName = "us er";
            m_User.m_strEmail = "a@b";
            m_User.m_strToken = "tok&1";
            m_Site.m_nSiteId = 7;
            Prepare();
        });
    }
    void TearDown() override {
        // Deleted on the thread that used it, and before the base destroys the HTTP client.
        RunOnMain([this] { delete m_pConf; });
        webtest::WebPeerTest::TearDown();
    }
    // Must run on the main worker thread. A test that edits m_User or m_Site calls it again to
    // hand the new values over.
    void Prepare() {
        m_pConf->SetData("http://127.0.0.1:" + std::to_string(m_Peer.Port()), "Dis Play");
        m_pConf->SetUserInfo(m_User);
        m_pConf->SetSiteInfo(m_Site);
    }
    // The target of the request aCall sent, without its call id.
    std::string Sent(std::function<int()> aCall, int aResult = 0) {
        // The count so far is the index of the next request. This holds only while no earlier
        // request is still on its way, which is why Sent waits for its own.
        size_t const before = m_Peer.Requests().size();
        // Starts as -1, a value no test expects, so a call that did not run cannot pass as 0.
        int rv = -1;
        RunOnMain([&] { rv = aCall(); });
        EXPECT_EQ(aResult, rv);
        // An empty target differs from each expected one, so a request that never arrives fails
        // the caller's comparison.
        if (!m_Peer.WaitRequests(before + 1)) return std::string();
        std::string const target = m_Peer.Requests()[before].Target();
        // Cuts at the last match. Without a call id rfind gives npos, and the whole target is
        // kept.
        return target.substr(0, target.rfind("&rtCallID="));
    }

    CRecordingConfSink m_Sink;
    WebConfImp* m_pConf = nullptr;
    WAUserInfo m_User;
    WASiteInfo m_Site;
};

TEST_F(WebConfImpTest, RequestLines) {
    // In UTC timeZoneOffset is 0 and the start time is not shifted: 1577934245 is 2020-1-2 3:4:5.
    rttest::CTimeZone tz("UTC");
    std::string const path = "/meeting/remoteServlet?funcName=";
    // Only Ann reaches the request: Bob repeats her address and Cy has none. Her empty site id
    // goes out as a space before the ";", hence "+%3B".
    std::vector<WAInvitedUser> const invitees = {{"11", "", "Ann X1", "ann@x"}, {"12", "3", "Bob", "ann@x"},
                                                 {"13", "4", "Cy", ""}};
    // The token field stays empty in the getConf forms although the user has a token; only
    // startConf sends it.
    std::string const common = "&userId=5&siteId=7&userName=us+er&confType=302&serviceType=29&conferenceName=S%26T"
                               "&confPassword=p%26w&openType=0&attendees=Ann+%3B&emails=ann%40x%3B"
                               "&attendeeUserIds=11%3B&attendeeSiteIds=+%3B&token=&timeZoneOffset=0";
    std::string const time = "&startTime=2020%2D1%2D2+3%3A4%3A5&joinBeforeTime=1800&maxAmount=9";
    // The invitee "Ann X1" goes out as "Ann " (the last two characters dropped, as the site's client did).
    struct {
        char const* name;
        std::function<int()> call;
        // The join and start requests carry the display name given to SetData as userName, while
        // the getConf forms carry the name of m_User.
        std::string target;
        int result;
    } const cases[] = {
        {"info",
         [&] {
             CRtString id = "c&1", answer;
             WAConfInfo info;
             // The call returns 4001 with the fixture's answer, but the request has been sent by
             // then, so its target can still be compared.
             return m_pConf->GetConferenceInfo(1000, id, 29, "x&y", answer, info);
         },
         path + "getConfInfo&confId=c%261&siteName=x%26y", 4001},
        {"join", [&] { return m_pConf->JoinConference(1000, "x&y", "c1", 302, 29, "p&w", RT_ZQ_OS(17)); },
         path + "joinConf&userId=5&siteId=7&userName=Dis+Play&confId=c1&confType=302&serviceType=29&confPassword=p%26w"
                "&os=17&siteName=x%26y", 0},
        {"start", [&] { return m_pConf->StartConference(1000, "second text", "c1", 302, 29, "p&w", RT_ZQ_OS(17)); },
         path + "startConf&userId=5&siteId=7&userName=Dis+Play&email=a%40b&confId=c1&confType=302&serviceType=29"
                "&confPassword=p%26w&os=17&token=tok%261", 0},
        {"schedule",
         [&] { return m_pConf->ScheduleConference(1000, "S&T", "p&w", 0, 302, 29, invitees, 0, 1577934245, 7, 1800, 9); },
         path + "getConf" + common + "&duration=0&ignoreCheckOptions=7" + time, 0},
        {"h323",
         [&] {
             // The last five arguments differ, so a swapped pair would show: 1 becomes
             // useH323=true, then 2 is the resolution, 3 the bandwidth, 4 the audio and 5 the
             // video encoding.
             return m_pConf->ScheduleH323Conference(1000, "S&T", "p&w", 0, 302, 29, invitees, 30, 1577934245, 7, 1800,
                                                    9, 1, 2, 3, 4, 5);
         },
         path + "getConf" + common + "&duration=30&ignoreCheckOptions=7" + time +
             "&useH323=true&hwResolution=2&hwBandWidth=3&hwAudioEncode=4&hwVideoEncode=5", 0},
        {"reserved",
         [&] {
             // The argument order differs from the other forms: 1800 comes before the option value
             // 7, and the video encoding 6 before the audio encoding 7. The 6 after 302 is the
             // conferencePattern.
             return m_pConf->ScheduleReservedConf(1000, "S&T", "p&w", 0, 302, 6, 29, invitees, 30, 1577934245, 1800, 7,
                                                  9, 1, 2, 3, "T&P", 0, 4, 5, 6, 7);
         },
         path + "getConf" + common + "&duration=30&ignoreCheckOptions=7" + time +
             "&conferencePattern=6&bandWidth=1&resolution=2&audioType=3&audioTransmission=T%26P&useH323=false"
             "&hwResolution=4&hwBandWidth=5&hwVideoEncode=6&hwAudioEncode=7", 0},
        {"extended",
         [&] {
             // Here the names, addresses and ids come as joined texts. The open flag true gives
             // openType=2, and duration goes out as 60 although the argument before the start time
             // is 0.
             return m_pConf->ScheduleConferenceEx(1000, "S&T", "p&w", true, 302, 29, "Ann X;", "ann@x;", "11;", "x", 0,
                                                  1577934245, 7, 1800, 9);
         },
         path + "getConf&userId=5&siteId=7&userName=us+er&confType=302&serviceType=29&conferenceName=S%26T"
                "&confPassword=p%26w&openType=2&attendees=Ann+X%3B&emails=ann%40x%3B&attendeeUserIds=11%3B"
                "&attendeeSiteIds=&token=&timeZoneOffset=0&duration=60&ignoreCheckOptions=7" + time, 0},
    };
    for (auto const& c : cases) EXPECT_EQ(c.target, Sent(c.call, c.result)) << c.name;
    size_t warnings = 0;
    std::string const log = m_Log.Text();
    // Each search resumes one character after the last match. The extended form gets its addresses
    // as finished text and adds no warning.
    for (size_t at = log.find("duplicate email."); at != std::string::npos; at = log.find("duplicate email.", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(3u, warnings);  // one per form that takes invitees
    // Both spellings are looked for, because a logged request line would hold the encoded one.
    ExpectLogFree({"p&w", "p%26w", "tok&1", "tok%261"});
}

TEST_F(WebConfImpTest, AListWithoutTokenAndTheStartTimes) {
    // With the token gone the list request sends userId=-1, although m_nUserId is still 5.
    m_User.m_strToken.clear();
    RunOnMain([this] { Prepare(); });
    EXPECT_EQ("/meeting/remoteServlet?funcName=getConfList&siteId=7&userId=-1&userName=us+er&token=&confType=302"
              "&serviceType=29",
              Sent([&] { return m_pConf->GetConferenceList(1000, 302, 29, "box"); }));
    rttest::CTimeZone tz("Asia/Shanghai");
    // A start time of 0 means none and gives an empty text, not a date in 1970.
    EXPECT_EQ("", WebConfImp::StartTimeText(0, 0));
    // The ordinary forms shift by the zone offset once more, as the site expects.
    EXPECT_EQ("2020-1-2 19:4:5", WebConfImp::StartTimeText(1577934245, GetTimezone()));
    // 3:4:5 UTC is 11:4:5 in Shanghai. The line above passes -28800, which is subtracted and so
    // adds eight more hours, giving 19:4:5.
    EXPECT_EQ("2020-1-2 11:4:5", WebConfImp::StartTimeText(1577934245, 0));
}

TEST_F(WebConfImpTest, AnswersReachTheSinkWithTheirTag) {
    // One body serves all four requests: confId is for the schedule answer and myConfs for the
    // list.
    m_Peer.Script("/meeting/remoteServlet",
                  CPyHttpAnswer::Body("<r><return>0</return><message><confId>N1</confId></message><myConfs>"
                                      "<conference><id>A</id></conference></myConfs></r>"));
    RunOnMain([this] {
        EXPECT_EQ(0, m_pConf->JoinConference(1000, "s", "c1", 302, 29, "p", RT_ZQ_OS(17)));
        EXPECT_EQ(0, m_pConf->StartConference(1000, "s", "c1", 302, 29, "p", RT_ZQ_OS(17)));
        EXPECT_EQ(0, m_pConf->GetConferenceList(1000, 302, 29, "s"));
        EXPECT_EQ(0, m_pConf->ScheduleConference(1000, "S", "p", 0, 302, 29, {}, 0, 0, 7, 1800, 9));
    });
    // The answers arrive later on the main worker thread, so the count is polled there, for up to
    // 1000 rounds of 10 ms.
    for (int waited = 0; waited < 10000; waited += 10) {
        size_t count = 0;
        RunOnMain([&] { count = m_Sink.m_Calls.size(); });
        // Join and start give two calls each, the XML text and the join result; list and schedule
        // give one each.
        if (count >= 6) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> calls;
    RunOnMain([&] { calls = m_Sink.m_Calls; });
    // Stops the test here on a wrong count, since the lines below index up to calls[5].
    ASSERT_EQ(6u, calls.size());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(0u, calls[0].rfind("XML <r>", 0));
    EXPECT_EQ("Join 0 1000 [qxnloader]\n\n[NetMeeting]\nWebServiceIP=\n", calls[1]);
    EXPECT_EQ(0u, calls[2].rfind("XML <r>", 0));
    EXPECT_EQ(0u, calls[3].rfind("Join 0 1000", 0));  // a start answer is read as the join answer
    // The list and schedule answers may come in either order; sorting puts "List" before
    // "Schedule".
    std::sort(calls.begin() + 4, calls.end());
    EXPECT_EQ("List 0 1000 1 0", calls[4]);
    EXPECT_EQ("Schedule 0 1000 N1", calls[5]);
}

TEST_F(WebConfImpTest, NoSiteRefusesEveryRequest) {
    RunOnMain([this] {
        // The user and site data were set in SetUp, so closing the site is what makes the calls
        // below fail.
        m_pConf->CloseSite();
        CRtString id = "c", answer;
        WAConfInfo info;
        EXPECT_EQ(10002, m_pConf->GetConferenceList(1000, 302, 29, "s"));
        EXPECT_EQ(10002, m_pConf->GetConferenceInfo(1000, id, 29, "s", answer, info));
        EXPECT_EQ(10002, m_pConf->JoinConference(1000, "s", "c", 302, 29, "p", RT_ZQ_OS(17)));
        EXPECT_EQ(10002, m_pConf->StartConference(1000, "s", "c", 302, 29, "p", RT_ZQ_OS(17)));
        EXPECT_EQ(10002, m_pConf->ScheduleConference(1000, "S", "p", 0, 302, 29, {}, 0, 0, 7, 1800, 9));
        // A refusal is told by the return value alone; the sink hears nothing.
        EXPECT_TRUE(m_Sink.m_Calls.empty());
        EXPECT_EQ("", m_pConf->GetActionFile(27));
        EXPECT_EQ("joinConference.xml", m_pConf->GetActionFile(28));
    });
    // Also shows that the set-up calls in Prepare send no request by themselves.
    EXPECT_TRUE(m_Peer.Requests().empty());
}

}  // namespace
