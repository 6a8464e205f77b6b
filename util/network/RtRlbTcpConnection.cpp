/*
 * Runs a channel over a TCP link that, with the reconnect feature, outlives the link. Received
 * bytes go through m_Cutter, which calls the OnRecv methods; outgoing data is queued in
 * m_SendBuffer, and m_wStatus decides what an event means. The client sends "A" and the server
 * answers "B", which carries a channel and a ticket. After a loss the client connects again and
 * sends both back; the server object made for the new link then hands that link to the old one,
 * found in the acceptor's table. Both sides exchange receive counts, from which sending resumes.
 */
#include "RtRlbTcpConnection.h"

#include <openssl/rand.h>

#include "RtConnectionManager.h"
#include "RtLog.h"
#include "RtMessageBlock.h"
#include "RtTimeValue.h"

namespace {

// Reasons carried in a refusing "B" or reported upward.
enum {
    RLBTCP_SERVER_NOT_FOUND = 20002,
    RLBTCP_INVALID_CONNTYPE = 20021,
    RLBTCP_TOO_MANY_CONNECTIONS = 20026,
    RLBTCP_TICKET_MISMATCH = 20027,
};

// How long a small packet may wait for others to go with it: 5 ms.
unsigned const kSendDelayUs = 5000;
// Used for two waits: a new server's wait for "A", and the time either side keeps a channel whose
// link is lost.
long const kWaitSeconds = 30;
long const kReconnectDelaySeconds = 3;
long const kReconnectTimeoutSeconds = 10;

// Unpredictable, so that no one but the client can resume its channel.
unsigned MakeTicket() {
    unsigned ticket = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&ticket), sizeof(ticket)) != 1)
        RT_ERROR_TRACE("CRtConnRlbTcp, RAND_bytes failed");
    return ticket;
}

// Cut to 32 bits, so it wraps after about 49.7 days; OnRecvRtt counts a sample across the wrap as
// 0.
unsigned NowMs() {
    return static_cast<unsigned>(GetTickCountEx());
}

}  // namespace

CRtConnRlbTcp::CRtConnRlbTcp(unsigned aConnType)
    : m_dwConnType(aConnType), m_SendBuffer(this), m_Cutter(this) {}

CRtConnRlbTcp::~CRtConnRlbTcp() {
    if (m_wStatus != CS_CLOSED) Close_i(RT_OK);
    m_SendBuffer.Release();
}

// Only a closed connection refuses data outright. Before the handshake and during a reconnect it
// is queued and goes out once the link is ready.
int CRtConnRlbTcp::SendData(CRtMessageBlock& aData, int aFlush, int aTake, DataPriority, int aNeedAck) {
    if (m_wStatus == CS_CLOSED) return RT_ERROR_NOT_AVAILABLE;
    // Once a caller has been refused, later calls are refused too, even if room appears, until
    // RaiseOnSendIfRoom clears the flag and calls OnSend.
    if (m_bBlocked || m_SendBuffer.IsFull()) {
        m_bBlocked = true;
        return RT_ERROR_PARTIAL_DATA;
    }
    unsigned length = aData.GetChainedLength();
    if (length == 0) {
        if (aTake) aData.DestroyChained();
        return RT_OK;
    }
    // Always a copy of our own: the caller's block may live on its stack.
    CRtMessageBlock* pPayload = aData.DuplicateChained();
    if (!pPayload) return RT_ERROR_OUT_OF_MEMORY;
    int rv = m_SendBuffer.AddData(pPayload, length, DP_MEDIUM, aNeedAck);
    if (RT_FAILED(rv)) {
        pPayload->DestroyChained();
        return rv;
    }
    // Taken: the chain was handed over, and its bytes now live in our copy.
    if (aTake) aData.DestroyChained();
    m_dwSent = 1;
    // Encoded bytes still waiting for the lower transport must go first. OnSend sends them and
    // then the queue, so nothing is started here.
    if (m_wStatus != CS_HANDSHAKE_OK || m_SendBuffer.HasEncodedData()) return RT_OK;
    // Without a flush the packet waits for the timer. A timer already running is left alone, so
    // that a steady flow of small packets cannot keep putting it off.
    if (aFlush || m_SendBuffer.IsFull())
        m_SendBuffer.SendBuffer();
    else if (!m_SendTimer.IsScheduled())
        m_SendTimer.Schedule(this, CRtTimeValue(0, kSendDelayUs), 1);
    return RT_OK;
}

int CRtConnRlbTcp::SetOption(unsigned aCommand, void* aArg) {
    switch (aCommand) {
        case RT_OPT_RLBTCP_SEND_BUFFER_MAX:
            RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
            m_SendBuffer.SetMaxSize(*static_cast<unsigned*>(aArg));
            RT_INFO_TRACE_THIS("CRtConnRlbTcp::SetOption, new buffer max size=" << m_SendBuffer.GetMaxSize());
            return RT_OK;
        case RT_OPT_RLBTCP_KEEPALIVE_INTERVAL:
            RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
            m_wKeepAliveInterval = *static_cast<unsigned short*>(aArg);
            RT_INFO_TRACE_THIS("CRtConnRlbTcp::SetOption, new keepalive interval=" << m_wKeepAliveInterval);
            // A running keep-alive takes the new interval at once; otherwise the next
            // StartKeepAlive picks it up.
            if (m_wStatus == CS_HANDSHAKE_OK && HasFeature(RT_RLBTCP_FEATURE_KEEPALIVE)) StartKeepAlive();
            return RT_OK;
        default:
            return m_lowerTransport ? m_lowerTransport->SetOption(aCommand, aArg) : RT_ERROR_NOT_AVAILABLE;
    }
}

