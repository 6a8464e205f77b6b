// Goodput of one reliable ordered stream over loopback through a relay that loses 0%, 1% or 5% of
// the datagrams (tests/support CUdpRelay, fixed seed, 1 ms each way), for our reliable UDP and, in
// the same run over the same relay, ENet's reliable packets.
//
// Each iteration moves kBatchBytes in messages of kMessageBytes from a fresh client to a fresh
// server and is timed from the connect to the last byte received (real time). Ours runs on the
// network thread with the default 8192-byte send buffer, and with 64 KB and 256 KB; the sender offers
// messages until 10013 and goes on at OnSend. ENet queues the whole batch at once and is serviced
// from the benchmark thread, both hosts in turn.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "RtConnectionManager.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtRudpConnection.h"
#include "RtThreadManager.h"
#include "UdpPeer.h"
#include "UdpRelay.h"

namespace {

constexpr size_t kBatchBytes = 2 * 1024 * 1024;
constexpr size_t kMessageBytes = 1000;
constexpr uint32_t kSeed = 3;

rttest::CLinkFaults Faults(int aLossPercent) {
    rttest::CLinkFaults faults;
    faults.m_dLoss = aLossPercent / 100.0;
    faults.m_DelayUs = 1000;
    faults.m_dwSeed = kSeed;
    return faults;
}

// ---- our reliable UDP ----

// Connect and accept results, and the stream at both ends; network thread only, except Wait.
class CRudpStream : public IRtAcceptorConnectorSink, public IRtTransportSink {
public:
    explicit CRudpStream(uint32_t aSendBuffer) : m_dwSendBuffer(aSendBuffer), m_Message(kMessageBytes, 'm') {}

    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aId) override {
        if (aReason != RT_OK) return Done();
        aTrpt->OpenWithSink(this);
        if (aId && aId->IsConnector()) {
            m_pClient = aTrpt;
            m_pClient->SetOption(RT_OPT_RUDP_MAX_SEND_BUFFER, &m_dwSendBuffer);
        } else {
            m_pServer = aTrpt;
        }
        if (m_pClient && m_pServer) Pump();
    }
    void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
        m_nReceived += aData.GetChainedLength();
        if (m_nReceived >= kBatchBytes) Done();
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override { Pump(); }
    void OnDisconnect(int, IRtTransport*) override { Done(); }

    bool Wait() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Done.wait_for(lock, std::chrono::seconds(120), [&] { return m_bDone; });
    }
    bool Complete() const { return m_nReceived >= kBatchBytes; }
    void Close() {
        for (CRtAutoPtr<IRtTransport>* p : {&m_pClient, &m_pServer}) {
            if (*p) (*p)->Disconnect(RT_OK);
            *p = nullptr;
        }
    }

private:
    void Pump() {
        while (m_nSent < kBatchBytes) {
            CRtMessageBlock block(kMessageBytes, m_Message.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                                  kMessageBytes);
            if (m_pClient->SendData(block) != RT_OK) return;
            m_nSent += kMessageBytes;
        }
    }
    void Done() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bDone = true;
        m_Done.notify_all();
    }

    uint32_t m_dwSendBuffer;
    std::string m_Message;
    CRtAutoPtr<IRtTransport> m_pClient;
    CRtAutoPtr<IRtTransport> m_pServer;
    size_t m_nSent = 0;
    size_t m_nReceived = 0;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_bDone = false;
};

// Arguments: loss in percent, send buffer in KB.
void BM_RudpReliableOrdered(benchmark::State& aState) {
    int const loss = static_cast<int>(aState.range(0));
    uint32_t const sendBuffer = static_cast<uint32_t>(aState.range(1)) * 1024;
    for (auto _ : aState) {
        aState.PauseTiming();
        unsigned short const port = rttest::FreeUdpPort();
        rttest::CUdpRelay relay(port, Faults(loss));
        CRudpStream stream(sendBuffer);
        IRtAcceptor* pAcceptor = nullptr;
        IRtConnector* pConnector = nullptr;
        aState.ResumeTiming();
        rtbench::RunOnNetwork([&] {
            CRtConnectionManager::Instance()->CreateConnectionServer(RT_RUDP_CONN_TYPE, pAcceptor);
            pAcceptor->StartListen(&stream, CRtInetAddr("127.0.0.1", port));
            CRtConnectionManager::Instance()->CreateConnectionClient(RT_RUDP_CONN_TYPE, pConnector);
            CRtTimeValue timeout(10, 0);
            pConnector->AsycConnect(&stream, CRtInetAddr("127.0.0.1", relay.Port()), &timeout);
        });
        stream.Wait();
        aState.PauseTiming();
        if (!stream.Complete()) aState.SkipWithError("stream did not complete");
        rtbench::RunOnNetwork([&] {
            stream.Close();
            pConnector->ReleaseReference();
            pAcceptor->StopListen(RT_OK);
            pAcceptor->ReleaseReference();
        });
        // Closed connections leave the flow control at its next tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        aState.ResumeTiming();
    }
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * kBatchBytes));
}

// ---- ENet ----

ENetAddress Loopback(unsigned short aPort) {
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = aPort;
    return address;
}

void BM_ENetReliable(benchmark::State& aState) {
    int const loss = static_cast<int>(aState.range(0));
    std::string const message(kMessageBytes, 'm');
    for (auto _ : aState) {
        aState.PauseTiming();
        unsigned short const port = rttest::FreeUdpPort();
        rttest::CUdpRelay relay(port, Faults(loss));
        ENetAddress serverAddress = Loopback(port);
        ENetHost* server = enet_host_create(&serverAddress, 1, 1, 0, 0);
        ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
        aState.ResumeTiming();
        ENetAddress relayAddress = Loopback(relay.Port());
        ENetPeer* peer = enet_host_connect(client, &relayAddress, 1, 0);
        bool connected = false;
        size_t received = 0;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (received < kBatchBytes && std::chrono::steady_clock::now() < deadline) {
            ENetEvent event;
            while (enet_host_service(client, &event, 0) > 0) {
                if (event.type != ENET_EVENT_TYPE_CONNECT || connected) continue;
                connected = true;
                for (size_t sent = 0; sent < kBatchBytes; sent += kMessageBytes)
                    enet_peer_send(
                        peer, 0,
                        enet_packet_create(message.data(), kMessageBytes, ENET_PACKET_FLAG_RELIABLE));
            }
            while (enet_host_service(server, &event, 1) > 0) {
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                received += event.packet->dataLength;
                enet_packet_destroy(event.packet);
            }
        }
        aState.PauseTiming();
        if (received < kBatchBytes) aState.SkipWithError("stream did not complete");
        enet_host_destroy(client);
        enet_host_destroy(server);
        aState.ResumeTiming();
    }
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * kBatchBytes));
}

struct CENetLibrary {
    CENetLibrary() { enet_initialize(); }
    ~CENetLibrary() { enet_deinitialize(); }
} s_ENet;

}  // namespace

BENCHMARK(BM_RudpReliableOrdered)
    ->ArgsProduct({{0, 1, 5}, {8, 64, 256}})
    ->ArgNames({"loss", "bufferKB"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ENetReliable)
    ->Arg(0)
    ->Arg(1)
    ->Arg(5)
    ->ArgName("loss")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
