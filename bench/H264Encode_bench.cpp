// Encoding 300 camera frames of 640 x 480 through the wrapper, next to the x264 command line with
// the wrapper's settings on the same pictures in the same run (both give the same bitstream but
// for the tool's SEI); ratio = wrapper CPU time / tool CPU time.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "IOrvoEncoder.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;
const int kFps = 15;
const int kFrames = 300;
const size_t kPictureSize = size_t(kWidth) * kHeight * 3 / 2;

// The wrapper's x264 settings for a 640 x 480 planar camera picture (512 kbit/s average).
const char* const kX264Settings =
    " --threads 1 --sync-lookahead 0 --ref 1 --keyint 150 --scenecut 0 --bframes 0 --b-adapt 0 --no-cabac"
    " --partitions i4x4,i8x8 --no-8x8dct --weightp 0 --no-weightb --me dia --subme 1 --no-mixed-refs"
    " --trellis 0 --aq-mode 0 --no-mbtree --rc-lookahead 0 --qpmin 25 --qpmax 34 --qpstep 2"
    " --bitrate 512 --vbv-maxrate 614 --vbv-bufsize 307 --vbv-init 0.9 --ratetol 1.0";

// 300 raw I420 pictures of a moving test card, written once to a temporary file for the tool and
// held in memory for the wrapper.
class CPictures {
public:
    CPictures() {
        char pattern[] = "/tmp/h264encbench.XXXXXX";
        if (!mkdtemp(pattern)) return;
        m_dir = pattern;
        m_path = m_dir + "/in.yuv";
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight) + ":rate=" + std::to_string(kFps) + " -frames:v " +
                              std::to_string(kFrames) + " -pix_fmt yuv420p -f rawvideo " + m_path;
        if (system(command.c_str()) != 0) return;
        std::ifstream in(m_path, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~CPictures() {
        if (m_dir.empty()) return;
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    bool Ready() const { return m_bytes.size() == kPictureSize * kFrames; }
    unsigned char const* Picture(int aIndex) const {
        return reinterpret_cast<unsigned char const*>(m_bytes.data()) + kPictureSize * aIndex;
    }
    std::string const& Path() const { return m_path; }

private:
    std::string m_dir;
    std::string m_path;
    std::string m_bytes;
};

double CpuSeconds(timeval const& aUser, timeval const& aSystem) {
    return aUser.tv_sec + aSystem.tv_sec + (aUser.tv_usec + aSystem.tv_usec) * 1e-6;
}

// CPU seconds of one whole run of the tool, start-up and reading its input included.
double X264CpuSeconds(std::string const& aInput) {
    std::string command = "x264 --quiet --no-progress --demuxer raw --input-res " + std::to_string(kWidth) +
                          "x" + std::to_string(kHeight) + " --fps " + std::to_string(kFps) + kX264Settings +
                          " --muxer raw -o /dev/null " + aInput;
    rusage before, after;
    getrusage(RUSAGE_CHILDREN, &before);
    if (system(command.c_str()) != 0) return 0;
    getrusage(RUSAGE_CHILDREN, &after);
    return CpuSeconds(after.ru_utime, after.ru_stime) - CpuSeconds(before.ru_utime, before.ru_stime);
}

// CPU seconds of the encoding thread for the 300 pictures.
double WrapperCpuSeconds(CPictures const& aPictures) {
    IOrvoEncoder* encoder = nullptr;
    if (!Wq_CreateH264Encoder(&encoder)) return 0;
    OrvoVideoCodecParam param;
    param.width = kWidth;
    param.height = kHeight;
    param.fps = kFps;
    param.inputFormat = VIDEO_FORMAT_I420;
    double seconds = 0;
    if (encoder->Initialize(param, false) == 0) {
        std::vector<unsigned char*> units(ORVO_ENC_MAX_NAL_UNITS);
        std::vector<int> lengths(ORVO_ENC_MAX_NAL_UNITS);
        double start = rtbench::ThreadCpuSeconds();
        for (int i = 0; i < kFrames; ++i) {
            unsigned char type = 0;
            benchmark::DoNotOptimize(
                encoder->EncodeFrame(aPictures.Picture(i), units.data(), lengths.data(), type));
        }
        seconds = rtbench::ThreadCpuSeconds() - start;
    }
    Wq_DestroyH264Encoder(encoder);
    return seconds;
}

// Each iteration runs the wrapper and then the tool, so both see the same load; the ratio is
// taken between the best run of each. CPU time, unlike wall time, hardly moves with other load.
void BM_EncodeWrapperVersusX264(benchmark::State& aState) {
    static CPictures pictures;
    if (!pictures.Ready()) {
        aState.SkipWithError("no pictures: is ffmpeg installed?");
        return;
    }
    double wrapper = 0, tool = 0;
    for (auto _ : aState) {
        double ours = WrapperCpuSeconds(pictures);
        double theirs = X264CpuSeconds(pictures.Path());
        if (theirs == 0) {
            aState.SkipWithError("the x264 tool did not run");
            return;
        }
        aState.SetIterationTime(ours);
        wrapper = wrapper == 0 || ours < wrapper ? ours : wrapper;
        tool = tool == 0 || theirs < tool ? theirs : tool;
    }
    aState.counters["wrapper_cpu_s"] = wrapper;
    aState.counters["x264_cpu_s"] = tool;
    aState.counters["ratio"] = wrapper / tool;
    aState.SetItemsProcessed(int64_t(aState.iterations()) * kFrames);
}
BENCHMARK(BM_EncodeWrapperVersusX264)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