int CRtConnRlbTcp::GetOption(unsigned aCommand, void* aArg) {
    return m_lowerTransport ? m_lowerTransport->GetOption(aCommand, aArg) : RT_ERROR_NOT_AVAILABLE;
}

void CRtConnRlbTcp::OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) {
    // An upper sink may release us from inside a unit.
    CRtAutoPtr<CRtConnRlbTcp> self(this);
    m_dwReceived = 1;
    int rv = m_Cutter.Feed(aData);
    if (rv == RT_ERROR_NETWORK_RLBTCP_INVALID_PDU) {
        RT_ERROR_TRACE_THIS("CRtConnRlbTcp::OnReceive, invalid pdu type=" << unsigned(m_Cutter.GetType()));
        OnException(rv);
    } else if (RT_FAILED(rv) && m_wStatus != CS_CLOSED) {
        // A unit may have closed the connection while it was handled; a failure after that needs
        // no further report.
        OnException(rv);
    }
}

void CRtConnRlbTcp::OnSend(IRtTransport*, CRtTransportParameter*) {
    CRtAutoPtr<CRtConnRlbTcp> self(this);
    // The encoded rest goes before anything new, which would otherwise land inside a half-sent
    // unit. If some of it still remains, the next OnSend carries on.
    if (m_SendBuffer.SendEncodedData() != RT_OK) return;
    if (m_wStatus == CS_HANDSHAKE_OK) m_SendBuffer.SendBuffer();
    RaiseOnSendIfRoom();
}

void CRtConnRlbTcp::OnRecvKeepalive(CRtConnRlbTcpPduKeepalive const& aPdu) {
    if (HasFeature(RT_RLBTCP_FEATURE_ACK)) OnRecvDataAck(aPdu.m_wAck);
}

void CRtConnRlbTcp::OnRecvDataAck(unsigned short aAck) {
    m_wPeerAck = aAck;
    if (m_SendBuffer.OnRecvAck(aAck)) RaiseOnSendIfRoom();
}

void CRtConnRlbTcp::OnRecvData(CRtMessageBlock& aPayload, unsigned char aType) {
    // Only this type is counted, and m_wRecvGCount is the number given to the peer in a handshake.
    // It is raised before the sink is called, so that anything sent from inside the sink already
    // includes this packet.
    if (aType == RT_RLBTCP_PDU_DATA_NEED_ACK) {
        ++m_wRecvGCount;
        m_dwBytesSinceAck += aPayload.GetChainedLength();
    }
    if (m_pSink) m_pSink->OnReceive(aPayload, this, nullptr);
    // The status is tested after the sink has run, since the sink may have closed the connection.
    // After more than ACK_THRESHOLD bytes the peer gets a keep-alive early instead of at the next
    // tick.
    if (m_wStatus == CS_HANDSHAKE_OK && m_dwBytesSinceAck > ACK_THRESHOLD) SendKeepAlive();
}

void CRtConnRlbTcp::Attach(IRtTransport* aTrpt) {
    m_lowerTransport = aTrpt;
    // Half a unit left from an old link must not be joined to the first bytes of the new one.
    m_Cutter.Reset();
    aTrpt->OpenWithSink(this);
}

// For a link that is already gone, so it is not disconnected. Bytes encoded for it are dropped, as
// part of a unit is of no use on another link; OnReconnect later goes by the peer's count.
void CRtConnRlbTcp::DetachLost() {
    m_lowerTransport = nullptr;
    m_Cutter.Reset();
    m_SendBuffer.ReleaseEncodedData();
}

void CRtConnRlbTcp::OnSendTimer() {
    if (m_SendBuffer.HasEncodedData()) return;
    if (m_wStatus != CS_HANDSHAKE_OK) {
        RT_ERROR_TRACE_THIS("Failed check: m_status==CS_HANDSHAKE_OK");
        return;
    }
    m_SendBuffer.SendBuffer();
}

// False means that the peer was silent too long; ending the connection is left to the caller.
// Silence is counted in whole intervals: with an interval of 10, three ticks without input make
// 30.
bool CRtConnRlbTcp::KeepAliveTick(char const* aWho) {
    if (m_dwReceived) {
        m_dwReceived = 0;
        m_wIdleSeconds = 0;
    } else {
        m_wIdleSeconds = static_cast<unsigned short>(m_wIdleSeconds + m_wKeepAliveInterval);
        if (m_wIdleSeconds >= IDLE_TIMEOUT) {
            RT_WARNING_TRACE(aWho << "::OnTimer, connection idle timeout! time=" << m_wIdleSeconds
                                  << " this=" << (void const*)this);
            return false;
        }
    }
    // A tick after something was sent only clears the flag, so a keep-alive goes out after a full
    // interval without sending.
    if (m_dwSent)
        m_dwSent = 0;
    else
        SendKeepAlive();
    return true;
}

