// The session side of sharing on the fake session bus: every writer's bytes, destination, priority
// and flag against hand-written wire forms; the destinations learnt from the session; the own-echo
// filter; the user list; and the sharing sound's buffering into Speex frames.
#include "AsMgrData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AsTestKit.h"
#include "AtnPackager.h"
#include "PduWire.h"

using namespace astest;
using rttest::CWireBytes;

namespace {

// Puts the data side on session A of a two-member fake bus. Writers are checked through A's record
// of sent messages, readers by calling the callbacks directly and looking at m_sink. Session B is
// a second member on the same bus.
class AsMgrDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddSharingChannels(m_bus);
        m_a = AddSharingSession(m_bus, kA);
        m_b = AddSharingSession(m_bus, kB);
        m_data.SetSink(&m_sink);
        // The sink is set before Attach, so it is in place for anything the session reports from
        // then on.
        ASSERT_EQ(0, m_data.Attach(m_a));
        COrvoRosterInfo own;
        own.SetNodeId(Sid(kA));
        m_data.SetUserInfo(own);
        // Attach only starts the enrolment; pumping the bus delivers the answers from which m_data
        // learns its ids and channels. Writers that run before this would have no destinations.
        m_bus.Pump();
    }
    // Takes the one message sent since the last clear and empties the record, so successive calls
    // in a test don't see each other's traffic. An empty record fails the expectation and yields a
    // default message, which avoids indexing an empty vector.
    rttest::CSentData Only() {
        std::vector<rttest::CSentData> sent = m_a->Sent();
        EXPECT_EQ(1u, sent.size());
        m_a->ClearSent();
        return sent.empty() ? rttest::CSentData{} : sent[0];
    }
    // Despite the name this also removes: action 0 adds the user, 1 reports the departure. The 1
    // passed to OnRosterUpdate is the number of changes.
    void AddUser(unsigned aWord, int aAction = 0) {
        CUpdateSessRoster change(CSessRosterInfo(Sid(aWord), 0, CRtString()), aAction);
        m_data.OnRosterUpdate(1, &change);
    }

    rttest::CFakeSessionBus m_bus;
    rttest::CFakeSession* m_a = nullptr;
    rttest::CFakeSession* m_b = nullptr;
    CRecordingDataSink m_sink;
    // Declared last and so destroyed first, while the sink and the bus it was connected to still
    // exist.
    CAsMgrData m_data;
};

TEST_F(AsMgrDataTest, EnrolmentGivesTheIdentifiersAndChannels) {
    // The order matters: the session is opened with its sink before it enrols.
    EXPECT_EQ((std::vector<std::string>{"OpenWith", "Enroll"}), m_a->m_calls);
    // One reference was there before and one is taken by Attach. Detach and a second Attach each
    // bring it back to 1.
    EXPECT_EQ(2u, m_a->m_references);
    EXPECT_EQ(kA, m_data.GetOwnId().GetBuffer());
    EXPECT_EQ(VirtualIP(kA), m_data.GetOwnId().GetVirtualIP());
    EXPECT_EQ(kSessionId, m_data.GetSessionId().GetBuffer());
    EXPECT_EQ(kAllChannel, m_data.GetAllChannelId().GetBuffer());
    EXPECT_EQ(kAsChannel, m_data.GetAsChannelId().GetBuffer());
}

TEST_F(AsMgrDataTest, ChannelsOtherThanAddedOnesOrOfOtherKindsAreIgnored) {
    // The changes arrive in one call and carry ids of their own, so accepting one by mistake would
    // show as a changed channel id below. The first differs in its action, 1 instead of 0; the
    // others are additions of kinds 30 and 5, with names that resemble a real channel's.
    CUpdateChannel changes[] = {
        CUpdateChannel(COrvoChannel(COrvoSID(0x0F000020), COrvoSID(), 13, "x", 0), COrvoSID(), 1),
        CUpdateChannel(COrvoChannel(COrvoSID(0x0F000021), COrvoSID(), 30, "def_channel_alluser", 0), COrvoSID(), 0),
        CUpdateChannel(COrvoChannel(COrvoSID(0x0F000022), COrvoSID(), 5, "def_channel_all", 0), COrvoSID(), 0)};
    m_data.OnChannelUpdate(3, changes);
    EXPECT_EQ(kAllChannel, m_data.GetAllChannelId().GetBuffer());
    EXPECT_EQ(kAsChannel, m_data.GetAsChannelId().GetBuffer());
}

