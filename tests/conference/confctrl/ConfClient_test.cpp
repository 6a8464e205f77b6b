/*
 * Drives the conference client through joins, retries, sessions, privileges and leaves, with a
 * fake conference on one side and a recording sink and recording components on the other. A test
 * joins with a set of parameters, feeds in the server's answer through Confirm or the conference's
 * sink, moves the fake clock with Run, and compares what both sides recorded. The order of confirm
 * and Run is therefore part of the scenario. Table tests either build a new rig for each case or
 * leave and clear the records on the shared one, because records add up.
 */
#include "ConfClient.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ConfClientRig.h"
#include "ConfData.h"
#include "FakeConference.h"
#include "RecordingComponents.h"
#include "RecordingConfClientSink.h"
#include "RtThreadManager.h"
#include "RtTimerQueueBase.h"
#include "SessionKey.h"
#include "TestSupport.h"

namespace {

typedef rttest::CConfClientEvent E;
typedef rttest::CJoinParams Params;
using rttest::CClientRig;

Params BaseParams() { return rttest::BaseJoinParams(); }

Params With(Params const& aParams, Params const& aMore) { return rttest::WithParams(aParams, aMore); }

const COrvoSID kSelfNode = rttest::kRigSelfNode;

// The join outcome events, without the hardware report every XML join starts with.
std::vector<std::string> JoinEvents(rttest::CRecordingConfClientSink& aSink) {
    // Keeps the order of arrival and only the first argument, so a JOIN event with result 40205
    // becomes "join 40205". Events of other kinds are skipped.
    std::vector<std::string> out;
    for (E const& event : aSink.Events()) {
        if (event.m_Kind == E::JOIN) out.push_back("join " + std::to_string(event.m_Args[0]));
        if (event.m_Kind == E::RECONNECT) out.push_back("reconnect " + std::to_string(event.m_Args[0]));
        if (event.m_Kind == E::FIRST_JOIN) out.push_back("first " + std::to_string(event.m_Args[0]));
    }
    return out;
}

// Conference control on the test thread, the main worker thread, with its timers on the fake clock.
class ConfClientTest : public ::testing::Test {
protected:
    ConfClientTest()
        : m_queue(static_cast<CRtTimerQueueBase*>(CRtThreadManager::Instance()->GetThreadTimerQueue(0))),
          m_nodes(rttest::CRecordingNodeList::AllSessionTypes()),
          m_client(&m_rig.m_client),
          m_maker(m_rig.m_maker),
          m_sink(m_rig.m_sink) {
        m_client->SetComponents(m_nodes.Entries(), rttest::CRecordingNodeList::COUNT);
        m_client->SetConfdata(&m_confData);
    }

    int Join(Params const& aParams) { return m_rig.Join(aParams); }
    rttest::CFakeConference& Conference() { return *m_maker.Last(); }
    void Confirm(int aResult, unsigned aIndication = 1) { m_rig.Confirm(aResult, aIndication); }
    // Moves the clock in aStep steps, firing the timers due after each.
    void Run(CRtTimeValue const& aStep, int aSteps = 1) {
        // The queue is checked once after each step, not once per millisecond. Run(k1Ms, 100)
        // gives timers 100 chances over 100 ms, while a single step of 3600 seconds gives them
        // one, after the jump.
        for (int i = 0; i < aSteps; ++i) {
            m_clock.Advance(aStep);
            m_queue->CheckExpire();
        }
    }
    // The queue belongs to the thread, not to one client, so this also sees the timers of a rig
    // that a test builds locally. An empty queue reports s_tvMax.
    bool TimerArmed() const { return m_queue->GetEarliestTime() != CRtTimeValue::s_tvMax; }
    // Gives 0 while no conference has been made, as Last() is null until then. Afterwards it
    // counts on the latest conference only.
    size_t Joins() { return m_maker.Last() ? Conference().Count("JoinConference") : 0; }
    // Types and values of the resources sent, in order ("3=<text>" for the host key).
    std::vector<std::string> SentResources() {
        std::vector<std::string> out;
        for (CUpdateResource const& update : Conference().m_resources) {
            COrvoResource const& resource = update.GetRecord();
            std::string value = resource.GetType() == RESOURCE_HOST_KEY ? std::string(resource.GetValueText())
                                                                        : std::to_string(resource.GetValue());
            // The number after the slash is the update type: "9=0/0" reads as resource 9, value 0,
            // update type 0.
            out.push_back(std::to_string(resource.GetType()) + "=" + value + "/" +
                          std::to_string(update.GetUpdateType()));
        }
        return out;
    }

