/*
 * Runs the audio component against a fake engine and checks voice packets in both directions.
 * Packets fired by the fake engine must leave on the fixture's voice channel with the own id and
 * an added level word; packets handed to Receive must reach the fake's played list without that
 * word and feed the loudest-speaker report. The fake is one object shared by the process, so the
 * tests clear its records before the step they measure. Playing needs both CreateVoe and
 * StartReceive, in either order.
 */
#include "VoicePacket.h"

#include <gtest/gtest.h>

#include "AudioTestKit.h"
#include "FakeVoe.h"
#include "OrvoSvrPduBase.h"
#include "VoeEngine.h"

using namespace audiotest;
using rttest::CFakeVoe;

namespace {

// The audio session's fixed voice destination: type 6, number 3.
const unsigned kAudioDataWord = 0x00600300;

// Writes the most significant byte first, as the packet headers need: 0x20640032 becomes 20 64 00
// 32.
std::string Be32(unsigned aValue) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((aValue >> (24 - 8 * i)) & 0xFF);
    return out;
}

// Bytes run 1, 8, 15 and so on, wrapping at 256. Neighbouring bytes differ, so a payload shifted
// by a few bytes fails the comparison, which a constant fill would let through.
std::string Payload(size_t aLength) {
    std::string out;
    for (size_t i = 0; i < aLength; ++i) out += static_cast<char>(i * 7 + 1);
    return out;
}

// An engine packet: RTP version 2, payload type 97, sequence 0x1234, timestamp 0x01020304, SSRC
// 0xAAAAAAAA, then aPayload bytes.
std::string EnginePacket(size_t aPayload) {
    // Byte 0 is 0x80: version 2 with no extension bit. The payload starts at offset 12.
    return std::string("\x80\x61\x12\x34\x01\x02\x03\x04\xAA\xAA\xAA\xAA", 12) + Payload(aPayload);
}

// A received voice packet from aSsrc with the level word written by hand.
std::string VoicePacket(unsigned aSsrc, unsigned aLevel, size_t aPayload) {
    // Byte 0 is 0x90, version 2 with the extension bit set. The sender sits at offset 8, the level
    // word at 12 and the payload at 16, four bytes later than in an engine packet.
    return std::string("\x90\x61\x12\x34\x01\x02\x03\x04", 8) + Be32(aSsrc) + Be32(aLevel) + Payload(aPayload);
}

// A component with a ready engine that is already receiving, and an empty call log.
class CVoiceFixture : public CAudioFixture {
public:
    CVoiceFixture() {
        // The factory has to be in place before CreateVoe, which makes the engine.
        CVoeEngine::Instance().SetFactory(&CFakeVoe::Factory);
        EXPECT_EQ(0, m_pAudio->CreateVoe(FakeVm(), FakeContext()));
        m_pAudio->StartReceive();
        // Drops the calls made by CreateVoe and StartReceive, so that tests can compare exact call
        // counts.
        CFakeVoe::Instance().ClearCalls();
    }
};

}  // namespace

// The level word holds the payload length in its upper half and the energy in its lower half: 100
// is 0x0064, so energy 0x0123 gives 00 64 01 23. An empty payload and one of 1137 bytes send
// nothing.
TEST(VoicePacket, EnginePacketsBecomeVoicePacketsOfTheOwnIdWithTheirLevelWord) {
    struct {
        size_t payload;
        short energy;
        std::string levelWord;  // empty: nothing is sent
    } const rows[] = {
        {100, 0x0123, std::string("\x00\x64\x01\x23", 4)},
        {1136, -1, std::string("\x04\x70\xFF\xFF", 4)},  // 1148 bytes, the longest; energy keeps 16 bits
        {1137, 5, ""},
        {0, 5, ""},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.payload);
        CVoiceFixture audio;
        CFakeVoe::Instance().FireOnce(EnginePacket(row.payload), row.energy);
        auto sent = audio.m_voice.Sent();
        if (row.levelWord.empty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(kAudioDataWord, sent[0].first);
        // Three things change against the engine packet: 0x80 becomes 0x90, the engine's SSRC is
        // replaced by the own id, and the level word is inserted before the payload.
        std::string expected = std::string("\x90\x61\x12\x34\x01\x02\x03\x04", 8) + Be32(kOwnId) + row.levelWord +
                               Payload(row.payload);
        EXPECT_EQ(expected, sent[0].second);
    }
}

