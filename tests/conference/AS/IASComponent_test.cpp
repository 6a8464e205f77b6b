// The application-sharing component end to end: participants A, B and C, each a real component
// on the fake session bus, and a scripted conference side that answers share requests. Share,
// view, stop, departure and control flows, a forgery table of the messages only one party may
// send, annotations, and sharing sound.
#include "IASComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AS.h"
#include "AsTestKit.h"
#include "AtnObjects.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "QuietConfSinks.h"
#include "VideoPattern.h"

using namespace astest;
using rttest::CWireBytes;

namespace {

// Plays whole sharing sessions between three components on one bus and compares the events at each
// application, the bytes each session sends and the resulting states. A call on a component queues
// messages, Pump delivers them, and Take or TakeSent then reads and empties a record, so an
// expectation covers just the steps since the last one. The fixture's Share, View and BControls
// build on each other in that order. Messages that no component would send in that situation are
// written by hand and go out through Forge.
struct CParticipant {
    unsigned m_word = 0;
    rttest::CFakeSession* m_session = nullptr;
    IASComponent* m_component = nullptr;
    CRecordingAsSink m_sink;
    CAsMgr& Mgr() { return m_component->GetImpl()->GetMgr(); }
    std::vector<std::string> Take() {
        std::vector<std::string> events = m_sink.Events();
        m_sink.Clear();
        return events;
    }
};

class ASComponentTest : public ::testing::Test {
protected:
    // The order matters: channels must be on the bus before sessions enrol and learn them, and
    // each sink is set before Attach so that no event is missed.
    void SetUp() override {
        AddSharingChannels(m_bus);
        m_conference.reset(new CConferenceSide(m_bus));
        for (CParticipant* p : {&m_a, &m_b, &m_c}) {
            p->m_word = p == &m_a ? kA : p == &m_b ? kB : kC;
            p->m_session = AddSharingSession(m_bus, p->m_word);
            ASSERT_EQ(0, IASComponent::CreateInstance(&p->m_component));
            p->m_component->SetSink(&p->m_sink);
            ASSERT_EQ(0, p->m_component->Attach(p->m_session));
            COrvoRosterInfo own;
            own.SetNodeId(Sid(p->m_word));
            p->m_component->SetUserInfo(own);
        }
        // Delivers what enrolment queued before the user lists are filled, so a test starts with
        // an idle bus apart from its own messages.
        Pump();
        // Each participant's user list holds the others.
        for (CParticipant* p : {&m_a, &m_b, &m_c}) {
            for (CParticipant* other : {&m_a, &m_b, &m_c}) {
                if (other == p) continue;
                // The last argument tells the kind of change: 0 puts the user on the list, 1 in
                // the departure tests takes it off.
                CUpdateSessRoster change(CSessRosterInfo(Sid(other->m_word), 0, CRtString()), 0);
                p->m_component->GetImpl()->GetMgrData().OnRosterUpdate(1, &change);
            }
        }
    }
    // Runs before the fixture's members are destroyed, so the components go while their sessions,
    // sinks and bus still exist.
    void TearDown() override {
        for (CParticipant* p : {&m_a, &m_b, &m_c}) IASComponent::DestoryInstance(&p->m_component);
    }
    void Pump() { m_bus.Pump(); }
    // Raw bytes from a participant's session, as a forger would send them.
    void Forge(CParticipant& aFrom, unsigned aDest, std::string aBytes) {
        // Goes straight to the session, past the component and its state checks. aBytes is taken
        // by value because SendData wants a pointer to writable bytes.
        aFrom.m_session->SendData(COrvoSID(aDest), DATA_PRIORITY_LOWEST, 2, static_cast<unsigned>(aBytes.size()),
                                  reinterpret_cast<unsigned char*>(&aBytes[0]));
        Pump();
    }
    // Builds a control message (type 107). aSender is written into the body and is independent of
    // the session that sends it. The commands used by these tests are 2 offer, 5 request, 6
    // answer, 7 withdrawal, 8 giving back and 11 comment permission.
    static std::string Control(unsigned char aCommand, unsigned aParam, unsigned aSender) {
        return CWireBytes().U32(107).U8(aCommand).U32(aParam).U32(1).Str("").U32(aSender).U64(VirtualIP(aSender));
    }
    // Leaves A sharing and the others informed. The pump carries the request to the conference
    // side, its answer back and A's start notifies out. A failed ASSERT leaves only this helper,
    // not the calling test.
    void Share() {
        ASSERT_EQ(0, m_a.m_component->StartDesktopShare(SHARE_MODE_DESKTOP));
        Pump();
        ASSERT_EQ(AS_STATE_SHARING, m_a.Mgr().GetState());
    }
    // Needs a share already announced to the viewer. The state changes inside SubscribeWithMode,
    // so there is no pump; the viewer's request is still queued on return.
    void View(CParticipant& aViewer) {
        ASSERT_EQ(AS_STATE_AVAILABLE, aViewer.Mgr().GetState());
        aViewer.m_component->SubscribeWithMode(1);
        ASSERT_EQ(AS_STATE_VIEWING, aViewer.Mgr().GetState());
    }
    // B asks for control of A's share and A grants it.
    void BControls() {
        // B must be viewing. The first pump brings the request to A, which can only answer one it
        // has received; the second brings the answer to B.
        m_b.m_component->StartApplyControl();
        Pump();
        m_a.m_component->ApplyControlRsp(kB, true);
        Pump();
        ASSERT_FALSE(m_a.Mgr().IsControlFree());
    }
    std::vector<rttest::CSentData> TakeSent(CParticipant& aWho) {
        std::vector<rttest::CSentData> sent = aWho.m_session->Sent();
        aWho.m_session->ClearSent();
        return sent;
    }