// Repeats, unlike StartOnce. m_Timer serves both the keep-alive and the one-shot waits, and
// OnTimer tells them apart by m_wStatus, so status and timer must change together.
void CRtConnRlbTcp::StartKeepAlive() {
    m_Timer.Schedule(this, CRtTimeValue(m_wKeepAliveInterval, 0));
}

void CRtConnRlbTcp::StartOnce(CRtTimerWrapper& aTimer, long aSeconds) {
    aTimer.Schedule(this, CRtTimeValue(aSeconds, 0), 1);
}

// The client's m_ReconnectTimer is not among these; StopReconnect cancels it.
void CRtConnRlbTcp::StopTimers() {
    m_Timer.Cancel();
    m_SendTimer.Cancel();
}

void CRtConnRlbTcp::RaiseOnSendIfRoom() {
    if (!m_bBlocked || m_SendBuffer.IsFull()) return;
    // Cleared before the call, or a SendData from inside OnSend would be refused.
    m_bBlocked = false;
    if (m_pSink) m_pSink->OnSend(this, nullptr);
}

void CRtConnRlbTcp::SendKeepAlive() {
    // Queued data will show the peer that we are alive, so no keep-alive is added to it.
    if (m_wStatus == CS_HANDSHAKE_OK && m_SendBuffer.IsQueueEmpty()) m_SendBuffer.SendKeepAlive();
}

void CRtConnRlbTcp::SendRtt(unsigned aValue) {
    if (m_wStatus == CS_HANDSHAKE_OK) m_SendBuffer.SendRtt(aValue);
}

// Sends what is encoded and queued first, so that the peer gets the data before the goodbye. If
// the link cannot take it all, no goodbye is sent, since it would cut into a unit.
void CRtConnRlbTcp::SendDisconn() {
    if (m_wStatus != CS_HANDSHAKE_OK) return;
    if (m_SendBuffer.SendEncodedData() != RT_OK) return;
    if (!m_SendBuffer.IsQueueEmpty() && m_SendBuffer.SendBuffer() != RT_OK) return;
    CRtMessageBlock block(1);
    if (RT_SUCCEEDED(CRtConnRlbTcpPduDisconn().Encode(block))) SendControl(block);
}

// Goes past m_SendBuffer, so it must not be called while encoded bytes are half sent.
int CRtConnRlbTcp::SendControl(CRtMessageBlock& aBlock) {
    return m_lowerTransport ? m_lowerTransport->SendData(aBlock, 1, 0, DP_MEDIUM, 1) : RT_ERROR_NOT_AVAILABLE;
}

// Tells no sink and leaves table, connector and acceptor alone; callers see to those. The status
// is set first, so that events raised while the link drops find the connection closed.
void CRtConnRlbTcp::Close_i(int aReason) {
    m_wStatus = CS_CLOSED;
    StopTimers();
    DropLowerTransport(aReason);
    m_Cutter.Reset();
}

// These counters belong to one link. m_wRecvGCount is left out because it counts over the whole
// channel, and a resume depends on it.
void CRtConnRlbTcp::ResetLinkState() {
    m_dwBytesSinceAck = 0;
    m_dwReceived = 0;
    m_dwSent = 0;
    m_wIdleSeconds = 0;
}

void CRtConnRlbTcp::IndicateDisconnect(int aReason) {
    IRtTransportSink* pSink = m_pSink;
    // Cleared before the call, so the sink hears of the end at most once, and not at all after its
    // own Disconnect.
    m_pSink = nullptr;
    if (pSink) pSink->OnDisconnect(aReason, this);
}

// ---- client ----

void CRtConnRlbTcpClient::RttBag::put(unsigned aSample) {
    if (m_Samples.size() >= SIZE) m_Samples.pop_front();
    // Limits a jump to about twice the last sample: after 20, a sample of 100 is stored as 42. The
    // added 2 lets the value climb from 0: repeated samples of 50 are stored as 2, 6, 14, 30 and
    // 50.
    if (!m_Samples.empty() && aSample > 2u * m_Samples.back()) aSample = 2u * m_Samples.back() + 2u;
    m_Samples.push_back(aSample);
}

// 0 until the bag is full, then an average in which the newest quarter counts three times. With 8
// samples, six of 10 and two of 30, the sum is 60 + 180 = 240, divided by 12 gives 20, where a
// plain average gives 15.
unsigned CRtConnRlbTcpClient::RttBag::get() const {
    size_t const n = m_Samples.size();
    if (n < SIZE) return 0;
    size_t const heavy = n / 4;
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) sum += m_Samples[i] * (i < n - heavy ? 1u : 3u);
    return sum / static_cast<unsigned>(3 * n / 2);
}

// The feature bits stay in the connection type, while the low 16 bits are kept apart as the type
// of lower connector that Reconnect creates.
CRtConnRlbTcpClient::CRtConnRlbTcpClient(unsigned aConnType)
    : CRtConnRlbTcp((aConnType & RT_RLBTCP_FEATURE_MASK) | RT_RLBTCP_CONNTYPE_TCP),
      m_dwBaseType(aConnType & 0xFFFFu) {}