// One writer call with the single message it must produce. The call is kept as a function because
// the attached CAsMgrData exists only once the fixture has been set up.
struct CWriterCase {
    // Becomes part of the gtest name, so it must be unique and made of letters, digits and
    // underscores.
    char const* m_name;
    std::function<int(CAsMgrData&)> m_send;
    unsigned m_dest;
    unsigned m_priority;
    unsigned m_flag;
    // The complete message, so a missing, extra or reordered field fails the comparison.
    std::string m_wire;
};

// 12 bytes, the length its row passes next to the pointer; a change here needs the same change
// there.
std::string const kAction = "0123456789AB";
std::string const kChunk(100, 'z');

// WithParamInterface adds the parameter to the existing fixture, so the writers run on the same
// attached session as the plain tests.
class AsMgrDataWriters : public AsMgrDataTest, public ::testing::WithParamInterface<CWriterCase> {};

TEST_P(AsMgrDataWriters, SendTheWrittenBytesToTheirDestination) {
    ASSERT_EQ(0, GetParam().m_send(m_data));
    // Only also checks that the call sent exactly one message.
    rttest::CSentData sent = Only();
    EXPECT_EQ(GetParam().m_dest, sent.m_dest.GetBuffer());
    EXPECT_EQ(GetParam().m_priority, static_cast<unsigned>(sent.m_priority));
    EXPECT_EQ(GetParam().m_flag, sent.m_flag);
    EXPECT_EQ(GetParam().m_wire, sent.m_bytes);
}

// Control messages go out with priority 3 and flag 2, to the all-user channel, to one user, or to
// the session itself for a join request. Frame data goes to the sharing channel with priority 1,
// its first argument becomes the flag, and the bytes are sent as given with no type in front. The
// sender's own id and virtual IP are filled in by the writer, as the rows that end in kA show.
INSTANTIATE_TEST_SUITE_P(
    Messages, AsMgrDataWriters,
    ::testing::Values(
        CWriterCase{"share_start", [](CAsMgrData& d) { return d.SendShareInfo(0); }, kAllChannel, 3, 2,
                    CWireBytes().U32(103).U32(kA).U8(0)},
        CWriterCase{"share_stop", [](CAsMgrData& d) { return d.SendShareInfo(1); }, kAllChannel, 3, 2,
                    CWireBytes().U32(103).U32(kA).U8(1)},
        CWriterCase{"action",
                    [](CAsMgrData& d) { return d.SendMouseKeyb(Sid(kB), Bytes(kAction), 12); }, kB, 3, 2,
                    CWireBytes().U32(104).Str(kAction)},
        CWriterCase{"comment_delete", [](CAsMgrData& d) { return d.SendCommentDataDel(kB, 77); }, kAllChannel, 3, 2,
                    CWireBytes().U32(106).U8(2).U32(kB).U32(77).Str("")},
        CWriterCase{"comment_clear", [](CAsMgrData& d) { return d.SendCommentDataCls(); }, kAllChannel, 3, 2,
                    CWireBytes().U32(106).U8(127).U32(0).U32(0).Str("")},
        CWriterCase{"control", [](CAsMgrData& d) { return d.SendControlCommand(Sid(kB), 5, 0x11223344, 0); }, kB,
                    3, 2, CWireBytes().U32(107).U8(5).U32(0).U32(0x11223344).Str("").U32(kA).U64(VirtualIP(kA))},
        CWriterCase{"notify_all", [](CAsMgrData& d) { return d.SendNotifyToAllChannel(0, 18); }, kAllChannel, 3, 2,
                    CWireBytes().U32(108).U8(0).Sid(kA, VirtualIP(kA)).U8(18)},
        CWriterCase{"notify_ex",
                    [](CAsMgrData& d) { return d.SendNotify(d.GetAllChannelId(), 1, 0); }, kAllChannel, 3, 2,
                    CWireBytes().U32(110).U8(1).Sid(kA, VirtualIP(kA))},
        CWriterCase{"join", [](CAsMgrData& d) { return d.SendJoinChannelRequest(2); }, kSessionId, 3, 2,
                    CWireBytes().U32(109).U8(2).Sid(kA, VirtualIP(kA))},
        CWriterCase{"admission", [](CAsMgrData& d) { return d.SendGrantCtrlCommand(1u, 0, 0); }, kAllChannel, 3, 2,
                    CWireBytes().U32(116).U32(1).Sid(kA, VirtualIP(kA))},
        CWriterCase{"asf_key", [](CAsMgrData& d) { return d.SendAsfData(13, 100, Bytes(kChunk)); }, kAsChannel, 1,
                    13, kChunk},
        CWriterCase{"asf_other", [](CAsMgrData& d) { return d.SendAsfData(14, 100, Bytes(kChunk)); }, kAsChannel, 1,
                    14, kChunk},
        CWriterCase{"screen_head", [](CAsMgrData& d) { return d.SendScreenData(2, 100, Bytes(kChunk)); },
                    kAsChannel, 1, 2, kChunk}),
    [](::testing::TestParamInfo<CWriterCase> const& aInfo) { return aInfo.param.m_name; });