    // Declared first so that it is destroyed last: the conference side and the participants refer
    // to it.
    rttest::CFakeSessionBus m_bus;
    std::unique_ptr<CConferenceSide> m_conference;
    CParticipant m_a, m_b, m_c;
};

TEST_F(ASComponentTest, ShareViewAndStop) {
    EXPECT_EQ(COMPONENT_TYPE_AS, m_a.m_component->GetComponentType());
    // Drops the messages of enrolment, so that sent[0] below is the share request.
    m_a.m_session->ClearSent();
    Share();
    std::vector<rttest::CSentData> sent = TakeSent(m_a);
    // The request (103) goes out first; the two start notifies (108 and 110) follow once the
    // conference side has granted it.
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(std::string(CWireBytes().U32(103).U32(kA).U8(0)), sent[0].m_bytes);
    EXPECT_EQ(std::string(CWireBytes().U32(108).U8(0).Sid(kA, VirtualIP(kA)).U8(18)), sent[1].m_bytes);
    EXPECT_EQ(std::string(CWireBytes().U32(110).U8(0).Sid(kA, VirtualIP(kA))), sent[2].m_bytes);
    for (auto const& one : sent) EXPECT_EQ(kAllChannel, one.m_dest.GetBuffer());
    // Despite its name the event carries a result: 0 here after a grant, 10001 in the refused
    // case.
    EXPECT_EQ(std::vector<std::string>{"ShareFailure 0"}, m_a.Take());
    // B received two start notifies, 108 and 110, and reports the channel state twice.
    EXPECT_EQ((std::vector<std::string>{"ChannelState 1", "ChannelState 1"}), m_b.Take());
    EXPECT_EQ(kA, m_b.Mgr().GetRemoteShareId().GetBuffer());

    View(m_b);
    EXPECT_EQ(std::vector<std::string>{"StartDeskTop"}, m_b.Take());
    sent = TakeSent(m_b);
    ASSERT_EQ(1u, sent.size());
    // A viewer's request goes to the session's own identifier, not to a channel. The byte after
    // type 109 is 1 for joining and 0 for leaving, as the message after the stop shows.
    EXPECT_EQ(kSessionId, sent[0].m_dest.GetBuffer());
    EXPECT_EQ(std::string(CWireBytes().U32(109).U8(1).Sid(kB, VirtualIP(kB))), sent[0].m_bytes);
    // Other modes, or leaving while not viewing, do nothing.
    m_c.m_component->SubscribeWithMode(5);
    m_c.m_component->SubscribeWithMode(0);
    EXPECT_EQ(AS_STATE_AVAILABLE, m_c.Mgr().GetState());
    EXPECT_TRUE(TakeSent(m_c).empty());

    m_a.m_component->StopDesktopShare();
    Pump();
    EXPECT_EQ(AS_STATE_IDLE, m_a.Mgr().GetState());
    EXPECT_EQ(AS_STATE_VIEW_ENDED, m_b.Mgr().GetState());
    EXPECT_EQ(std::vector<std::string>{"StopDeskTop"}, m_b.Take());
    // Ending the view must also end the browser's thread, or it would outlive the share it was
    // showing.
    EXPECT_FALSE(m_b.Mgr().GetBrowser().HasThread());
    sent = TakeSent(m_b);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(std::string(CWireBytes().U32(109).U8(0).Sid(kB, VirtualIP(kB))), sent[0].m_bytes);
    // C only saw the share available: it ends without a leave request.
    EXPECT_EQ(AS_STATE_VIEW_ENDED, m_c.Mgr().GetState());
    EXPECT_TRUE(TakeSent(m_c).empty());
}

TEST_F(ASComponentTest, RefusedShareRequest) {
    m_conference->m_answer = 3;
    m_a.m_component->StartDesktopShare(SHARE_MODE_DESKTOP);
    Pump();
    EXPECT_EQ(AS_STATE_IDLE, m_a.Mgr().GetState());
    EXPECT_EQ(std::vector<std::string>{"ShareFailure 10001"}, m_a.Take());
    // B never hears of a refused request, since the start notifies follow only a grant.
    EXPECT_EQ(AS_STATE_INITIAL, m_b.Mgr().GetState());
}

TEST_F(ASComponentTest, MediaBeforeTheGrantDoesNothing) {
    std::string frame = rttest::MakeI420Pattern(320, 240, 0);
    // 1280 bytes are 640 samples, exactly one Speex frame, so the accepted call at the end of this
    // test yields one message with nothing held back.
    std::string pcm(1280, '\x10');
    m_a.m_session->ClearSent();
    EXPECT_EQ(10001, m_a.m_component->SetScreenInfo(320, 240, 12));
    EXPECT_EQ(10001, m_a.m_component->SendScreenData(320, 240, 12, reinterpret_cast<unsigned char*>(&frame[0]),
                                                      static_cast<int>(frame.size()), false, true));
    EXPECT_EQ(10001, m_a.m_component->SendAudioData(reinterpret_cast<unsigned char*>(&pcm[0]), 1280, 0));
    EXPECT_TRUE(m_a.m_session->Sent().empty());
    // Paused, the sound is not sent either.
    Share();
    m_a.m_component->PauseDesktopShare();
    EXPECT_EQ(AS_STATE_SHARE_PAUSED, m_a.Mgr().GetState());
    m_a.m_session->ClearSent();
    EXPECT_EQ(10001, m_a.m_component->SendAudioData(reinterpret_cast<unsigned char*>(&pcm[0]), 1280, 0));
    EXPECT_TRUE(m_a.m_session->Sent().empty());
    m_a.m_component->ContinueDesktopShare();
    EXPECT_EQ(AS_STATE_SHARING, m_a.Mgr().GetState());
    // The same call that was refused twice before succeeds now, so pausing had not ended the
    // share.
    EXPECT_EQ(0, m_a.m_component->SendAudioData(reinterpret_cast<unsigned char*>(&pcm[0]), 1280, 0));
    EXPECT_EQ(1u, m_a.m_session->Sent().size());
}

// Every access unit A sends reaches B's application byte for byte, in order.
TEST_F(ASComponentTest, ScreenFramesReachTheViewer) {
    Share();
    View(m_b);
    m_a.m_component->SetScreenInfo(320, 240, 12);
    const int kFrames = 8;
    for (int i = 0; i < kFrames; ++i) {
        std::string frame = rttest::MakeI420Pattern(320, 240, i);
        m_a.m_component->SendScreenData(320, 240, 12, reinterpret_cast<unsigned char*>(&frame[0]),
                                        static_cast<int>(frame.size()), false, true);
    }
    // The frames are not all out when SendScreenData returns, so the wait pumps until eight
    // complete ones were sent. B's side passes them on in its own time, hence the second wait.
    ASSERT_TRUE(WaitUntil([&] {
        Pump();
        return ChunkedFrames(m_a.m_session->Sent()).size() >= static_cast<size_t>(kFrames);
    }));
    Pump();
    ASSERT_TRUE(WaitUntil([&] { return m_b.m_sink.FrameCount() >= static_cast<size_t>(kFrames); }));
    std::vector<CChunkedFrame> sent = ChunkedFrames(m_a.m_session->Sent());
    std::vector<std::string> received = m_b.m_sink.Frames();
    // Equal counts are required before the loop, which indexes both lists with the same i.
    ASSERT_EQ(sent.size(), received.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].m_bytes, received[i]) << "frame " << i;
    std::vector<std::string> events = m_b.m_sink.Events();
    auto data = std::find(events.begin(), events.end(), "Data 2 0 0");
    // The search stops at the first data event and returns that position when it finds nothing, so
    // inequality means that Initialize came earlier.
    EXPECT_NE(data, std::find(events.begin(), data, "Initialize 320 240"));
    m_a.m_component->StopDesktopShare();
    Pump();
}