CRtConnRlbTcpClient::~CRtConnRlbTcpClient() {
    StopReconnect();
}

void CRtConnRlbTcpClient::CancelHandShake() {
    if (m_wStatus != CS_HANDSHAKING) return;
    m_wStatus = CS_CLOSED;
    DropLowerTransport(RT_OK);
}

int CRtConnRlbTcpClient::GetOption(unsigned aCommand, void* aArg) {
    if (aCommand != RT_OPT_RLBTCP_RTT) return CRtConnRlbTcp::GetOption(aCommand, aArg);
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    *static_cast<unsigned*>(aArg) = m_dwRtt;
    RT_INFO_TRACE_THIS("CRtConnRlbTcpClient::GetOption rtt=" << m_dwRtt);
    return RT_OK;
}

int CRtConnRlbTcpClient::Disconnect(int aReason) {
    if (m_wStatus == CS_CLOSED) return RT_OK;
    RT_INFO_TRACE_THIS("CRtConnRlbTcpClient::Disconnect, reason=" << aReason << " status=" << m_wStatus);
    // Keeps the object alive until the method ends, as the calls below may drop the last outside
    // reference.
    CRtAutoPtr<CRtConnRlbTcpClient> self(this);
    m_pSink = nullptr;
    StopReconnect();
    // Needs the link and the handshaken status, so it comes before Close_i.
    SendDisconn();
    Close_i(aReason);
    if (m_pConnector) m_pConnector->CancelConnect();
    ReleaseConnector();
    return RT_OK;
}

void CRtConnRlbTcpClient::OnDisconnect(int aReason, IRtTransport* aTrpt) {
    RT_INFO_TRACE_THIS("CRtConnRlbTcpClient::OnDisconnect, reason=" << aReason << " trpt=" << (void*)aTrpt
                                                                    << " status=" << m_wStatus);
    CRtAutoPtr<CRtConnRlbTcpClient> self(this);
    DetachLost();
    switch (m_wStatus) {
        case CS_CLOSED:
            return;
        case CS_HANDSHAKING:
            Close_i(aReason);
            // The upper layer has not been given this connection yet, so the connector's sink is
            // told, not m_pSink.
            return IndicateConnect(aReason);
        case CS_HANDSHAKE_OK:
            StopTimers();
            if (!HasFeature(RT_RLBTCP_FEATURE_RECONNECT)) {
                Close_i(aReason);
                IndicateDisconnect(aReason);
                return ReleaseConnector();
            }
            // The reconnect window.
            StartOnce(m_Timer, kWaitSeconds);
            return WaitReconnect();
        default:
            // Lost again while resuming. The window is not started anew: a first loss at 0 s and
            // another at 20 s still end the channel at 30 s.
            return WaitReconnect();
    }
}

void CRtConnRlbTcpClient::OnTimer(CRtTimerWrapper* aId) {
    CRtAutoPtr<CRtConnRlbTcpClient> self(this);
    if (aId == &m_SendTimer) return OnSendTimer();
    if (aId == &m_ReconnectTimer) return Reconnect();
    if (aId != &m_Timer) return;
    if (m_wStatus == CS_HANDSHAKE_OK) {
        if (!KeepAliveTick("CRtConnRlbTcpClient")) return TimedOut();
        // The server sends this stamp back, and OnRecvRtt takes the round trip from it.
        return SendRtt(NowMs());
    }
    RT_WARNING_TRACE_THIS("CRtConnRlbTcpClient::OnTimer, reconnecting timeout! status=" << m_wStatus);
    StopReconnect();
    TimedOut();
}

void CRtConnRlbTcpClient::Reconnect() {
    CRtInetAddr const peer = m_pConnector ? m_pConnector->GetPeer() : CRtInetAddr();
    RT_INFO_TRACE_THIS("CRtConnRlbTcpClient::OnTimer, reconnecting ... ip=" << peer.GetIpDisplayName()
                                                                            << " port=" << peer.GetPort());
    // Set before the connect starts, because OnConnectIndication goes by this status to tell a
    // reconnect from the first connect.
    m_wStatus = CS_RECONNECTING;
    m_Cutter.Reset();
    StopReconnect();
    IRtConnector* pConnector = nullptr;
    if (RT_SUCCEEDED(CRtConnectionManager::Instance()->CreateConnectionClient(m_dwBaseType, pConnector))) {
        m_pReconnector = pConnector;
        // m_pReconnector holds its own reference, so the one from the creation is given back.
        pConnector->ReleaseReference();
        CRtTimeValue timeout(kReconnectTimeoutSeconds, 0);
        if (RT_SUCCEEDED(m_pReconnector->AsycConnect(this, peer, &timeout))) return;
    }
    // A failure to create or start the connector only costs this attempt; m_Timer ends the
    // attempts when the window is over.
    WaitReconnect();
}

// Each attempt comes after a pause. If attempts fail at once they start at about 3, 6 and 9 s, and
// so on until the 30 s window closes.
void CRtConnRlbTcpClient::WaitReconnect() {
    m_wStatus = CS_WAIT_RECONNECT;
    StartOnce(m_ReconnectTimer, kReconnectDelaySeconds);
}

