// The block store's data path beside plain stdio, in the same run and directory: 64 MiB as 1024
// blocks of 64 KiB written through WriteData (the disk thread writes and flushes each completed
// block), the memory then freed as idle (the fake clock moved past the idle time) and every block
// read back with the synchronous ReadData; the peer writes the same blocks with fwrite and fflush
// and reads them back with fread. Both report bytes per second over the 128 MiB moved; the program
// ends with the ratio of the block store's rate to stdio's. BM_DiskThreadSends times the 1024
// hand-overs a synchronous read of every block makes to the disk thread, doing nothing there: the
// share of the read-back that is thread switching rather than file access.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "BenchSupport.h"
#include "TestSupport.h"
#include "filemanager.h"
#include "fmfile.h"

namespace {

unsigned const kBlockSize = 64 * 1024;
unsigned const kBlocks = 1024;
int64_t const kBytesMoved = 2ll * kBlockSize * kBlocks;

std::string Payload() {
    std::string bytes(kBlockSize, '\0');
    for (unsigned i = 0; i < kBlockSize; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    return bytes;
}

// One directory and one caller thread for the whole run; the log, with its default settings, goes to
// a fresh home.
struct CSetup {
    CSetup() {
        CFileManager::SetDefaultDataRoot(m_dir.Path() + "/");
        CRtThreadManager::Instance()->CreateUserTaskThread(m_pCaller);
        OnCaller([] { CFileManager::Instance()->Initialize("", 0, 0); });
    }
    ~CSetup() {
        OnCaller([] { CFileManager::Instance()->UnInitialize(); });
        m_pCaller->Stop();
        m_pCaller->Join();
        m_pCaller->Destory(0);
    }
    void OnCaller(std::function<void()> aCall) { rttest::RunOn(m_pCaller->GetEventQueue(), std::move(aCall)); }
    void Nothing() {}
    // The disk thread has written everything queued so far.
    void DrainDisk() {
        OnCaller([this] { CFileManager::Instance()->Switch2ReadwrThread(Bind::bind(this, &CSetup::Nothing), 1); });
    }

    rttest::CLogCapture m_log;
    rttest::CTempDir m_dir;
    rttest::CFakeClock m_clock;
    CRtThread* m_pCaller = nullptr;
};

CSetup& Setup() {
    static CSetup setup;
    return setup;
}

void BM_BlockStore(benchmark::State& aState) {
    CSetup& setup = Setup();
    std::string const payload = Payload();
    CRtMessageBlock data(kBlockSize, payload.data(), 0, kBlockSize);
    uint32_t fileNumber = 0;
    for (auto _ : aState) {
        tagFileInfo info;
        info.fileID = {++fileNumber, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
        info.flag = tagFileInfo::FILE_FLAG_TEMPORARY;
        info.blockBeg = 1;
        info.num = kBlocks;
        IFMFile* file = nullptr;
        bool ok = true;
        setup.OnCaller([&] {
            CFileManager::Instance()->CreateFile(file, info);
            for (unsigned id = 1; id <= kBlocks; ++id) {
                IFMBlock* block = nullptr;
                file->GetBlock(block, id, 1);
                ok = ok && block->WriteData(kBlockSize, 0, data) == RT_OK;
                block->ReleaseReference();
            }
        });
        setup.DrainDisk();
        setup.m_clock.Advance(CRtTimeValue(241, 0));
        size_t read = 0;
        setup.OnCaller([&] {
            static_cast<CFMFile*>(file)->FreeMemory();
            for (IFMBlock* block : file->GetBlocks()) {
                CRtMessageBlock* out = nullptr;
                ok = ok && !block->IsInMemory() && block->ReadData(0, kBlockSize, out) == RT_OK;
                if (out) read += out->GetChainedLength();
                if (out) out->DestroyChained();
            }
            file->ReleaseReference();
            CFileManager::Instance()->DetachFile(info.fileID);
        });
        setup.DrainDisk();
        if (!ok || read != size_t(kBlockSize) * kBlocks) aState.SkipWithError("block store failed");
    }
    aState.SetBytesProcessed(int64_t(aState.iterations()) * kBytesMoved);
}
BENCHMARK(BM_BlockStore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stdio(benchmark::State& aState) {
    CSetup& setup = Setup();
    std::string const payload = Payload();
    std::string path = setup.m_dir.Path() + "/stdio.sdd";
    std::vector<char> buffer(kBlockSize);
    for (auto _ : aState) {
        FILE* file = fopen(path.c_str(), "wb+");
        bool ok = file != nullptr;
        for (unsigned i = 0; ok && i < kBlocks; ++i)
            ok = fwrite(payload.data(), kBlockSize, 1, file) == 1 && fflush(file) == 0;
        for (unsigned i = 0; ok && i < kBlocks; ++i)
            ok = fseeko(file, off_t(i) * kBlockSize, SEEK_SET) == 0 && fread(buffer.data(), kBlockSize, 1, file) == 1;
        benchmark::DoNotOptimize(buffer.data());
        if (file) fclose(file);
        unlink(path.c_str());
        if (!ok) aState.SkipWithError("stdio failed");
    }
    aState.SetBytesProcessed(int64_t(aState.iterations()) * kBytesMoved);
}
BENCHMARK(BM_Stdio)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DiskThreadSends(benchmark::State& aState) {
    CSetup& setup = Setup();
    for (auto _ : aState)
        setup.OnCaller([&] {
            for (unsigned i = 0; i < kBlocks; ++i)
                CFileManager::Instance()->Switch2ReadwrThread(Bind::bind(&setup, &CSetup::Nothing), 1);
        });
    aState.SetItemsProcessed(int64_t(aState.iterations()) * kBlocks);
}
BENCHMARK(BM_DiskThreadSends)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int aArgc, char** aArgv) {
    benchmark::Initialize(&aArgc, aArgv);
    rtbench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double store = reporter.m_seconds["BM_BlockStore/real_time"];
    double stdio = reporter.m_seconds["BM_Stdio/real_time"];
    double sends = reporter.m_seconds["BM_DiskThreadSends/real_time"];
    if (store > 0 && stdio > 0)
        printf("block store %.0f MB/s, stdio %.0f MB/s, ratio %.2f (target at least 0.70)\n",
               kBytesMoved / store / 1e6, kBytesMoved / stdio / 1e6, stdio / store);
    if (sends > 0) printf("one synchronous hand-over to the disk thread: %.1f us\n", sends / kBlocks * 1e6);
    benchmark::Shutdown();
    return 0;
}
