/*
 * Turns a type word into a connector or acceptor: the low half names the base transport, the high
 * bits a packet protocol stacked on it. Calls from the network thread build the object at once;
 * calls from other threads get a proxy that carries the type word and the network thread. For a
 * packet type the base is made first, by the same routines, and then wrapped in the packet
 * connector or listener. The finished object reaches the caller with one reference.
 */
#include "RtConnectionManager.h"

#include <new>

#include "RtAcceptorTcp.h"
#include "RtAcceptorThreadProxy.h"
#include "RtAcceptorUdp.h"
#include "RtAutoPtr.h"
#include "RtConnAcceptor.h"
#include "RtConnConnector.h"
#include "RtConnectorThreadProxy.h"
#include "RtConnectorWrapper.h"
#include "RtDetectionConnector.h"
#include "RtInetAddr.h"
#include "RtLog.h"
#include "RtPacketConnection.h"
#include "RtRlbTcpConnection.h"
#include "RtRudpConnection.h"
#include "RtThreadManager.h"
#include "RtTimeValue.h"

namespace {

CRtConnectionManager s_ConnectionManager;

// The packet protocols named by the high bits of a type word.
enum class EPacket { NONE, RELIABLE_TCP, LENGTH, RELIABLE_UDP };

// True only when every bit of aBits is set; other bits of aType do not matter. A plain non-zero
// test would accept a word with just one of them.
bool Matches(unsigned aType, unsigned aBits) {
    return (aType & aBits) == aBits;
}

// Reliable TCP needs framing and keep-alive (0x60000) over direct TCP or, for connectors, over TCP
// through a proxy.
unsigned const kReliableTcpDirect = 0x60001;
unsigned const kReliableTcpProxy = 0x68000;

// Tested in this order, the first match wins.
EPacket PacketOf(unsigned aType, bool aConnector) {
    // Reliable TCP is tested first so that a word which also satisfies a later test still gets it.
    // For example, 0x60001 matches for both sides, while 0x68000 matches for a connector only; for
    // an acceptor it goes on to the tests below.
    if (Matches(aType, kReliableTcpDirect) || (aConnector && Matches(aType, kReliableTcpProxy)))
        return EPacket::RELIABLE_TCP;
    if (aType & CRtConnectionManager::CTYPE_LENGTH_PACKET) return EPacket::LENGTH;
    if (Matches(aType, CRtConnectionManager::CTYPE_RELIABLE_UDP)) return EPacket::RELIABLE_UDP;
    return EPacket::NONE;
}

// Strips the packet bits: 0x60001 gives 1 and 0x68000 gives 0x8000.
unsigned BaseOf(unsigned aType) {
    return aType & 0xFFFF;
}

bool IsNetworkThread() {
    return CRtThreadManager::IsEqualCurrentThread(CRtThreadManager::TT_NETWORK) != 0;
}

CRtThread* NetworkThread() {
    return CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK);
}

// One reference for the caller.
template <class Interface, class Object>
int HandOver(Object* aObject, Interface*& aOut) {
    if (!aObject) return RT_ERROR_OUT_OF_MEMORY;
    aObject->AddReference();
    aOut = aObject;
    return RT_OK;
}

}  // namespace

CRtConnectionManager* CRtConnectionManager::Instance() {
    return &s_ConnectionManager;
}

// The instance is a static object, so there is nothing to free.
void CRtConnectionManager::CleanupInstance() {}

int CRtConnectionManager::CreateConnectionClient(unsigned int aType, IRtConnector*& aClient) {
    // Only this path checks the type word before returning. On other threads any word yields a
    // proxy, and lack of memory is the one failure reported here.
    if (IsNetworkThread()) return CreateConnectionClient_i(aType, aClient);
    aClient = nullptr;
    return HandOver(new (std::nothrow) CRtConnectorThreadProxy(aType, NetworkThread(), nullptr), aClient);
}

int CRtConnectionManager::CreateConnectionServer(unsigned int aType, IRtAcceptor*& aServer) {
    if (IsNetworkThread()) return CreateConnectionServer_i(aType, aServer);
    aServer = nullptr;
    return HandOver(new (std::nothrow) CRtAcceptorThreadProxy(aType, NetworkThread(), nullptr), aServer);
}

// Made directly on whichever thread calls, with no candidates added; compare CreateDetection_i,
// which adds two.
int CRtConnectionManager::CreateDetectionConnectionClient(IRtDetectionConnector*& aClient) {
    aClient = nullptr;
    return HandOver(new (std::nothrow) CRtDetectionConnector(), aClient);
}