void CRtConnRlbTcpClient::StopReconnect() {
    m_ReconnectTimer.Cancel();
    if (m_pReconnector) m_pReconnector->CancelConnect();
    m_pReconnector = nullptr;
}

// Hears both the first connector and the later reconnectors; m_wStatus tells which one is meant.
void CRtConnRlbTcpClient::OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
    RT_INFO_TRACE_THIS("CRtConnRlbTcpClient::OnConnectIndication, result=" << aReason
                                                                           << " trpt=" << (void*)aTrpt);
    CRtAutoPtr<CRtConnRlbTcpClient> self(this);
    if (m_wStatus == CS_RECONNECTING) {
        m_pReconnector = nullptr;
        if (RT_FAILED(aReason) || !aTrpt) return WaitReconnect();
        Attach(aTrpt);
        m_wStatus = CS_RECONNECT_HANDSHAKING;
        return SendConnReq();
    }
    if (m_wStatus != CS_INIT) {
        // A link the client no longer waits for.
        if (aTrpt && RT_SUCCEEDED(aReason)) aTrpt->Disconnect(RT_OK);
        return;
    }
    if (RT_FAILED(aReason) || !aTrpt) {
        m_wStatus = CS_CLOSED;
        return IndicateConnect(RT_FAILED(aReason) ? aReason : RT_ERROR_FAILURE);
    }
    Attach(aTrpt);
    m_wStatus = CS_HANDSHAKING;
    SendConnReq();
}

// Channel 0 asks the server for a new channel. On a reconnect, the channel and ticket from the
// last "B" name the one to resume, and m_wRecvGCount tells the server how many counted packets
// have arrived.
void CRtConnRlbTcpClient::SendConnReq() {
    CRtConnRlbTcpPduConnReq req(static_cast<unsigned short>(m_dwConnType >> 16), m_wChannel, m_wRecvGCount,
                                m_dwTicket);
    CRtMessageBlock block(11);
    if (RT_SUCCEEDED(req.Encode(block))) SendControl(block);
}

void CRtConnRlbTcpClient::OnRecvConnResp(CRtConnRlbTcpPduConnResp const& aPdu) {
    // An answer ends the reconnect window, and m_Timer becomes free for the keep-alive.
    m_Timer.Cancel();
    unsigned short const status = m_wStatus;
    if (status != CS_HANDSHAKING && status != CS_RECONNECT_HANDSHAKING) return;
    if (aPdu.m_nResult != RT_OK) {
        RT_WARNING_TRACE_THIS("CRtConnRlbTcpClient::OnRecvConnResp, handshake failed! rv="
                              << aPdu.m_nResult << " status=" << status);
        Close_i(RT_OK);
        // A refused first handshake goes to the connector's sink; a refused resume ends a
        // connection the upper layer already has.
        if (status == CS_HANDSHAKING) return IndicateConnect(aPdu.m_nResult);
        IndicateDisconnect(aPdu.m_nResult);
        return ReleaseConnector();
    }
    m_wStatus = CS_HANDSHAKE_OK;
    m_wChannel = aPdu.m_wChannel;
    m_wPeerAck = aPdu.m_wAck;
    m_dwTicket = aPdu.m_dwTicket;
    if (HasFeature(RT_RLBTCP_FEATURE_KEEPALIVE)) StartKeepAlive();
    if (status == CS_RECONNECT_HANDSHAKING) return Resume();
    RT_INFO_TRACE_THIS("CRtConnRlbTcpClient::OnRecvConnResp, channel=" << m_wChannel << " connType="
                                                                       << RtRlbTcpConnTypeName(m_dwConnType));
    // The sink may disconnect from inside this call, so the status is tested again before the
    // queue is sent.
    IndicateConnect(RT_OK);
    // Data given before the handshake goes now.
    if (m_wStatus == CS_HANDSHAKE_OK && !m_SendBuffer.IsQueueEmpty()) m_SendBuffer.SendBuffer();
}

// The upper layer is not told of the loss or of the resume; only a blocked sender hears an OnSend.
void CRtConnRlbTcpClient::Resume() {
    RT_INFO_TRACE_THIS("CRtConnRlbTcpClient::OnRecvConnResp, reconnecting case, channel="
                       << m_wChannel << " ack=" << m_wPeerAck);
    ResetLinkState();
    m_SendBuffer.OnReconnect(m_wPeerAck);
    RaiseOnSendIfRoom();
}

void CRtConnRlbTcpClient::OnRecvDisconn() {
    RT_INFO_TRACE_THIS("CRtConnRlbTcpClient::OnRecvDisconn, trpt=" << (void*)m_lowerTransport.Get()
                                                                   << " status=" << m_wStatus);
    // Saved because Close_i overwrites it, and it decides which sink hears of the end.
    unsigned short const status = m_wStatus;
    Close_i(RT_OK);
    if (status == CS_HANDSHAKING)
        IndicateConnect(RT_ERROR_NETWORK_SOCKET_CLOSE);
    else
        IndicateDisconnect(RT_ERROR_NETWORK_SOCKET_CLOSE);
    ReleaseConnector();
}

