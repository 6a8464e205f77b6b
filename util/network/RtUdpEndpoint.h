// CRtUdpEndpoint: one bound UDP socket shared by the transports of many peers, each datagram handed
// to its sender's transport; CRtUdpEndpointManager: the one endpoint of each local address.
// Network thread only.
#pragma once

#include <unordered_map>

#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtInetAddr.h"
#include "RtInetAddrPair.h"
#include "RtReactor.h"
#include "RtSingleton.h"
#include "RtSocket.h"
#include "RtTimerDelete.h"
#include "RtTransportUdp.h"

class CRtUdpEndpointManager;

class CRtUdpEndpoint : public IRtEventHandler,
                       public CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread> {
public:
    explicit CRtUdpEndpoint(CRtUdpEndpointManager* aManager);
    ~CRtUdpEndpoint() override;

    // Binds a socket to aLocal (port 0: any) and registers it for reading; 0, 20001 or the reactor's code.
    int Open(CRtInetAddr const& aLocal);
    // A transport to aPeer, held by this endpoint and lent to the caller; opens the socket first
    // when needed (aLocal null: any address). 10012 when aPeer has one already.
    int Connect(CRtInetAddr const& aPeer, CRtInetAddr const* aLocal, CRtTransportUdp*& aTransport);
    // Unknown senders become transports handed to aSink; with aSyncOnly only a reliable-UDP SYNC
    // datagram makes one. 10003 when listening already.
    int StartListen(IRtAcceptor* aAcceptor, IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal,
                    int aSyncOnly);
    // Disconnects the accepted transports and keeps the connected ones.
    void StopListen();
    // The transport of aPeer leaves; the endpoint closes and leaves its manager when nothing is left.
    void RemoveTransport(CRtInetAddr const& aPeer);
    void Close();

    CRtSocketDgram& GetSocket() { return m_Socket; }
    // The bound address as the system reports it.
    CRtInetAddr const& GetLocalAddr() const { return m_LocalAddr; }

    // IRtEventHandler
    int GetHandle() const override;
    // Reads until the socket is empty; always 0, so the endpoint stays registered.
    int OnInput(int aFd) override;
    // The reactor dropped us: every transport ends with OnDisconnect(20001).
    int OnClose(int aFd, MASK aMask) override;

private:
    friend class CRtUdpEndpointManager;

    void Deliver_i(CRtInetAddr const& aFrom, unsigned aLength);
    // The new transport for an unknown sender, or null when the datagram is to be dropped.
    CRtAutoPtr<CRtTransportUdp> Accept_i(CRtInetAddr const& aFrom, unsigned aLength);
    void OnRecvError_i(CRtInetAddr const& aFrom, long aResult, int aErr);
    void CloseSocket_i();
    void LeaveManager_i();

    CRtUdpEndpointManager* m_pManager;
    IRtReactor* m_pReactor;
    IRtAcceptor* m_pAcceptor;
    IRtAcceptorConnectorSink* m_pListenSink;
    bool m_bSyncOnly;
    CRtSocketDgram m_Socket;
    CRtInetAddr m_LocalAddr;
    // The key the manager holds us under, so that we leave under the same one.
    CRtPairIpPort m_Key;
    std::unordered_map<CRtPairInetAddr, CRtAutoPtr<CRtTransportUdp>> m_Transports;
};

class CRtUdpEndpointManager {
public:
    static CRtUdpEndpointManager* Instance() { return CRtSingletonT<CRtUdpEndpointManager>::Instance(); }

    // aTransport is lent: the endpoint holds its reference and the caller takes its own. Without a
    // local address, or with port 0, a new endpoint (a socket of its own) is made; otherwise the
    // endpoint of that address is shared.
    int Connect(CRtInetAddr const& aPeer, CRtInetAddr const* aLocal, CRtTransportUdp*& aTransport);
    int StartListen(IRtAcceptor* aAcceptor, IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal,
                    int aSyncOnly);
    void StopListen(CRtInetAddr const& aLocal);

private:
    friend class CRtSingletonT<CRtUdpEndpointManager>;
    friend class CRtUdpEndpoint;

    CRtUdpEndpointManager();
    ~CRtUdpEndpointManager() = default;

    CRtUdpEndpoint* Find_i(CRtPairIpPort const& aKey) const;
    void Register_i(CRtPairIpPort const& aKey, CRtUdpEndpoint* aEndpoint);
    // Only when aEndpoint is the one held under aKey.
    void Remove_i(CRtPairIpPort const& aKey, CRtUdpEndpoint* aEndpoint);

    std::unordered_map<CRtPairIpPort, CRtAutoPtr<CRtUdpEndpoint>> m_Endpoints;
};
