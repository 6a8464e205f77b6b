/*
 * Drives an IQvVoeExWrapper engine through its interface and checks what it returns, calls back
 * and leaves on disk. The engine works in the folder given to InitVoiceEngine: it takes
 * capture.wav and results from there and writes calls.log and the play_N.wav files, so a test
 * prepares that folder and reads it back. StartRecord makes the engine deliver packets to the sink
 * from another thread; the sink stores them under its mutex, where the test waits for them and
 * compares them with the samples of the file. Recording has to end before the sink and the folder
 * go away, which the fixture's TearDown sees to.
 */
#include "IQvVoeExWrapper.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "MediaTools.h"
#include "TestSupport.h"

namespace {

struct CFrame {
    std::string packet;
    short energy;
    // Stays 0 until OnRecordData reports the PCM length in bytes for this frame.
    int pcmLength;
};

// Keeps what the capture thread hands over; can hold a callback until told.
class CRecordingVoeSink : public IQvVoeExWrapperSink {
public:
    void OnSendPacket(unsigned char* aPacket, int aLength, short aEnergy) override {
        std::unique_lock<std::mutex> lock(m_lock);
        m_frames.push_back({std::string(reinterpret_cast<char*>(aPacket), aLength), aEnergy, 0});
        m_inside = true;
        m_changed.notify_all();
        // Waiting releases the mutex, so Hold, Frames and WaitInside can run while the callback is
        // held. The 20 second limit lets a failing test end instead of hanging. Without a hold the
        // predicate is already true and the lock is kept throughout, so WaitInside can see
        // m_inside set only during a hold.
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return !m_hold; });
        m_inside = false;
    }
    void OnRecordData(unsigned char*, int aLength) override {
        std::lock_guard<std::mutex> guard(m_lock);
        // The length goes to the newest frame, so this pairs up correctly only if OnSendPacket
        // comes first for each frame.
        if (!m_frames.empty()) m_frames.back().pcmLength = aLength;
    }
    bool WaitFrames(size_t aCount) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_frames.size() >= aCount; });
    }
    std::vector<CFrame> Frames() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_frames;
    }
    void Hold(bool aHold) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_hold = aHold;
        m_changed.notify_all();
    }
    bool WaitInside() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_inside; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<CFrame> m_frames;
    bool m_hold = false;
    bool m_inside = false;
};

// Reads aWidth bytes as a big-endian number: 0x01 0x40 gives 1 * 256 + 64 = 320. The caller makes
// sure the bytes exist.
unsigned Be(std::string const& aBytes, size_t aOffset, size_t aWidth) {
    unsigned value = 0;
    for (size_t i = 0; i < aWidth; ++i) value = (value << 8) | static_cast<unsigned char>(aBytes[aOffset + i]);
    return value;
}

// The samples of a 16-bit WAV file's data chunk.
std::vector<int> WaveSamples(std::string const& aPath) {
    std::string wave = rttest::ReadFile(aPath);
    size_t data = wave.find("data");
    std::vector<int> samples;
    if (data == std::string::npos) return samples;
    // Skips the four-byte chunk name and its four-byte size. The size is not consulted: samples
    // run to the end of the file, and an odd last byte is dropped.
    for (size_t i = data + 8; i + 1 < wave.size(); i += 2) {
        // Narrowing to 16 bits restores the sign: bytes 0xff 0xff make 65535, which becomes -1.
        samples.push_back(static_cast<int16_t>(static_cast<unsigned char>(wave[i]) |
                                               (static_cast<unsigned char>(wave[i + 1]) << 8)));
    }
    return samples;
}

// The mean absolute value of aCount samples from aFrom on, the file looped.
short MeanAbsolute(std::vector<int> const& aSamples, size_t aFrom, size_t aCount) {
    long sum = 0;
    // The modulo needs a non-empty vector; the capture test asserts the sample count before it
    // calls this.
    for (size_t i = 0; i < aCount; ++i) sum += std::abs(aSamples[(aFrom + i) % aSamples.size()]);
    return static_cast<short>(sum / static_cast<long>(aCount));
}

