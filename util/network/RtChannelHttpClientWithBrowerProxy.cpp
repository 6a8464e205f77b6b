/*
 * Opens an HTTP client connection directly first and through a proxy on later tries. m_nOpenCount
 * picks the route: the first AsyncOpen goes straight to the base class, and a failed
 * OnConnectIndication leads to another AsyncOpen, which now asks the proxy manager. If the answer
 * is pending, the object registers as an observer and OnObserve resumes the open. The sink gets
 * the first connect outcome as OnConnect; later outcomes resend the request or close the channel.
 */
#include "RtChannelHttpClientWithBrowerProxy.h"

#include "RtHttpProxyInfo.h"
#include "RtHttpProxyManager.h"
#include "RtHttpUrl.h"

CRtChannelHttpClientWithBrowerProxy::CRtChannelHttpClientWithBrowerProxy(CRtHttpUrl* aUrl, unsigned aFlags)
    : CRtChannelHttpClient(aUrl, aFlags), m_pProxyManager(CRtHttpProxyManager::Instance()) {}

CRtChannelHttpClientWithBrowerProxy::~CRtChannelHttpClientWithBrowerProxy() {
    // The base's destructor no longer reaches this class's Close_t.
    m_pProxyManager->RemoveObserver(this);
}

int CRtChannelHttpClientWithBrowerProxy::AsyncOpen(IRtChannelSink* aSink) {
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    m_pOpenSink = aSink;
    if (++m_nOpenCount == 1) return CRtChannelHttpClient::AsyncOpen(aSink);

    if (m_pProxyInfo) m_pProxyInfo->ReleaseReference();
    m_pProxyInfo = nullptr;
    CRtString const host = m_pUrl->GetHostName();
    unsigned short const port = m_pUrl->GetPort();
    int const rv = m_pProxyManager->GetProxyInfo(host, port, m_pProxyInfo);
    if (rv == RT_OK) {
        // Through a proxy the target is the absolute URL.
        SetRequestMethod_i(m_RequestHead.GetMethod());
        return CRtChannelHttpClient::AsyncOpen(aSink);
    }
    // Pending counts as success: OnConnectIndication then reports nothing, and the open goes on
    // when OnObserve is called.
    if (rv == CRtHttpProxyManager::PROXY_PENDING) {
        m_pProxyManager->AddObserver(this);
        return RT_OK;
    }
    RT_WARNING_TRACE("CRtChannelHttpClientWithBrowerProxy::AsyncOpen, GetProxyInfo() none. addr="
                     << host << " port=" << port << " this=" << this);
    return RT_ERROR_FAILURE;
}

int CRtChannelHttpClientWithBrowerProxy::RetryAfterFailure_i(int aReason) {
    ReleaseConnector_i();
    // A count of 1 means that only the direct try has failed; this call raises it to 2 and so
    // takes the proxy route.
    if (m_nOpenCount == 1) return AsyncOpen(m_pOpenSink);
    if (aReason == RT_ERROR_NETWORK_PROXY_SERVER_ERROR) return aReason;
    // RT_ERROR_FOUND is the one result that lets a failed proxy be followed by another lookup.
    if (m_pProxyManager->ClearCacheProxy(m_pUrl->GetHostName(), m_pUrl->GetPort()) != RT_ERROR_FOUND)
        return RT_ERROR_NOT_FOUND;
    return AsyncOpen(m_pOpenSink);
}

void CRtChannelHttpClientWithBrowerProxy::OnConnectIndication(int aReason, IRtTransport* aTrpt,
                                                              IRtAcceptorConnectorId*) {
    RT_INFO_TRACE("CRtChannelHttpClientWithBrowerProxy::OnConnectIndication, rv="
                  << aReason << " trpt=" << aTrpt << " this=" << this);
    int rv = aReason;
    if (RT_FAILED(aReason)) {
        rv = RetryAfterFailure_i(aReason);
        // A new try is under way; its indication follows.
        if (RT_SUCCEEDED(rv)) return;
    } else {
        rv = TakeTransport_i(aReason, aTrpt);
    }

    // A failed first outcome sets the flag too, and Close_t clears it.
    if (!m_bConnectedOnce) {
        m_bConnectedOnce = true;
        if (m_pChannelSink) m_pChannelSink->OnConnect(rv, this);
        return;
    }
    if (RT_FAILED(rv)) {
        CloseAndReport(rv);
        return;
    }
    ResendRequest_i();
}

void CRtChannelHttpClientWithBrowerProxy::OnObserve(char const*, void*) {
    int const rv = AsyncOpen(m_pOpenSink);
    if (RT_FAILED(rv) && m_pChannelSink) m_pChannelSink->OnConnect(rv, this);
}

void CRtChannelHttpClientWithBrowerProxy::Close_t(int aReason) {
    m_bConnectedOnce = false;
    // Without this, a late proxy answer would open the closed channel again.
    m_pProxyManager->RemoveObserver(this);
    CRtChannelHttpClient::Close_t(aReason);
}