void CRtConnRlbTcpClient::OnRecvRtt(CRtConnRlbTcpPduRtt const& aPdu) {
    unsigned const now = NowMs();
    // A stamp of 1000 received back at 1080 gives 80. A stamp not below the present time gives 0,
    // not a huge unsigned difference.
    unsigned const sample = aPdu.m_dwTimeStamp < now ? now - aPdu.m_dwTimeStamp : 0;
    m_RttBag.put(sample);
    m_dwRtt = m_RttBag.get();
    RT_INFO_TRACE_THIS("CRtConnRlbTcp::OnReceive, s=" << aPdu.m_dwTimeStamp << " r=" << now
                                                      << " rtt=" << sample << " lastRtt=" << m_dwRtt);
}

void CRtConnRlbTcpClient::OnException(int aReason) {
    if (m_wStatus == CS_CLOSED) return;
    RT_INFO_TRACE_THIS("CRtConnRlbTcpClient::OnException, reason=" << aReason << " status=" << m_wStatus);
    unsigned short const status = m_wStatus;
    StopReconnect();
    SendDisconn();
    Close_i(aReason);
    if (status == CS_HANDSHAKING)
        IndicateConnect(aReason);
    else
        IndicateDisconnect(aReason);
    ReleaseConnector();
}

void CRtConnRlbTcpClient::IndicateConnect(int aReason) {
    // Keeps the connector alive for the call, even when the member is cleared. After success the
    // member stays set, because Reconnect takes the peer's address from it.
    CRtAutoPtr<CConnConnectorT<CRtConnRlbTcpClient> > pConnector(m_pConnector);
    if (RT_FAILED(aReason)) m_pConnector = nullptr;
    IRtAcceptorConnectorSink* pSink = pConnector ? pConnector->GetSink() : nullptr;
    if (pSink) pSink->OnConnectIndication(aReason, RT_SUCCEEDED(aReason) ? this : nullptr, pConnector.Get());
}

void CRtConnRlbTcpClient::TimedOut() {
    Close_i(RT_ERROR_NETWORK_CONNECT_TIMEOUT);
    IndicateDisconnect(RT_ERROR_NETWORK_CONNECT_TIMEOUT);
    ReleaseConnector();
}

void CRtConnRlbTcpClient::ReleaseConnector() {
    m_pConnector = nullptr;
}

// ---- server ----

CRtConnRlbTcpServer::CRtConnRlbTcpServer(unsigned aConnType) : CRtConnRlbTcp(aConnType) {
    // Starts the wait for "A". OnRecvConnReq cancels it; otherwise OnTimer ends the server.
    StartOnce(m_Timer, kWaitSeconds);
}

CRtConnRlbTcpServer::~CRtConnRlbTcpServer() = default;

int CRtConnRlbTcpServer::GetOption(unsigned aCommand, void* aArg) {
    switch (aCommand) {
        case RT_OPT_RLBTCP_SEND_BUFFER_MAX:
            RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
            *static_cast<unsigned*>(aArg) = m_SendBuffer.GetMaxSize();
            return RT_OK;
        case RT_OPT_RLBTCP_KEEPALIVE_INTERVAL:
            RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
            *static_cast<unsigned short*>(aArg) = m_wKeepAliveInterval;
            return RT_OK;
        case RT_OPT_TRANSPORT_TRAN_TYPE:
            RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
            *static_cast<unsigned*>(aArg) = m_dwConnType;
            return RT_OK;
        default:
            return CRtConnRlbTcp::GetOption(aCommand, aArg);
    }
}

int CRtConnRlbTcpServer::Disconnect(int aReason) {
    if (m_wStatus == CS_CLOSED) return RT_OK;
    RT_INFO_TRACE_THIS("CRtConnRlbTcpServer::Disconnect, reason=" << aReason);
    CRtAutoPtr<CRtConnRlbTcpServer> self(this);
    m_pSink = nullptr;
    SendDisconn();
    // Needs m_pAcceptor, which leads to the table. Once out of it, the channel can no longer be
    // resumed.
    LeaveTable();
    Close_i(aReason);
    return RT_OK;
}

void CRtConnRlbTcpServer::OnDisconnect(int aReason, IRtTransport* aTrpt) {
    RT_INFO_TRACE_THIS("CRtConnRlbTcpServer::OnDisconnect, reason=" << aReason << " trpt=" << (void*)aTrpt
                                                                    << " status=" << m_wStatus);
    CRtAutoPtr<CRtConnRlbTcpServer> self(this);
    DetachLost();
    if (m_wStatus == CS_HANDSHAKING) {
        // Nothing can come back to a server that never got "A": it ends now, unreported, rather
        // than lingering on its guard timer (which would leak it when the thread ends first).
        m_wStatus = CS_CLOSED;
        StopTimers();
        return Finish();
    }
    if (m_wStatus != CS_HANDSHAKE_OK) return;
    StopTimers();
    if (HasFeature(RT_RLBTCP_FEATURE_RECONNECT)) {
        // Listed by channel, the server waits for its client to come back.
        m_wStatus = CS_WAIT_RECONNECT;
        StartOnce(m_Timer, kWaitSeconds);
        return;
    }
    LeaveTable();
    Close_i(aReason);
    IndicateDisconnect(aReason);
}

