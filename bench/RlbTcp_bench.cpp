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
#include "RtConditionVariable.h"
#include "RtConnectionManager.h"
#include "RtEvent.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtRlbTcpPdu.h"
#include "RtThreadManager.h"
#include "RtTransportInterface.h"

namespace {

constexpr size_t kBatchBytes = 16 * 1024 * 1024;

unsigned short FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Keeps the one transport a listener or connector hands over.
class CTransportKeeper : public IRtAcceptorConnectorSink {
public:
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) override {
        if (RT_SUCCEEDED(aReason) && aTrpt && !m_pTransport) {
            m_pTransport = aTrpt;
            aTrpt->AddReference();
        }
        m_Done.Signal();
    }
    IRtTransport* Wait() {
        m_Done.Wait();
        return m_pTransport;
    }
    // Network thread.
    void Drop() {
        if (!m_pTransport) return;
        m_pTransport->Disconnect(RT_OK);
        m_pTransport->ReleaseReference();
        m_pTransport = nullptr;
    }

private:
    CRtEventThread m_Done;
    IRtTransport* m_pTransport = nullptr;
};

class CStreamReceiver : public IRtTransportSink {
public:
    // Network thread, before the batch starts.
    void Expect(size_t aBytes) { m_nLeft = aBytes; }
    void Wait() { m_Done.Wait(); }

    void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
        size_t const got = aData.GetChainedLength();
        m_nLeft = got < m_nLeft ? m_nLeft - got : 0;
        if (m_nLeft == 0) m_Done.Signal();
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override {}
    void OnDisconnect(int, IRtTransport*) override {}

private:
    size_t m_nLeft = 0;
    CRtEventThread m_Done;
};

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
    unsigned short const port = FreeLoopbackPort();
    CTransportKeeper accepted;
    CTransportKeeper connected;
    IRtAcceptor* pAcceptor = nullptr;
    IRtConnector* pConnector = nullptr;
    rtbench::RunOnNetwork([&] {
        CRtConnectionManager* pManager = CRtConnectionManager::Instance();
        if (RT_FAILED(pManager->CreateConnectionServer(aType, pAcceptor)) ||
            RT_FAILED(pAcceptor->StartListen(&accepted, CRtInetAddr("127.0.0.1", port))) ||
            RT_FAILED(pManager->CreateConnectionClient(aType, pConnector)))
            return;
        pConnector->AsycConnect(&connected, CRtInetAddr("127.0.0.1", port));
    });
    IRtTransport* pClient = pConnector ? connected.Wait() : nullptr;
    IRtTransport* pServer = pClient ? accepted.Wait() : nullptr;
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
    rtbench::RunOnNetwork([&] {
        connected.Drop();
        accepted.Drop();
        if (pConnector) pConnector->ReleaseReference();
        if (pAcceptor) {
            pAcceptor->StopListen(RT_OK);
            pAcceptor->ReleaseReference();
        }
    });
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
