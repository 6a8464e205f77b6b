// CRtConnectorSocksProxyT: opens a tunnel through a SOCKS4 or SOCKS5 proxy (no authentication)
// and hands its upper object the TCP transport to the proxy once the tunnel is open. Network
// thread only.
#pragma once

#include <arpa/inet.h>

#include "RtAutoPtr.h"
#include "RtConnectorInternal.h"
#include "RtConnectorTcp.h"
#include "RtHttpProxyInfo.h"
#include "RtMessageBlock.h"
#include "RtProxySubConnector.h"
#include "RtSocksProxyMessage.h"
#include "RtTransportInterface.h"

// UpperType has OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtConnectorInternal* aId).
template <class UpperType>
class CRtConnectorSocksProxyT : public CRtProxySubConnector, public IRtConnectorInternal, public IRtTransportSink {
public:
    // SOCKS4 goes 0, 2, 3 and SOCKS5 goes 0, 1, 2, 3. Close brings either back to 0.
    enum { STATE_IDLE = 0, STATE_GREETING_SENT = 1, STATE_REQUEST_SENT = 2, STATE_TUNNEL_OPEN = 3 };

    CRtConnectorSocksProxyT(IRtReactor* aReactor, UpperType* aUpper)
        : m_pUpper(aUpper), m_TcpConnector(aReactor, this) {}
    ~CRtConnectorSocksProxyT() override { Close(); }

    // IRtConnectorInternal
    int Connect(CRtInetAddr const& aPeer, CRtInetAddr* aLocal = nullptr) override {
        (void)aLocal;
        RT_ASSERTE_RETURN(!m_pTransport, -1);
        // Close drops the proxy info, so it has to be set again before each Connect.
        RT_ASSERTE_RETURN(m_pProxyInfo, -1);
        // Address and port are kept in network byte order, the way the request builders get them:
        // port 443 (0x01BB) lies in memory as 01 BB.
        m_dwDestIp = aPeer.GetIpAddrInNetworkOrder();
        m_wDestPort = htons(aPeer.GetPort());
        CRtInetAddr proxy(m_pProxyInfo->GetHostName().c_str(), m_pProxyInfo->GetPort());
        return m_TcpConnector.Connect(proxy, nullptr);
    }
    int Close() override {
        // Ends a TCP connect or a name lookup still under way; once the proxy is connected, the
        // transport is held here and needs its own Disconnect.
        m_TcpConnector.Close();
        if (m_pTransport) m_pTransport->Disconnect(RT_OK);
        m_pTransport = nullptr;
        m_pProxyInfo = nullptr;
        m_nState = STATE_IDLE;
        return RT_OK;
    }

    // From the TCP connector to the proxy.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtConnectorInternal* aId) {
        (void)aId;
        m_pTransport = aTrpt;
        // Close leaves the received bytes alone, so those of an earlier connect are dropped here,
        // before the sink can get new ones.
        m_strReceived.clear();
        int rv = aReason;
        // The sink is set before the first request goes out, so that the proxy's reply arrives in
        // OnReceive.
        if (RT_SUCCEEDED(rv)) rv = m_pTransport ? m_pTransport->OpenWithSink(this) : RT_ERROR_NULL_POINTER;
        if (RT_SUCCEEDED(rv)) rv = StartNewRequest();
        if (RT_FAILED(rv)) Fail_i(rv);
    }

    // IRtTransportSink
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter* aParam = nullptr) override {
        (void)aTransport;
        (void)aParam;
        // Replies may come in pieces and are collected: a judge needs at most the longest reply
        // there is before it decides.
        m_strReceived += aData.FlattenChained();
        // One arrival may complete a reply and hold more behind it, hence the loop. With SOCKS5, a
        // 2-byte method reply is cut off, the connect request goes out, and whatever is left is
        // judged as the start of the next reply. Once the tunnel is open, bytes are just
        // collected.
        while (m_nState == STATE_GREETING_SENT || m_nState == STATE_REQUEST_SENT) {
            int state = m_nState;
            int rv = Judge_i();
            if (rv == RtSocks::kReplyIncomplete) return;
            if (rv == RtSocks::kReplyFailed) return Refused_i();
            // Here rv is the length of the accepted reply. Bytes behind the last reply already
            // belong to the tunnel and stay in m_strReceived for the upper object to take.
            m_strReceived.erase(0, static_cast<size_t>(rv));
            // Open_i and Fail_i call the upper object, which may close this connector from there,
            // so the loop is left at once.
            if (state == STATE_REQUEST_SENT) return Open_i();
            if (RT_FAILED(StartNewRequest())) return Fail_i(RT_ERROR_NETWORK_SOCKET_ERROR);
        }
    }
    void OnSend(IRtTransport* aTransport, CRtTransportParameter* aParam = nullptr) override {
        (void)aTransport;
        (void)aParam;
    }
    void OnDisconnect(int aReason, IRtTransport* aTransport) override {
        (void)aTransport;
        // A reason of 0 would read as success with a null transport, so it becomes a socket error.
        Fail_i(aReason ? aReason : RT_ERROR_NETWORK_SOCKET_ERROR);
    }