TEST_F(AsMgrDataTest, NewAnnotationCarriesItsIdsAndItsBytes) {
    qxnconf::CQXAntRect rect;
    rect.SetUserID(kB);
    rect.SetAtnObjectID(42);
    CRtString bytes;
    // The expected bytes come from the same packager the writer is compared with, so this test
    // covers the wrapping around them: action 1, the two ids and the length-prefixed data.
    ASSERT_TRUE(CAtnPackager::AntBaseSerializeToData(bytes, &rect));
    ASSERT_EQ(0, m_data.SendCommentDataNew(&rect));
    rttest::CSentData sent = Only();
    EXPECT_EQ(kAllChannel, sent.m_dest.GetBuffer());
    EXPECT_EQ(std::string(CWireBytes().U32(106).U8(1).U32(kB).U32(42).Str(std::string(bytes))), sent.m_bytes);
}

TEST_F(AsMgrDataTest, RequestAnswerMakesItsDestinationTheControlPeer) {
    m_data.SendControlCommand(Sid(kC), 5, 1, 0);
    // Command 5 names a destination too but must leave the peer unset, which reads as 0.
    EXPECT_EQ(0u, m_data.GetControlPeer().GetBuffer());
    m_data.SendControlCommand(Sid(kB), 6, 1, 1);
    EXPECT_EQ(kB, m_data.GetControlPeer().GetBuffer());
}

TEST_F(AsMgrDataTest, UsersAreAddressedByTheirWordWithOurVirtualIP) {
    // The low byte is cleared, so the user is named by node and not by full id. Before the roster
    // lists that node the call fails with 10001 and sends nothing.
    EXPECT_EQ(10001, m_data.SendGrantCtrlCommand(kB & ~0xFFu, 2, 1, 0));
    EXPECT_TRUE(m_a->Sent().empty());
    COrvoSID withOtherIP(kB);
    // A virtual IP unlike ours, to show which of the two ends up in the destination.
    withOtherIP.SetVirtualIP(0x99);
    CUpdateSessRoster change(CSessRosterInfo(withOtherIP, 0, CRtString()), 0);
    m_data.OnRosterUpdate(1, &change);
    ASSERT_EQ(0, m_data.SendGrantCtrlCommand(kB & ~0xFFu, 2, 7, 0));
    rttest::CSentData sent = Only();
    // The lookup by node finds the full id from the roster, low byte included.
    EXPECT_EQ(kB, sent.m_dest.GetBuffer());
    // The IP is our own and not the 0x99 the roster gave.
    EXPECT_EQ(VirtualIP(kA), sent.m_dest.GetVirtualIP());

    AddUser(kC);
    EXPECT_EQ(0, m_data.SendControlToAllUsers(11, 0));
    std::vector<rttest::CSentData> all = m_a->Sent();
    // One copy for each listed user; the earlier message was already cleared by Only.
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(kB, all[0].m_dest.GetBuffer());
    EXPECT_EQ(kC, all[1].m_dest.GetBuffer());
    // Byte 4 is the first after the 4-byte type and holds the command.
    EXPECT_EQ(11, all[1].m_bytes[4]);
}

