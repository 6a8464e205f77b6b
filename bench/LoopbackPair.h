// What the loopback throughput benchmarks share: a free port on 127.0.0.1, the keeper of the one
// transport a listener or connector hands over, and a receiver that counts bytes until a batch is in.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stddef.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "RtAcceptorConnectorInterface.h"
#include "RtConnectionManager.h"
#include "RtInetAddr.h"
#include "RtConditionVariable.h"
#include "RtMessageBlock.h"
#include "RtTransportInterface.h"

namespace rtbench {

inline unsigned short FreeLoopbackPort() {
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

// A listener and a connector of one connection type on 127.0.0.1 and the pair of transports they
// make, opened and closed on the network thread.
class CLoopbackPair {
public:
    // False when the pair could not be made.
    bool Open(unsigned aType) {
        unsigned short const port = FreeLoopbackPort();
        RunOnNetwork([&] {
            CRtConnectionManager* pManager = CRtConnectionManager::Instance();
            if (RT_FAILED(pManager->CreateConnectionServer(aType, m_pAcceptor)) ||
                RT_FAILED(m_pAcceptor->StartListen(&m_Accepted, CRtInetAddr("127.0.0.1", port))) ||
                RT_FAILED(pManager->CreateConnectionClient(aType, m_pConnector)))
                return;
            m_pConnector->AsycConnect(&m_Connected, CRtInetAddr("127.0.0.1", port));
        });
        m_pClient = m_pConnector ? m_Connected.Wait() : nullptr;
        m_pServer = m_pClient ? m_Accepted.Wait() : nullptr;
        return m_pServer != nullptr;
    }
    void Close() {
        RunOnNetwork([&] {
            m_Connected.Drop();
            m_Accepted.Drop();
            if (m_pConnector) m_pConnector->ReleaseReference();
            if (m_pAcceptor) {
                m_pAcceptor->StopListen(RT_OK);
                m_pAcceptor->ReleaseReference();
            }
            m_pConnector = nullptr;
            m_pAcceptor = nullptr;
        });
    }

    IRtTransport* Client() const { return m_pClient; }
    IRtTransport* Server() const { return m_pServer; }

private:
    CTransportKeeper m_Accepted;
    CTransportKeeper m_Connected;
    IRtAcceptor* m_pAcceptor = nullptr;
    IRtConnector* m_pConnector = nullptr;
    IRtTransport* m_pClient = nullptr;
    IRtTransport* m_pServer = nullptr;
};

}  // namespace rtbench