int CRtConnectionManager::CreateConnectionClient_i(unsigned int aType, IRtConnector*& aClient) {
    aClient = nullptr;
    unsigned type = aType;
    IRtConnector* pConnector = nullptr;
    // For a packet type this call builds the whole stack and rewrites type to the bare protocol
    // constant, so the switch below can match it. The word 0x60001, for instance, comes back as
    // CTYPE_RELIABLE_TCP. The original stays in aType for the trace.
    if (type >= CTYPE_LENGTH_PACKET) {
        int rv = CreateCnConnectionClient(type, pConnector);
        if (RT_FAILED(rv)) return rv;
    }

    switch (type) {
        case CTYPE_TCP:
        case CTYPE_UDP:
        case 4:
        case 8:
        case 12:
        case CTYPE_TCP_PROXY:
            return CreateBaseConnector_i(type, aClient);
        case CTYPE_TCP_DETECTION:
            return CreateDetection_i(aClient);
        case CTYPE_LENGTH_PACKET:
        case CTYPE_RELIABLE_UDP:
        case CTYPE_RELIABLE_TCP:
            // The packet connector has had no reference added so far; this adds the caller's.
            return HandOver(pConnector, aClient);
        default:
            RT_ERROR_TRACE("CRtConnectionManager::CreateConnectionClient_i, wrong type=" << aType);
            return RT_ERROR_INVALID_ARG;
    }
}

int CRtConnectionManager::CreateBaseConnector_i(unsigned int aType, IRtConnector*& aClient) {
    CRtConnectorWrapper* pWrapper = new (std::nothrow) CRtConnectorWrapper();
    if (!pWrapper) return RT_ERROR_OUT_OF_MEMORY;
    int rv = pWrapper->Init(aType);
    if (RT_FAILED(rv)) {
        // Nobody holds a reference yet, so a wrapper that refuses the type is deleted directly.
        delete pWrapper;
        return rv;
    }
    return HandOver(pWrapper, aClient);
}

int CRtConnectionManager::CreateDetection_i(IRtConnector*& aClient) {
    // The smart pointer holds the connector while candidates are added, so an early return frees
    // it. On success HandOver adds the caller's reference before this one goes.
    CRtAutoPtr<CRtDetectionConnector> pDetection(new (std::nothrow) CRtDetectionConnector());
    if (!pDetection) return RT_ERROR_OUT_OF_MEMORY;
    // The peer is given to every candidate when the race is started.
    CRtInetAddr const any;
    CRtTimeValue none;
    for (unsigned type : {CTYPE_TCP_PROXY, CTYPE_TCP}) {
        int rv = pDetection->AddConnection(type, any, &none);
        if (RT_FAILED(rv)) return rv;
    }
    return HandOver(pDetection.Get(), aClient);
}

// aType is read as the full word and, on success, overwritten with the bare protocol constant that
// the caller switches on.
int CRtConnectionManager::CreateCnConnectionClient(unsigned int& aType, IRtConnector*& aClient) {
    aClient = nullptr;
    switch (PacketOf(aType, true)) {
        case EPacket::LENGTH:
            return CreatePacketClient_i<CLenPkgConn>(aType, 0, CTYPE_LENGTH_PACKET, aClient);
        case EPacket::RELIABLE_TCP:
            return CreatePacketClient_i<CRtConnRlbTcpClient>(aType, 0, CTYPE_RELIABLE_TCP, aClient);
        case EPacket::RELIABLE_UDP:
            // The flag reaches each connection through NeedKeepAlive: 1 for reliable UDP, 0 for
            // the other two clients.
            return CreatePacketClient_i<CRtRudpConnClient>(aType, 1, CTYPE_RELIABLE_UDP, aClient);
        case EPacket::NONE:
            break;
    }
    return RT_ERROR_FAILURE;
}

template <class ConnType>
int CRtConnectionManager::CreatePacketClient_i(unsigned int& aType, int aFlag, unsigned int aResultType,
                                               IRtConnector*& aClient) {
    IRtConnector* pBase = nullptr;
    // The low half goes back through the same routine, so an unusable base type fails there and
    // that result is passed up.
    int rv = CreateConnectionClient_i(BaseOf(aType), pBase);
    if (RT_FAILED(rv)) return rv;
    // The connector must get the full type word, which it gives to every connection, so this comes
    // before aType is overwritten.
    aClient = new (std::nothrow) CConnConnectorT<ConnType>(pBase, aType, aFlag);
    // The packet connector holds its own reference.
    pBase->ReleaseReference();
    // Tested after the release above, so the base connector is let go even when the packet
    // connector could not be made.
    if (!aClient) return RT_ERROR_OUT_OF_MEMORY;
    aType = aResultType;
    return RT_OK;
}

