// Received video through the decoder threads (RTP packets in, RGB565 pictures out) next to the
// ffmpeg tool's own single-thread decode and conversion of the same stream, for one stream and for
// four streams decoded side by side.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "H264Wire.h"
#include "IVideoSink.h"
#include "MediaTools.h"
#include "RtThreadManager.h"
#include "TestSupport.h"
#include "VideoThreadManager.h"

namespace {

const int kWidth = 1280;
const int kHeight = 720;
const int kFrames = 300;
const size_t kMaxPayload = 1100;

// 300 frames of 1280 x 720 as the conferencing encoder makes them, one key frame, so no backlog is
// ever cut while the packets wait; as RTP packets, and a last packet closing the last frame.
class CStream {
public:
    CStream() {
        m_path = m_dir.Path() + "/x.264";
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight) + ":rate=15 -frames:v " + std::to_string(kFrames) +
                              " -c:v libx264 -profile:v baseline -refs 1 -bf 0 -g 1000 -threads 1 -f h264 " + m_path;
        if (rttest::RunShell(command) != 0) return;
        uint16_t sequence = 0;
        uint32_t timestamp = 0;
        for (std::string const& unit : rttest::SplitAccessUnits(rttest::ReadFile(m_path))) {
            for (std::string const& packet : rttest::AccessUnitPackets(unit, sequence, timestamp, kMaxPayload)) {
                m_packets.push_back(packet);
            }
            timestamp += 6000;
            ++m_frames;
        }
        m_packets.push_back(rttest::RtpPacket(sequence, timestamp, std::string("\x09\xf0", 2)));
    }
    std::vector<std::string> const& Packets() const { return m_packets; }
    std::string const& Path() const { return m_path; }
    int Frames() const { return m_frames; }

private:
    rttest::CTempDir m_dir;
    std::string m_path;
    std::vector<std::string> m_packets;
    int m_frames = 0;
};

CStream const& Stream() {
    static CStream stream;
    return stream;
}

// Counts the pictures of every video; nothing else is looked at.
class CCountingSink : public IVideoSink {
public:
    void OnVideoData(const unsigned char*, int, int) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool WaitCount(int aCount) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(5), [&] { return m_count >= aCount; });
    }
    void OnOpenVideo(int) override {}
    void OnNewVideo(unsigned long, unsigned long) override {}
    void OnVideoClose(unsigned long, int) override {}
    void OnDecoderRelease(unsigned long, int) override {}
    void OnDeviceUpdate(unsigned long, unsigned long, int) override {}
    void OnResolutionChanged(unsigned long, int, int) override {}
    void OnDecoderResolutionChanged(unsigned long, int, int) override {}
    void OnChannelLiveUpdate(unsigned long, bool) override {}
    void OnSwitchToSoftDecode(unsigned long, bool) override {}
    void OnSwitchToSoftEncode(bool) override {}
    void OnEnrollCompleted() override {}
    void OnNeedChangeSvcLevel(bool, int, int) override {}
    void OnForceKeyFrame(unsigned long) override {}
    void OnSyncLayout(unsigned long) override {}
    void OnFullScreen(unsigned long, bool) override {}
    void OnPTZ(unsigned long, unsigned long) override {}
    void OnLoopVideo(unsigned long) override {}

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Seconds from the first packet filed to the last picture of every stream.
double DecodeSeconds(int aStreams) {
    CStream const& stream = Stream();
    CCountingSink sink;
    CVideoThreadManager manager;
    for (int video = 1; video <= aStreams; ++video) manager.NewThread(uint32_t(video) << 8, &sink);
    auto start = std::chrono::steady_clock::now();
    for (std::string const& packet : stream.Packets()) {
        for (int video = 1; video <= aStreams; ++video) {
            manager.InsertPacket(uint32_t(video) << 8, reinterpret_cast<const unsigned char*>(packet.data()),
                                 static_cast<int>(packet.size()));
        }
    }
    bool done = sink.WaitCount(aStreams * stream.Frames());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    manager.KillAllThread();
    return done ? seconds : 0;
}

void BM_DecoderThreadsVersusFfmpeg(benchmark::State& aState) {
    int const streams = static_cast<int>(aState.range(0));
    CRtThreadManager::Instance();
    if (Stream().Frames() != kFrames) {
        aState.SkipWithError("no stream: is ffmpeg installed?");
        return;
    }
    double total = 0;
    for (auto _ : aState) {
        double seconds = DecodeSeconds(streams);
        if (seconds == 0) {
            aState.SkipWithError("not every picture came out");
            return;
        }
        total += seconds;
    }
    double perRun = total / aState.iterations();
    double ffmpeg = rtbench::FfmpegBenchSeconds("-threads 1 -i " + Stream().Path() + " -pix_fmt rgb565le -f null -");
    double streamFps = kFrames / perRun;
    aState.counters["fps_per_stream"] = streamFps;
    aState.counters["ffmpeg_fps"] = ffmpeg > 0 ? kFrames / ffmpeg : 0;
    // Per-stream speed against ffmpeg's (target 0.9 or more).
    aState.counters["ratio_to_ffmpeg"] = ffmpeg > 0 ? streamFps / (kFrames / ffmpeg) : 0;
    aState.counters["total_fps"] = streams * streamFps;
    // Several streams against as many times one stream (target 0.75 or more with that many free cores).
    static double s_singleFps = 0;
    if (streams == 1) s_singleFps = streamFps;
    aState.counters["scaling"] = s_singleFps > 0 ? streamFps / s_singleFps : 0;
    aState.SetItemsProcessed(int64_t(aState.iterations()) * kFrames * streams);
}
BENCHMARK(BM_DecoderThreadsVersusFfmpeg)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
