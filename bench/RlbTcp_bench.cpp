// One-way loopback throughput of one reliable TCP connection (every feature: acknowledged "G"
// units, reconnect, keep-alive; the default 8192-byte send buffer) against a plain CRtTransportTcp.
//
// Setup, the same for both: the connection manager makes a listener and a connector of the type on
// the network thread, and the pair they produce runs on 127.0.0.1 under the select reactor with the
// system's socket defaults. The client sends one batch of equal messages, each in a data block of
// its own, as fast as its transport takes them (after a 10013 it waits for OnSend, offering again
// what was not taken); the server
// counts the bytes. One benchmark iteration is one batch, from the first send to the last byte
// received. loop_cpu_bps gives the bytes per CPU second of the network thread, which other load on
// the machine disturbs far less than the wall-clock rate.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "BenchSupport.h"
#include "LoopbackPair.h"
#include "RtConditionVariable.h"
#include "RtConnectionManager.h"
#include "RtEvent.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtRlbTcpPdu.h"
#include "RtThreadManager.h"
#include "RtTransportInterface.h"

namespace {

using rtbench::CStreamReceiver;
using rtbench::CTransportKeeper;
using rtbench::FreeLoopbackPort;

constexpr size_t kBatchBytes = 16 * 1024 * 1024;

class CStreamSender : public IRtTransportSink {
public:
    // The message lives in a data block of its own, as the protocol units encode theirs, so that
    // a send shares it instead of copying caller memory.
    explicit CStreamSender(size_t aSize) : m_Message(static_cast<unsigned>(aSize)) {
        m_Message.AdvanceTopLevelWritePtr(static_cast<unsigned>(aSize));
        ::memset(m_Message.GetTopLevelReadPtr(), 'x', aSize);
    }
    ~CStreamSender() override {
        if (m_pCurrent) m_pCurrent->DestroyChained();
    }

    // Network thread.
    void Start(IRtTransport* aTransport, size_t aCount) {
        m_pTransport = aTransport;
        m_nLeft = aCount;
        Pump();
    }

    void OnReceive(CRtMessageBlock&, IRtTransport*, CRtTransportParameter*) override {}
    void OnSend(IRtTransport*, CRtTransportParameter*) override { Pump(); }
    void OnDisconnect(int, IRtTransport*) override {}

private:
    void Pump() {
        while (m_nLeft) {
            if (!m_pCurrent) m_pCurrent = m_Message.DuplicateChained();
            // The last one leaves at once rather than after the coalescing delay. After a 10013 a
            // byte stream may have taken a leading part (the read position moved past it), a
            // reliable TCP connection nothing; either way the rest is offered again on OnSend.
            int rv = m_pTransport->SendData(*m_pCurrent, m_nLeft == 1, 0, IRtTransport::DP_MEDIUM, 1);
            if (rv == RT_ERROR_PARTIAL_DATA) return;
            m_pCurrent->DestroyChained();
            m_pCurrent = nullptr;
            --m_nLeft;
        }
    }

    CRtMessageBlock m_Message;
    CRtMessageBlock* m_pCurrent = nullptr;
    IRtTransport* m_pTransport = nullptr;
    size_t m_nLeft = 0;
};

void BM_Stream(benchmark::State& aState, unsigned aType) {
    size_t const size = static_cast<size_t>(aState.range(0));
    size_t const count = kBatchBytes / size;
    rtbench::CLoopbackPair pair;
    pair.Open(aType);
    IRtTransport* pClient = pair.Client();
    IRtTransport* pServer = pair.Server();
    CStreamSender sender(size);
    CStreamReceiver receiver;
    if (pServer) {
        rtbench::RunOnNetwork([&] {
            pClient->OpenWithSink(&sender);
            pServer->OpenWithSink(&receiver);
        });
        double loopCpu = 0;
        for (auto _ : aState) {
            rtbench::RunOnNetwork([&] {
                receiver.Expect(count * size);
                loopCpu -= rtbench::ThreadCpuSeconds();
                sender.Start(pClient, count);
            });
            receiver.Wait();
            rtbench::RunOnNetwork([&] { loopCpu += rtbench::ThreadCpuSeconds(); });
        }
        double const bytes = static_cast<double>(aState.iterations()) * static_cast<double>(count * size);
        aState.SetBytesProcessed(static_cast<int64_t>(bytes));
        aState.counters["loop_cpu_bps"] = loopCpu > 0 ? bytes / loopCpu : 0;
    } else {
        aState.SkipWithError("no loopback pair");
    }
    pair.Close();
}

BENCHMARK_CAPTURE(BM_Stream, PlainTcp, unsigned(RT_RLBTCP_CONNTYPE_TCP))
    ->Arg(1024)
    ->Arg(65536)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Stream, ReliableTcp, unsigned(RT_RLBTCP_CONNTYPE_RELIABLE))
    ->Arg(1024)
    ->Arg(65536)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
