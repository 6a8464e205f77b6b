/*
 * Offers the two configured servers to the proxy manager, HTTP before HTTPS, with m_nNextIndex
 * marking the one to try next. One mutex guards the servers and the index. Reset empties both
 * servers as well as the index, so servers to be offered afterwards have to be set after it.
 */
#include "RtHttpProxyInfoGetter.h"

#include "RtHttpProxyManager.h"
#include "RtLog.h"
#include "RtSingleton.h"

CRtHttpProxyInfoGetterByUpperLayer* CRtHttpProxyInfoGetterByUpperLayer::Instance() {
    return CRtSingletonT<CRtHttpProxyInfoGetterByUpperLayer>::Instance();
}

CRtHttpProxyInfoGetterByUpperLayer::CRtHttpProxyInfoGetterByUpperLayer() {
    RT_INFO_TRACE_THIS("CRtHttpProxyInfoGetterByUpperLayer::CRtHttpProxyInfoGetterByUpperLayer");
}

int CRtHttpProxyInfoGetterByUpperLayer::StartUp(CRtString const& aText) {
    (void)aText;
    return RT_OK;
}

int CRtHttpProxyInfoGetterByUpperLayer::Reset(CRtString const& aHost, unsigned short aPort) {
    (void)aHost;
    (void)aPort;
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    m_strServerHttp.clear();
    m_strServerHttps.clear();
    m_nNextIndex = 0;
    // The manager takes a non-zero answer as leave to ask this getter again.
    return 1;
}

int CRtHttpProxyInfoGetterByUpperLayer::GetNextProxyInfo(CRtString const& aHost, unsigned short aPort,
                                                         CRtHttpProxyInfo*& aInfo) {
    (void)aHost;
    (void)aPort;
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    // The index moves on only past an empty or refused server. With just the HTTPS server set, it
    // steps from 0 to 1 and stays there; at 2 nothing is offered.
    for (; m_nNextIndex <= 1; ++m_nNextIndex) {
        bool https = m_nNextIndex == 1;
        CRtString const& server = https ? m_strServerHttps : m_strServerHttp;
        if (server.empty()) continue;
        CRtHttpProxyInfo::PROXY_TYPE type = https ? CRtHttpProxyInfo::HTTPS_PROXY : CRtHttpProxyInfo::HTTP_PROXY;
        if (CRtHttpProxyManager::Instance()->CreateProxyInfo(server, type, aInfo) == 1) return RT_OK;
    }
    return CRtHttpProxyManager::PROXY_NONE;
}

void CRtHttpProxyInfoGetterByUpperLayer::SetServerHttp(CRtString const& aServer) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    m_strServerHttp = aServer;
}

void CRtHttpProxyInfoGetterByUpperLayer::SetServerHttps(CRtString const& aServer) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    m_strServerHttps = aServer;
}

void CRtHttpProxyInfoGetterByUpperLayer::RegisterNotifaction(IRtObserver* aObserver) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    m_pObserver = aObserver;
}