TEST_F(ASComponentTest, ControlRequestGrantActionsAndGiveBack) {
    Share();
    View(m_b);
    View(m_c);
    m_a.Take();
    m_b.Take();
    m_c.Take();
    m_b.m_session->ClearSent();
    m_b.m_component->StartApplyControl();
    std::vector<rttest::CSentData> sent = TakeSent(m_b);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(kA, sent[0].m_dest.GetBuffer());
    // Byte 4 is the command, right behind the four-byte type: 5 asks for control.
    EXPECT_EQ(5, sent[0].m_bytes[4]);
    Pump();
    EXPECT_EQ(std::vector<std::string>{"ControlRequest " + std::to_string(kB)}, m_a.Take());

    m_a.m_session->ClearSent();
    EXPECT_EQ(1, m_a.m_component->ApplyControlRsp(kB, true));
    sent = TakeSent(m_a);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(kB, sent[0].m_dest.GetBuffer());
    // Only the command 6 and its parameter 1, granted, are compared: five bytes from offset 4,
    // without the sender fields behind them.
    EXPECT_EQ(std::string(CWireBytes().U8(6).U32(1)), sent[0].m_bytes.substr(4, 5));
    Pump();
    EXPECT_EQ(std::vector<std::string>{"ApplyControl 1"}, m_b.Take());
    EXPECT_EQ(kB, m_a.Mgr().GetControllerId().GetBuffer());
    EXPECT_EQ(kB, m_a.Mgr().GetRemoteControllerWord());

    _tagActionNode action;
    // The text is exactly 12 characters and is copied without its closing zero; a longer one must
    // not be used with this count.
    memcpy(action.m_bytes, "MOUSE-CLICK!", 12);
    m_b.m_component->SendKeyBoardOrMouseData(action);
    Pump();
    EXPECT_EQ(std::vector<std::string>{"Action"}, m_a.Take());
    EXPECT_EQ(std::vector<std::string>{"MOUSE-CLICK!"}, m_a.m_sink.m_actions);

    // A second viewer is refused at once, and A's application is not asked.
    m_c.m_component->StartApplyControl();
    Pump();
    EXPECT_TRUE(m_a.Take().empty());
    EXPECT_EQ(std::vector<std::string>{"ApplyControl 0"}, m_c.Take());

    m_b.m_component->CancleApplyCtrlRqst();
    Pump();
    EXPECT_EQ(std::vector<std::string>{"ControlGivenBack"}, m_a.Take());
    // Giving back frees both records of the controller, the identifier and the word checked below,
    // so another viewer can be granted control.
    EXPECT_TRUE(m_a.Mgr().IsControlFree());
    EXPECT_EQ(0u, m_a.Mgr().GetRemoteControllerWord());
}