void CRtConnRlbTcpServer::OnTimer(CRtTimerWrapper* aId) {
    CRtAutoPtr<CRtConnRlbTcpServer> self(this);
    if (aId == &m_SendTimer) return OnSendTimer();
    if (aId != &m_Timer) return;
    if (m_wStatus == CS_HANDSHAKE_OK) {
        if (KeepAliveTick("CRtConnRlbTcpServer")) return;
    } else {
        RT_WARNING_TRACE_THIS(
            "CRtConnRlbTcpServer::OnTimer, wait reconnecting timeout! status=" << m_wStatus);
    }
    // Worked out before Close_i changes the status. A server still in its handshake was never
    // handed up, so no one is told of its end.
    bool const report = m_wStatus != CS_HANDSHAKING && m_wStatus != CS_CLOSED && m_wStatus != CS_INIT;
    LeaveTable();
    Close_i(RT_ERROR_NETWORK_CONNECT_TIMEOUT);
    if (report) IndicateDisconnect(RT_ERROR_NETWORK_CONNECT_TIMEOUT);
    Finish();
}

void CRtConnRlbTcpServer::Finish() {
    m_pAcceptor = nullptr;
    EndGuard();
}

// Gives back the reference taken in OnConnectIndication, once at most because of the flag. That
// may be the last one, so callers hold a reference of their own.
void CRtConnRlbTcpServer::EndGuard() {
    if (!m_bGuarded) return;
    m_bGuarded = false;
    ReleaseReference();
}

void CRtConnRlbTcpServer::OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
    if (RT_FAILED(aReason) || !aTrpt) return;
    Attach(aTrpt);
    m_wStatus = CS_HANDSHAKING;
    // Held by its own timer until the handshake ends one way or the other.
    AddReference();
    m_bGuarded = true;
}

void CRtConnRlbTcpServer::OnRecvConnReq(CRtConnRlbTcpPduConnReq const& aPdu) {
    if (m_wStatus != CS_HANDSHAKING) return;
    // EndGuard gives up the reference that kept us during the handshake, and after a refusal or a
    // resume there may be no other.
    CRtAutoPtr<CRtConnRlbTcpServer> self(this);
    m_Timer.Cancel();
    EndGuard();
    // The client sends only the high word: 0x0003 with our low word 0x0001 gives 0x00030001.
    m_dwConnType = (m_dwConnType & 0xFFFFu) | (unsigned(aPdu.m_wConnTypeHigh) << 16);
    m_wChannel = aPdu.m_wChannel;
    m_wPeerAck = aPdu.m_wAck;
    m_dwTicket = aPdu.m_dwTicket;
    unsigned const offered = m_pAcceptor ? m_pAcceptor->GetConnectionType() : 0;
    // The acceptor must offer every bit asked for. A request of 0x30001 against an offer of
    // 0x10001 leaves 0x10001 and is refused. Without an acceptor the offer is 0.
    if ((m_dwConnType & offered) != m_dwConnType) {
        RT_WARNING_TRACE_THIS("CRtConnRlbTcpServer::OnRecvConnReq, invalid connType=" << m_dwConnType);
        return Reject(RLBTCP_INVALID_CONNTYPE);
    }
    if (m_wChannel == 0) return Accept();
    CRtConnRlbTcpServer* pOld = Table() ? Table()->GetServer(m_wChannel) : nullptr;
    if (!pOld) {
        RT_WARNING_TRACE_THIS(
            "CRtConnRlbTcpServer::OnRecvConnReq, reconnect server not found! channel=" << m_wChannel);
        return Reject(RLBTCP_SERVER_NOT_FOUND);
    }
    // A channel number alone resumes nothing; the ticket must be the one the old server gave out
    // in Accept.
    if (pOld->m_dwTicket != m_dwTicket) {
        RT_WARNING_TRACE_THIS("CRtConnRlbTcpServer::OnRecvConnReq, ticket not match! channel="
                              << m_wChannel << " oldserver=" << (void*)pOld);
        return Reject(RLBTCP_TICKET_MISMATCH);
    }
    RT_INFO_TRACE_THIS("CRtConnRlbTcpServer::OnRecvConnReq, reconnect case. server="
                       << (void*)pOld << " channel=" << m_wChannel << " ack=" << m_wPeerAck);
    // Holds the old server through Retrieve, whose OnSend may make the upper layer release it.
    CRtAutoPtr<CRtConnRlbTcpServer> pKeep(pOld);
    pOld->Retrieve(*this);
}

