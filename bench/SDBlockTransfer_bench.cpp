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
#include <thread>

#include "BenchSupport.h"
#include "LogCapture.h"
#include "MediaTestKit.h"
#include "NginxPeer.h"
#include "SDClientRig.h"
#include "QuietConfSinks.h"
#include "cmimconn.h"
#include "conference.h"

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
class CConfirmCounter : public ISDFileServiceSink, public IShareDataSink {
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
        OnSendShareDataConfirm(0, aBlockID, aResult);
    }
    void OnRetrieveBlockConfirm(ISDFileService*, COrvoSID const&, unsigned, unsigned aBlockID, unsigned aLength,
                                unsigned char* aData) override {
        OnRetrieveShareDataConfirm(0, aBlockID, aLength, aData);
    }
    void OnSendShareDataConfirm(unsigned, unsigned aBlockID, int aResult) override { Arrived(aResult == 0, aBlockID); }
    void OnRetrieveShareDataConfirm(unsigned, unsigned aBlockID, unsigned aLength, unsigned char* aData) override {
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

// Waits (at most kWaitSeconds) until aDone holds on the user thread.
bool WaitOnUser(std::function<bool()> aDone) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    for (;;) {
        bool done = false;
        OnUser([&] { done = aDone(); });
        if (done) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A client group on the user thread joined to the block server with kServerNode and kLocalNode, and
// the calls a session makes on it; the share-data service is stopped at the end. Calls run on the
// user thread.
class CJoined {
public:
    virtual ~CJoined() {
        OnUser([this] {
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

    virtual void AskForAll(unsigned aHandle) = 0;
    virtual unsigned NewFile() = 0;
    virtual void Share(unsigned aHandle, unsigned aBlock) = 0;

    bool Joined() const { return m_group.Get() != nullptr; }
    CSDCliGroup* Group() const { return m_group.Get(); }
    CFakeSDBlockServer& Server() { return m_server; }
    CConfirmCounter& Confirms() { return m_confirms; }

protected:
    CJoined() = default;
    CJoined(CJoined const&) = delete;
    CJoined& operator=(CJoined const&) = delete;

    static unsigned char* Data(unsigned aBlock) {
        return reinterpret_cast<unsigned char*>(const_cast<char*>(BlockData(aBlock)));
    }

    CFakeSDBlockServer m_server;
    CFakeController m_controller;
    CConfirmCounter m_confirms;
    CRtAutoPtr<CSDCliGroup> m_group;
};

// The group made and joined by the benchmark, used through its file service.
class CJoinedGroup : public CJoined {
public:
    explicit CJoinedGroup(char const* aGroupID) {
        if (!m_server.IsListening() || !m_controller.IsListening()) return;
        CSDClientFixture::ScriptJoin(m_server, m_controller);
        CRtString controllers[] = {m_controller.Text()};
        CSDCliGroup* made = nullptr;
        OnUser([&] {
            ISDGroup* group = nullptr;
            if (CSDService::Instance()->CreateGroup(aGroupID, CCmUserID(7, 1001), &m_joins, group) != RT_OK) return;
            made = static_cast<CSDCliGroup*>(group);
            m_group = made;
            group->ReleaseReference();
            made->Register(&m_confirms);
            if (group->JoinGroup(CSDClientFixture::Info(aGroupID), CSDClientFixture::User(), 1, controllers, 0) != 0)
                made = nullptr;
        });
        if (!made || !m_joins.WaitResults(1) || m_joins.Results()[0] != 0) OnUser([this] { m_group = nullptr; });
    }
    ~CJoinedGroup() override {
        OnUser([this] {
            if (m_group) m_group->Unregister();
        });
    }

    void AskForAll(unsigned aHandle) override {
        for (unsigned block = 1; block <= kBlocks; ++block)
            m_group->RetrieveBlock(COrvoSID(kSession), aHandle, block, SDDATA_PRIORITY_NORMAL);
    }
    unsigned NewFile() override { return m_group->GetNewFileID("bench", 1, kBlocks); }
    void Share(unsigned aHandle, unsigned aBlock) override {
        m_group->ShareBlock(COrvoSID(kSession), aHandle, aBlock, kBlockSize, Data(aBlock), SDDATA_PRIORITY_NORMAL, 1);
    }

private:
    rttest::CSDGroupSinkRecorder m_joins;
};

// A conference joined on the fake controller and conference server, whose document-sharing session
// (created by the conference) enrols once the conference's share-data group joined the block server;
// used through the session's IShareData.
class CJoinedDocSession : public CJoined {
public:
    CJoinedDocSession() {
        using namespace conftest;
        if (!m_server.IsListening() || !m_controller.IsListening() || !m_confServer.IsListening()) return;
        m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {m_confServer.Address()}, 42)}));
        CSDClientFixture::ScriptJoin(m_server, m_controller);
        m_confServer.On(101, CServerAction::Reply({JoinAnswer(0)}));
        m_confServer.On(106, CServerAction::Reply({EnrollAnswer(0)}));
        m_confServer.On(120, CServerAction::Reply({SessionCreateAnswer(RT_SESS_TYPE_PD, kSessionId),
                                                   SessionCreateNotice(RT_SESS_TYPE_PD, kSessionId)}));
        m_confServer.On(201, CServerAction::Reply({SessionEnrollAnswer(RT_SESS_TYPE_PD, kSessionId)}));
        m_sink.m_OnJoin = [this] { m_bConfJoined = true; };
        OnUser([&] {
            IConference::CreateInstance("1001", CCmUserID(kSiteId, kUserId), 0, &m_sink, m_conference);
            CRtString controller(m_controller.Text());
            m_conference->JoinConference(Detail(), Self(), 1, &controller, 0, 0, 0, CJoinInfo());
        });
        if (!WaitOnUser([this] { return m_bConfJoined; })) return;
        OnUser([this] { m_conference->CreateSession(CSessionKey(RT_SESS_TYPE_PD, kSessionId), 0, nullptr, "doc"); });
        if (!WaitOnUser([this] { return m_sink.m_pSession != nullptr; })) return;
        OnUser([this] {
            m_session = m_sink.m_pSession;
            m_session->OpenWith(&m_component);
            m_session->OpenWithShareSink(&m_confirms);
            m_session->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 7, "me"), 0);
        });
        if (!WaitOnUser([this] { return m_component.m_nEnrolled != 0; })) return;
        OnUser([this] {
            if (m_component.m_nEnrolled > 0)
                m_group = static_cast<CSDCliGroup*>(static_cast<CConference*>(m_conference)->GetFileService());
        });
    }
    ~CJoinedDocSession() override {
        OnUser([this] {
            if (m_conference) IConference::DestoryInstance(m_conference);
            m_conference = nullptr;
        });
    }

    void AskForAll(unsigned aHandle) override {
        m_session->RetrieveShareData(aHandle, 1, kBlocks, IShareData::RETRIVE_PRIVILEDGE_NORMAL, 0);
    }
    unsigned NewFile() override {
        unsigned handle = 0;
        m_session->AllocFileHandle(handle, "bench", 1, kBlocks);
        return handle;
    }
    void Share(unsigned aHandle, unsigned aBlock) override {
        m_session->SendShareData(aHandle, aBlock, kBlockSize, Data(aBlock), 1);
    }

