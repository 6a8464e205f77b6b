#include "WebrtcVoe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "AudioTestKit.h"
#include "MediaTools.h"
#include "SessionRelay.h"

using namespace audiotest;

namespace {

// The mixer stamps mixer channel 1 into the level word of every voice packet it forwards.
void StampMixerChannel1(std::string& aBytes) {
    if (aBytes.size() >= 16) aBytes[12] = static_cast<char>((aBytes[12] & 0x0F) | 0x10);
}

std::vector<std::string> CallNames(std::string const& aLog) {
    std::istringstream text(aLog);
    std::vector<std::string> names;
    for (std::string line; std::getline(text, line);) {
        size_t space = line.find(' ');
        size_t open = line.find('(');
        if (space == std::string::npos || open == std::string::npos) continue;
        std::string name = line.substr(space + 1, open - space - 1);
        // The configuration calls are told apart by their arguments.
        if (name == "SetProcessStatus" || name == "SetAecmMode") name = line.substr(space + 1, line.find(')') - space);
        names.push_back(name);
    }
    return names;
}

}  // namespace

// A and B share the one engine of the process: B configures it first, then A, so the engine's
// capture goes to A, which sends; the relay mixes it to B on its own thread and B plays it.
TEST(WebrtcVoeEndToEnd, ToneCapturedByOneComponentIsPlayedByTheOtherThroughTheMixer) {
    CAudioFixture b(kUserB);
    std::string folder = b.m_work.Path() + "/";
    ASSERT_TRUE(rttest::MakeToneWave(folder + "capture.wav", 440, 3));
    rttest::CFakeSession* sessionA = b.m_bus.AddSession(CSessionKey(0x10, 1), COrvoSID(kUserA));
    IAudioComponent* a = nullptr;
    IAudioComponent::CreateInstance(&a);
    CRecordingAudioSink sinkA;
    a->SetSink(&sinkA);
    OnMain([&] {
        a->Attach(sessionA);
        b.m_bus.Pump();
    });
    rttest::CSessionRelay mixer(b.m_bus, kDataFlagVoice, &StampMixerChannel1);

    ASSERT_EQ(0, b.m_pAudio->CreateVoe(FakeVm(), FakeContext()));
    ASSERT_EQ(0, a->CreateVoe(FakeVm(), FakeContext()));
    b.m_pAudio->StartReceive();
    ASSERT_EQ(0, a->StartSend(1));
    for (int i = 0; i < 200 && mixer.Carried() < 150; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(mixer.Carried(), 150u) << "3 s of voice";
    a->StopSend();
    OnMain([] {});
    EXPECT_EQ(0, b.m_pAudio->DestroyVoe());

    // B heard A: the loudest speaker is A, and B's play channel holds the tone.
    auto loudest = b.m_sink.Of(CAudioEvent::MAX_VOICE);
    ASSERT_FALSE(loudest.empty());
    EXPECT_EQ(kUserA, loudest[0].m_user);
    std::string playFile;
    size_t playSize = 0;
    for (std::string const& name : rttest::ListDir(folder)) {
        size_t size = name.rfind("play_", 0) == 0 ? rttest::ReadFile(folder + name).size() : 0;
        if (size > playSize) {
            playSize = size;
            playFile = folder + name;
        }
    }
    ASSERT_GT(playSize, 44u + 100 * 640) << "at least 2 s played";
    double frequency = rttest::SoxRoughFrequency(playFile);
    EXPECT_NEAR(440, frequency, 22) << playFile;

    std::vector<std::string> names = CallNames(rttest::ReadFile(folder + "calls.log"));
    std::vector<std::string> configuration = {"SetVoeSink",          "SetProcessStatus(0, 1)", "SetAecmMode(2)",
                                              "SetProcessStatus(1, 1)", "SetProcessStatus(2, 0)", "CreatePlayChannel",
                                              "StartPlay"};
    std::vector<std::string> expected = {"CreateQvVoeExWrapper", "InitVoiceEngine"};
    expected.insert(expected.end(), configuration.begin(), configuration.end());
    expected.insert(expected.end(), configuration.begin(), configuration.end());
    expected.push_back("StartRecord");
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(names.begin(), names.begin() + expected.size()));
    // B may open its play channel for the first packet before A's last step is logged.
    EXPECT_NE(names.end(), std::find(names.begin() + expected.size(), names.end(), "SetProcessStatus(3, 1)"));
    EXPECT_EQ(1, std::count(names.begin(), names.end(), "InitVoiceEngine"));

    OnMain([&] { IAudioComponent::DestoryInstance(&a); });
}
