/*
 * Tests recording, streaming, telephone and H.323 requests, and the conference's answers to them.
 * Plain requests are driven from one table that runs every entry twice, once with a joined client
 * and once with a client that has no conference. The other tests cover the requests that build a
 * record themselves, the telephone participants that become roster entries, and the conditions for
 * sending a live state. Answers are injected through Events() and read back from the recording
 * sink, and in places from the log of the component nodes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConfClientRig.h"
#include "OrvoTelPdu.h"
#include "PduWire.h"

namespace {

typedef rttest::CConfClientEvent E;
typedef rttest::CJoinedConfClient Rig;

// Static storage lets the captureless lambdas of the table name this path.
char g_path[] = "/tmp/rec";

// One request: how to run it, what the conference must be handed, and the two results expected.
// The arguments are compared in full, so a swapped pair of equal type shows up.
struct PassThrough {
    char const* m_call;
    std::function<int(CConfClient&)> m_run;
    // The conference's call as "<name>", its numeric and text arguments.
    std::string m_name;
    std::vector<long long> m_args;
    std::vector<std::string> m_texts;
    // The result when the conference answers 7, and without a conference.
    int m_withResult;
    int m_withoutResult;
};

// Where the first result is 0, the method does not pass on the conference's answer of 7. The
// result without a conference also varies, 10002 for cloud recording, -1 for the H.323 invitation
// and 0 for the others, so callers cannot test for one common error.
std::vector<PassThrough> PassThroughs() {
    return {
        {"BeginRecord", [](CConfClient& c) { return c.BeginRecord(true); }, "BeginRecord", {1}, {}, 0, 0},
        {"StartLocalRecord",
         [](CConfClient& c) { return c.StartLocalRecord(g_path, 8, true, 3, 4, 5, false, 6, 7, 8, 9); },
         "StartLocalRecord",
         {8, 1, 3, 4, 5, 0, 6, 7, 8, 9},
         {"/tmp/rec"},
         0,
         0},
        {"StopLocalRecord",
         [](CConfClient& c) { return c.StopLocalRecord(); },
         "StopLocalRecord",
         {},
         {},
         0,
         0},
        {"StartRecordPCMFile",
         [](CConfClient& c) { return c.StartRecordPCMFile(g_path); },
         "StartRecordPCMFile",
         {},
         {"/tmp/rec"},
         0,
         0},
        {"StopRecordPCMFile",
         [](CConfClient& c) { return c.StopRecordPCMFile(); },
         "StopRecordPCMFile",
         {},
         {},
         0,
         0},
        {"BeginCloudRecord",
         [](CConfClient& c) { return c.BeginCloudRecord(1, 2, 3, 4); },
         "BeginCloudRecord",
         {1, 2, 3, 4},
         {"C-77"},
         7,
         10002},
        {"StopCloudRecord",
         [](CConfClient& c) { return c.StopCloudRecord(); },
         "StopCloudRecord",
         {},
         {},
         7,
         10002},
        {"StartRtmpSend",
         [](CConfClient& c) { return c.StartRtmpSend("rtmp://h/a", "app", "s1"); },
         "StartRtmpSend",
         {},
         {"rtmp://h/a", "app", "s1"},
         7,
         0},
        {"StopRtmpSend", [](CConfClient& c) { return c.StopRtmpSend(); }, "StopRtmpSend", {}, {}, 7, 0},
        {"GetRtmpStatus", [](CConfClient& c) { return c.GetRtmpStatus(); }, "GetRtmpStatus", {}, {}, 7, 0},
        {"InviteH323User",
         [](CConfClient& c) { return c.InviteH323User("10.0.0.1", "10.0.0.2", "room", 2); },
         "InviteH323User",
         {2},
         {"10.0.0.1", "10.0.0.2", "room"},
         7,
         -1},
        {"CancelInvitePhone",
         [](CConfClient& c) {
             // The 9 bytes are 5551, a zero and tail. The conference gets the number up to the
             // first zero, so the expected text is 5551.
             char number[] = "5551\0tail";
             return c.CancelInvitePhone(number, 9);
         },
         "CancelInvitePhone",
         {},
         {"5551"},
         0,
         0},
    };
}

}  // namespace

TEST(ConfClientRecordTest, RequestsPassToTheConference) {
    for (PassThrough const& c : PassThroughs()) {
        SCOPED_TRACE(c.m_call);
        // The course number is a join parameter. BeginCloudRecord takes four numbers from the
        // caller and adds this text itself, which is why C-77 stands in its expected texts.
        Rig rig(rttest::WithParams(rttest::BaseJoinParams(), {{"CourseNum", "C-77"}}));
        rig.Conference().Script(c.m_name, 7);
        EXPECT_EQ(c.m_withResult, c.m_run(rig.Client()));
        auto calls = rig.Conference().CallsOf(c.m_name);
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(c.m_args, calls[0].m_args);
        EXPECT_EQ(c.m_texts, calls[0].m_texts);
        // Counting calls of every name proves that the request caused no other call beside its
        // own.
        EXPECT_EQ(1u, rig.Conference().m_calls.size());

        CConfClient alone;
        EXPECT_EQ(c.m_withoutResult, c.m_run(alone)) << "without a conference";
    }
}

TEST(ConfClientRecordTest, InvitePhonesSendsOneRecord) {
    Rig rig;
    // Number and name are taken by length with their zero bytes kept, unlike the number given to
    // CancelInvitePhone. The name holds two bytes for each character and would end after d if cut
    // at a zero.
    char number[] = {'5', '5', '\0', '1'};
    char name[] = {'d', 0, 'k', 0};
    EXPECT_EQ(0, rig.Client().InvitePhones(number, 4, name, 4));
    ASSERT_EQ(1u, rig.Conference().Count("InvitePhones"));
    ASSERT_EQ(1u, rig.Conference().m_phones.size());
    CPhoneInfo const& phone = rig.Conference().m_phones[0];
    EXPECT_EQ(std::string(number, 4), phone.GetPhoneNumber());
    EXPECT_EQ(std::string(name, 4), phone.GetName());
    EXPECT_EQ(0x48000008u, phone.GetFirstWord());
    EXPECT_EQ(0u, phone.GetSecondWord());
    EXPECT_EQ(2u, phone.GetThirdWord());
}

TEST(ConfClientRecordTest, TelephoneParticipantsBecomeRosterEntries) {
    Rig rig;
    // The two phones differ in the fifth argument, which ends up in the status: 0 gives
    // 0x48000000, and 0x10 gives 0x40000010, without the bit 0x08000000. The node identifier also
    // serves as the user identifier.
    CPhoneInfoList phones = {CPhoneInfo(COrvoSID(0x08400100), "5551", "desk", 1, 0, 0),
                             CPhoneInfo(COrvoSID(0x08400200), "5552", "lobby", 1, 0x10, 0)};
    rig.Events().OnConferencePhone(UPDATE_TYPE_ADD, phones);
    EXPECT_EQ((std::vector<std::vector<long long>>{{0, 0x08400100, 0x8000}, {0, 0x08400200, 0x8000}}),
              rig.Sink().ArgsOf(E::ROSTER));
    COrvoRosterInfo entry;
    ASSERT_GE(rig.Roster().GetRosterInfo(0x08400100, entry, true), 0);
    EXPECT_EQ(8u, entry.GetRole());
    EXPECT_EQ(0x48000000u, entry.GetStatus());
    EXPECT_EQ("5551", entry.GetExtend());
    EXPECT_EQ("desk", entry.GetName());
    EXPECT_EQ(0x08400100u, entry.GetUserID().GetUserId());
    ASSERT_GE(rig.Roster().GetRosterInfo(0x08400200, entry, true), 0);
    EXPECT_EQ(0x40000010u, entry.GetStatus());

    rig.Sink().Clear();
    // Neither call may touch the roster, since the deletion below relies on the first phone still
    // being there.
    rig.Events().OnConferencePhone(static_cast<CUpdateType>(2), phones);
    rig.Events().OnConferencePhone(UPDATE_TYPE_DELETE, CPhoneInfoList());
    EXPECT_TRUE(rig.Sink().Events().empty()) << "another type or no phones";
    // The list holds just the first phone, and a negative index afterwards means that its entry is
    // gone.
    rig.Events().OnConferencePhone(UPDATE_TYPE_DELETE, CPhoneInfoList{phones.front()});
    EXPECT_EQ((std::vector<std::vector<long long>>{{1, 0x08400100, 0x8000}}), rig.Sink().ArgsOf(E::ROSTER));
    EXPECT_LT(rig.Roster().GetRosterInfo(0x08400100, entry, true), 0);
}

TEST(ConfClientRecordTest, UpdateLiveStateOnlyByTheHostOfARtmpLive) {
    struct Case {
        char const* m_what;
        char const* m_role;
        char const* m_fromType;
        bool m_liveNode;
        int m_sendResult;
        int m_result;
    };
    // The first row meets every condition. Each later row changes one thing, so a wrong result
    // points to the condition that broke.
    std::vector<Case> const cases = {
        {"host, fromType 2, a live node", "host", "2", true, 0, 0},
        {"the send fails", "host", "2", true, 10013, -1},
        {"an attendee", "attendee", "2", true, 0, -1},
        {"no live node", "host", "2", false, 0, -1},
        {"not live by RTMP", "host", "1", true, 0, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        Rig rig(rttest::WithParams(
            rttest::BaseJoinParams(),
            {{"UserRole", c.m_role}, {"fromType", c.m_fromType}, {"PushRtmpUrl", "rtmp://push/x"}}));
        // Bit 0x00400000 of the role is what makes this entry the live node; without such an entry
        // there is nobody to send to.
        if (c.m_liveNode) rig.RosterUpdate(Rig::Entry(0x00300700, 0x1700, 0x00400080u));
        rig.Forget();
        rig.Conference().Script("SendData", c.m_sendResult);
        EXPECT_EQ(c.m_result, rig.Client().UpdateLiveState(1));
        // A failed send also returns -1, so the result alone does not tell whether bytes went out.
        // Result -1 with the send scripted to 10013 counts as sent; -1 with 0 means refused
        // beforehand.
        bool sent = c.m_result == 0 || c.m_sendResult != 0;
        EXPECT_EQ(sent ? 1u : 0u, rig.Conference().m_sent.size());
        if (!sent) continue;
        EXPECT_EQ(std::string(rttest::CWireBytes().U8(30).Str("rtmp://push/x").U32(1)),
                  rig.Conference().m_sent[0]);
        EXPECT_EQ(0x00300700u, rig.Conference().m_sentTo[0].GetBuffer());
        // The last argument is the length: 1 type byte, 2 for the text length, 13 for the address
        // and 4 for the state make 20.
        EXPECT_EQ((std::vector<long long>{0x00300700, 1, 1, 20}),
                  rig.Conference().CallsOf("SendData")[0].m_args);
    }
}

TEST(ConfClientRecordTest, ConferenceAnswersReachTheApplication) {
    Rig rig;
    rig.Events().OnInvitePhoneConfirm(10, "5551");
    // The text is split after the zero so that the digit 2 does not become part of the octal
    // escape, and the length 4 keeps the zero byte.
    rig.Events().OnInvitePhoneConfirm(0, std::string("55\0"
                                                     "2",
                                                     4));
    auto confirms = rig.Sink().Of(E::INVITE_PHONE);
    ASSERT_EQ(2u, confirms.size());
    EXPECT_EQ("5551", confirms[0].m_Text);
    EXPECT_EQ(0, confirms[0].m_Args[0]) << "a non-zero result is not accepted";
    EXPECT_EQ(std::string("55\0"
                          "2",
                          4),
              confirms[1].m_Text);
    EXPECT_EQ(1, confirms[1].m_Args[0]);

    rig.Events().OnInviteH323Response("g", "m", "u", 3);
    // The second argument arrives at the sink as 1, not as the 2 given here.
    rig.Events().OnRecordStateResponse(4, 2);
    rig.Events().OnRecordStopRequest(COrvoSID(0x00300500), COrvoSID(0x00300600));
    EXPECT_EQ((std::vector<std::vector<long long>>{{3}}), rig.Sink().ArgsOf(E::INVITE_H323));
    EXPECT_EQ((std::vector<std::vector<long long>>{{4, 1}}), rig.Sink().ArgsOf(E::RECORD_STATE));
    EXPECT_EQ((std::vector<std::vector<long long>>{{0x00300500, 0x00300600}}),
              rig.Sink().ArgsOf(E::RECORD_STOP));

    // Both calls reach the sink, but the node log holds one BeginRecord(0) for the two of them.
    // BeginRecord(1) comes from the notice that follows.
    rig.Events().OnBeginRecordFailed(true);
    rig.Events().OnBeginRecordFailed(false);
    rig.Events().OnRecordNotify(true);
    EXPECT_EQ((std::vector<std::vector<long long>>{{1}, {0}}), rig.Sink().ArgsOf(E::BEGIN_RECORD_FAILED));
    EXPECT_EQ((std::vector<std::vector<long long>>{{1}}), rig.Sink().ArgsOf(E::RECORD_NOTIFY));
    EXPECT_EQ((std::vector<std::string>{"8:BeginRecord(0)", "8:BeginRecord(1)"}), rig.Nodes().Log())
        << "the video component stops on a failed start and follows the notice";
}
