// The sharer's frame path (frame queue, codec front, chunking into 113 messages on a fake session)
// on 300 raw 1920 x 1080 I420 frames, taken with the frame source's GetData directly, without the
// thread's 30 ms pacing; beside the x264 tool given the encoder wrapper's settings for that size on
// the same pictures in the same run. ratio = our frames per second / the tool's (CPU time).
#include <benchmark/benchmark.h>

#include <string>

#include "AsMgrData.h"
#include "AsScreenDataMgr.h"
#include "BenchSupport.h"
#include "FakeSession.h"
#include "RawPictures.h"
#include "VirtualVideoSource.h"

namespace {

const int kWidth = 1920;
const int kHeight = 1080;
const int kFps = 10;
const int kFrames = 300;
const size_t kPictureSize = size_t(kWidth) * kHeight * 3 / 2;

// The wrapper's x264 settings for a 1920 x 1080 planar picture: beyond its rate table, 256 kbit/s.
const char* const kX264Settings =
    " --threads 1 --sync-lookahead 0 --ref 1 --keyint 150 --scenecut 0 --bframes 0 --b-adapt 0 --no-cabac"
    " --partitions i4x4,i8x8 --no-8x8dct --weightp 0 --no-weightb --me dia --subme 1 --no-mixed-refs"
    " --trellis 0 --aq-mode 0 --no-mbtree --rc-lookahead 0 --qpmin 25 --qpmax 34 --qpstep 2"
    " --bitrate 256 --vbv-maxrate 307 --vbv-bufsize 153 --vbv-init 0.9 --ratetol 1.0";

// CPU seconds of this thread for queueing, encoding and cutting the 300 frames.
double SharerCpuSeconds(rtbench::CRawPictures& aPictures, size_t& aMessages) {
    rttest::CFakeSessionBus bus;
    bus.AddChannel(COrvoChannel(COrvoSID(0x0F000011), COrvoSID(), 13, "as", 0));
    rttest::CFakeSession* session = bus.AddSession(CSessionKey(0x800, 1), COrvoSID(0x01100101));
    CAsMgrData data;
    data.Attach(session);
    bus.Pump();
    AsScreenDataMgr mgr(SHARE_MODE_DESKTOP, &data);
    mgr.Initialize(1);
    _SCREEN_INFO_TAG info = {12, kWidth, kHeight, 12};
    double start = rtbench::ThreadCpuSeconds();
    mgr.OnScreenInfo(&info, static_cast<unsigned>(kPictureSize));
    IRecorderVideoSource* source = mgr.GetVideoSrc();
    for (int i = 0; i < kFrames; ++i) {
        source->PushScreenData(aPictures.Picture(i), static_cast<int>(kPictureSize), 0, 1);
        source->GetData();
    }
    double seconds = rtbench::ThreadCpuSeconds() - start;
    aMessages = session->Sent().size();
    data.Detach(0);
    IRecorderVideoSource::Destroy(0);
    return seconds;
}

void BM_SharerFramePathVersusX264(benchmark::State& aState) {
    static rtbench::CRawPictures pictures(kWidth, kHeight, kFps, kFrames);
    if (!pictures.Ready()) {
        aState.SkipWithError("no pictures: is ffmpeg installed?");
        return;
    }
    double ours = 0, tool = 0;
    size_t messages = 0;
    for (auto _ : aState) {
        double sharer = SharerCpuSeconds(pictures, messages);
        double theirs = pictures.X264CpuSeconds(kX264Settings);
        if (theirs == 0 || sharer == 0) {
            aState.SkipWithError("the x264 tool or the sharer did not run");
            return;
        }
        aState.SetIterationTime(sharer);
        ours = ours == 0 || sharer < ours ? sharer : ours;
        tool = tool == 0 || theirs < tool ? theirs : tool;
    }
    aState.counters["sharer_fps"] = kFrames / ours;
    aState.counters["x264_fps"] = kFrames / tool;
    aState.counters["ratio"] = tool / ours;
    aState.counters["messages"] = static_cast<double>(messages);
    aState.SetItemsProcessed(int64_t(aState.iterations()) * kFrames);
}
BENCHMARK(BM_SharerFramePathVersusX264)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
