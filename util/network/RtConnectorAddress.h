// CRtConnectorAddress: the peer and local address of one connect, and the lookup of the peer's host
// name that a connector may have to wait for.
#pragma once

#include "RtInetAddr.h"
#include "RtObserver.h"

class CRtConnectorAddress {
public:
    // aObserver is told when a lookup started by Resolve ends (on the calling thread).
    explicit CRtConnectorAddress(IRtObserver* aObserver);
    ~CRtConnectorAddress();

    CRtConnectorAddress(CRtConnectorAddress const&) = delete;
    CRtConnectorAddress& operator=(CRtConnectorAddress const&) = delete;

    // Keeps aPeer, and aLocal when given (either may be the kept one). 0: the peer's address is
    // known, from the resolver's cache when it carried a host name; 10010: a lookup runs and the
    // observer will be told; any other value: the name cannot be resolved.
    int Resolve(CRtInetAddr const& aPeer, CRtInetAddr const* aLocal);
    // The observer has been told: the lookup is over.
    void OnLookupDone() { m_bResolving = false; }
    void CancelLookup();

    CRtInetAddr const& GetPeer() const { return m_Peer; }
    // Null when none was given, or when it is 0.0.0.0 with port 0.
    CRtInetAddr const* GetLocal() const;

private:
    IRtObserver* m_pObserver;
    CRtInetAddr m_Peer;
    CRtInetAddr m_Local;
    bool m_bHasLocal;
    bool m_bResolving;
};