// The level word reads from the top as 4 bits of mixer channel, 12 bits of payload length and 16
// bits of energy: 0x20640000 | 50 is mixer 2, 100 bytes, energy 50. A wrong length stops playing
// but not measuring, while a bad mixer channel, the own SSRC or a short packet stops both.
TEST(VoicePacket, ReceivedPacketsArePlayedByMixerChannelAndMeasured) {
    struct {
        char const* name;
        std::string packet;
        bool played;
        bool measured;
    } const rows[] = {
        {"mixer 2, 116 bytes", VoicePacket(kUserA, 0x20640000 | 50, 100), true, true},
        {"length one more than its field", VoicePacket(kUserA, 0x20640000 | 50, 101), false, true},
        {"mixer 1, empty payload", VoicePacket(kUserA, 0x10000000 | 50, 0), true, true},
        {"mixer 3, longest engine packet", VoicePacket(kUserA, 0x34740000 | 50, 1140), true, true},
        {"mixer 0", VoicePacket(kUserA, 0x00640000 | 50, 100), false, false},
        {"mixer 4", VoicePacket(kUserA, 0x40640000 | 50, 100), false, false},
        {"mixer 15", VoicePacket(kUserA, 0xF0640000 | 50, 100), false, false},
        {"own SSRC", VoicePacket(kOwnId, 0x20640000 | 50, 100), false, false},
        {"15 bytes", VoicePacket(kUserA, 0x20640000 | 50, 0).substr(0, 15), false, false},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh component per row matters, because reports are limited in time and an earlier
        // row's report would hide the next one.
        CVoiceFixture audio;
        audio.Receive(kDataFlagVoice, row.packet);
        auto played = CFakeVoe::Instance().Played();
        // A new component reports on its first measured packet, so one event shows that the packet
        // was measured.
        EXPECT_EQ(row.measured ? 1u : 0u, audio.m_sink.Count(CAudioEvent::MAX_VOICE));
        if (!row.played) {
            EXPECT_TRUE(played.empty());
            continue;
        }
        ASSERT_EQ(1u, played.size());
        // Cuts out bytes 12 to 15, the level word, and puts byte 0 back to 0x80.
        std::string engine = row.packet.substr(0, 12) + row.packet.substr(16);
        engine[0] = '\x80';
        EXPECT_EQ(engine, played[0].second) << "header without the extension bit, then the payload";
    }
}

TEST(VoicePacket, MixerChannelsPickTheirOwnPlayChannelAndRebindToTheLatestSender) {
    CVoiceFixture audio;
    audio.Receive(kDataFlagVoice, VoicePacket(kUserA, 0x20040000, 4));
    audio.Receive(kDataFlagVoice, VoicePacket(kUserB, 0x20040000, 4));
    audio.Receive(kDataFlagVoice, VoicePacket(kUserB, 0x10040000, 4));
    auto played = CFakeVoe::Instance().Played();
    ASSERT_EQ(3u, played.size());
    EXPECT_EQ(played[0].first, played[1].first) << "mixer 2 keeps its channel for the next sender";
    EXPECT_NE(played[1].first, played[2].first);
    // B left: both channels are bound to B now and both are stopped.
    CFakeVoe::Instance().ClearCalls();
    // Two calls prove the rebinding: had mixer 2 stayed bound to A, B's leaving would stop just
    // one channel.
    audio.Roster(kUserB, 0, 1);
    auto calls = CFakeVoe::Instance().Calls();
    EXPECT_EQ(2u, calls.size());
}