std::vector<std::string> LogLines(std::string const& aFolder) {
    std::istringstream text(rttest::ReadFile(aFolder + "calls.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

class VoeStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory obeys this variable, so a value left in the environment would make the
        // creation below fail.
        unsetenv("QV_VOE_FAIL_CREATE");
        ASSERT_NE(0, CreateQvVoeExWrapper(&m_engine));
        ASSERT_NE(nullptr, m_engine);
        // File names are appended directly, so the folder must end in a slash.
        m_folder = m_dir.Path() + "/";
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a failed assertion in SetUp, when there may be no
        // engine.
        if (!m_engine) return;
        m_engine->StopRecord(1);
        // m_sink is a member of the fixture and is destroyed after TearDown, so the engine must
        // have let go of it by then.
        m_engine->SetVoeSink(nullptr);
    }

    rttest::CTempDir m_dir;
    std::string m_folder;
    IQvVoeExWrapper* m_engine = nullptr;
    CRecordingVoeSink m_sink;
};

}  // namespace

TEST(VoeStandInFactory, FailSwitchRefusesOrAnswersWithoutAnObject) {
    // "1" makes the call itself fail, while "2" reports success yet leaves the slot null, so a
    // caller has to check both the result and the pointer.
    struct {
        char const* value;
        int result;
        bool object;
    } const rows[] = {{"1", 0, false}, {"2", 1, false}, {"0", 1, true}, {nullptr, 1, true}};
    for (auto const& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "unset");
        if (row.value) {
            setenv("QV_VOE_FAIL_CREATE", row.value, 1);
        } else {
            unsetenv("QV_VOE_FAIL_CREATE");
        }
        // A stale value in the out slot is overwritten either way.
        static int s_stale;
        IQvVoeExWrapper* engine = reinterpret_cast<IQvVoeExWrapper*>(&s_stale);
        EXPECT_EQ(row.result, CreateQvVoeExWrapper(&engine));
        EXPECT_EQ(row.object, engine != nullptr);
    }
    unsetenv("QV_VOE_FAIL_CREATE");
    EXPECT_EQ(0, CreateQvVoeExWrapper(nullptr));
}

TEST_F(VoeStandInTest, EveryCallIsLoggedUnderItsObjectFromTheFactoryOn) {
    IQvVoeExWrapper* second = nullptr;
    ASSERT_NE(0, CreateQvVoeExWrapper(&second));
    ASSERT_NE(m_engine, second);
    // Only the addresses of these two matter: they are passed as pointers and expected back in the
    // log text.
    int vm = 0, context = 0;
    EXPECT_NE(0, m_engine->InitVoiceEngine(m_folder.c_str(), 0, reinterpret_cast<JavaVM*>(&vm),
                                           reinterpret_cast<jobject>(&context)));
    m_engine->SetProcessStatus(2, 0);
    m_engine->SetAecmMode(2);
    // The second object writes into its own folder only once it knows one.
    second->SetAecmMode(1);
    std::vector<std::string> lines = LogLines(m_folder);
    // The factory call came before any folder was known, yet it must be the first line. The other
    // three are the calls on m_engine; the call on the second object must not appear here.
    ASSERT_EQ(4u, lines.size());
    std::string name = lines[0].substr(0, lines[0].find(' '));
    EXPECT_EQ(name + " CreateQvVoeExWrapper() = 1", lines[0]);
    std::ostringstream init;
    init << name << " InitVoiceEngine(" << m_folder << ", 0, " << static_cast<void*>(&vm) << ", "
         << static_cast<void*>(&context) << ") = 1";
    EXPECT_EQ(init.str(), lines[1]);
    EXPECT_EQ(name + " SetProcessStatus(2, 0) = 1", lines[2]);
    EXPECT_EQ(name + " SetAecmMode(2) = 1", lines[3]);
    EXPECT_EQ(0, m_engine->InitVoiceEngine(nullptr, 0, nullptr, nullptr)) << "no folder, not ready";
}

