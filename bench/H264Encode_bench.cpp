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
#include "RawPictures.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;
const int kFps = 15;
const int kFrames = 300;

// The wrapper's x264 settings for a 640 x 480 planar camera picture (512 kbit/s average).
const char* const kX264Settings =
    " --threads 1 --sync-lookahead 0 --ref 1 --keyint 150 --scenecut 0 --bframes 0 --b-adapt 0 --no-cabac"
    " --partitions i4x4,i8x8 --no-8x8dct --weightp 0 --no-weightb --me dia --subme 1 --no-mixed-refs"
    " --trellis 0 --aq-mode 0 --no-mbtree --rc-lookahead 0 --qpmin 25 --qpmax 34 --qpstep 2"
    " --bitrate 512 --vbv-maxrate 614 --vbv-bufsize 307 --vbv-init 0.9 --ratetol 1.0";

// CPU seconds of the encoding thread for the 300 pictures.
double WrapperCpuSeconds(rtbench::CRawPictures& aPictures) {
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
    static rtbench::CRawPictures pictures(kWidth, kHeight, kFps, kFrames);
    if (!pictures.Ready()) {
        aState.SkipWithError("no pictures: is ffmpeg installed?");
        return;
    }
    double wrapper = 0, tool = 0;
    for (auto _ : aState) {
        double ours = WrapperCpuSeconds(pictures);
        double theirs = pictures.X264CpuSeconds(kX264Settings);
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
