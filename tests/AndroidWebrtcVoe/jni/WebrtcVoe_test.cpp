/*
 * Checks the audio component's calls, its control PDUs and its handling of session events, on a
 * fake engine that records what it is asked to do. Tests act through m_pAudio, or feed in PDUs,
 * roster changes and user status, then compare the engine calls, the control PDUs sent, the
 * session's calls and resources, and the events at the sink. The engine and its call log are
 * shared by the components of the process, so tests clear the log before the step they measure.
 * Exact first-create logs need a process in which the engine has not been made yet.
 */
#include "WebrtcVoe.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "AudioTestKit.h"
#include "FakeVoe.h"
#include "PduWire.h"
#include "VoeEngine.h"

using namespace audiotest;
using rttest::CFakeVoe;
using rttest::CWireBytes;

namespace {

// Every component of these tests runs on the fake engine; one engine object per test process.
class CFakeVoeFixture : public CAudioFixture {
public:
    // The base fixture has already attached and enrolled the component; the factory just has to be
    // set before the first CreateVoe.
    explicit CFakeVoeFixture(unsigned aRole = 0, unsigned aOwnId = kOwnId) : CAudioFixture(aOwnId, aRole) {
        CVoeEngine::Instance().SetFactory(&CFakeVoe::Factory);
    }
    CFakeVoe& Voe() { return CFakeVoe::Instance(); }
    // With the trailing slash, because the folder is compared with the argument of InitVoiceEngine
    // as logged.
    std::string Folder() const { return m_work.Path() + "/"; }
    size_t SessionCalls(char const* aName) { return m_pSession->CountCalls(aName); }
};

// Builds PDU 18: the type byte, who asks, whose microphone is meant, then a 32-bit flag where 0
// closes and non-zero opens.
std::string PassOrBack(unsigned aRequester, unsigned aTarget, int aFlag) {
    return CWireBytes().U8(18).Sid(aRequester).Sid(aTarget).I32(aFlag);
}

// Builds PDU 11 with aCount speakers. Ids step by 0x100 and flags alternate, so a count of 2 gives
// 0x01000500 with 0 and 0x01000600 with 1.
std::string SpeakerNotice(unsigned aCount) {
    CWireBytes bytes;
    bytes.U8(11).Sid(kUserA).Sid(kOwnId).U8(aCount);
    for (unsigned i = 0; i < aCount; ++i) bytes.U32(0x01000500 + (i << 8)).I32(i % 2);
    return bytes;
}

// The calls a successful CreateVoe makes in this order, whether or not it also had to create the
// engine.
std::vector<std::string> const kConfiguration = {"SetVoeSink(set)", "SetProcessStatus(0,1)", "SetAecmMode(2)",
                                                 "SetProcessStatus(1,1)", "SetProcessStatus(2,0)"};

// Flattens the parts in order, so an expected log can be put together from the shared
// configuration and the calls special to a test.
std::vector<std::string> Join(std::vector<std::vector<std::string>> const& aParts) {
    std::vector<std::string> out;
    for (auto const& part : aParts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace

// Three creates are compared: one that makes the engine, a repeat on the same component, and one
// on a second component. Creation and initialisation may appear in the first log alone.
TEST(WebrtcVoe, FirstCreateMakesAndInitialisesTheEngineLaterOnesOnlyConfigureIt) {
    CFakeVoeFixture audio;
    std::string init = "InitVoiceEngine(" + audio.Folder() + ",0)";
    ASSERT_EQ(0, audio.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    EXPECT_EQ(Join({{"CreateQvVoeExWrapper", init}, kConfiguration, {"CreatePlayChannel", "StartPlay(0)"}}),
              audio.Voe().Calls());

    // The same component again: its fourth play channel is still playing.
    audio.Voe().ClearCalls();
    ASSERT_EQ(0, audio.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    // Neither CreatePlayChannel nor StartPlay is repeated.
    EXPECT_EQ(kConfiguration, audio.Voe().Calls());

    // A second component shares the engine and starts a fourth play channel of its own.
    IAudioComponent* second = nullptr;
    IAudioComponent::CreateInstance(&second);
    audio.Voe().ClearCalls();
    // This component has no session attached; CreateVoe does not need one.
    ASSERT_EQ(0, second->CreateVoe(FakeVm(), FakeContext()));
    // Engine channel 0 belongs to the first component, so the second gets channel 1.
    EXPECT_EQ(Join({kConfiguration, {"CreatePlayChannel", "StartPlay(1)"}}), audio.Voe().Calls());
    OnMain([&] { IAudioComponent::DestoryInstance(&second); });
    EXPECT_EQ(nullptr, second);
}

// Fails the steps one after another and checks where the next CreateVoe picks up: a missing engine
// is created again, while an engine that failed to initialise is kept and just initialised again.
TEST(WebrtcVoe, FailedEngineStepsAreTriedAgainByTheNextCreate) {
    CFakeVoeFixture audio;
    std::string init = "InitVoiceEngine(" + audio.Folder() + ",0)";
    EXPECT_EQ(-1, audio.m_pAudio->CreateVoe(nullptr, FakeContext()));
    EXPECT_EQ(-1, audio.m_pAudio->CreateVoe(FakeVm(), nullptr));
    // Null arguments are refused before the engine is touched.
    EXPECT_TRUE(audio.Voe().Calls().empty());

    // A scripted 0 makes the next call of that name fail; the call after it works again.
    audio.Voe().Script("CreateQvVoeExWrapper", {0});
    EXPECT_EQ(-1, audio.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    EXPECT_EQ(-1, audio.m_pAudio->DestroyVoe()) << "no engine yet";
    audio.Voe().Script("InitVoiceEngine", {0});
    EXPECT_EQ(-1, audio.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    EXPECT_EQ(-1, audio.m_pAudio->StartSend(1)) << "voice is not ready";
    // The failed creation is not followed by an initialisation, which gives two creations but one
    // InitVoiceEngine.
    EXPECT_EQ((std::vector<std::string>{"CreateQvVoeExWrapper", "CreateQvVoeExWrapper", init}), audio.Voe().Calls());

    audio.Voe().ClearCalls();
    ASSERT_EQ(0, audio.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    // Starts with the initialisation: the engine object from the previous attempt is used again.
    EXPECT_EQ(Join({{init}, kConfiguration, {"CreatePlayChannel", "StartPlay(0)"}}), audio.Voe().Calls());
    EXPECT_TRUE(audio.m_log.Text().find("16 AVComponent: my_WebrtcVoe::CreateVoe, m_pVoeWrapper Init Failed") !=
                std::string::npos);
}

TEST(WebrtcVoe, WorkFolderDefaultsToTheDeviceFolderWithoutASetting) {
    CFakeVoeFixture audio;
    // Replaces the settings with a section that names no folder. The component already exists by
    // now, so the test also relies on the folder being looked up as late as CreateVoe.
    rttest::WriteFile(audio.m_log.Home() + "/conf/qxnor.ini", "[AUDIO]\n");
    ASSERT_EQ(0, audio.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    // Index 1 is the call right after the engine's creation, so this needs a CreateVoe that has to
    // make the engine.
    EXPECT_EQ("InitVoiceEngine(/sdcard/quillon/,0)", audio.Voe().Calls().at(1));
}

// The first StartRecord is scripted to fail. StartSend then returns -1 and leaves out
// SetProcessStatus(3,1), which is why the log shows two StartRecord calls but one status call.
TEST(WebrtcVoe, SendingStartsCaptureAndStoppingEndsIt) {
    CFakeVoeFixture audio;
    ASSERT_EQ(0, audio.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    audio.Voe().ClearCalls();
    audio.Voe().Script("StartRecord", {0});
    EXPECT_EQ(-1, audio.m_pAudio->StartSend(7));
    EXPECT_EQ(0, audio.m_pAudio->StartSend(7));
    EXPECT_EQ(0, audio.m_pAudio->StopSend());
    EXPECT_EQ((std::vector<std::string>{"StartRecord(7)", "StartRecord(7)", "SetProcessStatus(3,1)", "StopRecord(1)"}),
              audio.Voe().Calls());
}

// Each row runs on a fresh component attached and enrolled as kOwnId; the engine is shared.
struct CEdgeCase {
    // Shown with a failure through SCOPED_TRACE, to tell which row broke.
    char const* name;
    // Given to the fixture's constructor, so the component already has the role when run starts.
    unsigned role;
    // A failed ASSERT inside returns from this function alone, so the remaining rows still run.
    std::function<void(CFakeVoeFixture&)> run;
};

TEST(WebrtcVoe, ComponentEdgeCases) {
    std::vector<CEdgeCase> const cases = {
        {"host's first own open waits 3 s, the next goes at once", kRoleHost,
         [](CFakeVoeFixture& a) {
             a.AddChannel(kCommandChannel, 4);
             // Starts at a value the call should not return, so the check also fails if the call
             // never ran.
             int result = -1;
             OnMain([&] { result = a.m_pAudio->OpenAudio(1, 0); });
             EXPECT_EQ(0, result);
             a.Elapse(2);
             EXPECT_TRUE(a.m_control.Sent().empty()) << "not before 3 s";
             // 2 s and 1 s add up to the 3 s of waiting.
             a.Elapse(1);
             auto sent = a.m_control.Sent();
             ASSERT_EQ(1u, sent.size());
             EXPECT_EQ(kCommandChannel, sent[0].first);
             EXPECT_EQ(PassOrBack(kOwnId, kOwnId, 1), sent[0].second);
             // Now 7 s after the open; a repeating 3 s timer would have sent a second PDU at 6 s.
             a.Elapse(4);
             EXPECT_EQ(1u, a.m_control.Sent().size()) << "the timer fired once";
             OnMain([&] { a.m_pAudio->OpenAudio(0, 0); });
             // Sent without letting time pass: the wait applies to the first open and not to this
             // close.
             ASSERT_EQ(2u, a.m_control.Sent().size());
             EXPECT_EQ(PassOrBack(kOwnId, kOwnId, 0), a.m_control.Sent()[1].second);
         }},
        {"an own open before the command channel is repeated when it comes", 0,
         [](CFakeVoeFixture& a) {
             OnMain([&] { a.m_pAudio->OpenAudio(1, 0); });
             // Empties the record after the early open, so what is found below was sent because
             // the channel appeared.
             a.m_control.Clear();
             a.AddChannel(kCommandChannel, 4);
             auto sent = a.m_control.Sent();
             ASSERT_EQ(1u, sent.size());
             EXPECT_EQ(kCommandChannel, sent[0].first);
             EXPECT_EQ(PassOrBack(kOwnId, kOwnId, 1), sent[0].second);
             // A closed own microphone is not reopened by a later command channel.
             OnMain([&] { a.m_pAudio->OpenAudio(0, 0); });
             a.m_control.Clear();
             // A second, different command channel, as the repeat is tied to a channel being
             // added.
             a.AddChannel(kCommandChannel + 1, 4);
             EXPECT_TRUE(a.m_control.Sent().empty());
         }},
        {"another user's microphone: known by its node id, unknown refused", 0,
         [](CFakeVoeFixture& a) {
             a.AddChannel(kCommandChannel, 4);
             a.Roster(kUserA, 0, 0);
             // Both start at values that differ from the expected results, 10001 and 0.
             int unknown = 0, known = -1;
             OnMain([&] {
                 unknown = a.m_pAudio->OpenAudio(0, kUserB);
                 known = a.m_pAudio->OpenAudio(1, kUserA + 7);
             });
             EXPECT_EQ(10001, unknown);
             auto sent = a.m_control.Sent();
             // One PDU for two calls: the refused one sent nothing.
             ASSERT_EQ(1u, sent.size());
             EXPECT_EQ(0, known);
             // The call named kUserA + 7, but the request carries the id stored in the roster,
             // kUserA.
             EXPECT_EQ(PassOrBack(kOwnId, kUserA, 1), sent[0].second);
         }},
        {"PDU 18 naming this user opens and closes its microphone", 0,
         [](CFakeVoeFixture& a) {
             // Set-up may already have set the status, so the checks count from here.
             size_t before = a.SessionCalls("SetUseStatus");
             a.Receive(kDataFlagAvControl, PassOrBack(kUserA, kOwnId, 5));
             // Opens a microphone that flag 5 already opened. The status is not set again, but the
             // sink still gets a confirmation, which makes three in the end.
             a.Receive(kDataFlagAvControl, PassOrBack(kUserA, kOwnId, 1));
             EXPECT_EQ(before + 1, a.SessionCalls("SetUseStatus")) << "the status changed once";
             a.Receive(kDataFlagAvControl, PassOrBack(kUserA, kOwnId, 0));
             EXPECT_EQ(before + 2, a.SessionCalls("SetUseStatus"));
             auto confirms = a.m_sink.Of(CAudioEvent::OPEN_CONFIRM);
             ASSERT_EQ(3u, confirms.size());
             EXPECT_TRUE(confirms[0].m_first) << "a non-zero flag passes";
             EXPECT_TRUE(confirms[1].m_first);
             EXPECT_FALSE(confirms[2].m_first);
         }},
        {"PDU 18 naming another user is ignored", 0,
         [](CFakeVoeFixture& a) {
             size_t before = a.SessionCalls("SetUseStatus");
             a.Receive(kDataFlagAvControl, PassOrBack(kUserA, kUserB, 1));
             EXPECT_EQ(0u, a.m_sink.Count(CAudioEvent::OPEN_CONFIRM));
             EXPECT_EQ(before, a.SessionCalls("SetUseStatus"));
         }},
        {"active speakers: up to 6 reported, 7 not at all", 0,
         [](CFakeVoeFixture& a) {
             // One too many drops the whole notice; it is not cut down to the first 6.
             a.Receive(kDataFlagAvControl, SpeakerNotice(7));
             a.Receive(kDataFlagAvControl, SpeakerNotice(0));
             EXPECT_EQ(0u, a.m_sink.Count(CAudioEvent::ACTIVE_SPEAKER));
             a.Receive(kDataFlagAvControl, SpeakerNotice(2));
             auto speakers = a.m_sink.Of(CAudioEvent::ACTIVE_SPEAKER);
             // Two speakers give two separate events, in the order of the PDU. The flag arrives in
             // m_second: 0 gives false, 1 gives true.
             ASSERT_EQ(2u, speakers.size());
             EXPECT_EQ(0x01000500u, speakers[0].m_user);
             EXPECT_TRUE(speakers[0].m_first);
             EXPECT_FALSE(speakers[0].m_second);
             EXPECT_EQ(0x01000600u, speakers[1].m_user);
             EXPECT_TRUE(speakers[1].m_second);
         }},
        {"a telephone user publishes codec 45 and no device status", 0,
         [](CFakeVoeFixture& a) {
             a.AddChannel(kCommandChannel, 4);
             COrvoRosterInfo phone;
             phone.SetNodeId(COrvoSID(kUserA));
             phone.SetRole(kRoleTelephone);
             // Has to be stored before the roster event below, because the role is looked up when
             // the user appears.
             a.m_confData.Put(phone);
             a.Roster(kUserA, 0x08000000, 0);
             a.Roster(kUserB, 0x48000000, 0);
             // A alone causes the one resource; B, which has no telephone role, adds none.
             ASSERT_EQ(1u, a.m_pSession->m_resources.size());
             COrvoResource const& codec = a.m_pSession->m_resources[0].GetRecord();
             EXPECT_EQ(27u, codec.GetType());
             EXPECT_EQ(45u, codec.GetValue());
             EXPECT_EQ(kOwnId, codec.GetSecondWord());
             EXPECT_EQ(0, a.m_pSession->m_resources[0].GetUpdateType());
             EXPECT_TRUE(a.m_control.Sent().empty()) << "the take-back request is built, not sent";
             auto status = a.m_sink.Of(CAudioEvent::DEVICE_STATUS);
             // The single event is B's, so A's status was held back although its roster entry
             // carried one.
             ASSERT_EQ(1u, status.size());
             EXPECT_EQ(kUserB, status[0].m_user);
             EXPECT_TRUE(status[0].m_first);
             EXPECT_TRUE(status[0].m_second);
         }},
        {"the H.323 codec is published only after a successful call", 0,
         [](CFakeVoeFixture& a) {
             OnMain([&] {
                 a.m_pAudio->SetSupportH323(true, 8);
                 // A non-zero argument means the call failed, so nothing is published.
                 a.m_pAudio->SetConfVoipCodec(5);
             });
             EXPECT_TRUE(a.m_pSession->m_resources.empty());
             OnMain([&] {
                 // Publishes with the value 8 set earlier, which outlived the failed call. Value 8
                 // gives codec 45, and 18 afterwards gives 40.
                 a.m_pAudio->SetConfVoipCodec(0);
                 a.m_pAudio->SetSupportH323(true, 18);
                 a.m_pAudio->SetConfVoipCodec(0);
             });
             ASSERT_EQ(2u, a.m_pSession->m_resources.size());
             EXPECT_EQ(45u, a.m_pSession->m_resources[0].GetRecord().GetValue());
             EXPECT_EQ(0, a.m_pSession->m_resources[0].GetUpdateType());
             EXPECT_EQ(40u, a.m_pSession->m_resources[1].GetRecord().GetValue());
             // The first publication carries update type 0 and the change of an already published
             // codec carries 2.
             EXPECT_EQ(2, a.m_pSession->m_resources[1].GetUpdateType());
         }},
        {"DestoryInstance empties the engine's sink and the caller's pointer", 0,
         [](CFakeVoeFixture& a) {
             ASSERT_EQ(0, a.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
             // Leaves just the calls made by the destruction in the log.
             a.Voe().ClearCalls();
             a.Destroy();
             EXPECT_EQ(nullptr, a.m_pAudio);
             EXPECT_EQ(nullptr, a.Voe().Sink());
             auto calls = a.Voe().Calls();
             ASSERT_FALSE(calls.empty());
             // The sink goes first, before the play channel is given back, so the engine no longer
             // calls into a component that is being taken down.
             EXPECT_EQ("SetVoeSink(null)", calls.front());
             EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(), [](std::string const& aCall) {
                           return aCall.rfind("DestroyPlayChannel(", 0) == 0;
                       })) << "the fourth play channel, the only one made, is given back";
         }},
        {"a failed enrolment detaches; a successful one turns the data cipher off", 0,
         [](CFakeVoeFixture& a) {
             EXPECT_EQ(1u, a.SessionCalls("SetOption"));
             // 4355, the data cipher: the fake starts it at 0, so only what was set tells.
             EXPECT_EQ((std::vector<std::pair<unsigned, int>>{{4355u, 0}}), a.m_pSession->OptionsSet());
             rttest::CFakeSession* other = a.m_bus.AddSession(CSessionKey(0x10, 2), COrvoSID(kUserB));
             // Any result other than 0 would do; it must be set before Pump delivers the
             // enrolment.
             other->m_enrollResult = 40001;
             IAudioComponent* second = nullptr;
             IAudioComponent::CreateInstance(&second);
             OnMain([&] {
                 second->Attach(other);
                 a.m_bus.Pump();
             });
             // There is no SetOption here, so a failed enrolment leaves the cipher option alone.
             // The last OpenWith leaves the session without a sink, as the next check shows.
             EXPECT_EQ((std::vector<std::string>{"OpenWith", "Enroll", "Detach", "OpenWith"}), other->Calls());
             EXPECT_EQ(nullptr, other->m_pSink);
             OnMain([&] { IAudioComponent::DestoryInstance(&second); });
         }},
    };
    for (CEdgeCase const& edge : cases) {
        SCOPED_TRACE(edge.name);
        // The fixture is destroyed at the end of each round, so sessions, sinks and clocks do not
        // carry over; the engine does.
        CFakeVoeFixture audio(edge.role);
        edge.run(audio);
    }
}

// An own id with a sub id: the telephone codec names the own id, the H.323 codec the own node id.
TEST(WebrtcVoe, CodecOwnerIsTheOwnIdForATelephoneUserAndTheOwnNodeIdForH323) {
    // Differs from kOwnId in the low byte, without which the two owners could not be told apart.
    unsigned const ownWithSubId = kOwnId | 0x05;
    CFakeVoeFixture audio(0, ownWithSubId);
    COrvoRosterInfo phone;
    phone.SetNodeId(COrvoSID(kUserA));
    phone.SetRole(kRoleTelephone);
    audio.m_confData.Put(phone);
    // The telephone user comes first, so its codec is resource 0 and the H.323 one is resource 1.
    audio.Roster(kUserA, 0, 0);
    OnMain([&] {
        audio.m_pAudio->SetSupportH323(true, 8);
        audio.m_pAudio->SetConfVoipCodec(0);
    });
    auto const& resources = audio.m_pSession->m_resources;
    ASSERT_EQ(2u, resources.size());
    EXPECT_EQ(ownWithSubId, resources[0].GetRecord().GetSecondWord());
    EXPECT_EQ(kOwnId, resources[1].GetRecord().GetSecondWord());
    EXPECT_EQ(45u, resources[1].GetRecord().GetValue());
}

// The entry is added under kUserA and removed under kUserA + 5. Both the play channel and the
// roster entry must be found by the node id, without the sub id.
TEST(WebrtcVoe, RosterRemovalWithASubIdFindsTheEntryAndReleasesItsPlayChannel) {
    CFakeVoeFixture audio;
    ASSERT_EQ(0, audio.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    audio.m_pAudio->StartReceive();
    audio.Roster(kUserA, 0x08000000, 0);
    // A voice packet of A's on mixer channel 1 binds play channel 1 to A.
    std::string packet = CWireBytes().U8(0x90).U8(97).Raw(std::string(6, '\0')).Raw(std::string("\x01\x00\x03\x00", 4))
                             .Raw(std::string("\x10\x04\x00\x10", 4)).Raw("abcd");
    // The level word 10 04 00 10 means mixer 1, 4 bytes of payload and energy 16, which matches
    // "abcd".
    audio.Receive(kDataFlagVoice, packet);
    audio.Voe().ClearCalls();
    audio.Roster(kUserA + 5, 0, 1);
    // CreateVoe took engine channel 0, so A's packet got channel 1.
    EXPECT_EQ((std::vector<std::string>{"StopPlayChannel(1)"}), audio.Voe().Calls());
    // Starts at 0, the success value, so that 10001 can only come from the call.
    int result = 0;
    OnMain([&] { result = audio.m_pAudio->OpenAudio(1, kUserA); });
    EXPECT_EQ(10001, result) << "the entry stored under A's node id is gone";
}

// A's packet on mixer 2 first binds a play channel to A; the rows then send status words for A and
// watch whether that channel is stopped.
TEST(WebrtcVoe, UserStatusKeepsThePlayChannelOnlyWhileTheMicrophoneIsOpen) {
    CFakeVoeFixture audio;
    ASSERT_EQ(0, audio.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    audio.m_pAudio->StartReceive();
    std::string packet = CWireBytes().U8(0x90).U8(97).Raw(std::string(6, '\0')).Raw(std::string("\x01\x00\x03\x00", 4))
                             .Raw(std::string("\x20\x04\x00\x10", 4)).Raw("abcd");
    audio.Receive(kDataFlagVoice, packet);
    // Cleared once and not per row, so the calls add up over the loop. The releasing row therefore
    // has to stay last: a row after it would still find the stop in the log.
    audio.Voe().ClearCalls();
    struct {
        unsigned status;
        bool flag;
        bool open;
        bool released;
    } const rows[] = {{0x02000000, false, true, false}, {0x48000000, true, true, false}, {0x40000000, true, false, true}};
    for (auto const& row : rows) {
        SCOPED_TRACE(row.status);
        audio.OnSession([&](ISessionClientSink& aSink) {
            aSink.OnUserStatus(COrvoSID(kUserA), COrvoSID(kUserA), 0, row.status);
        });
        auto status = audio.m_sink.Of(CAudioEvent::DEVICE_STATUS);
        ASSERT_FALSE(status.empty());
        // Events pile up over the rows, so the last one belongs to this row.
        EXPECT_EQ(kUserA, status.back().m_user);
        EXPECT_EQ(row.flag, status.back().m_first);
        EXPECT_EQ(row.open, status.back().m_second);
        auto calls = audio.Voe().Calls();
        // Play channel 2 got engine channel 1, after the fourth one.
        EXPECT_EQ(row.released, std::find(calls.begin(), calls.end(), "StopPlayChannel(1)") != calls.end());
    }
}