TEST_F(AsMgrDataTest, SvcNotifyFlagsScreensAboveTheLevelOnlyWithSvc) {
    // 1280x720 itself is still within the level, and one pixel more in either direction is enough
    // to pass it. The first row is far above but has SVC off, so it stays 0.
    struct {
        bool m_svc;
        int m_width;
        int m_height;
        unsigned m_over;
    } const cases[] = {{false, 1920, 1080, 0}, {true, 1280, 720, 0}, {true, 1281, 720, 1},
                       {true, 1280, 721, 1},   {true, 640, 480, 0}};
    for (auto const& c : cases) {
        m_data.SetSvcSupportFlag(c.m_svc);
        EXPECT_EQ(0, m_data.SendSvcNotify(c.m_width, c.m_height));
        std::vector<rttest::CSentData> sent = m_a->Sent();
        // Cleared in each round, so the count of two below applies to this case alone.
        m_a->ClearSent();
        ASSERT_EQ(2u, sent.size());
        std::string wire = CWireBytes().U32(119).U8(c.m_over).U8(7).Str("");
        EXPECT_EQ(kAllChannel, sent[0].m_dest.GetBuffer());
        EXPECT_EQ(kAsChannel, sent[1].m_dest.GetBuffer());
        // Both channels get the same bytes with control priority, not the lower one used for frame
        // data.
        for (auto const& one : sent) {
            EXPECT_EQ(wire, one.m_bytes) << c.m_width << "x" << c.m_height;
            EXPECT_EQ(3u, static_cast<unsigned>(one.m_priority));
            EXPECT_EQ(2u, one.m_flag);
        }
    }
}

TEST_F(AsMgrDataTest, WithoutASessionEveryWriterFails) {
    m_data.Detach(0);
    EXPECT_EQ(1u, m_a->m_references);
    EXPECT_EQ("Detach", m_a->m_calls.back());
    // 1280 bytes make one whole sound message, so the failure below can't be put down to too
    // little sound.
    std::string pcm(1280, '\0');
    EXPECT_EQ(10001, m_data.SendShareInfo(0));
    EXPECT_EQ(10001, m_data.SendControlCommand(Sid(kB), 5, 1, 0));
    EXPECT_EQ(10001, m_data.SendAsfData(13, 100, Bytes(kChunk)));
    EXPECT_EQ(10001, m_data.SendAudioData(Bytes(pcm), 1280));
    // Sound offered without a session isn't kept, so it can't come out late after a new Attach.
    EXPECT_EQ(0u, m_data.GetAudioFill());
    // This one reports 0 even without a session, so its result doesn't tell a caller whether the
    // announcement went out.
    EXPECT_EQ(0, m_data.SendSvcNotify(100, 100));
    // A null session has its own code, 10005, apart from the 10001 of a failed send.
    EXPECT_EQ(10005, m_data.Attach(nullptr));
}

TEST_F(AsMgrDataTest, SecondAttachReplacesTheSession) {
    rttest::CFakeSession* other = AddSharingSession(m_bus, kA);
    ASSERT_EQ(0, m_data.Attach(other));
    // The old session's reference is released by the second Attach itself; the caller needs no
    // Detach in between.
    EXPECT_EQ(1u, m_a->m_references);
    EXPECT_EQ(2u, other->m_references);
}

TEST_F(AsMgrDataTest, OwnMessagesAreDroppedOthersPassedOn) {
    std::string wire = CWireBytes().U32(119).U8(0).U8(7).Str("");
    // The source equals the id set through SetUserInfo in SetUp, and that alone decides: the same
    // bytes from B are delivered below.
    m_data.OnReceiveData(Sid(kA), COrvoSID(kAllChannel), DATA_PRIORITY_LOWEST, 2, static_cast<unsigned>(wire.size()),
                         const_cast<unsigned char*>(Bytes(wire)), 0);
    EXPECT_TRUE(m_sink.m_received.empty());
    m_data.OnReceiveData(Sid(kB), COrvoSID(kAllChannel), DATA_PRIORITY_LOWEST, 2, static_cast<unsigned>(wire.size()),
                         const_cast<unsigned char*>(Bytes(wire)), 0);
    ASSERT_EQ(1u, m_sink.m_received.size());
    EXPECT_EQ(kB, m_sink.m_received[0].m_source.GetBuffer());
    EXPECT_EQ(wire, m_sink.m_received[0].m_bytes);
}

