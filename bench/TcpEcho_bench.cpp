// Loopback TCP echo throughput: CRtTransportTcp under the network thread's select reactor against
// the same echo written on libevent's raw event API with its select backend.
//
// Setup, the same for both: one loopback connection, both ends in-process on one event loop
// (our network thread, or one libevent base), TCP_NODELAY and 65535-byte socket buffers, and an
// idle wake-up channel watched by the loop (our reactor's notify pipe; an idle socket pair on
// libevent, whose base has none without its threading support). The
// client sends one message, waits for its whole echo and sends the next; the server writes back
// every chunk it reads, keeping a copy of what the socket would not take until it is writable.
// One benchmark iteration is a batch of round trips run entirely inside the loop. Besides the
// wall-clock rate, loop_cpu_bps gives the bytes per CPU second of the loop's thread, which is
// far less disturbed by other load on the machine.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <event2/event.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "RtConditionVariable.h"
#include "RtMessageBlock.h"
#include "RtThreadManager.h"
#include "RtTransportTcp.h"

namespace {

constexpr int kRoundTripsPerBatch = 200;
constexpr int kSocketBufferSize = 65535;
constexpr size_t kReadSize = 131072;

void Report(benchmark::State& aState, size_t aSize, double aLoopCpuSeconds) {
    double bytes =
        static_cast<double>(aState.iterations()) * kRoundTripsPerBatch * static_cast<double>(aSize);
    aState.SetBytesProcessed(static_cast<int64_t>(bytes));
    aState.counters["loop_cpu_bps"] = aLoopCpuSeconds > 0 ? bytes / aLoopCpuSeconds : 0;
}

void Tune(int aFd) {
    int on = 1;
    int size = kSocketBufferSize;
    ::setsockopt(aFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    ::setsockopt(aFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    ::setsockopt(aFd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    ::fcntl(aFd, F_SETFL, ::fcntl(aFd, F_GETFL) | O_NONBLOCK);
}

// A connected, tuned, non-blocking loopback pair: [0] client, [1] server. False on failure.
bool OpenLoopbackPair(int aFds[2]) {
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    bool ok = listener != -1 && ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
              ::listen(listener, 1) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    aFds[0] = ok ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
    ok = ok && aFds[0] != -1 && ::connect(aFds[0], reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    aFds[1] = ok ? ::accept(listener, nullptr, nullptr) : -1;
    if (listener != -1) ::close(listener);
    if (aFds[1] == -1) return false;
    Tune(aFds[0]);
    Tune(aFds[1]);
    return true;
}

// ---- Our transports on the network thread.

IRtReactor* NetworkReactor() {
    return CRtThreadManager::Instance()->GetThreadReactor(CRtThreadManager::TT_NETWORK);
}

// Sends a chain or keeps the part the transport would not take until its OnSend.
class CRtWriter {
public:
    ~CRtWriter() {
        if (m_pRest) m_pRest->DestroyChained();
    }
    void Send(IRtTransport* aTransport, CRtMessageBlock& aData) {
        if (m_pRest) {
            m_pRest->Append(aData.DuplicateChained());
            return;
        }
        if (aTransport->SendData(aData) == RT_ERROR_PARTIAL_DATA) m_pRest = aData.DuplicateChained();
    }
    void OnSend(IRtTransport* aTransport) {
        if (m_pRest && aTransport->SendData(*m_pRest, 0, 1) == RT_OK) m_pRest = nullptr;
    }

private:
    CRtMessageBlock* m_pRest = nullptr;
};

class CRtEchoServer : public IRtTransportSink {
public:
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter*) override {
        m_Writer.Send(aTransport, aData);
    }
    void OnSend(IRtTransport* aTransport, CRtTransportParameter*) override { m_Writer.OnSend(aTransport); }
    void OnDisconnect(int, IRtTransport*) override {}

private:
    CRtWriter m_Writer;
};

class CRtEchoClient : public IRtTransportSink {
public:
    explicit CRtEchoClient(size_t aSize) : m_Message(aSize, 'x') {}

    void StartBatch(IRtTransport* aTransport) {
        m_nLeft = kRoundTripsPerBatch;
        m_fBatchStart = rtbench::ThreadCpuSeconds();
        SendMessage(aTransport);
    }
    void Wait() { m_Done.Wait(); }
    // CPU time of the network thread in all batches so far; read after Wait.
    double LoopCpuSeconds() const { return m_fLoopCpu; }

    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter*) override {
        m_nReceived += aData.GetChainedLength();
        if (m_nReceived < m_Message.size()) return;
        m_nReceived -= m_Message.size();
        if (--m_nLeft == 0) {
            m_fLoopCpu += rtbench::ThreadCpuSeconds() - m_fBatchStart;
            m_Done.Signal();
            return;
        }
        SendMessage(aTransport);
    }
    void OnSend(IRtTransport* aTransport, CRtTransportParameter*) override { m_Writer.OnSend(aTransport); }
    void OnDisconnect(int, IRtTransport*) override {}

private:
    void SendMessage(IRtTransport* aTransport) {
        unsigned size = static_cast<unsigned>(m_Message.size());
        CRtMessageBlock block(size, m_Message.data(), 0, size);
        m_Writer.Send(aTransport, block);
    }

    std::string m_Message;
    size_t m_nReceived = 0;
    int m_nLeft = 0;
    double m_fBatchStart = 0;
    double m_fLoopCpu = 0;
    CRtWriter m_Writer;
    CRtEventThread m_Done;
};

CRtTransportTcp* OpenTransport(int aFd, IRtTransportSink* aSink) {
    CRtTransportTcp* transport = new CRtTransportTcp(NetworkReactor());
    transport->AddReference();
    transport->GetPeer().SetHandle(aFd);
    transport->OpenWithSink(aSink);
    return transport;
}

void BM_EchoRtTransportTcp(benchmark::State& aState) {
    size_t size = static_cast<size_t>(aState.range(0));
    int fds[2];
    if (!OpenLoopbackPair(fds)) {
        aState.SkipWithError("no loopback pair");
        return;
    }
    CRtEchoClient client(size);
    CRtEchoServer server;
    CRtTransportTcp* transports[2] = {nullptr, nullptr};
    rtbench::RunOnNetwork([&] {
        transports[0] = OpenTransport(fds[0], &client);
        transports[1] = OpenTransport(fds[1], &server);
    });

    for (auto _ : aState) {
        rtbench::RunOnNetwork([&] { client.StartBatch(transports[0]); });
        client.Wait();
    }
    Report(aState, size, client.LoopCpuSeconds());

    rtbench::RunOnNetwork([&] {
        for (CRtTransportTcp* transport : transports) {
            transport->Disconnect(0);
            transport->ReleaseReference();
        }
    });
}

// ---- The same echo on libevent.

struct CLeEnd {
    int m_nFd = -1;
    event* m_pRead = nullptr;
    event* m_pWrite = nullptr;
    std::string m_strRest;

    void Send(char const* aData, size_t aSize) {
        if (!m_strRest.empty()) {
            m_strRest.append(aData, aSize);
            return;
        }
        ssize_t n = ::send(m_nFd, aData, aSize, MSG_NOSIGNAL);
        size_t done = n > 0 ? static_cast<size_t>(n) : 0;
        if (done == aSize) return;
        m_strRest.assign(aData + done, aSize - done);
        event_add(m_pWrite, nullptr);
    }
    void OnWritable() {
        ssize_t n = ::send(m_nFd, m_strRest.data(), m_strRest.size(), MSG_NOSIGNAL);
        if (n > 0) m_strRest.erase(0, static_cast<size_t>(n));
        if (m_strRest.empty()) event_del(m_pWrite);
    }
};

struct CLeEcho {
    event_base* m_pBase = nullptr;
    CLeEnd m_Client;
    CLeEnd m_Server;
    std::string m_Message;
    std::vector<char> m_Buffer = std::vector<char>(kReadSize);
    size_t m_nReceived = 0;
    int m_nLeft = 0;
    // Stands for our reactor's notify channel, which select watches on every pass.
    int m_WakeUp[2] = {-1, -1};
    event* m_pWakeUp = nullptr;

    static void OnServerRead(evutil_socket_t aFd, short, void* aArg) {
        CLeEcho* self = static_cast<CLeEcho*>(aArg);
        ssize_t n = ::recv(aFd, self->m_Buffer.data(), self->m_Buffer.size(), 0);
        if (n > 0) self->m_Server.Send(self->m_Buffer.data(), static_cast<size_t>(n));
    }
    static void OnClientRead(evutil_socket_t aFd, short, void* aArg) {
        CLeEcho* self = static_cast<CLeEcho*>(aArg);
        ssize_t n = ::recv(aFd, self->m_Buffer.data(), self->m_Buffer.size(), 0);
        if (n <= 0) return;
        self->m_nReceived += static_cast<size_t>(n);
        if (self->m_nReceived < self->m_Message.size()) return;
        self->m_nReceived -= self->m_Message.size();
        if (--self->m_nLeft == 0) {
            event_base_loopbreak(self->m_pBase);
            return;
        }
        self->m_Client.Send(self->m_Message.data(), self->m_Message.size());
    }
    static void OnWritable(evutil_socket_t, short, void* aArg) { static_cast<CLeEnd*>(aArg)->OnWritable(); }
    static void OnWakeUp(evutil_socket_t, short, void*) {}

    void Open(int aFds[2]) {
        m_Client.m_nFd = aFds[0];
        m_Server.m_nFd = aFds[1];
        m_Client.m_pRead = event_new(m_pBase, aFds[0], EV_READ | EV_PERSIST, &OnClientRead, this);
        m_Server.m_pRead = event_new(m_pBase, aFds[1], EV_READ | EV_PERSIST, &OnServerRead, this);
        m_Client.m_pWrite = event_new(m_pBase, aFds[0], EV_WRITE | EV_PERSIST, &OnWritable, &m_Client);
        m_Server.m_pWrite = event_new(m_pBase, aFds[1], EV_WRITE | EV_PERSIST, &OnWritable, &m_Server);
        event_add(m_Client.m_pRead, nullptr);
        event_add(m_Server.m_pRead, nullptr);
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_WakeUp) == 0) {
            m_pWakeUp = event_new(m_pBase, m_WakeUp[0], EV_READ | EV_PERSIST, &OnWakeUp, nullptr);
            event_add(m_pWakeUp, nullptr);
        }
    }
    void Close() {
        if (m_pWakeUp) event_free(m_pWakeUp);
        for (int fd : m_WakeUp) {
            if (fd != -1) ::close(fd);
        }
        for (CLeEnd* end : {&m_Client, &m_Server}) {
            event_free(end->m_pRead);
            event_free(end->m_pWrite);
            ::close(end->m_nFd);
        }
    }
    void RunBatch() {
        m_nLeft = kRoundTripsPerBatch;
        m_Client.Send(m_Message.data(), m_Message.size());
        event_base_dispatch(m_pBase);
    }
};

void BM_EchoLibeventSelect(benchmark::State& aState) {
    // Same readiness mechanism as our reactor.
    ::setenv("EVENT_NOEPOLL", "1", 1);
    ::setenv("EVENT_NOPOLL", "1", 1);
    CLeEcho echo;
    echo.m_pBase = event_base_new();
    int fds[2];
    if (!echo.m_pBase || strcmp(event_base_get_method(echo.m_pBase), "select") != 0 ||
        !OpenLoopbackPair(fds)) {
        aState.SkipWithError("no libevent select base or loopback pair");
        if (echo.m_pBase) event_base_free(echo.m_pBase);
        return;
    }
    echo.m_Message.assign(static_cast<size_t>(aState.range(0)), 'x');
    echo.Open(fds);

    double loopCpu = 0;
    for (auto _ : aState) {
        double start = rtbench::ThreadCpuSeconds();
        echo.RunBatch();
        loopCpu += rtbench::ThreadCpuSeconds() - start;
    }
    Report(aState, echo.m_Message.size(), loopCpu);

    echo.Close();
    event_base_free(echo.m_pBase);
}

BENCHMARK(BM_EchoRtTransportTcp)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(BM_EchoLibeventSelect)->Arg(1024)->Arg(65536)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
