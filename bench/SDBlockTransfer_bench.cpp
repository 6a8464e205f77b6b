// A 64 MiB file of 1024 blocks of 64 KiB through the share-data client group's file service, beside
// libcurl fetching the same 64 MiB from a local nginx in the same run.
//
// Setup: the service and its group live on a user thread (the conference's thread), joined through
// the fake controller to the test kit's block-holding share-data server on 127.0.0.1 (keep-alive TCP,
// in this process on the network thread). Retrieve: the server holds the file; one session asks for
// every block at once and an iteration ends when the last block has been confirmed to it, every
// block's bytes checked. The group's retrieve pass runs on the service's own 100 ms tick, as in the
// product, and, to show what the group and its link cost without that pacing, driven back to back
// from the benchmark thread. Push: the session shares every block of a new file to the server at
// once; one block is in flight, the next goes on the server's 402; an iteration ends with the last
// confirm. libcurl: one GET of the same bytes from nginx (one worker) on a warmed handle, every byte
// checked. MB_per_s and blocks_per_s are wall-clock rates; at exit the ratios to libcurl are printed.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "BenchSupport.h"
#include "LogCapture.h"
#include "NginxPeer.h"
#include "SDClientRig.h"
#include "cmimconn.h"

namespace {

using rttest::CFakeController;
using rttest::CFakeSDBlockServer;
using rttest::CSDClientFixture;

constexpr unsigned kBlocks = 1024;
constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kFileSize = kBlocks * kBlockSize;
constexpr uint32_t kSession = 0x05000700;
constexpr long kWaitSeconds = 300;
char const* const kHttpName = "file.bin";

std::string const& FileBytes() {
    static std::string const bytes = [] {
        std::string made(kFileSize, '\0');
        for (size_t i = 0; i < made.size(); ++i) made[i] = static_cast<char>((i * 7 + i / kBlockSize) & 0xFF);
        return made;
    }();
    return bytes;
}

char const* BlockData(unsigned aBlock) {
    return FileBytes().data() + (aBlock - 1) * kBlockSize;
}

// The confirmations of one iteration, called on the group's thread and waited for on the benchmark's;
// a retrieved block must come back with the file's bytes, a push with result 0.
class CConfirmCounter : public ISDFileServiceSink {
public:
    void Expect(size_t aCount) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_left = aCount;
    }
    bool Done() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_left == 0;
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(kWaitSeconds), [&] { return m_left == 0; }) &&
               m_error.empty();
    }
    std::string Error() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_error.empty() ? "time-out" : m_error;
    }

    void OnShareBlockConfirm(ISDFileService*, COrvoSID const&, unsigned, unsigned aBlockID, int aResult) override {
        Arrived(aResult == 0, aBlockID);
    }
    void OnRetrieveBlockConfirm(ISDFileService*, COrvoSID const&, unsigned, unsigned aBlockID, unsigned aLength,
                                unsigned char* aData) override {
        bool const good = aBlockID >= 1 && aBlockID <= kBlocks && aLength == kBlockSize && aData &&
                          memcmp(aData, BlockData(aBlockID), kBlockSize) == 0;
        Arrived(good, aBlockID);
    }

private:
    void Arrived(bool aGood, unsigned aBlockID) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!aGood && m_error.empty()) m_error = "block " + std::to_string(aBlockID) + " confirmed wrong";
        if (m_left && --m_left == 0) m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_left = 0;
    std::string m_error;
};

// The share-data service's thread: one for the program, since the service's tick stays on the timer
// queue it was first scheduled on.
CRtThread* UserThread() {
    static CRtThread* s_user = [] {
        CRtThread* made = nullptr;
        CRtThreadManager::Instance()->CreateUserTaskThread(made);
        return made;
    }();
    return s_user;
}

void OnUser(std::function<void()> aCall) {
    rtbench::RunOnQueue(UserThread()->GetEventQueue(), std::move(aCall));
}