TEST_F(VoeStandInTest, ResultsFileReplacesTheResultsItNames) {
    ASSERT_NE(0, m_engine->InitVoiceEngine(m_folder.c_str(), 0, nullptr, nullptr));
    // Written after InitVoiceEngine, so the engine has to pick the file up later than that.
    // SetProcessStatus is not named in it and keeps its usual 1.
    rttest::WriteFile(m_folder + "results", "SetAecmMode 0\nUnInitVoiceEngine 7\n");
    EXPECT_EQ(0, m_engine->SetAecmMode(2));
    EXPECT_EQ(7, m_engine->UnInitVoiceEngine());
    EXPECT_EQ(1, m_engine->SetProcessStatus(0, 1));
    EXPECT_EQ("SetAecmMode(2) = 0", LogLines(m_folder).at(2).substr(LogLines(m_folder)[2].find(' ') + 1));
}

TEST_F(VoeStandInTest, CaptureSendsPacedEncodedFramesOfTheLoopedFile) {
    ASSERT_TRUE(rttest::MakeToneWave(m_folder + "capture.wav", 440, 1));
    ASSERT_NE(0, m_engine->InitVoiceEngine(m_folder.c_str(), 0, nullptr, nullptr));
    m_engine->SetVoeSink(&m_sink);
    auto start = std::chrono::steady_clock::now();
    ASSERT_NE(0, m_engine->StartRecord(1));
    // One second of file is 50 frames: 60 frames went through the loop.
    ASSERT_TRUE(m_sink.WaitFrames(60));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_NE(0, m_engine->StopRecord(1));
    size_t count = m_sink.Frames().size();
    // Three frame periods, enough for a thread that was still running to add frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(count, m_sink.Frames().size()) << "StopRecord ended the thread";
    // Sixty frames have 59 gaps of 20 ms, 1180 ms in all; one period of slack brings the limit to
    // 1160 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(59 * 20 - 20)) << "paced at 20 ms a frame";

    std::vector<CFrame> frames = m_sink.Frames();
    std::vector<int> samples = WaveSamples(m_folder + "capture.wav");
    ASSERT_EQ(16000u, samples.size());
    for (size_t i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        std::string const& packet = frames[i].packet;
        // More than the 12 bytes of an RTP header, so there is a payload. The checks below read
        // the sequence number at offset 2 and the timestamp at offset 4, which grows by 320
        // samples a frame: frame 3 carries 960.
        ASSERT_GT(packet.size(), 12u);
        EXPECT_EQ(0x80, static_cast<unsigned char>(packet[0]));
        EXPECT_EQ(i, Be(packet, 2, 2));
        EXPECT_EQ(i * 320, Be(packet, 4, 4));
        EXPECT_EQ(640, frames[i].pcmLength);
        // Frame 55 starts at sample 17600, which wraps to 1600 in the 16000-sample file, so the
        // energy also proves the loop restarts at the right place.
        EXPECT_EQ(MeanAbsolute(samples, i * 320, 320), frames[i].energy);
    }
}

