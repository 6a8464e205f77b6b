// CRtConnectorHttpProxyT: opens a tunnel through an HTTP proxy with a CONNECT request on a client
// channel and hands its upper object the channel's TCP transport once the proxy answers 200,
// together with the bytes that came behind the answer. Network thread only.
#pragma once

#include <stdio.h>

#include <new>

#include "RtAutoPtr.h"
#include "RtChannelHttpClient.h"
#include "RtChannelManager.h"
#include "RtConnectorInternal.h"
#include "RtHttpProxyInfo.h"
#include "RtHttpUrl.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtProxySubConnector.h"
#include "RtReactor.h"
#include "RtTimeValue.h"

// The URL a CONNECT channel is made for: "https://ip" for port 443, else "http://ip:port".
inline CRtString RtHttpProxyConnectUrl(CRtInetAddr const& aDestination) {
    if (aDestination.GetPort() == 443) return "https://" + aDestination.GetIpDisplayName();
    char port[16];
    ::snprintf(port, sizeof(port), ":%d", static_cast<int>(aDestination.GetPort()));
    return "http://" + aDestination.GetIpDisplayName() + port;
}

// UpperType has OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtConnectorInternal* aId).
template <class UpperType>
class CRtConnectorHttpProxyT : public CRtProxySubConnector,
                               public IRtConnectorInternal,
                               public IRtChannelSink,
                               public IRtTimerHandler {
public:
    CRtConnectorHttpProxyT(IRtReactor* aReactor, UpperType* aUpper) : m_pReactor(aReactor), m_pUpper(aUpper) {}
    ~CRtConnectorHttpProxyT() override { Close(); }

    // IRtConnectorInternal
    int Connect(CRtInetAddr const& aPeer, CRtInetAddr* aLocal = nullptr) override {
        (void)aLocal;
        RT_ASSERTE_RETURN(m_pProxyInfo, -1);
        CRtString text = RtHttpProxyConnectUrl(aPeer);
        CRtAutoPtr<CRtHttpUrl> url;
        if (RT_FAILED(CRtChannelManager::Instance()->CreateUrl(*url.ParaOut(), text))) {
            RT_ERROR_TRACE_THIS("CRtConnectorHttpProxyT::Connect, unknown URL=" << text);
            return -1;
        }
        m_pChannel = new (std::nothrow) CRtChannelHttpClient(url.Get(), m_pProxyInfo.Get());
        RT_ASSERTE_RETURN(m_pChannel, -1);
        m_pChannel->SetRequestMethod("Connect");
        return RT_SUCCEEDED(m_pChannel->AsyncOpen(this)) ? 0 : -1;
    }
    int Close() override {
        m_pReactor->CancelTimer(this);
        CloseChannel_i();
        if (m_pTunnel) m_pTunnel->Disconnect(RT_OK);
        m_pTunnel = nullptr;
        m_pProxyInfo = nullptr;
        return RT_OK;
    }

    // IRtChannelSink
    void OnConnect(int aReason, IRtChannel* aChannel) override {
        RT_INFO_TRACE_THIS("CRtConnectorHttpProxyT::OnConnect, rv=" << aReason << " channel=" << aChannel);
        int rv = aReason;
        if (RT_SUCCEEDED(rv) && m_pChannel) {
            // An empty body: the request is the CONNECT head alone.
            CRtMessageBlock empty(0u);
            rv = m_pChannel->SendData(empty, 1, 0, IRtTransport::DP_MEDIUM, 1);
        }
        if (RT_FAILED(rv)) OnDisconnect(rv, aChannel);
    }
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter* aParam = nullptr) override {
        (void)aParam;
        // Behind a 200 the channel passes on what followed its head: the tunnel's first bytes.
        if (m_pTunnel) {
            m_strReceived += aData.FlattenChained();
            return;
        }
        int status = -1;
        if (m_pChannel) m_pChannel->GetResponseStatus(status);
        RT_INFO_TRACE_THIS("CRtConnectorHttpProxyT::OnReceive, len=" << aData.GetChainedLength()
                                                                     << " lState=" << status);
        if (status == 200 && m_pChannel) return Open_i(aData);
        RT_WARNING_TRACE_THIS("CRtConnectorHttpProxyT::OnReceive, content: \n" << aData.FlattenChained());
        OnDisconnect(status >= 500 && status <= 599 ? RT_ERROR_NETWORK_PROXY_SERVER_ERROR : RT_ERROR_FAILURE,
                     aTransport);
    }
    void OnSend(IRtTransport* aTransport, CRtTransportParameter* aParam = nullptr) override {
        (void)aTransport;
        (void)aParam;
    }
    // IRtTimerHandler: the channel has passed on everything of its last arrival.
    void OnTimeout(CRtTimeValue const& aCurTime, void* aArg) override {
        (void)aCurTime;
        (void)aArg;
        CloseChannel_i();
        CRtAutoPtr<IRtTransport> transport(m_pTunnel);
        m_pTunnel = nullptr;
        m_pUpper->OnConnectIndication(RT_OK, transport.Get(), this);
    }

    void OnDisconnect(int aReason, IRtTransport* aTransport) override {
        RT_WARNING_TRACE_THIS("CRtConnectorHttpProxyT::OnDisconnect, rv=" << aReason << " trpt=" << aTransport);
        Close();
        m_pUpper->OnConnectIndication(aReason ? aReason : RT_ERROR_NETWORK_SOCKET_ERROR, nullptr, this);
    }

private:
    // The tunnel is handed up from the loop, once the channel has passed on the bytes behind the
    // answer; the channel keeps its sink until then.
    void Open_i(CRtMessageBlock& aData) {
        m_strReceived = aData.FlattenChained();
        m_pChannel->TransferTransport(*m_pTunnel.ParaOut());
        if (!m_pTunnel) return OnDisconnect(RT_ERROR_NETWORK_SOCKET_ERROR, nullptr);
        int rv = m_pReactor->ScheduleTimer(this, nullptr, CRtTimeValue::s_tvZero, 1);
        if (RT_FAILED(rv)) OnDisconnect(rv, nullptr);
    }

    void CloseChannel_i() {
        if (!m_pChannel) return;
        m_pChannel->Disconnect(RT_OK);
        m_pChannel = nullptr;
    }

    IRtReactor* m_pReactor;
    UpperType* m_pUpper;
    CRtAutoPtr<CRtChannelHttpClient> m_pChannel;
    // Taken from the channel after its 200, until it is handed up.
    CRtAutoPtr<IRtTransport> m_pTunnel;
};