// The service with one group on the user thread, joined to the block server with kServerNode and
// kLocalNode; the service is stopped at the end.
class CJoinedGroup {
public:
    explicit CJoinedGroup(char const* aGroupID) {
        if (!m_server.IsListening() || !m_controller.IsListening()) return;
        CSDClientFixture::ScriptJoin(m_server, m_controller);
        CRtString controllers[] = {m_controller.Text()};
        int rv = -1;
        OnUser([&] {
            ISDGroup* group = nullptr;
            if (CSDService::Instance()->CreateGroup(aGroupID, CCmUserID(7, 1001), &m_joins, group) != RT_OK) return;
            m_group = static_cast<CSDCliGroup*>(group);
            group->ReleaseReference();
            m_group->Register(&m_confirms);
            rv = group->JoinGroup(CSDClientFixture::Info(aGroupID), CSDClientFixture::User(), 1, controllers, 0);
        });
        m_bJoined = rv == 0 && m_joins.WaitResults(1) && m_joins.Results()[0] == 0;
    }
    ~CJoinedGroup() {
        OnUser([this] {
            if (m_group) m_group->Unregister();
            CSDService::Instance()->StopService();
            m_group = nullptr;
            CRtIMConnProvider::Instance()->UnInitialize();
        });
        // Deletions hop between the two threads; let them finish.
        for (int i = 0; i < 3; ++i) {
            OnUser([] {});
            rtbench::RunOnNetwork([] {});
        }
    }
    CJoinedGroup(CJoinedGroup const&) = delete;
    CJoinedGroup& operator=(CJoinedGroup const&) = delete;

    bool Joined() const { return m_bJoined; }
    CSDCliGroup* Group() const { return m_group.Get(); }
    CFakeSDBlockServer& Server() { return m_server; }
    CConfirmCounter& Confirms() { return m_confirms; }

private:
    CFakeSDBlockServer m_server;
    CFakeController m_controller;
    rttest::CSDGroupSinkRecorder m_joins;
    CConfirmCounter m_confirms;
    CRtAutoPtr<CSDCliGroup> m_group;
    bool m_bJoined = false;
};

void ReportRates(benchmark::State& aState) {
    double const iterations = static_cast<double>(aState.iterations());
    aState.counters["MB_per_s"] = benchmark::Counter(iterations * kFileSize / 1e6, benchmark::Counter::kIsRate);
    aState.counters["blocks_per_s"] = benchmark::Counter(iterations * kBlocks, benchmark::Counter::kIsRate);
}

// The server's file aHandle holds the whole file; the group learns of it with an identifier of its own.
void ServeFile(CJoinedGroup& aJoined, unsigned aHandle) {
    for (unsigned block = 1; block <= kBlocks; ++block)
        aJoined.Server().Put(aHandle, block, std::string(BlockData(block), kBlockSize));
    tagFileInfo file;
    file.fileHandle = aHandle;
    file.fileID = GUID{aHandle, 0x1234, 0x5678, {9, 8, 7, 6, 5, 4, 3, 2}};
    file.fileName = "bench";
    file.blockBeg = 1;
    file.num = kBlocks;
    OnUser([&] { aJoined.Group()->OnUpdateFileInfo({file}); });
}

// aDrive false: the service's tick runs the retrieve pass; true: the benchmark thread runs it again as
// soon as the last one returned.
void RunRetrieve(benchmark::State& aState, bool aDrive) {
    CJoinedGroup joined("bench-retrieve");
    if (!joined.Joined()) return aState.SkipWithError("the group did not join");
    unsigned handle = CSDClientFixture::kServerNode | 4;
    double passes = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        ServeFile(joined, ++handle);
        joined.Confirms().Expect(kBlocks);
        aState.ResumeTiming();
        CSDCliGroup* group = joined.Group();
        OnUser([&] {
            for (unsigned block = 1; block <= kBlocks; ++block)
                group->RetrieveBlock(COrvoSID(kSession), handle, block, SDDATA_PRIORITY_NORMAL);
        });
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
        for (; aDrive && !joined.Confirms().Done() && std::chrono::steady_clock::now() < deadline; ++passes)
            OnUser([&] { group->OnTimer(100); });
        if (!joined.Confirms().Wait()) return aState.SkipWithError(joined.Confirms().Error().c_str());
    }
    ReportRates(aState);
    if (aDrive) aState.counters["passes_per_block"] = passes / kBlocks / static_cast<double>(aState.iterations());
}

void BM_SDRetrieveServiceTick(benchmark::State& aState) {
    RunRetrieve(aState, false);
}

void BM_SDRetrieveDrivenPass(benchmark::State& aState) {
    RunRetrieve(aState, true);
}

