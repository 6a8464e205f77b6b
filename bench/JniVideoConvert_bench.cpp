// The bridge's camera conversions at 1280 x 720 beside libyuv's in the same run: bottom-up RGB24 to
// I420 (libyuv's RAWToI420 with a negative height) and NV21 to I420, in megapixels per second.
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <stdio.h>

#include <vector>

#include "BenchSupport.h"
#include "JniVideoConvert.h"

namespace {

int const kWidth = 1280;
int const kHeight = 720;
size_t const kPixels = size_t(kWidth) * kHeight;

// An I420 or NV21 picture takes one and a half bytes per pixel, here 1382400 bytes. The benchmarks
// share one out buffer, so each run overwrites the previous result.
struct CPictures {
    CPictures() : rgb(kPixels * 3), nv21(kPixels * 3 / 2), out(kPixels * 3 / 2) {
        // The multiplied index alone would repeat every 256 bytes; the shifted term moves the
        // pattern on by one every 2048 bytes.
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 31 + (i >> 11));
        for (size_t i = 0; i < nv21.size(); ++i) nv21[i] = static_cast<unsigned char>(i * 17 + (i >> 9));
    }
    std::vector<unsigned char> rgb, nv21, out;
    unsigned char* Y() { return out.data(); }
    unsigned char* U() { return out.data() + kPixels; }
    // V follows the full Y plane and the quarter-size U plane: 921600 + 230400 = 1152000 bytes in.
    unsigned char* V() { return out.data() + kPixels * 5 / 4; }
};

CPictures& Pictures() {
    // Built on the first call, which each benchmark makes before its timed loop, so filling the
    // buffers is not measured.
    static CPictures s_Pictures;
    return s_Pictures;
}

void Pixels(benchmark::State& aState) {
    aState.SetItemsProcessed(int64_t(aState.iterations()) * int64_t(kPixels));
}

void BM_Rgb24ToI420(benchmark::State& aState) {
    CPictures& p = Pictures();
    for (auto _ : aState) JniVideoConvert::RGB24ToYUV420(kWidth, kHeight, p.rgb.data(), p.out.data());
    Pixels(aState);
}
BENCHMARK(BM_Rgb24ToI420)->UseRealTime();

// The negative height makes libyuv read the rows from the last to the first, the same flip our
// conversion does for a bottom-up picture.
void BM_LibyuvRawToI420(benchmark::State& aState) {
    CPictures& p = Pictures();
    for (auto _ : aState)
        libyuv::RAWToI420(p.rgb.data(), kWidth * 3, p.Y(), kWidth, p.U(), kWidth / 2, p.V(), kWidth / 2, kWidth,
                          -kHeight);
    Pixels(aState);
}
BENCHMARK(BM_LibyuvRawToI420)->UseRealTime();

void BM_Nv21ToI420(benchmark::State& aState) {
    CPictures& p = Pictures();
    for (auto _ : aState) JniVideoConvert::ChangeYUV420SP2P(kWidth, kHeight, p.nv21.data(), p.out.data());
    Pixels(aState);
}
BENCHMARK(BM_Nv21ToI420)->UseRealTime();

// The interleaved chroma plane starts after kPixels bytes of Y; its stride is the full width,
// since a row holds 640 pairs of two bytes.
void BM_LibyuvNv21ToI420(benchmark::State& aState) {
    CPictures& p = Pictures();
    for (auto _ : aState)
        libyuv::NV21ToI420(p.nv21.data(), kWidth, p.nv21.data() + kPixels, kWidth, p.Y(), kWidth, p.U(), kWidth / 2,
                           p.V(), kWidth / 2, kWidth, kHeight);
    Pixels(aState);
}
BENCHMARK(BM_LibyuvNv21ToI420)->UseRealTime();

// The times are seconds per picture, so the ratio of speeds is theirs over ours: 0.4 ms against
// 0.2 ms prints 2304 and 4608 MP/s, ratio 0.50. Without a positive time for both, nothing is
// printed and no division by zero happens.
void Ratio(rtbench::CRatioReporter& aReporter, char const* aWhat, char const* aOurs, char const* aTheirs) {
    double ours = aReporter.m_seconds[aOurs], theirs = aReporter.m_seconds[aTheirs];
    if (ours <= 0 || theirs <= 0) return;
    printf("%s: ours %.0f MP/s, libyuv %.0f MP/s, ratio %.2f (target at least 0.50)\n", aWhat, kPixels / ours / 1e6,
           kPixels / theirs / 1e6, theirs / ours);
}

}  // namespace

int main(int aArgc, char** aArgv) {
    benchmark::Initialize(&aArgc, aArgv);
    rtbench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The keys must match the reported names, to which UseRealTime adds "/real_time".
    Ratio(reporter, "RGB24 (bottom-up) to I420", "BM_Rgb24ToI420/real_time", "BM_LibyuvRawToI420/real_time");
    Ratio(reporter, "NV21 to I420", "BM_Nv21ToI420/real_time", "BM_LibyuvNv21ToI420/real_time");
    return 0;
}
