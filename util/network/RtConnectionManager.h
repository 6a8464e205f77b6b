// CRtConnectionManager: the factory of every connector and listener, chosen by a connection type
// word; on the network thread it builds the real objects, elsewhere thread proxies that build them
// there.
#pragma once

#include "RtAcceptorConnectorInterface.h"

class IRtDetectionConnector;

class CRtConnectionManager {
public:
    // Connection type words: the low half names the base transport, the high bits a packet protocol.
    enum CType {
        CTYPE_TCP = 1,
        CTYPE_UDP = 2,
        CTYPE_TCP_PROXY = 0x8000,
        // A race: through the proxy first, direct TCP a second later.
        CTYPE_TCP_DETECTION = 0x8001,
        CTYPE_LENGTH_PACKET = 0x10000,
        CTYPE_RELIABLE_TCP = 0x1E0000,
        CTYPE_RELIABLE_UDP = 0x120002,
    };

    // Stateless; the one object lives as long as the process.
    static CRtConnectionManager* Instance();
    static void CleanupInstance();

    // aClient gets one reference for the caller. On the network thread the connector itself, on any
    // other thread a connector thread proxy that builds it there when connecting. 0, 10007, or the
    // building error: 10008 for an unknown base type, 10001 for a packet protocol not available.
    int CreateConnectionClient(unsigned int aType, IRtConnector*& aClient);
    // The same for listeners, with an acceptor thread proxy off the network thread.
    int CreateConnectionServer(unsigned int aType, IRtAcceptor*& aServer);
    // An empty detection connector living on the calling thread, one reference for the caller; 0 or
    // 10007.
    int CreateDetectionConnectionClient(IRtDetectionConnector*& aClient);

private:
    // Network thread only.
    int CreateConnectionClient_i(unsigned int aType, IRtConnector*& aClient);
    int CreateConnectionServer_i(unsigned int aType, IRtAcceptor*& aServer);
    int CreateBaseConnector_i(unsigned int aType, IRtConnector*& aClient);
    // The race of type 0x8001: through the proxy first, then direct TCP.
    int CreateDetection_i(IRtConnector*& aClient);
    // The packet layer over the base of the type's low half; aType becomes the resulting type. The
    // object made carries no reference yet.
    int CreateCnConnectionClient(unsigned int& aType, IRtConnector*& aClient);
    int CreateCnConnectionServer(unsigned int& aType, IRtAcceptor*& aServer);
    // Reliable UDP over a UDP listener that takes a new sender only with its SYNC.
    int CreateRudpServer_i(unsigned int& aType, IRtAcceptor*& aServer);
    // aFlag: handed to every connection. aResultType: the type aType becomes.
    template <class ConnType>
    int CreatePacketClient_i(unsigned int& aType, int aFlag, unsigned int aResultType,
                             IRtConnector*& aClient);
    // Over the listener aBase (its reference is taken over).
    template <class ConnType>
    int CreatePacketServer_i(unsigned int& aType, IRtAcceptor* aBase, int aKeepAlive,
                             unsigned int aResultType, IRtAcceptor*& aServer);
};