    // The order of these members matters. m_client, m_maker and m_sink refer into m_rig, so the
    // rig must be built before them. Destruction runs in reverse, so the rig's client goes before
    // the component list and the conference data it was given pointers to.
    rttest::CFakeClock m_clock;
    CRtTimerQueueBase* m_queue;
    rttest::CRecordingNodeList m_nodes;
    CConfData m_confData;
    CClientRig m_rig;
    CConfClient* m_client;
    rttest::CFakeConferenceMaker& m_maker;
    rttest::CRecordingConfClientSink& m_sink;
};

// The arguments are seconds and microseconds, so 1000 makes one millisecond.
const CRtTimeValue k1Ms(0, 1000);

}  // namespace

TEST_F(ConfClientTest, JoinFromXmlCreatesTheConferenceAndAsksItToJoin) {
    ASSERT_EQ(0, Join(With(BaseParams(), {{"SVC", "1"}, {"Recording", "1"}, {"AudioConnect", "UDP"},
                                          {"SystemUserID", "4242"}, {"hardwareresolution", "12"}})));
    ASSERT_EQ(1u, m_maker.Made().size());
    rttest::CFakeConference& conference = Conference();
    EXPECT_EQ("88001234", conference.m_confId);
    EXPECT_EQ(CCmUserID(7, 1001), conference.m_user);
    EXPECT_EQ(100u, conference.m_speed);
    EXPECT_EQ((std::vector<std::string>{"SetOption", "JoinConference"}), conference.Names());
    EXPECT_EQ((std::vector<long long>{4103, 1}), conference.CallsOf("SetOption")[0].m_args);
    EXPECT_EQ((std::vector<long long>{1, 0, 0x80000000LL, 0}), conference.CallsOf("JoinConference")[0].m_args);
    EXPECT_EQ(std::vector<CRtString>{"tcp://127.0.0.1:9001"}, conference.m_joinControllers);
    EXPECT_EQ(0x80000000u | 0x02000000u | 0x00800000u, conference.m_joinDetail.flag);
    EXPECT_EQ(unsigned(CJoinInfo::JOIN_MODE_ORIENT), conference.m_joinInfo.m_mode) << "site 7 orients first";
    EXPECT_EQ(0x10000080u, conference.m_joinRoster.GetRole());
    // SystemUserID travels inside the extend string of the own roster entry. The string has to be
    // decoded before the USERDATA_JOIN_NUMBER pair can be read back as 4242.
    CUserDataInfo extend(conference.m_joinRoster.GetExtend());
    tagUserInfoPair join;
    ASSERT_EQ(0, extend.Decode());
    extend.GetPaireType(USERDATA_JOIN_NUMBER, join);
    EXPECT_EQ(4242u, join.GetNumber());
    EXPECT_EQ((std::vector<std::vector<long long>>{{0, 0, 1920, 1080, 0, 0}}), m_sink.ArgsOf(E::SUPPORT_H323));
    EXPECT_TRUE(m_client->IsSupportSvc());
    EXPECT_TRUE(m_client->IsSupportCloudRecord());

    // A second join on the same client, now without SVC. Option 4103 goes out as 0 and
    // IsSupportSvc() turns false, so the value of the earlier join does not linger. back() picks
    // the newest SetOption call in case the earlier one is still on record.
    Join(With(BaseParams(), {{"SiteID", "1"}, {"AudioConnect", "udp"}}));
    EXPECT_EQ(unsigned(CJoinInfo::JOIN_MODE_PING), Conference().m_joinInfo.m_mode) << "site 1 pings at once";
    EXPECT_EQ((std::vector<long long>{4103, 0}), Conference().CallsOf("SetOption").back().m_args);
    EXPECT_FALSE(m_client->IsSupportSvc());
}

