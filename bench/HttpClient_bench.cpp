// Keep-alive GETs of a 1 KB file from a local nginx: CRtChannelHttpClient against libcurl.
//
// Setup, the same for every client: a fresh nginx (one worker, no access log) on 127.0.0.1 on a
// free port serving a 1024-byte file, and one keep-alive connection opened and warmed up with a
// few requests before timing. The client sends one GET, waits for the whole response, checks the
// status (200) and the body (1024 bytes), and only then sends the next. One benchmark iteration is
// a batch of 10,000 GETs on that connection. Our channel is run from a user task thread, as the
// site client uses it (the TCP transport stays on the network thread), and from the network thread
// itself; libcurl runs one easy handle on the benchmark's thread. requests_per_second is the
// wall-clock rate; cpu_us_per_request the CPU time of this whole process (every thread, nginx not
// included) per request.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <time.h>

#include <string>

#include "BenchSupport.h"
#include "NginxPeer.h"
#include "RtAutoPtr.h"
#include "RtChannelHttpClient.h"
#include "RtChannelManager.h"
#include "RtConditionVariable.h"
#include "RtHttpUrl.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTimeValue.h"
#include "TestEvents.h"

namespace {

constexpr int kRequestsPerBatch = 10000;
constexpr int kWarmUpRequests = 100;
constexpr size_t kBodySize = 1024;
constexpr long kWaitSeconds = 60;
char const* const kFileName = "body.bin";

// The nginx of one benchmark, serving the 1 KB file; an empty URL when it did not come up.
class CBodyServer {
public:
    CBodyServer() {
        if (!rttest::CNginxPeer::IsInstalled()) return;
        m_Nginx.AddFile(kFileName, std::string(kBodySize, 'b'));
        if (m_Nginx.Start()) m_Url = "http://127.0.0.1:" + std::to_string(m_Nginx.Port()) + "/" + kFileName;
    }
    std::string const& Url() const { return m_Url; }

private:
    rttest::CNginxPeer m_Nginx;
    std::string m_Url;
};

// Times the batches of one client: wall clock by the library, process CPU here.
class CBatchTimer {
public:
    explicit CBatchTimer(benchmark::State& aState) : m_State(aState) {}
    void Start() { m_fStart = rtbench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
    void Stop() { m_fCpu += rtbench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - m_fStart; }
    void Report() {
        double const requests = static_cast<double>(m_State.iterations()) * kRequestsPerBatch;
        m_State.counters["requests_per_second"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
        m_State.counters["cpu_us_per_request"] = requests > 0 ? m_fCpu * 1e6 / requests : 0;
    }

private:
    benchmark::State& m_State;
    double m_fStart = 0;
    double m_fCpu = 0;
};

// ---- Our channel, driven from the thread that owns it.

// Sends GETs one after the other on one channel; every call but Wait runs on the owner thread.
class CChannelGetter : public IRtChannelSink {
public:
    // Starts the connect; the outcome ends the next Wait.
    bool Open(std::string const& aUrl) {
        CRtAutoPtr<CRtHttpUrl> url;
        if (RT_FAILED(CRtChannelManager::Instance()->CreateUrl(*url.ParaOut(), aUrl)) ||
            RT_FAILED(CRtChannelManager::Instance()->CreateChannelHttpClient(m_pChannel, url.Get(), 0)))
            return false;
        return RT_SUCCEEDED(m_pChannel->AsyncOpen(this));
    }
    // Starts aCount GETs; their end ends the next Wait.
    void StartBatch(int aCount) {
        m_nLeft = aCount;
        SendGet();
    }
    // The channel's deletion is deferred to a timer of this thread.
    void Close() {
        if (!m_pChannel) return;
        m_pChannel->Disconnect(RT_OK);
        m_pChannel->ReleaseReference();
        m_pChannel = nullptr;
    }
    // Any thread: false after a failure or when nothing came in time.
    bool Wait() {
        CRtTimeValue timeout(kWaitSeconds, 0);
        return RT_SUCCEEDED(m_Done.Wait(&timeout)) && m_strError.empty();
    }
    // Read after Wait.
    std::string const& Error() const { return m_strError; }

    void OnConnect(int aReason, IRtChannel*) override {
        if (RT_FAILED(aReason)) Fail("connect failed: " + std::to_string(aReason));
        m_Done.Signal();
    }
    void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
        int status = 0;
        m_pChannel->GetResponseStatus(status);
        if (status != 200 || aData.GetChainedLength() != kBodySize) {
            Fail("status " + std::to_string(status) + ", body of " + std::to_string(aData.GetChainedLength()));
        } else if (--m_nLeft > 0) {
            SendGet();
            return;
        }
        m_Done.Signal();
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override {}
    void OnDisconnect(int aReason, IRtTransport*) override {
        Fail("disconnected: " + std::to_string(aReason));
        m_Done.Signal();
    }

private:
    void SendGet() {
        CRtMessageBlock empty(0U);
        int const rv = m_pChannel->SendData(empty);
        if (RT_FAILED(rv)) {
            Fail("send failed: " + std::to_string(rv));
            m_Done.Signal();
        }
    }
    void Fail(std::string const& aError) {
        if (m_strError.empty()) m_strError = aError;
    }

    IRtChannelHttpClient* m_pChannel = nullptr;
    int m_nLeft = 0;
    std::string m_strError;
    CRtEventThread m_Done;
};

// One client's batches; aBatch runs one and tells whether all its GETs succeeded.
template <class Batch>
bool RunBatches(benchmark::State& aState, Batch aBatch) {
    CBatchTimer timer(aState);
    for (auto _ : aState) {
        timer.Start();
        bool const ok = aBatch();
        timer.Stop();
        if (!ok) return false;
    }
    timer.Report();
    return true;
}

void RunChannel(benchmark::State& aState, IRtEventQueue* aOwner) {
    CBodyServer server;
    if (server.Url().empty()) {
        aState.SkipWithError("nginx is not installed or did not start");
        return;
    }
    CChannelGetter getter;
    auto batch = [&](int aCount) {
        rttest::RunOn(aOwner, [&] { getter.StartBatch(aCount); });
        return getter.Wait();
    };
    bool opened = false;
    rttest::RunOn(aOwner, [&] { opened = getter.Open(server.Url()); });
    bool const ok = opened && getter.Wait() && batch(kWarmUpRequests) &&
                    RunBatches(aState, [&] { return batch(kRequestsPerBatch); });
    rttest::RunOn(aOwner, [&] { getter.Close(); });
    // Deletions hop between the owner and the network thread (channel, connector proxy, connector).
    IRtEventQueue* pNetwork = CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK);
    for (int i = 0; i < 3; ++i) {
        rttest::RunOn(aOwner, [] {});
        rttest::RunOn(pNetwork, [] {});
    }
    if (!ok) aState.SkipWithError(("channel: " + (getter.Error().empty() ? "time-out" : getter.Error())).c_str());
}

void BM_HttpGetRtChannelUserThread(benchmark::State& aState) {
    CRtThread* pUser = nullptr;
    if (RT_FAILED(CRtThreadManager::Instance()->CreateUserTaskThread(pUser))) {
        aState.SkipWithError("no user thread");
        return;
    }
    RunChannel(aState, pUser->GetEventQueue());
    pUser->Stop();
    pUser->Join();
    pUser->Destory(RT_OK);
}

void BM_HttpGetRtChannelNetworkThread(benchmark::State& aState) {
    RunChannel(aState, CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK));
}

// ---- libcurl: one easy handle, reused.

size_t CountBytes(char*, size_t aSize, size_t aCount, void* aTotal) {
    *static_cast<size_t*>(aTotal) += aSize * aCount;
    return aSize * aCount;
}

class CCurlGetter {
public:
    explicit CCurlGetter(std::string const& aUrl) : m_pHandle(curl_easy_init()) {
        if (!m_pHandle) return;
        curl_easy_setopt(m_pHandle, CURLOPT_URL, aUrl.c_str());
        curl_easy_setopt(m_pHandle, CURLOPT_WRITEFUNCTION, &CountBytes);
        curl_easy_setopt(m_pHandle, CURLOPT_WRITEDATA, &m_nReceived);
    }
    ~CCurlGetter() {
        if (m_pHandle) curl_easy_cleanup(m_pHandle);
    }
    CCurlGetter(CCurlGetter const&) = delete;
    CCurlGetter& operator=(CCurlGetter const&) = delete;