TEST(VoicePacket, AfterStopReceiveTheNextPacketStopsThePlayChannelsAndIsNotPlayed) {
    CVoiceFixture audio;
    audio.Receive(kDataFlagVoice, VoicePacket(kUserA, 0x10040000, 4));
    audio.Receive(kDataFlagVoice, VoicePacket(kUserB, 0x30040000, 4));
    audio.m_pAudio->StopReceive();
    CFakeVoe::Instance().ClearCalls();
    // The log was cleared after StopReceive, so the stops seen below are made by this packet's
    // arrival.
    audio.Receive(kDataFlagVoice, VoicePacket(kUserA, 0x10040000, 4));
    auto calls = CFakeVoe::Instance().Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0u, calls[0].rfind("StopPlayChannel(", 0));
    EXPECT_EQ(0u, calls[1].rfind("StopPlayChannel(", 0));
    // Stopped channels are started again, on their engine channels, once receiving is back.
    audio.m_pAudio->StartReceive();
    CFakeVoe::Instance().ClearCalls();
    audio.Receive(kDataFlagVoice, VoicePacket(kUserA, 0x10040000, 4));
    calls = CFakeVoe::Instance().Calls();
    ASSERT_EQ(2u, calls.size());
    // StartPlay comes first with no CreatePlayChannel before it: the stopped channel kept its
    // engine channel.
    EXPECT_EQ(0u, calls[0].rfind("StartPlay(", 0));
}

TEST(VoicePacket, VoiceIsDroppedUntilTheEngineIsReadyAndAfterDestroyVoe) {
    CAudioFixture audio;
    CVoeEngine::Instance().SetFactory(&CFakeVoe::Factory);
    // Receiving is switched on before there is an engine, and stays on: the packet after CreateVoe
    // plays without a second StartReceive.
    audio.m_pAudio->StartReceive();
    audio.Receive(kDataFlagVoice, VoicePacket(kUserA, 0x10040000, 4));
    EXPECT_EQ(0u, audio.m_sink.Count(CAudioEvent::MAX_VOICE));
    ASSERT_EQ(0, audio.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    audio.Receive(kDataFlagVoice, VoicePacket(kUserA, 0x10040000, 4));
    EXPECT_EQ(1u, CFakeVoe::Instance().Played().size());
    CFakeVoe::Instance().ClearCalls();
    EXPECT_EQ(0, audio.m_pAudio->DestroyVoe());
    auto calls = CFakeVoe::Instance().Calls();
    // CreateVoe made engine channel 0 and the first mixer 1 packet made channel 1. Capture is
    // stopped too, although StartSend was not called.
    EXPECT_EQ((std::vector<std::string>{"StopRecord(1)", "StopPlayChannel(1)", "StopPlayChannel(0)"}), calls);
    audio.Receive(kDataFlagVoice, VoicePacket(kUserA, 0x10040000, 4));
    EXPECT_TRUE(CFakeVoe::Instance().Played().empty());
}

TEST(VoicePacket, LoudestSpeakerIsReportedAtMostOnceEvery3000MsByItsNodeId) {
    CVoiceFixture audio;
    // The low byte is a sub id; the report is expected to carry kUserA without it.
    unsigned const speaker = kUserA | 0x05;
    audio.Receive(kDataFlagVoice, VoicePacket(kUserB, 0x10040000, 4));
    audio.Receive(kDataFlagVoice, VoicePacket(speaker, 0x20040000 | 100, 4));
    // Six steps of 500 ms make exactly 3000 ms, which is not yet enough for a second report. The
    // speaker's packets along the way keep its energy inside the measuring window.
    for (int ms = 0; ms < 3000; ms += 500) {
        audio.m_clock.Advance(CRtTimeValue(0, 500000));
        audio.Receive(kDataFlagVoice, VoicePacket(speaker, 0x20040000 | 100, 4));
        audio.Receive(kDataFlagVoice, VoicePacket(kUserB, 0x10040000, 4));
    }
    // The first packet reported (B, silent, was the only sender); 3000 ms later nothing yet.
    auto reports = audio.m_sink.Of(CAudioEvent::MAX_VOICE);
    ASSERT_EQ(1u, reports.size());
    // 1000 microseconds, so 3001 ms have passed since the first report.
    audio.m_clock.Advance(CRtTimeValue(0, 1000));
    // A silent packet from B is enough to trigger the report, which still names the loudest sender
    // and not the one that just arrived.
    audio.Receive(kDataFlagVoice, VoicePacket(kUserB, 0x10040000, 4));
    reports = audio.m_sink.Of(CAudioEvent::MAX_VOICE);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(kUserA, reports[1].m_user) << "the speaker's node id word";
}
