// CRtProxySubConnector: what the HTTP CONNECT and SOCKS connectors share: the proxy they go
// through and the tunnel's first bytes, which came in behind the proxy's reply.
#pragma once

#include "RtAutoPtr.h"
#include "RtDebug.h"
#include "RtHttpProxyInfo.h"
#include "RtString.h"

class CRtProxySubConnector {
public:
    void SetProxyInfo(CRtHttpProxyInfo* aProxyInfo) {
        RT_ASSERTE(aProxyInfo);
        m_pProxyInfo = aProxyInfo;
    }
    // The bytes behind the proxy's reply, once the tunnel is open.
    CRtString TakeTunnelData() {
        CRtString data;
        data.swap(m_strReceived);
        return data;
    }

protected:
    CRtAutoPtr<CRtHttpProxyInfo> m_pProxyInfo;
    // What the proxy sent and is not used up yet.
    CRtString m_strReceived;
};