    // aCount GETs; after the first request of the handle a new connection counts as a failure.
    bool Run(int aCount) {
        for (int i = 0; i < aCount; ++i) {
            if (!GetOne()) return false;
        }
        return true;
    }
    std::string const& Error() const { return m_strError; }

private:
    bool GetOne() {
        m_nReceived = 0;
        CURLcode const rc = m_pHandle ? curl_easy_perform(m_pHandle) : CURLE_FAILED_INIT;
        if (rc != CURLE_OK) return Fail(curl_easy_strerror(rc));
        long status = 0;
        long connects = 0;
        curl_easy_getinfo(m_pHandle, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(m_pHandle, CURLINFO_NUM_CONNECTS, &connects);
        if (status != 200 || m_nReceived != kBodySize)
            return Fail("status " + std::to_string(status) + ", body of " + std::to_string(m_nReceived));
        if (connects != 0 && m_bConnected) return Fail("connection not kept");
        m_bConnected = true;
        return true;
    }
    bool Fail(std::string const& aError) {
        m_strError = aError;
        return false;
    }

    CURL* m_pHandle;
    size_t m_nReceived = 0;
    bool m_bConnected = false;
    std::string m_strError;
};

void BM_HttpGetLibcurl(benchmark::State& aState) {
    CBodyServer server;
    if (server.Url().empty()) {
        aState.SkipWithError("nginx is not installed or did not start");
        return;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string error;
    {
        CCurlGetter getter(server.Url());
        bool const ok = getter.Run(kWarmUpRequests) &&
                        RunBatches(aState, [&] { return getter.Run(kRequestsPerBatch); });
        if (!ok) error = "libcurl: " + getter.Error();
    }
    curl_global_cleanup();
    if (!error.empty()) aState.SkipWithError(error.c_str());
}

BENCHMARK(BM_HttpGetRtChannelUserThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpGetRtChannelNetworkThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpGetLibcurl)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