TEST_F(ConfClientTest, StateBeforeAnyJoin) {
    // Starts at 77 so that the 0 below proves GetSelfID wrote to it.
    unsigned node = 77;
    EXPECT_EQ(0, m_client->GetSelfID(&node));
    EXPECT_EQ(0u, node);
    EXPECT_EQ(0, m_client->IsSupportSvc());
    EXPECT_EQ(0, m_client->LeaveConference(0));
    EXPECT_EQ(0, m_client->CloseConference());
    EXPECT_TRUE(m_maker.Made().empty());
}

TEST_F(ConfClientTest, JoinConfirmResults) {
    struct Case {
        char const* m_what;
        std::vector<int> m_results;  // confirms in turn, each after the timers had 100 ms
        // On success this value comes back as the FIRST_JOIN event, so 1 gives "first 1". A failed
        // confirm raises no such event, whatever is passed here.
        unsigned m_indication;
        std::vector<std::string> m_events;
        size_t m_joins;        // join requests to the conference in all
        bool m_released;       // the conference object given back
    };
    // The join count is the first request plus the retries. Four 40205 confirms give 1 + 3 = 4:
    // the first three each start a retry, and the fourth ends in "join 40205". Five 40102 confirms
    // give 1 + 5 = 6, as none of them uses up the rejoin count. When the 40205 retries run out the
    // conference is kept, unlike after 3 or 40207.
    std::vector<Case> const cases = {
        {"joined, first", {0}, 1, {"join 0", "first 1"}, 1, false},
        {"joined, not the first", {0}, 0, {"join 0", "first 0"}, 1, false},
        {"3 is final as 40216", {3}, 1, {"join 40216"}, 1, true},
        {"40207 is final", {40207}, 1, {"join 40207"}, 1, true},
        {"40205 is retried three times",
         {40205, 40205, 40205, 40205},
         0,
         {"reconnect 40205", "reconnect 40205", "reconnect 40205", "join 40205"},
         4,
         false},
        {"40205, then joined", {40205, 0}, 1, {"reconnect 40205", "join 0", "first 1"}, 2, false},
        {"40102 goes to the connect timer, not the rejoin count",
         {40102, 40102, 40102, 40102, 40102},
         0,
         {"reconnect 40102", "reconnect 40102", "reconnect 40102", "reconnect 40102", "reconnect 40102"},
         6,
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        // A new rig for each case keeps one case's retry count and events out of the next.
        CClientRig rig;
        rttest::CFakeConferenceMaker& maker = rig.m_maker;
        ASSERT_EQ(0, rig.Join(BaseParams()));
        for (int result : c.m_results) {
            rig.Confirm(result, c.m_indication);
            // 100 ms is well over the rejoin delay of 5 or 10 ms, so a retry has gone out before
            // the next confirm answers it.
            Run(k1Ms, 100);
        }
        EXPECT_EQ(c.m_events, JoinEvents(rig.m_sink));
        ASSERT_EQ(1u, maker.Made().size()) << "one conference object, reused by every attempt";
        EXPECT_EQ(c.m_joins, maker.Last()->Count("JoinConference"));
        EXPECT_EQ(c.m_released, maker.Last()->m_bReleased);
        EXPECT_FALSE(TimerArmed()) << "every road has ended or waits for the conference";
        Run(CRtTimeValue(3600, 0));
        EXPECT_EQ(c.m_joins, maker.Last()->Count("JoinConference")) << "nothing follows";
    }
}

TEST_F(ConfClientTest, RejoinWaitsLessForTheHost) {
    for (auto const& role : std::vector<std::pair<char const*, int>>{{"host", 5}, {"attendee", 10}}) {
        SCOPED_TRACE(role.first);
        CClientRig rig;
        rig.Join(With(BaseParams(), {{"UserRole", role.first}}));
        rig.Confirm(40205, 0);
        // Stops one millisecond short of the delay. For the host that is 4 ms with still one
        // request, and the fifth millisecond brings the second.
        Run(k1Ms, role.second - 1);
        EXPECT_EQ(1u, rig.m_maker.Last()->Count("JoinConference"));
        Run(k1Ms);
        EXPECT_EQ(2u, rig.m_maker.Last()->Count("JoinConference"));
        rig.Confirm(0, 0);
    }
}

TEST_F(ConfClientTest, ConnectTimerGivesUpAfterTenMinutes) {
    ASSERT_EQ(0, Join(BaseParams()));
    // While the first request is out, the repeating connect timer waits.
    Run(CRtTimeValue(0, 500000), 4);
    EXPECT_EQ(1u, Joins());

    Confirm(40102, 0);
    Run(k1Ms);
    EXPECT_EQ(2u, Joins()) << "re-created by the connect timer";
    // Advancing the clock alone fires nothing. The timer gets its chance in the Run after the
    // confirm, when the first request lies about 592 seconds back.
    m_clock.Advance(CRtTimeValue(590, 0));
    Confirm(40102, 0);
    Run(k1Ms);
    EXPECT_EQ(3u, Joins()) << "still inside the ten minutes";
    // Ten more seconds bring the total to about 602, past the limit of 600. The limit does not
    // stop the attempt that is due now, only those after it.
    m_clock.Advance(CRtTimeValue(10, 0));
    Confirm(40102, 0);
    Run(k1Ms);
    EXPECT_EQ(4u, Joins()) << "the last attempt after ten minutes";
    Confirm(40102, 0);
    Run(CRtTimeValue(1, 0), 100);
    EXPECT_EQ(4u, Joins()) << "then no more";
    // This road ends without a join event, unlike the rejoin count, which reports its last error
    // when it runs out.
    EXPECT_EQ(0u, m_sink.Count(E::JOIN));
}

TEST_F(ConfClientTest, AnAttemptThatFailsAtOnceRaisesOneJoinEventOnEveryRoad) {
    struct Case {
        char const* m_what;
        // Picks the road by result code: 40205 leads to the rejoin timer and 40102 to the connect
        // timer.
        int m_firstConfirm;  // 0: the first attempt itself fails
        int m_createResult;
        int m_joinResult;
        // An attempt made by a timer has no caller to return to. Join() has already returned 0
        // there, and the failure shows only in the event. The XML join both returns its error and
        // raises it once.
        int m_returned;
        int m_reported;
    };
    std::vector<Case> const cases = {
        {"the XML join cannot create the conference", 0, 10008, 0, 10008, 10008},
        {"the XML join is refused", 0, 0, 10001, 10001, 10001},
        {"the rejoin timer's attempt is refused", 40205, 0, 10015, 0, 10015},
        {"the connect timer's attempt is refused", 40102, 0, 10015, 0, 10015},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        CClientRig rig;
        rttest::CFakeConferenceMaker& maker = rig.m_maker;
        maker.ScriptCreate(c.m_createResult);
        // The first attempt runs inside Join(), before the test can reach the conference, so its
        // refusal has to be scripted on the maker. On the timer roads the first request must get
        // through, and the refusal is scripted on the conference afterwards.
        if (!c.m_firstConfirm) maker.m_initialScript["JoinConference"] = c.m_joinResult;
        EXPECT_EQ(c.m_returned, rig.Join(BaseParams()));
        if (c.m_firstConfirm) {
            maker.Last()->Script("JoinConference", c.m_joinResult);
            rig.Confirm(c.m_firstConfirm, 0);
        }
        Run(k1Ms, 50);
        // After 50 ms for the short timers, twenty steps of a minute go well beyond the ten
        // minutes of the connect timer, so a late second event would show up.
        Run(CRtTimeValue(60, 0), 20);
        EXPECT_EQ((std::vector<std::vector<long long>>{{c.m_reported}}), rig.m_sink.ArgsOf(E::JOIN));
        EXPECT_FALSE(TimerArmed());
        // Last() is null in the case where creation itself fails, and then there is nothing to
        // leave or release.
        if (maker.Last()) {
            EXPECT_TRUE(maker.Last()->m_bReleased);
            EXPECT_EQ((std::vector<long long>{40505, 0}), maker.Last()->CallsOf("LeaveConference").back().m_args)
                << "left as destroyed before the release";
        }
    }
}

TEST_F(ConfClientTest, UnreadableXmlReportsMinusFive) {
    std::string xml = "<r><message>";
    EXPECT_EQ(-5, m_client->JoinConference(xml.c_str(), static_cast<int>(xml.size())));
    // Null text with length 0 ends like text that does not parse: -5 is returned and one event is
    // raised for each call.
    EXPECT_EQ(-5, m_client->JoinConference(nullptr, 0));
    EXPECT_EQ((std::vector<std::vector<long long>>{{-5}, {-5}}), m_sink.ArgsOf(E::JOIN));
    EXPECT_TRUE(m_maker.Made().empty());
    EXPECT_FALSE(TimerArmed());
}

TEST_F(ConfClientTest, FirstJoinCreatesTheSessionsAndSendsTheResources) {
    ASSERT_EQ(0, Join(With(BaseParams(), {{"DefaultMode", "1"}, {"HostKey", "hk"}})));
    Confirm(0, 1);
    std::vector<long long> types;
    // The order of creation is checked as well as the set of types.
    for (auto const& call : Conference().CallsOf("CreateSession")) types.push_back(call.m_args[0]);
    EXPECT_EQ((std::vector<long long>{0x800, 4, 0x100, 0x1000, 0x4000, 8, 0x10, 0x20, 0x200}), types);
    EXPECT_EQ(Conference().m_sessionNames[0], Conference().m_joinRoster.GetExtend())
        << "sessions are named by the own extend string";
    // DefaultMode 1 adds bits 31 and 30 to resource 31: 0x0060E000 | 0xC0000000 = 0xC060E000. With
    // mode 0 the value stays at 0x0060E000, as the first case of the next test shows.
    EXPECT_EQ((std::vector<std::string>{"8=0/0", "9=0/0", "31=" + std::to_string(0xC060E000u) + "/0", "3=hk/0"}),
              SentResources());

    unsigned node = 0;
    m_client->GetSelfID(&node);
    EXPECT_EQ(kSelfNode.GetBuffer(), node);
}

TEST_F(ConfClientTest, ResourcesTheServerListsAreNotSentAgain) {
    struct Case {
        char const* m_what;
        std::vector<RESOURCE_TYPE> m_listed;
        Params m_params;
        unsigned m_indication;
        std::vector<std::string> m_sent;
    };
    // One character over the limit. substr(1) drops one and leaves exactly 255, so the two cases
    // sit on either side of the boundary.
    std::string longKey(256, 'k');
    std::vector<Case> const cases = {
        {"none listed, default mode 0", {}, {}, 1, {"8=0/0", "9=0/0", "31=" + std::to_string(0x0060E000u) + "/0"}},
        {"8 and 31 listed, a host key", {8, 31}, {{"HostKey", "hk"}}, 1, {"9=0/0", "3=hk/0"}},
        {"3 listed: the host key stays", {3}, {{"HostKey", "hk"}}, 0, {}},
        {"not the first join: only the host key", {}, {{"HostKey", "hk"}}, 0, {"3=hk/0"}},
        {"a host key over 255 characters is not sent", {8, 9, 31}, {{"HostKey", longKey}}, 1, {}},
        {"a 255-character host key is sent", {8, 9, 31}, {{"HostKey", longKey.substr(1)}}, 1,
         {"3=" + longKey.substr(1) + "/0"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        ASSERT_EQ(0, Join(With(BaseParams(), c.m_params)));
        std::vector<CUpdateResource> listed;
        for (RESOURCE_TYPE type : c.m_listed) {
            COrvoResource resource;
            resource.Reset(type, "", 1, 0, 0);
            listed.push_back(CUpdateResource(resource, UPDATE_TYPE_ADD));
        }
        // The list has to arrive before the confirm, because the confirm decides which resources
        // still need sending. With nothing listed the count is 0 and data() may be null, so the
        // receiver must go by the count.
        Conference().Sink()->OnResourceUpdate(static_cast<unsigned>(listed.size()), listed.data());
        Confirm(0, c.m_indication);
        EXPECT_EQ(c.m_sent, SentResources());
        // The client is shared by all cases, so each ends with a leave and an emptied record. What
        // the server listed must not outlive this: the third case lists type 3 and sends no key,
        // yet the fourth sends it.
        m_client->LeaveConference(1);
        Conference().m_resources.clear();
    }
}

TEST_F(ConfClientTest, SecurityOptionsAndVoiceEncryption) {
    struct Case {
        char const* m_what;
        Params m_params;
        // True when options 4098 and 4099 are expected after 4103. That takes both SecurityFlag
        // and a KeyWord; either one alone leaves only 4103.
        bool m_options;
        std::vector<std::string> m_media;  // calls on the audio, video and sharing components
    };
    // An integration bit and missing security look different to component 9. With the bit it is
    // told SetSecurity(0), while without the security options it gets no SetSecurity call at all.
    // The integration bits leave options 4098 and 4099 in place.
    std::vector<Case> const cases = {
        {"secure", {{"SecurityFlag", "1"}, {"KeyWord", "kw"}}, true,
         {"9:SetSecurity(1)", "8:SetSvcSupportFlag(0)", "8:SetMixVideoFlag(0)", "2:SetSvcSupportFlag(0)"}},
        {"integration bit 0x08 keeps voice clear", {{"SecurityFlag", "1"}, {"KeyWord", "kw"}, {"IntergrateValue", "8"}},
         true, {"9:SetSecurity(0)", "8:SetSvcSupportFlag(0)", "8:SetMixVideoFlag(0)", "2:SetSvcSupportFlag(0)"}},
        {"integration bit 0x10 keeps voice clear", {{"SecurityFlag", "1"}, {"KeyWord", "kw"}, {"IntergrateValue", "16"}},
         true, {"9:SetSecurity(0)", "8:SetSvcSupportFlag(0)", "8:SetMixVideoFlag(0)", "2:SetSvcSupportFlag(0)"}},
        {"no key word", {{"SecurityFlag", "1"}}, false,
         {"8:SetSvcSupportFlag(0)", "8:SetMixVideoFlag(0)", "2:SetSvcSupportFlag(0)"}},
        {"not secure, SVC", {{"KeyWord", "kw"}, {"SVC", "1"}}, false,
         {"8:SetSvcSupportFlag(1)", "8:SetMixVideoFlag(0)", "2:SetSvcSupportFlag(1)"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        m_nodes.Log().clear();
        ASSERT_EQ(0, Join(With(BaseParams(), c.m_params)));
        Confirm(0, 0);
        std::vector<long long> options;
        for (auto const& call : Conference().CallsOf("SetOption")) options.push_back(call.m_args[0]);
        EXPECT_EQ((c.m_options ? std::vector<long long>{4103, 4098, 4099} : std::vector<long long>{4103}), options);
        if (c.m_options) {
            EXPECT_EQ(1, Conference().CallsOf("SetOption")[1].m_args[1]);
            EXPECT_EQ("kw", Conference().m_textOptions[4099]);
        }
        EXPECT_EQ(c.m_media, m_nodes.Log());
        m_client->LeaveConference(1);
        Conference().m_calls.clear();
    }
    m_nodes.Log().clear();
    // Set before the join and must survive it: component 8 then gets SetMixVideoFlag(1), where the
    // cases above got 0.
    m_client->SetMixVideo();
    Join(BaseParams());
    Confirm(0, 0);
    EXPECT_EQ((std::vector<std::string>{"8:SetSvcSupportFlag(0)", "8:SetMixVideoFlag(1)", "2:SetSvcSupportFlag(0)"}),
              m_nodes.Log());
}

TEST_F(ConfClientTest, SessionsReachTheirComponentsInOrder) {
    ASSERT_EQ(0, Join(BaseParams()));
    Confirm(0, 1);
    // Drops the flag calls that the join and its confirm left in the log, so only the session
    // calls are compared.
    m_nodes.Log().clear();
    std::vector<unsigned short> types = {0x800, 4, 0x100, 0x1000, 0x4000, 8, 0x10, 0x20, 0x200, 0x40};
    // Each int only lends a distinct address, which lets the test tell which session was attached.
    // There is no session object behind these pointers, so nothing may call through them.
    std::vector<int> sessions(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        Conference().Sink()->OnSessionCreateConfirm(0, CSessionKey(types[i], 1), "",
                                                     reinterpret_cast<ISessionClient*>(&sessions[i]));
    }
    // Ten sessions are confirmed but six components are attached; the other types cause no
    // component call. The order within a pair is fixed too: 2, 4 and 7 are attached before they
    // get the user info, while 3, 9 and 8 get the user info first.
    EXPECT_EQ((std::vector<std::string>{"2:Attach", "2:SetUserInfo", "4:Attach", "4:SetUserInfo", "3:SetUserInfo",
                                        "3:Attach", "7:Attach", "7:SetUserInfo", "9:SetUserInfo", "9:Attach",
                                        "8:SetUserInfo", "8:Attach"}),
              m_nodes.Log());
    EXPECT_EQ(reinterpret_cast<ISessionClient*>(&sessions[6]), m_nodes.Component(COMPONENT_TYPE_AUDIO)->m_pSession);
    EXPECT_EQ(kSelfNode, m_nodes.Component(COMPONENT_TYPE_CHAT)->m_userInfo.GetNodeId())
        << "components get the own entry with the node id of the join";

    // An announced session is handed out the same way.
    m_nodes.Log().clear();
    Conference().Sink()->OnSessionCreateIndication(COrvoSID(5), CSessionKey(4, 2), "", nullptr);
    EXPECT_EQ((std::vector<std::string>{"4:Attach", "4:SetUserInfo"}), m_nodes.Log());
}

TEST_F(ConfClientTest, SessionIndicationReportsTheNinePrivileges) {
    struct Case {
        char const* m_what;
        Params m_params;
        // Each report is a privilege number and its state, so {3, 1} means privilege 3 is on.
        // Number 2 is reported twice, which makes nine reports for eight numbers.
        std::vector<std::vector<long long>> m_reports;
    };
    // ConfRights in the second case also holds bits 31 and 30, yet privileges 3 and 4 are reported
    // as 0. They follow the meeting's value, where default mode 1 set those bits in the first
    // case. Privileges 5, 6, 9 and 10 follow the own bits instead.
    std::vector<Case> const cases = {
        {"default mode 1, no own privileges",
         {{"DefaultMode", "1"}},
         {{3, 1}, {5, 0}, {4, 1}, {6, 0}, {9, 0}, {10, 0}, {1, 1}, {2, 1}, {2, 1}}},
        {"own bits 26, 28, 24 and 23; the meeting's bits 31 and 30 clear, 22, 21 and 15 set",
         {{"ConfRights", std::to_string(0x15800000u | 0xC0000000u)}},
         {{3, 0}, {5, 1}, {4, 0}, {6, 1}, {9, 1}, {10, 1}, {1, 1}, {2, 1}, {2, 1}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        CClientRig rig;
        rig.Join(With(BaseParams(), c.m_params));
        rig.Confirm(0, 1);
        rig.m_maker.Last()->Sink()->OnSessionCreateIndication(COrvoSID(5), CSessionKey(0x100, 1), "", nullptr);
        EXPECT_EQ(c.m_reports, rig.m_sink.ArgsOf(E::PRIVILEDGE));

        // Only the local node's privileges are reported.
        rig.m_client.UpdatePri(COrvoSID(0x999), 0xFFFFFFFFu, 0);
        // Still the nine reports from the session indication, so the update for node 0x999 added
        // none.
        EXPECT_EQ(9u, rig.m_sink.Count(E::PRIVILEDGE));
    }
}

TEST_F(ConfClientTest, LeaveModes) {
    struct Case {
        int m_mode;
        std::vector<long long> m_leave;  // empty: no leave request
    };
    // Modes other than 0 and 1 send no leave request, but the call still returns 0.
    std::vector<Case> const cases = {{0, {40501, 0}}, {1, {40505, 0}}, {2, {}}, {-1, {}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_mode);
        ASSERT_EQ(0, Join(BaseParams()));
        Confirm(0, 0);
        EXPECT_EQ(0, m_client->LeaveConference(c.m_mode));
        std::vector<rttest::CFakeConference::CCall> leaves = Conference().CallsOf("LeaveConference");
        if (c.m_leave.empty()) {
            EXPECT_TRUE(leaves.empty());
        } else {
            ASSERT_EQ(1u, leaves.size());
            EXPECT_EQ(c.m_leave, leaves[0].m_args);
        }
        EXPECT_FALSE(Conference().m_bReleased) << "the object stays for the next join";
        // The same conference serves the next case, so its calls are cleared to keep the count of
        // leave requests at one.
        Conference().m_calls.clear();
    }
    EXPECT_EQ(0, m_client->CloseConference());
    // Closing uses the same reason as leave mode 0 but passes 1 as the second argument, where a
    // leave passes 0.
    EXPECT_EQ((std::vector<long long>{40501, 1}), Conference().CallsOf("LeaveConference")[0].m_args);
}

TEST_F(ConfClientTest, LeaveNoticesAndAnswers) {
    ASSERT_EQ(0, Join(BaseParams()));
    Confirm(0, 0);
    // This entry shows whether the roster is kept. GetRosterInfo gives 0 while it is there and -1
    // once the own node's leave notice has cleared it.
    m_confData.UpdateCOrvoRosterInfo(COrvoRosterInfo(COrvoSID(0x500), CCmUserID(), "", 0, 0, ""),
                                     UPDATE_ROSTER_INFO_ADD);
    COrvoRosterInfo out;

    Conference().Sink()->OnConferenceLeave(40500, COrvoSID(0x777));
    EXPECT_EQ(0u, m_sink.Count(E::LEAVE)) << "another node's leave notice only marks us joined";
    EXPECT_EQ(0, m_confData.GetRosterInfo(0x500, out, true));

    Conference().Sink()->OnConferenceLeave(40500, kSelfNode);
    EXPECT_EQ((std::vector<std::vector<long long>>{{40500}}), m_sink.ArgsOf(E::LEAVE));
    EXPECT_EQ(-1, m_confData.GetRosterInfo(0x500, out, true));

    // The answer to a leave request raises its own event with result 0, in addition to the 40500
    // already reported.
    Conference().Sink()->OnConferenceLeaveConfirm();
    EXPECT_EQ((std::vector<std::vector<long long>>{{40500}, {0}}), m_sink.ArgsOf(E::LEAVE));

    // After a final failure conference control released the conference: its late notice is dropped.
    Join(BaseParams());
    // Fetched before the failing confirm, so the late notice arrives through the pointer the
    // conference held while it was in use. The count of 2 below is the two events from earlier in
    // this test.
    IConferenceSink* sink = Conference().Sink();
    Confirm(40201, 0);
    sink->OnConferenceLeave(40100, COrvoSID());
    EXPECT_EQ(2u, m_sink.Count(E::LEAVE));
}

TEST_F(ConfClientTest, WithoutASinkEventsAreDropped) {
    // From here on each road that would raise an event runs with a null sink: retry, successful
    // join, announced session, leave confirm and unreadable XML.
    m_client->SetSink(nullptr);
    ASSERT_EQ(0, Join(With(BaseParams(), {{"DefaultMode", "1"}})));
    Confirm(40205, 1);
    Run(CRtTimeValue(0, 10000));
    Confirm(0, 1);
    Conference().Sink()->OnSessionCreateIndication(COrvoSID(5), CSessionKey(4, 2), "", nullptr);
    Conference().Sink()->OnConferenceLeaveConfirm();
    EXPECT_EQ(-5, m_client->JoinConference("x", 1));
    EXPECT_TRUE(m_sink.Events().empty());
    // The retry still went out, so a missing sink drops the events but does not stop the join
    // logic.
    EXPECT_EQ(2u, Joins());
}

TEST_F(ConfClientTest, RetriedJoinsCarryTheJoinDataOnce) {
    ASSERT_EQ(0, Join(With(BaseParams(), {{"SystemUserID", "9"}})));
    // Copied before the retry, which hands the conference its roster entry again. If the join data
    // were appended to the extend string on each attempt, the second string would be longer than
    // this one.
    CRtString first = Conference().m_joinRoster.GetExtend();
    Confirm(40205, 0);
    Run(CRtTimeValue(0, 10000));
    ASSERT_EQ(2u, Joins());
    EXPECT_EQ(first, Conference().m_joinRoster.GetExtend());
}
