/*
 * Keeps the two addresses of one connect and turns a host name into an IP, at once from the
 * resolver's cache or through a lookup whose end the observer hears. A lookup counts as
 * outstanding from a pending answer until it is reported done or cancelled, and cancelling at
 * other times does nothing.
 */
#include "RtConnectorAddress.h"

#include "RtDnsManager.h"

CRtConnectorAddress::CRtConnectorAddress(IRtObserver* aObserver)
    : m_pObserver(aObserver), m_bHasLocal(false), m_bResolving(false) {}

CRtConnectorAddress::~CRtConnectorAddress() {
    CancelLookup();
}

int CRtConnectorAddress::Resolve(CRtInetAddr const& aPeer, CRtInetAddr const* aLocal) {
    // A null aLocal keeps the earlier local address, so the TCP connector's second call after a
    // lookup still binds to it.
    if (aLocal) {
        m_Local = *aLocal;
        m_bHasLocal = true;
    }
    m_Peer = aPeer;
    if (m_Peer.IsResolved()) return RT_OK;

    CRtDnsRecord* pRecord = nullptr;
    int rv = CRtDnsManager::Instance()->AsyncResolve(pRecord, m_Peer.GetHostName(), m_pObserver);
    if (rv == RT_ERROR_PENDING) {
        m_bResolving = true;
        return rv;
    }
    if (RT_FAILED(rv)) return rv;

    bool bHasAddress = pRecord->begin() != pRecord->end();
    if (bHasAddress) m_Peer.SetIpAddrBy4Bytes(*pRecord->begin());
    pRecord->ReleaseReference();
    // The answer came from the cache: a lookup started by an earlier call is not needed any more.
    CancelLookup();
    return bHasAddress ? RT_OK : RT_ERROR_NETWORK_DNS_FAILURE;
}

void CRtConnectorAddress::CancelLookup() {
    if (!m_bResolving) return;
    m_bResolving = false;
    CRtDnsManager::Instance()->CancelResolve(m_pObserver);
}

CRtInetAddr const* CRtConnectorAddress::GetLocal() const {
    if (!m_bHasLocal) return nullptr;
    if (m_Local.GetPort() == 0 && m_Local.GetIpAddrInNetworkOrder() == 0) return nullptr;
    return &m_Local;
}