TEST_F(ASComponentTest, NotViewingSendsNoControlRequestOrAction) {
    Share();
    m_b.m_session->ClearSent();
    // 0 tells the caller that no request went out; a viewer making the same call gets 1.
    EXPECT_EQ(0, m_b.m_component->StartApplyControl());
    _tagActionNode action = {};
    m_b.m_component->SendKeyBoardOrMouseData(action);
    m_b.m_component->CancleApplyCtrlRqst();
    EXPECT_TRUE(m_b.m_session->Sent().empty());
}

TEST_F(ASComponentTest, OfferAndWithdrawal) {
    Share();
    View(m_b);
    m_b.Take();
    EXPECT_EQ(10001, m_a.m_component->GrantCtrlRqst(0x0F0F0F00));
    // The first word names nobody on A's list and is refused. This one is B's with the low byte
    // cleared, 0x01100200, so an offer finds the user by node and not by the full identifier.
    EXPECT_EQ(0, m_a.m_component->GrantCtrlRqst(kB & ~0xFFu));
    Pump();
    EXPECT_EQ(std::vector<std::string>{"GrantOffer"}, m_b.Take());
    m_b.m_component->GrantCtrlRsp(true);
    Pump();
    EXPECT_TRUE(m_a.Mgr().IsControlFree());  // an answer to an offer changes nothing

    // Leaves a request pending at A without an answer, which is what the withdrawal below needs to
    // have an effect.
    m_b.m_component->StartApplyControl();
    Pump();
    m_a.Take();
    Forge(m_b, kA, Control(7, 0, kB));
    EXPECT_EQ(std::vector<std::string>{"RequestWithdrawn"}, m_a.Take());
    // The request is no longer pending: a second withdrawal says nothing.
    Forge(m_b, kA, Control(7, 0, kB));
    EXPECT_TRUE(m_a.Take().empty());
}