private:
    enum : unsigned short { kSessionId = 1 };

    // Tells the enrolment's outcome: 1 enrolled, -1 refused.
    class CEnrollWatch : public rttest::CQuietComponent {
    public:
        void OnEnrollConfirm(int aResult, COrvoSID const&, COrvoSID const&, COrvoSID const&) override {
            m_nEnrolled = aResult == 0 ? 1 : -1;
        }
        int m_nEnrolled = 0;
    };

    rttest::CFakeConfServer m_confServer;
    rttest::CQuietConferenceSink m_sink;
    CEnrollWatch m_component;
    IConference* m_conference = nullptr;
    ISessionClient* m_session = nullptr;
    bool m_bConfJoined = false;
};

void ReportRates(benchmark::State& aState) {
    double const iterations = static_cast<double>(aState.iterations());
    aState.counters["MB_per_s"] = benchmark::Counter(iterations * kFileSize / 1e6, benchmark::Counter::kIsRate);
    aState.counters["blocks_per_s"] = benchmark::Counter(iterations * kBlocks, benchmark::Counter::kIsRate);
}

// The server's file aHandle holds the whole file; the group learns of it with an identifier of its own.
void ServeFile(CJoined& aJoined, unsigned aHandle) {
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
void RunRetrieve(benchmark::State& aState, CJoined& aJoined, bool aDrive) {
    if (!aJoined.Joined()) return aState.SkipWithError("the group did not join");
    unsigned handle = CSDClientFixture::kServerNode | 4;
    double passes = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        ServeFile(aJoined, ++handle);
        aJoined.Confirms().Expect(kBlocks);
        aState.ResumeTiming();
        OnUser([&] { aJoined.AskForAll(handle); });
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
        for (; aDrive && !aJoined.Confirms().Done() && std::chrono::steady_clock::now() < deadline; ++passes)
            OnUser([&] { aJoined.Group()->OnTimer(100); });
        if (!aJoined.Confirms().Wait()) return aState.SkipWithError(aJoined.Confirms().Error().c_str());
    }
    ReportRates(aState);
    if (aDrive) aState.counters["passes_per_block"] = passes / kBlocks / static_cast<double>(aState.iterations());
}