void CRtConnRlbTcpServer::Accept() {
    if (HasFeature(RT_RLBTCP_FEATURE_RECONNECT)) {
        // Listed only if the channel can be resumed. The table answers 0 when it has no place, and
        // 0 is no valid channel, since in "A" it asks for a new one.
        m_wChannel = Table() ? Table()->AddServer(this) : 0;
        if (m_wChannel == 0) {
            RT_WARNING_TRACE_THIS("CRtConnRlbTcpServer::OnRecvConnReq, too many connections!");
            return Reject(RLBTCP_TOO_MANY_CONNECTIONS);
        }
    }
    m_dwTicket = MakeTicket();
    RT_INFO_TRACE_THIS("CRtConnRlbTcpServer::OnRecvConnReq, channel=" << m_wChannel << " connType="
                                                                      << RtRlbTcpConnTypeName(m_dwConnType));
    // "B" goes out before the status changes and before the sink is told, so that data the sink
    // sends at once follows it.
    SendConnResp(RT_OK);
    m_wStatus = CS_HANDSHAKE_OK;
    if (HasFeature(RT_RLBTCP_FEATURE_KEEPALIVE)) StartKeepAlive();
    IRtAcceptorConnectorSink* pSink = m_pAcceptor ? m_pAcceptor->GetSink() : nullptr;
    if (pSink) pSink->OnConnectIndication(RT_OK, this, m_pAcceptor.Get());
}

// Runs on the old server and takes over the link of aNew, whose only task was to read "A".
void CRtConnRlbTcpServer::Retrieve(CRtConnRlbTcpServer& aNew) {
    // The client can notice a loss before this side does. The old link is then still attached and
    // is dropped with the bytes encoded for it.
    if (m_wStatus == CS_HANDSHAKE_OK) {
        RT_WARNING_TRACE_THIS(
            "CRtConnRlbTcpServer::Retrieve, old server status is OK! trpt=" << (void*)m_lowerTransport.Get());
        m_SendBuffer.ReleaseEncodedData();
        DropLowerTransport(RT_OK);
    }
    CRtAutoPtr<IRtTransport> pTrpt(aNew.m_lowerTransport);
    // Taken away from aNew, so that its end does not drop the link that now belongs to us.
    aNew.m_lowerTransport = nullptr;
    aNew.m_wStatus = CS_CLOSED;
    aNew.m_pAcceptor = nullptr;
    // Nothing follows "A" before "B": what the new object still holds is no one's.
    aNew.m_Cutter.Reset();
    Attach(pTrpt.Get());
    // As in Accept, "B" comes first: OnReconnect below may send data, which the client must not
    // see before its answer.
    SendConnResp(RT_OK);
    m_wStatus = CS_HANDSHAKE_OK;
    // Ends the reconnect window. It has to come before StartKeepAlive, which uses the same
    // m_Timer.
    StopTimers();
    ResetLinkState();
    if (HasFeature(RT_RLBTCP_FEATURE_KEEPALIVE)) StartKeepAlive();
    // The count came in with "A" and was read by aNew, so it is copied before sending resumes from
    // it.
    m_wPeerAck = aNew.m_wPeerAck;
    m_SendBuffer.OnReconnect(m_wPeerAck);
    RaiseOnSendIfRoom();
}

// The reason travels in "B", so it is sent before Close_i drops the link. LeaveTable is not
// needed, as a refused server was never listed.
void CRtConnRlbTcpServer::Reject(int aReason) {
    SendConnResp(aReason);
    Close_i(RT_OK);
    m_pAcceptor = nullptr;
}

int CRtConnRlbTcpServer::SendConnResp(int aResult) {
    CRtConnRlbTcpPduConnResp resp(aResult, m_wChannel, m_wRecvGCount, m_dwTicket);
    CRtMessageBlock block(13);
    int rv = resp.Encode(block);
    return RT_SUCCEEDED(rv) ? SendControl(block) : rv;
}

void CRtConnRlbTcpServer::OnRecvDisconn() {
    RT_INFO_TRACE_THIS("CRtConnRlbTcpServer::OnRecvDisconn, trpt=" << (void*)m_lowerTransport.Get());
    // While waiting for a reconnect there is no link to bring this unit, so the handshaken state
    // is the one to report.
    bool const report = m_wStatus == CS_HANDSHAKE_OK;
    LeaveTable();
    Close_i(RT_OK);
    if (report) IndicateDisconnect(RT_ERROR_NETWORK_SOCKET_CLOSE);
}

void CRtConnRlbTcpServer::OnRecvRtt(CRtConnRlbTcpPduRtt const& aPdu) {
    // The stamp goes back unchanged, so the client measures with its own clock alone.
    SendRtt(aPdu.m_dwTimeStamp);
}

void CRtConnRlbTcpServer::OnException(int aReason) {
    if (m_wStatus == CS_CLOSED) return;
    RT_INFO_TRACE_THIS("CRtConnRlbTcpServer::OnException, reason=" << aReason << " status=" << m_wStatus);
    bool const report = m_wStatus == CS_HANDSHAKE_OK;
    SendDisconn();
    LeaveTable();
    Close_i(aReason);
    if (report) IndicateDisconnect(aReason);
}

void CRtConnRlbTcpServer::LeaveTable() {
    ServerListT<CRtConnRlbTcpServer>* pTable = Table();
    // The entry must be this very object: a server made for a reconnect carries the channel number
    // of the old one and must not remove that. Call it before m_pAcceptor is cleared, or the table
    // is out of reach.
    if (pTable && m_wChannel && pTable->GetServer(m_wChannel) == this) pTable->RemoveServer(m_wChannel);
}

ServerListT<CRtConnRlbTcpServer>* CRtConnRlbTcpServer::Table() const {
    return m_pAcceptor ? &m_pAcceptor->GetServerList() : nullptr;
}