TEST_F(ASComponentTest, DeparturesOfTheControllerAndOfTheSharer) {
    Share();
    View(m_b);
    BControls();
    m_a.Take();
    CUpdateSessRoster gone(CSessRosterInfo(Sid(kB), 0, CRtString()), 1);
    m_a.m_component->GetImpl()->GetMgrData().OnRosterUpdate(1, &gone);
    // A's application hears that control came back before it hears of the departure. The code is 3
    // for a controller who leaves; B gets 2 below when the sharer leaves.
    EXPECT_EQ((std::vector<std::string>{"ControlGivenBack", "ShareFailure 3"}), m_a.Take());
    EXPECT_TRUE(m_a.Mgr().IsControlFree());

    // The controller's node leaves under another identifier word: the node frees the control.
    CUpdateSessRoster back(CSessRosterInfo(Sid(kB), 0, CRtString()), 0);
    m_a.m_component->GetImpl()->GetMgrData().OnRosterUpdate(1, &back);
    BControls();
    m_a.Take();
    // kB + 1 is 0x01100202: another word on B's node 0x011002. The control is freed all the same,
    // but no event is raised, unlike the exact match above.
    CUpdateSessRoster otherWord(CSessRosterInfo(Sid(kB + 1), 0, CRtString()), 1);
    m_a.m_component->GetImpl()->GetMgrData().OnRosterUpdate(1, &otherWord);
    EXPECT_TRUE(m_a.Take().empty());
    EXPECT_TRUE(m_a.Mgr().IsControlFree());

    m_b.Take();
    CUpdateSessRoster sharerGone(CSessRosterInfo(Sid(kA), 0, CRtString()), 1);
    m_b.m_component->GetImpl()->GetMgrData().OnRosterUpdate(1, &sharerGone);
    // The viewer learns the reason first and only then that the picture stops.
    EXPECT_EQ((std::vector<std::string>{"ShareFailure 2", "StopDeskTop"}), m_b.Take());
    EXPECT_EQ(AS_STATE_VIEW_ENDED, m_b.Mgr().GetState());
    EXPECT_FALSE(m_b.Mgr().GetBrowser().HasThread());
}