private:
    // Needs the proxy info, so it must not be called after Close. Any type other than SOCKS4 is
    // handled as SOCKS5.
    bool IsSocks4() const { return m_pProxyInfo->GetProxyType() == CRtHttpProxyInfo::SOCKS4_PROXY; }

    // Sends the request that follows from the current state and moves the state on before sending.
    // On a failed send the state is already advanced; the callers then go through Fail_i, which
    // resets it.
    int StartNewRequest() {
        CRtString request;
        // SOCKS4 has no greeting: its first request already names the destination.
        if (m_nState == STATE_IDLE && IsSocks4()) {
            request = RtSocks::Socks4ConnectRequest(m_dwDestIp, m_wDestPort);
            m_nState = STATE_REQUEST_SENT;
        } else if (m_nState == STATE_IDLE) {
            request = RtSocks::Socks5Greeting();
            m_nState = STATE_GREETING_SENT;
        } else if (m_nState == STATE_GREETING_SENT) {
            request = RtSocks::Socks5ConnectRequest(m_dwDestIp, m_wDestPort);
            m_nState = STATE_REQUEST_SENT;
        } else {
            RT_ERROR_TRACE_THIS("CRtConnectorSocksProxyT::StartNewRequest, wrong state=" << m_nState);
            return RT_ERROR_UNEXPECTED;
        }
        unsigned length = static_cast<unsigned>(request.size());
        CRtMessageBlock block(length, &request[0], CRtMessageBlock::WRAPS_CALLER_DATA, length);
        int rv = m_pTransport->SendData(block, 1, 0, IRtTransport::DP_MEDIUM, 1);
        if (RT_FAILED(rv)) {
            RT_ERROR_TRACE_THIS("CRtConnectorSocksProxyT::StartNewRequest, SendData() failed! len=" << length
                                                                                                  << " rv=" << rv);
        }
        return rv;
    }

    // In STATE_REQUEST_SENT the protocol version decides which reply format applies, since both
    // versions share that state.
    int Judge_i() const {
        if (m_nState == STATE_GREETING_SENT) return RtSocks::JudgeSocks5MethodReply(m_strReceived);
        return IsSocks4() ? RtSocks::JudgeSocks4Reply(m_strReceived) : RtSocks::JudgeSocks5Reply(m_strReceived);
    }

    void Refused_i() {
        // Worked out before Fail_i, whose Close resets the state and drops the proxy info read
        // here. The log shows -1 for a byte that has not arrived.
        char const* which = m_nState == STATE_GREETING_SENT ? "fail1" : (IsSocks4() ? "fail2" : "fail3");
        int first = m_strReceived.size() > 0 ? static_cast<unsigned char>(m_strReceived[0]) : -1;
        int second = m_strReceived.size() > 1 ? static_cast<unsigned char>(m_strReceived[1]) : -1;
        RT_ERROR_TRACE_THIS("CRtConnectorSocksProxyT::OnReceive, " << which << ", len=" << m_strReceived.size()
                                                                   << " buf[0]=" << first << " buf[1]=" << second);
        Fail_i(RT_ERROR_NETWORK_SOCKET_ERROR);
    }

    void Open_i() {
        m_nState = STATE_TUNNEL_OPEN;
        // The local reference keeps the transport alive during the call, while the cleared member
        // keeps a Close made by the upper object from disconnecting the tunnel.
        CRtAutoPtr<IRtTransport> transport(m_pTransport);
        m_pTransport = nullptr;
        m_pUpper->OnConnectIndication(RT_OK, transport.Get(), this);
    }

    void Fail_i(int aReason) {
        // Closed before the report, so the upper object finds an idle connector and can start over
        // with another proxy.
        Close();
        m_pUpper->OnConnectIndication(aReason, nullptr, this);
    }

    UpperType* m_pUpper;
    CRtConnectorTcpT<CRtConnectorSocksProxyT> m_TcpConnector;
    CRtAutoPtr<IRtTransport> m_pTransport;
    int m_nState = STATE_IDLE;
    unsigned m_dwDestIp = 0;
    unsigned short m_wDestPort = 0;
};
