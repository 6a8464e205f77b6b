// A 16 MiB file shared by one file-transfer component and fetched by another over the test kit's
// session bus and block store, 64 KiB blocks, the ticks called as fast as the loop runs (the fake
// clock moves a millisecond each step, nothing waits), beside a plain fread/fwrite copy of the same
// file in the same directory. Both report bytes per second of the file; the program ends with the
// ratio of the transfer's rate to the copy's and the heap bytes the transfer asked for per block.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "FtPeers.h"
#include "LogCapture.h"
#include "BenchSupport.h"
#include "TestSupport.h"

namespace {

const unsigned kFileBytes = 16u << 20;
const unsigned kBlockBytes = 64u << 10;
const unsigned kBlocks = kFileBytes / kBlockBytes;

struct CSetup {
    CSetup() : m_source(m_dir.Path() + "/source.bin") { rttest::WriteFile(m_source, rttest::FtFileBytes(kFileBytes)); }
    rttest::CLogCapture m_log;
    rttest::CTempDir m_dir;
    std::string m_source;
};

CSetup& Setup() {
    static CSetup setup;
    return setup;
}

double g_heapBytesPerBlock = 0;

void BM_FtTransfer(benchmark::State& aState) {
    CSetup& setup = Setup();
    std::string save = setup.m_dir.Path() + "/ft-copy.bin";
    unsigned long long heap = 0;
    for (auto _ : aState) {
        rttest::CFtMeeting meeting;
        rttest::CFtPeer& alice = meeting.Join(rttest::FT_ALICE, "Alice", 64);
        rttest::CFtPeer& bob = meeting.Join(rttest::FT_BOB, "Bob", 64);
        unsigned long long before = rtbench::g_allocatedBytes.load();
        int handle = -1;
        alice.m_ft.FT_Update_File(setup.m_source, handle, static_cast<int>(kFileBytes), "");
        bool shared = meeting.RunUntil([&] { return !bob.m_sink.m_files.empty(); }, 4 * kBlocks);
        bool fetched = shared && bob.m_ft.FT_DownLoad_File(handle, save) == 0 &&
                       meeting.RunUntil([&] { return bob.m_sink.Has("downprogress " + std::to_string(handle) + " 100"); },
                                        4 * kBlocks);
        heap += rtbench::g_allocatedBytes.load() - before;
        if (!fetched) aState.SkipWithError("transfer failed");
        aState.PauseTiming();
        unlink(save.c_str());
        aState.ResumeTiming();
    }
    // Both directions: the blocks sent and the blocks fetched.
    g_heapBytesPerBlock = static_cast<double>(heap) / static_cast<double>(aState.iterations()) / (2.0 * kBlocks);
    aState.SetBytesProcessed(int64_t(aState.iterations()) * kFileBytes);
}
BENCHMARK(BM_FtTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCopy(benchmark::State& aState) {
    CSetup& setup = Setup();
    std::string copy = setup.m_dir.Path() + "/plain-copy.bin";
    std::vector<char> buffer(kBlockBytes);
    for (auto _ : aState) {
        FILE* in = fopen(setup.m_source.c_str(), "rb");
        FILE* out = fopen(copy.c_str(), "w+b");
        bool ok = in && out;
        size_t got = 0;
        while (ok && (got = fread(buffer.data(), 1, buffer.size(), in)) > 0) ok = fwrite(buffer.data(), 1, got, out) == got;
        if (in) fclose(in);
        if (out) fclose(out);
        unlink(copy.c_str());
        if (!ok) aState.SkipWithError("copy failed");
    }
    aState.SetBytesProcessed(int64_t(aState.iterations()) * kFileBytes);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int aArgc, char** aArgv) {
    benchmark::Initialize(&aArgc, aArgv);
    rtbench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ft = reporter.m_seconds["BM_FtTransfer/real_time"];
    double plain = reporter.m_seconds["BM_PlainCopy/real_time"];
    if (ft > 0 && plain > 0)
        printf("file transfer %.0f MB/s, plain copy %.0f MB/s, ratio %.2f (target at least 0.33); heap %.0f bytes per block\n",
               kFileBytes / ft / 1e6, kFileBytes / plain / 1e6, plain / ft, g_heapBytesPerBlock);
    benchmark::Shutdown();
    return 0;
}