TEST_F(ASComponentTest, AdmissionAndCommentPermission) {
    Share();
    View(m_b);
    BControls();
    m_b.Take();
    m_a.m_component->AdmissionControl(0);
    Pump();
    // Withdrawing admission also takes the control from B, who holds it at this point.
    EXPECT_TRUE(m_a.Mgr().IsControlFree());
    EXPECT_EQ(std::vector<std::string>{"Admission 1"}, m_b.Take());
    m_a.m_session->ClearSent();
    EXPECT_EQ(0, m_a.m_component->AllowOthersComment(true));
    std::vector<rttest::CSentData> sent = TakeSent(m_a);
    // A's list holds B and C, and two messages go out. Byte 4 of the first is command 11.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(11, sent[0].m_bytes[4]);
    Pump();
    EXPECT_TRUE(m_b.Take().empty());
}

// One row per rule: a third participant's message that only another party may send changes
// nothing and raises nothing.
TEST_F(ASComponentTest, ForgeriesOfAThirdParticipant) {
    Share();
    View(m_b);
    BControls();
    // B asks again and the request is lost on its way (A would refuse it at once): B's own request
    // stays pending, so that only the sender's check keeps C's answer from B's application.
    m_bus.SetCarrier(2, [](rttest::CFakeSession&, COrvoSID const&, DATA_Priority, std::string const&) {});
    ASSERT_EQ(1, m_b.m_component->StartApplyControl());
    // An empty carrier ends the dropping; the rows below need messages to be delivered again.
    m_bus.SetCarrier(2, rttest::CFakeSessionBus::CCarrier());
    Pump();
    m_a.Take();
    m_b.Take();
    m_c.Take();
    // Kept for comparison: no row may redirect the browser to another source.
    COrvoSID remoteOfB = m_b.Mgr().GetBrowser().GetRemoteId();

    struct {
        char const* m_name;
        CParticipant* m_victim;
        unsigned m_dest;
        std::string m_bytes;
    } const rows[] = {
        {"action_while_b_controls", &m_a, kA, CWireBytes().U32(104).Str("FORGED-CLICK")},
        {"give_back", &m_a, kA, Control(8, 0, kC)},
        {"withdraw", &m_a, kA, Control(7, 0, kC)},
        {"answer_to_viewer", &m_b, kB, Control(6, 1, kC)},
        {"offer_to_viewer", &m_b, kB, Control(2, 0, kC)},
        {"start_notify_while_viewing", &m_b, kAllChannel, CWireBytes().U32(108).U8(0).Sid(kC, VirtualIP(kC)).U8(18)},
        {"start_notify_ex_while_viewing", &m_b, kAllChannel, CWireBytes().U32(110).U8(0).Sid(kC, VirtualIP(kC))},
        {"stop_notify_of_another", &m_b, kAllChannel, CWireBytes().U32(108).U8(1).Sid(kC, VirtualIP(kC)).U8(18)},
        {"stop_notify_ex_naming_a", &m_b, kAllChannel, CWireBytes().U32(110).U8(1).Sid(kA, VirtualIP(kA))},
        {"grant_without_request", &m_a, kA, CWireBytes().U32(103).U32(kA).U8(2)},
        {"own_request_seen", &m_a, kAllChannel, CWireBytes().U32(103).U32(kC).U8(0)},
    };
    // The rows share one set-up that is not rebuilt. A message that does change something fails
    // its own row and may fail later ones, so look at the first failure.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.m_name);
        Forge(m_c, row.m_dest, row.m_bytes);
        EXPECT_TRUE(row.m_victim->Take().empty());
        EXPECT_EQ(AS_STATE_SHARING, m_a.Mgr().GetState());
        EXPECT_FALSE(m_a.Mgr().IsControlFree());
        EXPECT_EQ(kB, m_a.Mgr().GetRemoteControllerWord());
        EXPECT_EQ(AS_STATE_VIEWING, m_b.Mgr().GetState());
        EXPECT_EQ(kA, m_b.Mgr().GetRemoteShareId().GetBuffer());
        // The browser keeps its own copy of the source beside the manager's GetRemoteShareId, and
        // both have to stay as they were.
        EXPECT_EQ(remoteOfB.GetBuffer(), m_b.Mgr().GetBrowser().GetRemoteId().GetBuffer());
        EXPECT_TRUE(m_a.m_sink.m_actions.empty());
    }
    // A notify naming A from C does not make a share available at a fresh participant either.
    m_c.Take();
    m_c.m_component->SubscribeWithMode(0);
    EXPECT_EQ(AS_STATE_VIEWING, m_b.Mgr().GetState());
}