TEST_F(VoeStandInTest, CaptureNeedsASixteenKilohertzMonoFile) {
    ASSERT_NE(0, m_engine->InitVoiceEngine(m_folder.c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(0, m_engine->StartRecord(1)) << "no capture.wav";
    // A well-formed mono 16-bit file that differs only in its rate, so the refusal must come from
    // the 8000 Hz.
    ASSERT_EQ(0, rttest::RunShell("sox -n -r 8000 -c 1 -b 16 '" + m_folder + "capture.wav' synth 1 sine 440"));
    EXPECT_EQ(0, m_engine->StartRecord(1));
    rttest::WriteFile(m_folder + "capture.wav", "RIFF\x10\0\0\0WAVEdata\xff\xff\xff\x7f");
    EXPECT_EQ(0, m_engine->StartRecord(1)) << "a chunk longer than the file";
}

TEST_F(VoeStandInTest, SetVoeSinkReturnsOnlyOnceARunningCallbackHasReturned) {
    ASSERT_TRUE(rttest::MakeToneWave(m_folder + "capture.wav", 440, 1));
    ASSERT_NE(0, m_engine->InitVoiceEngine(m_folder.c_str(), 0, nullptr, nullptr));
    // Set before recording starts, so that the very first callback is held.
    m_sink.Hold(true);
    m_engine->SetVoeSink(&m_sink);
    ASSERT_NE(0, m_engine->StartRecord(1));
    ASSERT_TRUE(m_sink.WaitInside());
    std::atomic<bool> returned{false};
    std::thread clearing([&] {
        m_engine->SetVoeSink(nullptr);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned) << "still inside the callback";
    // Has to precede the join: the clearing thread waits for the callback, which otherwise stays
    // until its 20 second limit.
    m_sink.Hold(false);
    clearing.join();
    EXPECT_TRUE(returned);
    // Recording is still on here, so a steady count over the next 100 ms can only come from the
    // cleared sink.
    size_t count = m_sink.Frames().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(count, m_sink.Frames().size()) << "no callback after the sink was cleared";
}

TEST_F(VoeStandInTest, PlayChannelWritesWhatItDecodesAndCompletesTheHeaderAtEachStop) {
    ASSERT_TRUE(rttest::MakeToneWave(m_folder + "capture.wav", 440, 1));
    ASSERT_NE(0, m_engine->InitVoiceEngine(m_folder.c_str(), 0, nullptr, nullptr));
    m_engine->SetVoeSink(&m_sink);
    ASSERT_NE(0, m_engine->StartRecord(1));
    // The input calls below index frames up to 49, so at least 50 must have been captured.
    ASSERT_TRUE(m_sink.WaitFrames(50));
    m_engine->StopRecord(1);
    std::vector<CFrame> frames = m_sink.Frames();

    int channel = -1;
    ASSERT_NE(0, m_engine->CreatePlayChannel(&channel));
    ASSERT_GE(channel, 0);
    std::string path = m_folder + "play_" + std::to_string(channel) + ".wav";
    auto input = [&](size_t aFrom, size_t aTo) {
        for (size_t i = aFrom; i < aTo; ++i) {
            m_engine->InputPlayData(channel, reinterpret_cast<unsigned char*>(&frames[i].packet[0]),
                                    static_cast<int>(frames[i].packet.size()));
        }
    };
    input(0, 5);
    EXPECT_FALSE(rttest::ReadFile(path).size()) << "nothing before StartPlay";
    ASSERT_NE(0, m_engine->StartPlay(channel));
    // Starts again from frame 0, because the five packets sent before StartPlay must leave no
    // trace. 25 frames of 640 bytes and the 44-byte header make 16044 bytes.
    input(0, 25);
    m_engine->StopPlayChannel(channel);
    EXPECT_EQ(44u + 25 * 640, rttest::ReadFile(path).size());
    // A second StartPlay on the same channel continues the file: the final size covers all 50
    // frames.
    ASSERT_NE(0, m_engine->StartPlay(channel));
    input(25, 50);
    unsigned char header[] = {0x80, 0x61, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    EXPECT_EQ(0, m_engine->InputPlayData(channel, header, 12)) << "no payload";
    // Called without StopPlayChannel, so destroying the channel must complete the header as well.
    m_engine->DestroyPlayChannel(&channel);
    std::string wave = rttest::ReadFile(path);
    ASSERT_EQ(44u + 50 * 640, wave.size());
    // The data chunk size is little-endian at offset 40: 32000 is 0x7D00, stored as 00 7D 00. The
    // fourth byte is left out because it is zero for a file this small.
    EXPECT_EQ(50u * 640, static_cast<unsigned char>(wave[40]) | (static_cast<unsigned char>(wave[41]) << 8) |
                             (static_cast<unsigned char>(wave[42]) << 16));
    EXPECT_NEAR(440, rttest::SoxRoughFrequency(path), 22);
}

TEST(VoeStandInLibrary, ExportsOnlyTheFactory) {
    if (!rttest::HaveTool("nm")) GTEST_SKIP() << "nm not installed (Debian package binutils)";
    rttest::CTempDir dir;
    std::string listing = dir.Path() + "/symbols";
    ASSERT_EQ(0, rttest::RunShell(std::string("nm -D --defined-only ") + QVVOE_SHARED_LIBRARY + " > " + listing));
    std::istringstream lines(rttest::ReadFile(listing));
    std::string names;
    // The symbol name is the last field of each nm line. Joining all the names and comparing the
    // whole string makes an additional export fail the test.
    for (std::string line; std::getline(lines, line);) names += line.substr(line.rfind(' ') + 1) + " ";
    EXPECT_EQ("CreateQvVoeExWrapper ", names);
}
