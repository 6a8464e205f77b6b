// CRtChannelHttpClientWithBrowerProxy: an http client channel that connects directly first and,
// when that fails, asks the proxy manager for a proxy and tries again through it.
#pragma once

#include "RtChannelHttpClient.h"

class CRtHttpProxyManager;

class CRtChannelHttpClientWithBrowerProxy : public CRtChannelHttpClient {
public:
    CRtChannelHttpClientWithBrowerProxy(CRtHttpUrl* aUrl, unsigned aFlags);
    ~CRtChannelHttpClientWithBrowerProxy() override;

    int AsyncOpen(IRtChannelSink* aSink) override;
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;
    void OnObserve(char const* aTopic, void* aData) override;

protected:
    void Close_t(int aReason) override;

private:
    // After a failed connect: the next try, or the reason the channel gives up with.
    int RetryAfterFailure_i(int aReason);

    CRtHttpProxyManager* m_pProxyManager;
    IRtChannelSink* m_pOpenSink = nullptr;
    int m_nOpenCount = 0;
    bool m_bConnectedOnce = false;
};