TEST_F(ASComponentTest, NotifyNamingAnotherNodeMakesNoShareAvailable) {
    // C sends a notify that names A, so sender and named node differ and B ignores it.
    Forge(m_c, kAllChannel, CWireBytes().U32(110).U8(0).Sid(kA, VirtualIP(kA)));
    EXPECT_EQ(AS_STATE_INITIAL, m_b.Mgr().GetState());
    EXPECT_TRUE(m_b.Take().empty());
    // kC + 2 is 0x01100303, another word on C's own node, so this notify counts. B then stores the
    // identifier named in the message, not the sender's.
    Forge(m_c, kAllChannel, CWireBytes().U32(110).U8(0).Sid(kC + 2, VirtualIP(kC)));
    EXPECT_EQ(AS_STATE_AVAILABLE, m_b.Mgr().GetState());
    EXPECT_EQ(kC + 2, m_b.Mgr().GetRemoteShareId().GetBuffer());
}

// The capture is made before the fixture writes its first line.
struct CLogFirst {
    rttest::CLogCapture m_log;
};
// Base classes are built in the order listed and destroyed in reverse, so the log is captured
// before the bus exists and until after it is gone. Swapping the two would lose the first lines.
class ASComponentLogTest : public CLogFirst, public ASComponentTest {};

TEST_F(ASComponentLogTest, AnnotationsAndActionsLeaveNoBytesInTheLog) {
    Share();
    View(m_b);
    BControls();
    qxnconf::CQXAntPointer pointer;
    // A text that can be searched for in the log afterwards; it travels inside the annotation.
    std::string name = "ANNOTATION-SECRET";
    pointer.SetName(reinterpret_cast<unsigned char*>(&name[0]), static_cast<int>(name.size()));
    pointer.SetUserID(kA);
    pointer.SetAtnObjectID(77);
    m_b.Take();
    EXPECT_EQ(0, m_a.m_component->SendAnnotationDataNew(&pointer));
    Pump();
    EXPECT_EQ(std::vector<std::string>{"NewAnt"}, m_b.Take());
    ASSERT_EQ(1u, m_b.m_sink.m_annotations.size());
    EXPECT_EQ("167 " + std::to_string(kA) + " 77", m_b.m_sink.m_annotations[0]);
    m_a.m_component->SendAnnotationDataDel(kA, 77);
    m_a.m_component->SendAnnotationDataCls();
    Pump();
    // Deleting one object names its identifier; clearing names none.
    EXPECT_EQ((std::vector<std::string>{"DeleteAnt 77", "DeleteAll"}), m_b.Take());

    _tagActionNode action;
    memcpy(action.m_bytes, "ACTIONSECRET", 12);
    m_b.m_component->SendKeyBoardOrMouseData(action);
    Pump();
    EXPECT_EQ(std::vector<std::string>{"ACTIONSECRET"}, m_a.m_sink.m_actions);
    m_a.m_component->StopDesktopShare();
    Pump();
    std::string text = m_log.Text();
    // Shows that the capture worked. With an empty log the two absence checks below would pass
    // without proving anything.
    EXPECT_NE(std::string::npos, text.find("[AS]"));
    EXPECT_EQ(std::string::npos, text.find("ANNOTATION-SECRET"));
    EXPECT_EQ(std::string::npos, text.find("ACTIONSECRET"));
}