void RunPush(benchmark::State& aState, CJoined& aJoined) {
    if (!aJoined.Joined()) return aState.SkipWithError("the group did not join");
    unsigned handle = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        OnUser([&] { handle = aJoined.NewFile(); });
        aJoined.Confirms().Expect(kBlocks);
        aState.ResumeTiming();
        OnUser([&] {
            for (unsigned block = 1; block <= kBlocks; ++block) aJoined.Share(handle, block);
        });
        if (!aJoined.Confirms().Wait()) return aState.SkipWithError(aJoined.Confirms().Error().c_str());
    }
    for (unsigned block = 1; block <= kBlocks; ++block) {
        if (aJoined.Server().Block(handle, block) != std::string(BlockData(block), kBlockSize))
            return aState.SkipWithError(("the server holds block " + std::to_string(block) + " wrong").c_str());
    }
    ReportRates(aState);
}

void BM_SDRetrieveServiceTick(benchmark::State& aState) {
    CJoinedGroup joined("bench-retrieve");
    RunRetrieve(aState, joined, false);
}

void BM_SDRetrieveDrivenPass(benchmark::State& aState) {
    CJoinedGroup joined("bench-retrieve");
    RunRetrieve(aState, joined, true);
}

void BM_SDPush(benchmark::State& aState) {
    CJoinedGroup joined("bench-push");
    RunPush(aState, joined);
}

void BM_SessionRetrieveServiceTick(benchmark::State& aState) {
    CJoinedDocSession joined;
    RunRetrieve(aState, joined, false);
}

void BM_SessionRetrieveDrivenPass(benchmark::State& aState) {
    CJoinedDocSession joined;
    RunRetrieve(aState, joined, true);
}

void BM_SessionPush(benchmark::State& aState) {
    CJoinedDocSession joined;
    RunPush(aState, joined);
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

BENCHMARK(BM_SessionRetrieveServiceTick)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionRetrieveDrivenPass)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionPush)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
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
    for (char const* name : {"BM_SessionRetrieveServiceTick/", "BM_SessionRetrieveDrivenPass/",
                             "BM_SDRetrieveServiceTick/", "BM_SDRetrieveDrivenPass/"}) {
        double const seconds = SecondsOf(reporter, name);
        if (seconds > 0 && curl > 0)
            printf("%s %.1f MB/s, libcurl %.1f MB/s, ratio %.4f (target at least 0.25)\n", name,
                   kFileSize / seconds / 1e6, kFileSize / curl / 1e6, curl / seconds);
    }
    for (char const* name : {"BM_SessionPush/", "BM_SDPush/"}) {
        double const seconds = SecondsOf(reporter, name);
        if (seconds > 0)
            printf("%s one block in flight: %.0f blocks/s, %.1f MB/s\n", name, kBlocks / seconds,
                   kFileSize / seconds / 1e6);
    }
    rtbench::RunOnNetwork([] { OPENSSL_thread_stop(); });
    benchmark::Shutdown();
    return 0;
}