int CRtConnectionManager::CreateConnectionServer_i(unsigned int aType, IRtAcceptor*& aServer) {
    aServer = nullptr;
    unsigned type = aType;
    IRtAcceptor* pAcceptor = nullptr;
    if (type >= CTYPE_LENGTH_PACKET) {
        int rv = CreateCnConnectionServer(type, pAcceptor);
        if (RT_FAILED(rv)) return rv;
    }

    // Only TCP and UDP have base listeners; the proxy and detection types that connectors accept
    // end in the default case here.
    switch (type) {
        case CTYPE_TCP:
            return HandOver(new (std::nothrow) CRtAcceptorTcp(), aServer);
        case CTYPE_UDP:
            return HandOver(new (std::nothrow) CRtAcceptorUdp(), aServer);
        case CTYPE_LENGTH_PACKET:
        case CTYPE_RELIABLE_UDP:
        case CTYPE_RELIABLE_TCP:
            return HandOver(pAcceptor, aServer);
        default:
            RT_ERROR_TRACE("CRtConnectionManager::CreateConnectionServer, wrong type=" << aType);
            return RT_ERROR_INVALID_ARG;
    }
}

int CRtConnectionManager::CreateCnConnectionServer(unsigned int& aType, IRtAcceptor*& aServer) {
    aServer = nullptr;
    switch (PacketOf(aType, false)) {
        case EPacket::LENGTH: {
            IRtAcceptor* pBase = nullptr;
            // On the network thread this public entry leads straight back to
            // CreateConnectionServer_i with the low half alone.
            int rv = CreateConnectionServer(BaseOf(aType), pBase);
            if (RT_FAILED(rv)) return rv;
            return CreatePacketServer_i<CLenPkgConn>(aType, pBase, 1, CTYPE_LENGTH_PACKET, aServer);
        }
        case EPacket::RELIABLE_TCP: {
            IRtAcceptor* pBase = nullptr;
            int rv = CreateConnectionServer(BaseOf(aType), pBase);
            if (RT_FAILED(rv)) return rv;
            return CreatePacketServer_i<CRtConnRlbTcpServer>(aType, pBase, 1, CTYPE_RELIABLE_TCP, aServer);
        }
        case EPacket::RELIABLE_UDP:
            return CreateRudpServer_i(aType, aServer);
        case EPacket::NONE:
            break;
    }
    return RT_ERROR_FAILURE;
}

// Reliable UDP has its own routine because it sets an option on the concrete UDP listener; the
// cast below would be wrong for a thread proxy.
int CRtConnectionManager::CreateRudpServer_i(unsigned int& aType, IRtAcceptor*& aServer) {
    IRtAcceptor* pBase = nullptr;
    // Already on the network thread: the UDP listener itself, not a proxy.
    int rv = CreateConnectionServer_i(BaseOf(aType), pBase);
    if (RT_FAILED(rv)) return rv;
    RT_INFO_TRACE("CRtConnectionManager::CreateCnConnectionServer, RUDP");
    // A low half of 2 is the only one that yields a listener, and it is a UDP one.
    static_cast<CRtAcceptorUdp*>(pBase)->SetSyncOnly(1);
    // Bit 18 (0x40000) of the word decides: 0x40002 gives 1 and 0x2 gives 0. The other packet
    // servers always pass 1.
    int const keepAlive = static_cast<int>((aType >> 18) & 1);
    return CreatePacketServer_i<CRtRudpConnServer>(aType, pBase, keepAlive, CTYPE_RELIABLE_UDP, aServer);
}

template <class ConnType>
int CRtConnectionManager::CreatePacketServer_i(unsigned int& aType, IRtAcceptor* aBase, int aKeepAlive,
                                               unsigned int aResultType, IRtAcceptor*& aServer) {
    CRtAutoPtr<CConnAcceptorSinkT<ConnType> > pSink(new (std::nothrow)
                                                        CConnAcceptorSinkT<ConnType>(aKeepAlive));
    // Skipped when the sink could not be made; aServer then keeps the null set by
    // CreateCnConnectionServer.
    if (pSink) aServer = new (std::nothrow) CConnAcceptorT<ConnType>(pSink.Get(), aType, aBase);
    // The packet listener holds its own reference.
    aBase->ReleaseReference();
    // One test covers both allocations, and it follows the release so that the base listener is
    // not leaked on failure.
    if (!aServer) return RT_ERROR_OUT_OF_MEMORY;
    aType = aResultType;
    return RT_OK;
}