// Sound reaches every participant, whatever its state, as 1280-byte frames.
TEST_F(ASComponentTest, SharingSoundIsDecodedEverywhere) {
    Share();
    View(m_b);
    // Three frames' worth of samples in a single call, 3840 bytes, which has to be split into
    // three messages.
    std::vector<short> tone(640 * 3);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<short>((i % 32) * 500);
    EXPECT_EQ(0, m_a.m_component->SendAudioData(reinterpret_cast<unsigned char*>(tone.data()), 640 * 3 * 2, 0));
    Pump();
    // C never subscribed, so its sound shows that decoding does not depend on viewing.
    for (CParticipant* p : {&m_b, &m_c}) {
        std::vector<std::string> audio;
        for (std::string const& event : p->m_sink.Events())
            if (event.rfind("Audio", 0) == 0) audio.push_back(event);
        EXPECT_EQ(std::vector<std::string>(3, "Audio 1280"), audio);
        EXPECT_EQ(3u * 1280, p->m_sink.Sound().size());
    }
    // A frame longer than what follows, or than 1024 bytes, is dropped.
    Forge(m_c, kAsChannel, CWireBytes().U32(120).U32(100).Raw("short"));
    // All 1025 announced bytes are present here, so the size limit alone must reject the frame;
    // the one before it announces 100 bytes and brings 5.
    Forge(m_c, kAsChannel, CWireBytes().U32(120).U32(1025).Raw(std::string(1025, 'x')));
    EXPECT_EQ(3u * 1280, m_b.m_sink.Sound().size());
}

TEST_F(ASComponentTest, UnknownTypesAndShortMessagesAreOnlyLogged) {
    Share();
    m_a.Take();
    // In order: an identifier cut before its virtual IP, two bytes too short for a type, a notify
    // with an odd second byte, a control message ending after its parameter, and a bare type.
    for (std::string bytes : {std::string(CWireBytes().U32(109).U8(1).Sid(kC)), std::string("\x01\x02", 2),
                              std::string(CWireBytes().U32(119).U8(0).U8(7).Str("")),
                              std::string(CWireBytes().U32(107).U8(3).U32(1)), std::string(CWireBytes().U32(105))})
        Forge(m_c, kA, bytes);
    EXPECT_TRUE(m_a.Take().empty());
    EXPECT_EQ(AS_STATE_SHARING, m_a.Mgr().GetState());
}

TEST_F(ASComponentTest, AnnouncementsWithoutAKnownShareChangeNothing) {
    // A is not sharing, so this stop must do nothing. The stop notify is then sent by hand for a
    // share that B never heard of.
    m_a.m_component->StopDesktopShare();
    m_b.m_session->ClearSent();
    Forge(m_a, kAllChannel, CWireBytes().U32(110).U8(1).Sid(kA, VirtualIP(kA)));
    EXPECT_EQ(AS_STATE_INITIAL, m_b.Mgr().GetState());
    EXPECT_TRUE(m_b.Take().empty());
    // An empty user list: no comment permission is sent.
    CAS lonely;
    EXPECT_EQ(0, lonely.AllowOthersComment(true));
}

TEST(ASComponentFacade, DestroyClearsThePointer) {
    IASComponent* component = nullptr;
    ASSERT_EQ(0, IASComponent::CreateInstance(&component));
    ASSERT_NE(nullptr, component);
    EXPECT_EQ(10005, component->Attach(nullptr));
    EXPECT_EQ(0, IASComponent::DestoryInstance(&component));
    EXPECT_EQ(nullptr, component);
    // A null pointer is accepted and gives 0 again, so a teardown may call this after an instance
    // is already gone.
    EXPECT_EQ(0, IASComponent::DestoryInstance(&component));
}

}  // namespace