void BM_SDPush(benchmark::State& aState) {
    CJoinedGroup joined("bench-push");
    if (!joined.Joined()) return aState.SkipWithError("the group did not join");
    CSDCliGroup* group = joined.Group();
    unsigned handle = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        OnUser([&] { handle = group->GetNewFileID("bench", 1, kBlocks); });
        joined.Confirms().Expect(kBlocks);
        aState.ResumeTiming();
        OnUser([&] {
            for (unsigned block = 1; block <= kBlocks; ++block) {
                group->ShareBlock(COrvoSID(kSession), handle, block, kBlockSize,
                                  reinterpret_cast<unsigned char*>(const_cast<char*>(BlockData(block))),
                                  SDDATA_PRIORITY_NORMAL, 1);
            }
        });
        if (!joined.Confirms().Wait()) return aState.SkipWithError(joined.Confirms().Error().c_str());
    }
    for (unsigned block = 1; block <= kBlocks; ++block) {
        if (joined.Server().Block(handle, block) != std::string(BlockData(block), kBlockSize))
            return aState.SkipWithError(("the server holds block " + std::to_string(block) + " wrong").c_str());
    }
    ReportRates(aState);
}

// ---- libcurl: one easy handle, reused, every received byte compared with the file.

struct CReceived {
    size_t m_length = 0;
    bool m_bSame = true;
};

size_t CheckBytes(char* aData, size_t aSize, size_t aCount, void* aReceived) {
    CReceived& received = *static_cast<CReceived*>(aReceived);
    size_t const length = aSize * aCount;
    if (received.m_length + length > kFileSize || memcmp(aData, FileBytes().data() + received.m_length, length) != 0)
        received.m_bSame = false;
    received.m_length += length;
    return length;
}

void BM_Libcurl(benchmark::State& aState) {
    rttest::CNginxPeer nginx;
    if (!rttest::CNginxPeer::IsInstalled()) return aState.SkipWithError("nginx is not installed");
    nginx.AddFile(kHttpName, FileBytes());
    if (!nginx.Start()) return aState.SkipWithError("nginx did not start");
    std::string const url = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/" + kHttpName;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* handle = curl_easy_init();
    CReceived received;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CheckBytes);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
    std::string error;
    auto get = [&] {
        received = CReceived();
        long status = 0;
        CURLcode const rc = curl_easy_perform(handle);
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK) error = curl_easy_strerror(rc);
        else if (status != 200 || received.m_length != kFileSize || !received.m_bSame)
            error = "status " + std::to_string(status) + ", " + std::to_string(received.m_length) + " bytes";
        return error.empty();
    };
    if (get()) {
        for (auto _ : aState) {
            if (!get()) break;
        }
    }
    curl_easy_cleanup(handle);
    curl_global_cleanup();
    if (!error.empty()) return aState.SkipWithError(("libcurl: " + error).c_str());
    ReportRates(aState);
}

BENCHMARK(BM_SDRetrieveServiceTick)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SDRetrieveDrivenPass)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SDPush)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libcurl)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Seconds per iteration of the first benchmark whose name starts with aPrefix; 0 when it did not run.
double SecondsOf(rtbench::CRatioReporter const& aReporter, std::string const& aPrefix) {
    for (auto const& entry : aReporter.m_seconds)
        if (entry.first.compare(0, aPrefix.size(), aPrefix) == 0) return entry.second;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before the first log line: the log and the block store stay in temporary directories.
    rttest::CLogCapture log;
    rttest::CTempDir root;
    CFileManager::SetDefaultDataRoot((root.Path() + "/").c_str());
    benchmark::Initialize(&argc, argv);
    rtbench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double const curl = SecondsOf(reporter, "BM_Libcurl/");
    double const push = SecondsOf(reporter, "BM_SDPush/");
    for (char const* name : {"BM_SDRetrieveServiceTick/", "BM_SDRetrieveDrivenPass/"}) {
        double const seconds = SecondsOf(reporter, name);
        if (seconds > 0 && curl > 0)
            printf("%s %.1f MB/s, libcurl %.1f MB/s, ratio %.4f (target at least 0.25)\n", name,
                   kFileSize / seconds / 1e6, kFileSize / curl / 1e6, curl / seconds);
    }
    if (push > 0) printf("push, one block in flight: %.0f blocks/s, %.1f MB/s\n", kBlocks / push, kFileSize / push / 1e6);
    rtbench::RunOnNetwork([] { OPENSSL_thread_stop(); });
    benchmark::Shutdown();
    return 0;
}
