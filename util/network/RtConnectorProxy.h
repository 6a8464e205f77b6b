// CRtConnectorProxyT: the inner connector of a TCP connect through a proxy. It asks the HTTP proxy
// manager for the proxies towards the destination, opens a tunnel through the first that accepts
// (HTTP CONNECT, SOCKS4 or SOCKS5) and hands its upper object a fresh TCP transport on the
// tunnelled socket, whose peer address is the destination. Network thread only.
#pragma once

#include <errno.h>

#include <algorithm>
#include <vector>

#include "RtAutoPtr.h"
#include "RtConnectorHttpProxy.h"
#include "RtConnectorInternal.h"
#include "RtConnectorSocksProxy.h"
#include "RtHttpProxyManager.h"
#include "RtObserver.h"
#include "RtTransportTcpTunnel.h"

// UpperType has OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtConnectorInternal* aId).
template <class UpperType>
class CRtConnectorProxyT : public IRtConnectorInternal, public IRtObserver {
public:
    CRtConnectorProxyT(IRtReactor* aReactor, UpperType* aUpper)
        : m_pReactor(aReactor),
          m_pUpper(aUpper),
          m_HttpConnector(aReactor, this),
          m_SocksConnector(aReactor, this),
          m_pProxyManager(CRtHttpProxyManager::Instance()) {}
    ~CRtConnectorProxyT() override { Close(); }

    // IRtConnectorInternal: 0 while a tunnel is under way or a proxy answer is awaited, else -1.
    int Connect(CRtInetAddr const& aPeer, CRtInetAddr* aLocal = nullptr) override {
        m_Destination = aPeer;
        m_Tried.clear();
        return Connect_i(aLocal);
    }
    int Close() override {
        m_HttpConnector.Close();
        m_SocksConnector.Close();
        if (m_bObserving) m_pProxyManager->RemoveObserver(this);
        m_bObserving = false;
        return RT_OK;
    }

    // IRtObserver: the proxy manager has the awaited answer.
    void OnObserve(char const* aTopic, void* aData) override {
        (void)aTopic;
        (void)aData;
        m_bObserving = false;
        if (Connect_i(nullptr) != -1) return;
        Close();
        m_pUpper->OnConnectIndication(RT_ERROR_NETWORK_NO_PROXY, nullptr, this);
    }

    // The end of a sub-connector's connect.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtConnectorInternal* aId) {
        CRtAutoPtr<IRtTransport> hold(aTrpt);
        if (RT_SUCCEEDED(aReason) && aTrpt) {
            CRtAutoPtr<IRtTransport> tunnel(MakeTunnel_i(aTrpt, aId));
            if (tunnel) {
                m_pUpper->OnConnectIndication(RT_OK, tunnel.Get(), this);
                return;
            }
        }
        Close();
        int reason = RT_SUCCEEDED(aReason) ? RT_ERROR_NETWORK_SOCKET_ERROR : aReason;
        if (reason != RT_ERROR_NETWORK_PROXY_SERVER_ERROR) m_pProxyManager->ClearCacheProxy(DestIp_i(), DestPort_i());
        m_pUpper->OnConnectIndication(reason, nullptr, this);
    }

private:
    CRtString DestIp_i() const { return m_Destination.GetIpDisplayName(); }
    unsigned short DestPort_i() const { return m_Destination.GetPort(); }

    int Connect_i(CRtInetAddr* aLocal) {
        for (;;) {
            CRtAutoPtr<CRtHttpProxyInfo> info;
            int rv = m_pProxyManager->GetProxyInfo(DestIp_i(), DestPort_i(), *info.ParaOut());
            if (rv == CRtHttpProxyManager::PROXY_PENDING) {
                m_bObserving = RT_SUCCEEDED(m_pProxyManager->AddObserver(this));
                return 0;
            }
            if (RT_FAILED(rv)) {
                RT_WARNING_TRACE_THIS("CRtConnectorProxyT::Connect, GetProxyInfo() none. addr="
                                      << DestIp_i() << " port=" << DestPort_i());
                return -1;
            }
            if (!info) {
                RT_WARNING_TRACE_THIS("CRtConnectorProxyT::Connect, as a proxy connector, we don't support \"DIRECT\"!");
                return -1;
            }
            // The manager offers its current proxy until told to forget it: a proxy that has
            // failed in this connect already ends the search.
            if (std::find(m_Tried.begin(), m_Tried.end(), info.Get()) != m_Tried.end()) return -1;
            m_Tried.push_back(info.Get());
            if (Start_i(info.Get(), aLocal) == 0) return 0;
            if (m_pProxyManager->ClearCacheProxy(DestIp_i(), DestPort_i()) != RT_ERROR_FOUND) return -1;
        }
    }

    // The tunnel through one proxy: 0 under way, else the sub-connector is closed again.
    int Start_i(CRtHttpProxyInfo* aInfo, CRtInetAddr* aLocal) {
        if (CRtHttpProxyInfo::IsSocks(aInfo->GetProxyType())) {
            m_SocksConnector.SetProxyInfo(aInfo);
            if (m_SocksConnector.Connect(m_Destination, aLocal) == 0) return 0;
            m_SocksConnector.Close();
            return -1;
        }
        m_HttpConnector.SetProxyInfo(aInfo);
        if (m_HttpConnector.Connect(m_Destination, aLocal) == 0) return 0;
        m_HttpConnector.Close();
        return -1;
    }

    // A new transport on the tunnelled socket, or null when the socket is dead.
    IRtTransport* MakeTunnel_i(IRtTransport* aTrpt, IRtConnectorInternal* aId) {
        int alive = 0;
        aTrpt->GetOption(RT_OPT_TRANSPORT_SOCK_ALIVE, &alive);
        if (!alive) {
            RT_ERROR_TRACE_THIS("CRtConnectorProxyT::OnConnectIndication, transport isn't alive! err=" << errno);
            return nullptr;
        }
        int fd = RT_INVALID_HANDLE;
        aTrpt->GetOption(RT_OPT_TRANSPORT_FD, &fd);
        int none = RT_INVALID_HANDLE;
        aTrpt->SetOption(RT_OPT_TRANSPORT_FD, &none);
        // The old transport keeps nothing: no socket, no sink to call.
        aTrpt->Disconnect(RT_OK);

        CRtString early = aId == &m_SocksConnector ? m_SocksConnector.TakeTunnelData() : m_HttpConnector.TakeTunnelData();
        CRtTransportTcpTunnel* pTunnel = new CRtTransportTcpTunnel(m_pReactor, early);
        pTunnel->GetPeer().SetHandle(fd);
        pTunnel->SetOption(RT_OPT_TRANSPORT_PEER_ADDR, &m_Destination);
        return pTunnel;
    }

    IRtReactor* m_pReactor;
    UpperType* m_pUpper;
    CRtConnectorHttpProxyT<CRtConnectorProxyT> m_HttpConnector;
    CRtConnectorSocksProxyT<CRtConnectorProxyT> m_SocksConnector;
    CRtInetAddr m_Destination;
    CRtHttpProxyManager* m_pProxyManager;
    bool m_bObserving = false;
    // The proxies tried in this connect (the manager keeps them alive).
    std::vector<CRtHttpProxyInfo*> m_Tried;
};
