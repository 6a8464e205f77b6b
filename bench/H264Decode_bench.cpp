// Decoding through the wrapper next to the ffmpeg tool's own single-thread decode of the same
// stream, and the I420 to RGB565 converter next to libyuv's.
#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "IOrvoDecoder.h"
#include "YuvToRgb.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;
const int kFrames = 300;

// A 640 x 480 stream of 300 frames as the conferencing encoder makes them: baseline, one
// reference, no B-frames, one thread. Made once per run.
class CStream {
public:
    // Any failure returns early and leaves m_units empty, which the benchmark detects by the unit
    // count. The pattern is a writable array because mkdtemp replaces the X characters in place.
    CStream() {
        char pattern[] = "/tmp/h264bench.XXXXXX";
        if (!mkdtemp(pattern)) return;
        m_dir = pattern;
        m_path = m_dir + "/s.264";
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight) + ":rate=15 -frames:v " + std::to_string(kFrames) +
                              " -c:v libx264 -profile:v baseline -refs 1 -bf 0 -threads 1 -f h264 " + m_path;
        if (system(command.c_str()) != 0) return;
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        Split(bytes.str());
    }
    ~CStream() {
        // An empty m_dir means that no directory was made. Otherwise the file goes first, since
        // rmdir removes only empty directories.
        if (m_dir.empty()) return;
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    std::vector<std::string> const& Units() const { return m_units; }
    std::string const& Path() const { return m_path; }

private:
    // Access units: the bytes up to and including each slice unit.
    void Split(std::string const& aStream) {
        size_t begin = 0;
        for (size_t i = 0; i + 3 < aStream.size(); ++i) {
            if (aStream[i] || aStream[i + 1] || aStream[i + 2] != 1) continue;
            // The low five bits of the byte after the start code are the unit type: 1 is a non-IDR
            // slice and 5 an IDR slice, so 0x65 gives 5. Other types, such as 0x67 with type 7,
            // are skipped without moving begin, so parameter sets stay in front of the slice that
            // follows them.
            int type = aStream[i + 3] & 0x1F;
            if (type != 1 && type != 5) continue;
            // The explicit length 3 is needed because the literal starts with null characters.
            size_t next = aStream.find(std::string("\0\0\1", 3), i + 3);
            // A four-byte start code has one more zero in front, which belongs to the next unit.
            // If 00 00 00 01 starts at offset 100, find returns 101, the byte at 100 is zero, and
            // end becomes 100.
            size_t end = next == std::string::npos ? aStream.size() : (aStream[next - 1] == 0 ? next - 1 : next);
            m_units.push_back(aStream.substr(begin, end - begin));
            begin = end;
        }
    }

    std::string m_dir;
    std::string m_path;
    std::vector<std::string> m_units;
};

CStream const& Stream() {
    static CStream stream;
    return stream;
}

void BM_DecodeWrapperVersusFfmpeg(benchmark::State& aState) {
    CStream const& stream = Stream();
    // One unit per frame is expected. A picture coded as two slices would yield two units and fail
    // here too.
    if (stream.Units().size() != size_t(kFrames)) {
        aState.SkipWithError("no stream: is ffmpeg installed?");
        return;
    }
    double wrapperSeconds = 0;
    for (auto _ : aState) {
        IOrvoDecoder* decoder = nullptr;
        Wq_CreateH264Decoder(&decoder);
        // This clock leaves creating and destroying the decoder out of wrapper_s, though both
        // still count in the benchmark's own time.
        auto start = std::chrono::steady_clock::now();
        for (std::string const& unit : stream.Units()) {
            int length = static_cast<int>(unit.size());
            unsigned char* out = nullptr;
            int outLength = 0, width = 0, height = 0;
            unsigned long timestamp = 0;
            benchmark::DoNotOptimize(decoder->DecodeFrame(reinterpret_cast<const unsigned char*>(unit.data()), length,
                                                          &out, outLength, width, height, timestamp));
        }
        wrapperSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Wq_DestroyH264Decoder(decoder);
    }
    double perRun = wrapperSeconds / aState.iterations();
    double ffmpeg = rtbench::FfmpegBenchSeconds("-threads 1 -i " + stream.Path() + " -f null -");
    aState.counters["wrapper_s"] = perRun;
    aState.counters["ffmpeg_s"] = ffmpeg;
    // A wrapper time of 0.6 s against 0.5 s gives 1.2, so values above 1 mean the wrapper is
    // slower. Zero stands for a missing ffmpeg time.
    aState.counters["ratio"] = ffmpeg > 0 ? perRun / ffmpeg : 0;
    aState.SetItemsProcessed(int64_t(aState.iterations()) * kFrames);
}
BENCHMARK(BM_DecodeWrapperVersusFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(5);

struct CPicture {
    // I420 takes one and a half bytes per pixel, here 460,800 bytes for 307,200 pixels, while
    // RGB565 takes one 16-bit value per pixel.
    CPicture() : i420(size_t(kWidth) * kHeight * 3 / 2), rgb(size_t(kWidth) * kHeight) {
        // The sum wraps at 256, and the i / 640 term shifts the pattern from row to row: index 640
        // gives 4,481, stored as 129.
        for (size_t i = 0; i < i420.size(); ++i) i420[i] = static_cast<unsigned char>(i * 7 + i / 640);
    }
    std::vector<unsigned char> i420;
    std::vector<uint16_t> rgb;
};

void BM_I420ToRGB565(benchmark::State& aState) {
    CPicture picture;
    for (auto _ : aState) {
        I420ToRGB565(picture.i420.data(), kWidth, kHeight, picture.rgb.data());
        benchmark::ClobberMemory();
    }
    aState.SetItemsProcessed(int64_t(aState.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_I420ToRGB565);

void BM_LibyuvI420ToRGB565(benchmark::State& aState) {
    CPicture picture;
    const uint8_t* y = picture.i420.data();
    // The planes lie back to back: U starts at 307,200 and V at 384,000, each 76,800 bytes long.
    const uint8_t* u = y + kWidth * kHeight;
    const uint8_t* v = u + kWidth * kHeight / 4;
    for (auto _ : aState) {
        // Strides are in bytes: 640 for Y, 320 for the half-width chroma planes and 1,280 for the
        // two-byte output pixels.
        libyuv::I420ToRGB565(y, kWidth, u, kWidth / 2, v, kWidth / 2, reinterpret_cast<uint8_t*>(picture.rgb.data()),
                             kWidth * 2, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    // Items are pixels here, 307,200 per iteration, the same unit as in the other converter's
    // benchmark.
    aState.SetItemsProcessed(int64_t(aState.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_LibyuvI420ToRGB565);

}  // namespace

BENCHMARK_MAIN();
