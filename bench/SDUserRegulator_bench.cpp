// One 32 MiB block sent by a member's send regulator as 405 chunks over a loopback keep-alive TCP
// connection (the length-packet framing the data connections use), beside a plain socket loop that
// writes the same bytes in 4096-byte pieces from one thread to another. Both run in every iteration;
// the counters give each rate in MB/s, their ratio (regulator / plain), and the heap allocations
// per chunk on the regulator's send path (the block's bytes are shared until the transport copies
// them into its socket buffer). The framework's both ends run on the one network thread, while the
// plain loop writes on one thread and reads on another; loop_cpu_MBps gives the block bytes per CPU
// second of the network thread.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "LoopbackPair.h"
#include "CountingAllocator.h"
#include "FakeSDUser.h"
#include "RtConditionVariable.h"
#include "RtConnectionManager.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtTransportInterface.h"
#include "SDDataPdu.h"
#include "cmimconn.h"

namespace {

using rtbench::CStreamReceiver;
using rtbench::CTransportKeeper;
using rtbench::FreeLoopbackPort;

constexpr unsigned kBlockBytes = 32 * 1024 * 1024;
constexpr unsigned kPiece = 4096;
constexpr unsigned kChunks = kBlockBytes / kPiece;
// What ConnectData asks the provider for over TCP: length packets with keep-alive.
constexpr unsigned kKeepAliveTcp = 0x60001;
// Every 405 carries its 48 fixed bytes before the chunk.
constexpr size_t kWireBytes = size_t(kBlockBytes) + size_t(kChunks) * 48;

// The plain peer: a blocking socket pair on loopback, one thread writing pieces, one reading.
double PlainLoopSeconds(std::vector<char> const& aBlock) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    ::listen(listener, 1);
    int writer = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(writer, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    int reader = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    auto start = std::chrono::steady_clock::now();
    std::thread drain([reader] {
        std::vector<char> buffer(65536);
        size_t left = kBlockBytes;
        while (left) {
            ssize_t n = ::recv(reader, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            left -= static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
        }
    });
    for (size_t pos = 0; pos < aBlock.size(); pos += kPiece) {
        size_t sent = 0;
        while (sent < kPiece) {
            ssize_t n = ::send(writer, aBlock.data() + pos + sent, kPiece - sent, 0);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
    }
    drain.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(writer);
    ::close(reader);
    return seconds;
}

// The member's link as far as sending goes: the regulator drains again when the connection can take
// data. Allocations made inside the regulator's calls are counted.
class CSendLink : public IConnectionSink {
public:
    void OnReceiveData(CRtMessageBlock&, IConnection*) override {}
    void OnDisconnect(int, IConnection*) override {}
    void OnSend(IConnection*) override {
        unsigned long long before = rtbench::g_allocations.load();
        m_pRegulator->OnSend();
        m_nAllocations += rtbench::g_allocations.load() - before;
    }
    int Send(CRtMessageBlock& aEncoded) {
        unsigned long long before = rtbench::g_allocations.load();
        int rv = m_pRegulator->SendData(aEncoded);
        m_nAllocations += rtbench::g_allocations.load() - before;
        return rv;
    }

    CSDUserRegulator* m_pRegulator = nullptr;
    unsigned long long m_nAllocations = 0;
};

void BM_BlockThroughRegulator(benchmark::State& aState) {
    std::vector<char> plainBlock(kBlockBytes, 'p');
    rtbench::CLoopbackPair pair;
    pair.Open(kKeepAliveTcp);
    IRtTransport* pClient = pair.Client();
    IRtTransport* pServer = pair.Server();
    if (!pServer) {
        aState.SkipWithError("no loopback pair");
        pair.Close();
        return;
    }
    CStreamReceiver receiver;
    CSendLink link;
    CRtIMConnection* pConnection = nullptr;
    CRtAutoPtr<rttest::CFakeSDUser> member;
    CRtAutoPtr<rttest::CCountedRegulator> regulator;
    // The block lives in one data block, as a cached block holds it.
    CRtMessageBlock block(kBlockBytes);
    block.AdvanceTopLevelWritePtr(kBlockBytes);
    ::memset(block.GetTopLevelReadPtr(), 'b', kBlockBytes);
    rtbench::RunOnNetwork([&] {
        pServer->OpenWithSink(&receiver);
        pConnection = new CRtIMConnection(pClient);
        pConnection->AddReference();
        pConnection->Initialize(&link);
        member = new rttest::CFakeSDUser(COrvoSID(0x05000101), nullptr);
        regulator = new rttest::CCountedRegulator(*member);
        member->SetRegulator(regulator.Get());
        regulator->Initialize(pConnection);
        link.m_pRegulator = regulator.Get();
    });
    double regulatorSeconds = 0;
    double plainSeconds = 0;
    double loopCpu = 0;
    for (auto _ : aState) {
        auto start = std::chrono::steady_clock::now();
        rtbench::RunOnNetwork([&] {
            loopCpu -= rtbench::ThreadCpuSeconds();
            receiver.Expect(kWireBytes);
            CSDDataSendItem item(COrvoSID(0x05000102), COrvoSID(0x05000101), 7, 1, kBlockBytes, 2, 0, kBlockBytes,
                                 block);
            CRtMessageBlock encoded(static_cast<unsigned>(item.GetLength()));
            item.Encode(encoded);
            link.Send(encoded);
            encoded.DestroyChained();
        });
        receiver.Wait();
        rtbench::RunOnNetwork([&] { loopCpu += rtbench::ThreadCpuSeconds(); });
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        aState.SetIterationTime(seconds);
        regulatorSeconds += seconds;
        plainSeconds += PlainLoopSeconds(plainBlock);
    }
    double const megabytes = static_cast<double>(aState.iterations()) * kBlockBytes / 1e6;
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations()) * kBlockBytes);
    aState.counters["regulator_MBps"] = megabytes / regulatorSeconds;
    aState.counters["plain_MBps"] = megabytes / plainSeconds;
    aState.counters["ratio"] = plainSeconds / regulatorSeconds;
    // The network thread sends and receives both ends: its CPU seconds per block byte.
    aState.counters["loop_cpu_MBps"] = loopCpu > 0 ? megabytes / loopCpu : 0;
    aState.counters["allocs_per_chunk"] =
        static_cast<double>(link.m_nAllocations) / (static_cast<double>(aState.iterations()) * kChunks);
    rtbench::RunOnNetwork([&] {
        regulator->Uninitialize();
        member->Destory();
        regulator = nullptr;
        member = nullptr;
        pConnection->ReleaseReference();
    });
    pair.Close();
}

BENCHMARK(BM_BlockThroughRegulator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