TEST_F(AsMgrDataTest, DepartureTellsTheControlSideByWordThenByNode) {
    AddUser(kB);
    AddUser(kB + 1);  // a second identifier of B's node replaces the entry
    // The list is keyed by node, so two ids that differ only in the low byte share one entry and
    // the later one wins.
    ASSERT_EQ(1u, m_data.GetUserList().size());
    EXPECT_EQ(kB + 1, m_data.GetUserList().begin()->second.m_id.GetBuffer());
    AddUser(kC, 1);  // never listed: told by word only
    AddUser(kB, 1);
    // The word passed on is the one in the departure, kB, although the entry held kB + 1.
    EXPECT_EQ((std::vector<unsigned>{kC, kB}), m_sink.m_left);
    // C was never listed, so no node is reported for it. B's node is reported once, with the low
    // byte cleared.
    EXPECT_EQ((std::vector<unsigned>{kB & ~0xFFu}), m_sink.m_nodesLeft);
    EXPECT_TRUE(m_data.GetUserList().empty());
}

// Part of the push-size table: pieces in, messages out, bytes kept.
TEST_F(AsMgrDataTest, SoundIsCutIntoWholeFrames) {
    // A message takes 1280 bytes. In the second row 2048 gives one message and keeps 768; 768 +
    // 2048 = 2816 gives two more and keeps 256. In the third, 600 + 600 = 1200 sends nothing until
    // 80 more complete it. In the last, 7681 bytes give six messages and leave 1.
    struct {
        // Sizes in bytes, not in samples.
        std::vector<int> m_pushes;
        std::vector<size_t> m_messages;  // after each push, in total
        unsigned m_kept;
    } const cases[] = {
        {{1280, 1280, 1280}, {1, 2, 3}, 0},
        {{2048, 2048}, {1, 3}, 256},
        {{600, 600, 80}, {0, 0, 1}, 0},
        {{2560 * 3 + 1}, {6}, 1},
    };
    for (auto const& c : cases) {
        // A new object and session for each row, because bytes left in the buffer would shift the
        // next row's cuts.
        CAsMgrData data;
        rttest::CFakeSession* session = AddSharingSession(m_bus, kA);
        ASSERT_EQ(0, data.Attach(session));
        m_bus.Pump();
        // 8000 samples are 16000 bytes, more than the largest push of 7681, so no push reads past
        // the end.
        std::vector<short> tone(8000, 1000);
        for (size_t i = 0; i < c.m_pushes.size(); ++i) {
            int ret = data.SendAudioData(reinterpret_cast<unsigned char const*>(tone.data()), c.m_pushes[i]);
            size_t total = session->Sent().size();
            EXPECT_EQ(c.m_messages[i], total);
            // The condition before the question mark covers both sides of the ||. A push that
            // completes no message returns 10001 although its bytes were kept: the third row gives
            // 10001, 10001, 0. Callers can't take that code as lost sound.
            EXPECT_EQ(total == 0 || (i > 0 && c.m_messages[i - 1] == total) ? 10001 : 0, ret);
        }
        EXPECT_EQ(c.m_kept, data.GetAudioFill());
        for (auto const& sent : session->Sent()) {
            EXPECT_EQ(kAsChannel, sent.m_dest.GetBuffer());
            EXPECT_EQ(1u, static_cast<unsigned>(sent.m_priority));
            EXPECT_EQ(2u, sent.m_flag);
            // Also keeps the subtraction of 8 below from wrapping round.
            ASSERT_GT(sent.m_bytes.size(), 8u);
            // The head is the type and the number of Speex bytes that follow, which must account
            // for the whole rest of the message.
            EXPECT_EQ(std::string(CWireBytes().U32(120).U32(static_cast<uint32_t>(sent.m_bytes.size() - 8))),
                      sent.m_bytes.substr(0, 8));
        }
        // The session stays on the bus after this round, while data goes out of scope, so the link
        // is cut first.
        data.Detach(0);
    }
}

}  // namespace
