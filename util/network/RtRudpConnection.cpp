/*
 * Runs one reliable connection over an unreliable datagram transport, from handshake to teardown.
 * Two-byte control datagrams are handled here; longer ones go to the engine, which hands its
 * packets back through HandleReceivedPacket and its outgoing datagrams through SendRudpDatagram.
 * m_wStatus decides how an event is treated: a client goes MADE, SYNC_SENT, CONNECTING, CONNECTED,
 * a server MADE, SYNC_ANSWERED, CONNECTED, and both end in CLOSED. The endings set CLOSED before
 * Close_i and DropSelf, and hold a temporary reference because DropSelf may give up the last one.
 */
#include "RtRudpConnection.h"

#include <string.h>

#include "RtMessageBlock.h"
#include "RtObserver.h"
#include "RtRudpFlowControl.h"
#include "RtRudpHandshake.h"
#include "RtRudpTrace.h"
#include "RtSocket.h"
#include "RtThread.h"
#include "RtThreadManager.h"

namespace {

// The kind of a two-byte control datagram, -1 for anything else.
int ControlKindOf(CRtMessageBlock const& aData) {
    // The length is compared first, so a data datagram is not flattened just to be told apart,
    // while two bytes split over two chained blocks are still recognised.
    if (aData.GetChainedLength() != RT_RUDP_CONTROL_LENGTH) return -1;
    CRtString const bytes = aData.FlattenChained();
    return RtRudpControlKind(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// A missing payload counts as 0 bytes, which lets the handshake handlers take the length for their
// log lines before they test the pointer.
unsigned LengthOf(CRtMessageBlock const* aPayload) {
    return aPayload ? aPayload->GetChainedLength() : 0;
}

void const* Addr(void const* aObject) {
    return aObject;
}

// Live server objects; network thread only.
int s_nLiveServers = 0;

}  // namespace

// ---- CRtRudpConn ----

CRtRudpConn::CRtRudpConn(unsigned)
    : m_pFlowControl(CRtRudpFlowControl::Instance()),
      m_Engine(this, m_pFlowControl->GetPacketPool()),
      m_pNetworkThread(CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK)) {}

CRtRudpConn::~CRtRudpConn() = default;

// The flush and acknowledgement arguments have no effect: the data goes out reliable ordered on
// channel 0 with a resend budget of -1, whatever they say. The longer form below ignores its flush
// argument too.
int CRtRudpConn::SendData(CRtMessageBlock& aData, int, int aTake, DataPriority aPriority, int) {
    return Send_i(aData, RTRUDP_RELIABLE_ORDERED, -1, aTake, aPriority, 0);
}

int CRtRudpConn::SendData(CRtMessageBlock& aData, RtRudpReliability aReliability, int aResendBudget, int,
                          int aTake, DataPriority aPriority, unsigned char aChannel) {
    return Send_i(aData, aReliability, aResendBudget, aTake, aPriority, aChannel);
}

int CRtRudpConn::Send_i(CRtMessageBlock& aData, unsigned aReliability, int aResendBudget, int aTake,
                        unsigned aPriority, unsigned aChannel) {
    // Users on other threads reach the engine through the transport thread proxy only.
    RT_ASSERTE_RETURN(IsNetworkThread(), RT_ERROR_INVALID_STATE);
    // No state or buffer test is made at this level. The engine can ask for the state through
    // GetRudpState, and its answer goes back to the user unchanged.
    return m_Engine.SendBuffered(RT_RUDP_PDU_DATA, aData, aReliability, aPriority, aChannel, aResendBudget,
                                 aTake != 0);
}

int CRtRudpConn::SetOption(unsigned aCommand, void* aArg) {
    switch (aCommand) {
        case RT_OPT_RUDP_MTU: {
            RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
            int const mtu = *static_cast<int*>(aArg);
            // A negative size becomes 0 instead of wrapping: -1 cast directly would ask for
            // 4294967295 bytes. The trace reads the value back from the engine, so it shows what
            // is in force.
            m_Engine.SetMtu(mtu < 0 ? 0u : static_cast<unsigned>(mtu));
            RT_RUDP_INFO_TRACE("CRtRudpConn::SetOption, mtuSize = " << m_Engine.GetMtu()
                                                                    << " this=" << Addr(this));
            return RT_OK;
        }
        // Here aArg is the observer itself, not a pointer to a value, so null is accepted and
        // removes the observer. No reference is taken: the observer must stay alive until it is
        // replaced or the connection is gone.
        case RT_OPT_RUDP_OBSERVER:
            m_pObserver = static_cast<IRtObserver*>(aArg);
            RT_RUDP_INFO_TRACE("CRtRudpConn::SetOption, observer = " << aArg << " this=" << Addr(this));
            return RT_OK;
        case RT_OPT_RUDP_MAX_SEND_BUFFER:
            RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
            m_Engine.SetMaxSendBufferSize(*static_cast<uint32_t*>(aArg));
            RT_RUDP_INFO_TRACE("CRtRudpConn::SetOption, maxSendBufferSize = "
                               << m_Engine.GetMaxSendBufferSize() << " this=" << Addr(this));
            return RT_OK;
        // Options not known here belong to the UDP transport, so they can be set only while one is
        // attached.
        default:
            return m_lowerTransport ? m_lowerTransport->SetOption(aCommand, aArg) : RT_ERROR_NOT_AVAILABLE;
    }
}

int CRtRudpConn::GetOption(unsigned aCommand, void* aArg) {
    switch (aCommand) {
        case RT_OPT_RUDP_MTU:
            RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
            *static_cast<int*>(aArg) = static_cast<int>(m_Engine.GetMtu());
            return RT_OK;
        case RT_OPT_RUDP_MAX_SEND_BUFFER:
            RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
            *static_cast<uint32_t*>(aArg) = m_Engine.GetMaxSendBufferSize();
            return RT_OK;
        case RT_OPT_TRANSPORT_TRAN_TYPE:
            RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
            *static_cast<unsigned*>(aArg) = RT_RUDP_CONN_TYPE;
            return RT_OK;
        default:
            return m_lowerTransport ? m_lowerTransport->GetOption(aCommand, aArg) : RT_ERROR_NOT_AVAILABLE;
    }
}

int CRtRudpConn::Disconnect(int aReason) {
    if (IsClosed()) return RT_OK;
    CRtAutoPtr<CRtRudpConn> self(this);
    RT_RUDP_INFO_TRACE("CRtRudpConn::Disconnect, aReason=" << aReason << " state=" << m_wStatus
                                                           << " this=" << Addr(this));
    // With the sink gone first, nothing the flush below sets off, such as OnRudpSendReady, can
    // reach the user. This is what keeps a local Disconnect silent.
    m_pSink = nullptr;
    if (m_wStatus == RT_RUDP_STATE_CONNECTED) {
        // The order matters: data waiting in the send ring goes ahead of the shutdown unit, and
        // the send pass runs while the state is still CONNECTED and the transport still attached.
        // There is no wait for an acknowledgement, since Close_i empties the engine right
        // afterwards.
        m_Engine.FlushSendRing();
        m_Engine.SendPdu(RT_RUDP_PDU_SHUTDOWN, nullptr, RTRUDP_RELIABLE_ORDERED, IRtTransport::DP_LOW, 0, -1,
                         false);
        UpdateSendingNow();
    }
    m_wStatus = RT_RUDP_STATE_CLOSED;
    Close_i();
    DropSelf();
    return RT_OK;
}

// Readiness of the UDP transport is only logged. The user's OnSend comes from OnRudpSendReady,
// when the engine calls it.
void CRtRudpConn::OnSend(IRtTransport*, CRtTransportParameter*) {
    RT_RUDP_INFO_TRACE("CRtRudpConn::OnSend this=" << Addr(this));
}

// One timer has two jobs, and the state tells which is meant: before CONNECTED its firing means
// the handshake took too long, afterwards it is the periodic tick.
void CRtRudpConn::OnTimer(CRtTimerWrapper* aId) {
    if (aId != &m_Timer) return;
    CRtAutoPtr<CRtRudpConn> self(this);
    if (m_wStatus == RT_RUDP_STATE_CONNECTED) return KeepAliveTick();
    RT_RUDP_WARNING_TRACE(
        "CRtRudpConn::OnTimer, connection handshake timeout! state=" << m_wStatus << " this=" << Addr(this));
    OnDisconnect(RT_ERROR_NETWORK_CONNECT_TIMEOUT, nullptr);
}

void CRtRudpConn::KeepAliveTick() {
    OnKeepAliveTick();
    uint64_t const lastCycle = m_Engine.GetLastCycleTime();
    uint64_t const lastReceive = m_Engine.GetLastReceiveTime();
    // Silence is measured up to the engine's last cycle, not up to the present. The first
    // comparison protects the unsigned subtraction: with a last cycle at 5000000 and a packet at
    // 5000200 the difference would wrap to a huge number and end a live connection.
    if (lastCycle > lastReceive && lastCycle - lastReceive > CRtRudpEngine::CONNECTION_TIMEOUT_US) {
        RT_RUDP_WARNING_TRACE(
            "CRtRudpConn::OnTimer, connection lost! Long time no packet! this=" << Addr(this));
        OnDisconnect(RT_RUDP_REASON_CONNECTION_LOST, nullptr);
        return;
    }
    // Passing this limit, or the one for held packets below, only writes a log line; nothing is
    // dropped or slowed down.
    if (m_Engine.GetBufferedBytes() > BUFFERED_LOGGED)
        RT_RUDP_WARNING_TRACE("CRtRudpConn::OnTimer, BuffSize=" << m_Engine.GetBufferedBytes()
                                                                << " this=" << Addr(this));
    for (unsigned channel = 0; channel < RT_RUDP_CHANNEL_COUNT; ++channel) {
        size_t const held = m_Engine.GetHeldOrderedCount(channel);
        if (held > HELD_ORDERED_LOGGED) {
            RT_RUDP_WARNING_TRACE("CRtRudpConn::OnTimer, too many out-of-ordered packets! channel="
                                  << channel << " size=" << held << " this=" << Addr(this));
        }
    }
    // A tick that finds the sent flag set needs no keep-alive. The unit is reliable, so the peer
    // has to acknowledge it, and an idle connection gets traffic in both directions. It is queued
    // without a send pass of its own.
    if (m_bKeepAlive && !m_Engine.TakeSentFlag())
        m_Engine.SendPdu(RT_RUDP_PDU_KEEPALIVE, nullptr, RTRUDP_RELIABLE, IRtTransport::DP_LOW, 0, -1, false);
    // The drop watch works on this local copy and may change it, so the value must be written back
    // to the engine afterwards. The drop counts are taken on each tick that gets this far, with or
    // without an observer; without one, a due switch is not reported to anybody.
    uint16_t extraResend = m_Engine.GetExtraResendCount();
    bool const switchDue =
        m_DropWatch.OnTick(m_Engine.TakeReceiveDrops(), m_Engine.TakeSendDrops(), extraResend, this);
    m_Engine.SetExtraResendCount(extraResend);
    if (switchDue && m_pObserver) m_pObserver->OnObserve("RUDP", nullptr);
}

// After OnDisconnect the connection may have given up its reference to itself, so only the local
// rv is used from there on. The caller learns from the returned reason that the connection has
// ended.
int CRtRudpConn::RunSendCycle(uint64_t aNow) {
    int rv = m_Engine.RunSendCycle(aNow);
    if (rv == RT_RUDP_REASON_CONNECTION_LOST) OnDisconnect(rv, nullptr);
    return rv;
}

// m_pFlowControl is null from here on, which is why the handshake steps test it before they call
// InsertConn.
void CRtRudpConn::ReleaseState() {
    m_Engine.Release();
    m_pFlowControl = nullptr;
}

int CRtRudpConn::SendRudpDatagram(CRtMessageBlock& aDatagram) {
    if (!m_lowerTransport) return RT_ERROR_NULL_POINTER;
    return m_lowerTransport->SendData(aDatagram, 1, 0, IRtTransport::DP_MEDIUM, 1);
}

// The payload is only lent to this method: it is neither destroyed nor kept here, and a handler
// that needs it later must copy it, as the client's CacheReceivedData does.
void CRtRudpConn::HandleReceivedPacket(RtRudpPacket& aPacket) {
    CRtMessageBlock* pPayload = aPacket.m_pPayload;
    switch (aPacket.m_cType) {
        case RT_RUDP_PDU_CONN_REQ:
            return HandleConnReqPdu(pPayload);
        case RT_RUDP_PDU_CONN_RESP:
            return HandleConnRespPdu(pPayload);
        case RT_RUDP_PDU_SHUTDOWN:
            return HandleShutdownPdu();
        // A keep-alive carries nothing for the user. The send pass lets its acknowledgement leave
        // now instead of at the next cycle.
        case RT_RUDP_PDU_KEEPALIVE:
            return UpdateSendingNow();
        // The server counts as connected as soon as it has sent its response, so its first data
        // can overtake that response on the way. A client still in CONNECTING therefore keeps such
        // data for later; in the remaining states it is dropped.
        case RT_RUDP_PDU_DATA:
            if (!pPayload) return;
            if (m_wStatus == RT_RUDP_STATE_CONNECTED) {
                if (m_pSink) m_pSink->OnReceive(*pPayload, this, nullptr);
            } else if (m_wStatus == RT_RUDP_STATE_CONNECTING) {
                CacheReceivedData(*pPayload);
            }
            return;
        default:
            RT_RUDP_WARNING_TRACE("CRtRudpConn::HandleReceivedPacket, unknown pdu! type="
                                  << static_cast<unsigned>(aPacket.m_cType) << " state=" << m_wStatus
                                  << " this=" << Addr(this));
            // An unknown type ends the connection only in these two early states. In CONNECTING or
            // CONNECTED it is logged and otherwise ignored.
            if (m_wStatus == RT_RUDP_STATE_SYNC_SENT || m_wStatus == RT_RUDP_STATE_SYNC_ANSWERED)
                OnDisconnect(RT_RUDP_REASON_REFUSED, nullptr);
            return;
    }
}

void CRtRudpConn::OnRudpSendReady() {
    if (m_pSink) m_pSink->OnSend(this, nullptr);
}

void CRtRudpConn::HandleConnReqPdu(CRtMessageBlock*) {}

void CRtRudpConn::HandleConnRespPdu(CRtMessageBlock*) {}

void CRtRudpConn::CacheReceivedData(CRtMessageBlock&) {}

void CRtRudpConn::HandleShutdownPdu() {
    RT_RUDP_INFO_TRACE("CRtRudpConn::HandleShutdownPdu, state=" << m_wStatus << " this=" << Addr(this));
    // The acknowledgement leaves before the connection goes.
    UpdateSendingNow();
    OnDisconnect(RT_RUDP_REASON_SHUTDOWN, nullptr);
}

// Overrides clear what their own side holds and call this last. Afterwards neither the transport
// nor the engine can be used for sending.
void CRtRudpConn::Close_i() {
    Release();
    ReleaseState();
}

void CRtRudpConn::Attach(IRtTransport* aTrpt) {
    m_lowerTransport = aTrpt;
    aTrpt->OpenWithSink(this);
    aTrpt->GetOption(RT_OPT_TRANSPORT_LOCAL_ADDR, &m_LocalAddr);
    aTrpt->GetOption(RT_OPT_TRANSPORT_PEER_ADDR, &m_PeerAddr);
    // The engine's clock starts now: what it receives before its first cycle is dated from here.
    m_Engine.UpdateSending(GetRtRudpTimeUS(), false);
    // The flag pairs one AddReference with one ReleaseReference. A connection that fails before
    // Attach also passes through DropSelf, finds the flag false and releases nothing.
    if (!m_bHoldsSelf) {
        m_bHoldsSelf = true;
        AddReference();
    }
}

void CRtRudpConn::DropSelf() {
    if (!m_bHoldsSelf) return;
    // The flag is cleared before the release because the release may delete the object, after
    // which no member may be touched.
    m_bHoldsSelf = false;
    ReleaseReference();
}

int CRtRudpConn::SendControl(int aKind) {
    if (!m_lowerTransport) return RT_ERROR_NULL_POINTER;
    char bytes[RT_RUDP_CONTROL_LENGTH];
    RtRudpMakeControl(aKind, bytes);
    // The block wraps the array on the stack without copying it, so its bytes are valid only until
    // this method returns.
    CRtMessageBlock block(RT_RUDP_CONTROL_LENGTH, bytes, CRtMessageBlock::WRAPS_CALLER_DATA,
                          RT_RUDP_CONTROL_LENGTH);
    return m_lowerTransport->SendData(block, 1, 0, IRtTransport::DP_MEDIUM, 1);
}

// Length alone separates the two kinds: 3 bytes or more go to the engine, exactly 2 can be a
// control datagram, and 0 or 1 match no kind and are dropped. Of the control kinds only RESET has
// an effect here; a SYNC that arrives late is dropped.
void CRtRudpConn::ReceiveDatagram(CRtMessageBlock& aData, char const* aWho, bool aLogInvalid) {
    unsigned const length = aData.GetChainedLength();
    if (length > RT_RUDP_CONTROL_LENGTH) return m_Engine.OnReceive_i(aData);
    if (ControlKindOf(aData) == RT_RUDP_CONTROL_RESET) {
        RT_RUDP_WARNING_TRACE(aWho << "::OnReceive, get RESET pdu! state=" << m_wStatus
                                   << " this=" << Addr(this));
        if (!IsClosed()) OnDisconnect(RT_RUDP_REASON_RESET, nullptr);
        return;
    }
    if (aLogInvalid) {
        RT_RUDP_WARNING_TRACE(aWho << "::OnReceive, invalid data! state=" << m_wStatus << " len=" << length
                                   << " this=" << Addr(this));
    }
}

// SendPdu only hands the unit to the engine; the send pass puts it on the wire without waiting for
// the next cycle. It is skipped when the engine refuses the unit, and the caller gets that error.
int CRtRudpConn::SendUnitNow(uint8_t aType, CRtMessageBlock* aPayload, RtRudpReliability aReliability,
                             unsigned aPriority) {
    int rv = m_Engine.SendPdu(aType, aPayload, aReliability, aPriority, 0, -1, true);
    if (RT_SUCCEEDED(rv)) UpdateSendingNow();
    return rv;
}

void CRtRudpConn::UpdateSendingNow() {
    m_Engine.UpdateSending(GetRtRudpTimeUS(), false);
}

// This reuses the handshake timer, so its time-out gives way to the tick. Without a count argument
// the timer repeats, while the handshake limits pass 1 to fire once.
void CRtRudpConn::StartKeepAlive() {
    m_Timer.Schedule(this, CRtTimeValue(KEEPALIVE_INTERVAL_SEC, 0));
}

void CRtRudpConn::EndWith(int aReason, IRtTransport* aTrpt, char const* aWho) {
    RT_RUDP_INFO_TRACE(aWho << "::OnDisconnect, state=" << m_wStatus << " reason=" << aReason
                            << " aTrptId=" << Addr(aTrpt) << " this=" << Addr(this));
    if (IsClosed()) return;
    CRtAutoPtr<CRtRudpConn> self(this);
    // The old state is kept to choose the report, and CLOSED is set before any callback. A sink
    // that calls Disconnect from inside its OnDisconnect then finds the connection closed and gets
    // RT_OK, with no second teardown.
    unsigned short const state = m_wStatus;
    m_wStatus = RT_RUDP_STATE_CLOSED;
    // The report has to come before Close_i, because the client's Close_i lets go of the connector
    // through which ReportFailure reaches its sink.
    if (state == RT_RUDP_STATE_CONNECTED)
        IndicateDisconnect(aReason);
    else
        ReportFailure(aReason);
    Close_i();
    DropSelf();
}

void CRtRudpConn::ReportFailure(int) {}

// The sink moves to a local and the member is cleared before the call, so nothing that happens
// inside the callback can reach the same sink again.
void CRtRudpConn::IndicateDisconnect(int aReason) {
    IRtTransportSink* pSink = m_pSink;
    m_pSink = nullptr;
    if (pSink) pSink->OnDisconnect(aReason, this);
}

// Without a network thread the answer is false, so Send_i then refuses every send.
bool CRtRudpConn::IsNetworkThread() const {
    return m_pNetworkThread && CRtThreadManager::IsThreadEqual(m_pNetworkThread->GetThreadId(),
                                                               CRtThreadManager::GetThreadSelfId());
}

// ---- CRtRudpConnClient ----

CRtRudpConnClient::CRtRudpConnClient(unsigned aType) : CRtRudpConn(aType) {}

// The cached blocks are plain pointers owned by this object, so they must be destroyed here too if
// it goes away without passing through Close_i.
CRtRudpConnClient::~CRtRudpConnClient() {
    DropCache();
}

void CRtRudpConnClient::StartConnectTimer(CRtTimeValue const* aTimeout) {
    if (aTimeout) m_Timer.Schedule(this, *aTimeout, 1);
}

void RtConnConnectStarted(CRtRudpConnClient& aConn, CRtTimeValue* aTimeout) {
    aConn.StartConnectTimer(aTimeout);
}

// Neither the connector's sink nor the upper sink is told. A connected client is left as it is,
// and a UDP path that arrives after the cancel is disconnected in OnConnectIndication.
void CRtRudpConnClient::CancelHandShake() {
    if (IsClosed() || m_wStatus == RT_RUDP_STATE_CONNECTED) return;
    CRtAutoPtr<CRtRudpConnClient> self(this);
    RT_RUDP_INFO_TRACE("CRtRudpConnClient::CancelHandShake, state=" << m_wStatus << " this=" << Addr(this));
    m_wStatus = RT_RUDP_STATE_CLOSED;
    Close_i();
    DropSelf();
}

void CRtRudpConnClient::OnTimer(CRtTimerWrapper* aId) {
    if (aId != &m_SyncTimer) return CRtRudpConn::OnTimer(aId);
    // The SYNC or its answer can be lost, so it is repeated while no answer has come. A failed
    // send is ignored because the next firing tries again.
    if (m_wStatus == RT_RUDP_STATE_SYNC_SENT) SendControl(RT_RUDP_CONTROL_SYNC);
}

void CRtRudpConnClient::OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
    RT_RUDP_INFO_TRACE("CRtRudpConnClient::OnConnectIndication, state=" << m_wStatus << " reason=" << aReason
                                                                        << " transport=" << Addr(aTrpt)
                                                                        << " this=" << Addr(this));
    CRtAutoPtr<CRtRudpConnClient> self(this);
    if (m_wStatus != RT_RUDP_STATE_MADE) {
        // A path the client no longer waits for (it timed out or was cancelled).
        if (aTrpt && RT_SUCCEEDED(aReason)) aTrpt->Disconnect(RT_OK);
        return;
    }
    // A success without a transport is turned into RT_ERROR_FAILURE; passed on as it is,
    // IndicateConnect would report a working connection.
    if (RT_FAILED(aReason) || !aTrpt)
        return OnDisconnect(RT_FAILED(aReason) ? aReason : RT_ERROR_FAILURE, nullptr);
    // Attach must come first, since SendControl needs the transport it stores. SYNC_SENT is set
    // only once the first SYNC has gone out, and the repeat timer starts after that.
    Attach(aTrpt);
    int rv = SendControl(RT_RUDP_CONTROL_SYNC);
    if (RT_FAILED(rv)) {
        RT_RUDP_WARNING_TRACE("CRtRudpConnClient::OnConnectIndication, send sync pdu failed! rv="
                              << rv << " this=" << Addr(this));
        return OnDisconnect(rv, nullptr);
    }
    m_wStatus = RT_RUDP_STATE_SYNC_SENT;
    // Once a second until the server answers or the connect times out.
    m_SyncTimer.Schedule(this, CRtTimeValue(1, 0));
}

void CRtRudpConnClient::OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) {
    CRtAutoPtr<CRtRudpConnClient> self(this);
    if (m_wStatus == RT_RUDP_STATE_SYNC_SENT) return OnSyncStep(aData);
    ReceiveDatagram(aData, "CRtRudpConnClient", true);
}

void CRtRudpConnClient::OnSyncStep(CRtMessageBlock& aData) {
    int const kind = ControlKindOf(aData);
    if (kind == RT_RUDP_CONTROL_IGNORED) return;
    // This covers RESET and also longer data, whose kind is -1. In this step a RESET therefore
    // ends the connect with RT_RUDP_REASON_INVALID_SYNC, not with RT_RUDP_REASON_RESET as it does
    // later.
    if (kind != RT_RUDP_CONTROL_SYNC) {
        RT_RUDP_WARNING_TRACE("CRtRudpConnClient::OnReceive, invalid sync! len=" << aData.GetChainedLength()
                                                                                 << " this=" << Addr(this));
        return OnDisconnect(RT_RUDP_REASON_INVALID_SYNC, nullptr);
    }
    RT_RUDP_INFO_TRACE("CRtRudpConnClient::OnReceive, receive sync pdu from server. this=" << Addr(this));
    m_SyncTimer.Cancel();
    SendConnReq();
    m_wStatus = RT_RUDP_STATE_CONNECTING;
    // The client joins the flow control only now. From here it can be given send cycles through
    // RunSendCycle, which the reliable request needs if it has to be sent again.
    if (m_pFlowControl) m_pFlowControl->InsertConn(this);
}

void CRtRudpConnClient::SendConnReq() {
    CRtRudpConnReq request;
    uint32_t ip = m_LocalAddr.GetIpAddrInNetworkOrder();
    if (ip == INADDR_ANY) ip = RtGetLocalIP();
    memcpy(request.m_Ip, &ip, sizeof(request.m_Ip));
    request.m_wPort = m_LocalAddr.GetPort();
    CRtMessageBlock block(CRtRudpConnReq::LENGTH);
    if (RT_SUCCEEDED(request.Encode(block)))
        SendUnitNow(RT_RUDP_PDU_CONN_REQ, &block, RTRUDP_RELIABLE, IRtTransport::DP_HIGHEST);
}

void CRtRudpConnClient::HandleConnRespPdu(CRtMessageBlock* aPayload) {
    // Only the first response counts: one that comes when the client is already connected is
    // logged and dropped.
    if (m_wStatus != RT_RUDP_STATE_CONNECTING) {
        RT_RUDP_WARNING_TRACE("CRtRudpConnClient::HandleConnRespPdu, state="
                              << m_wStatus << " length=" << LengthOf(aPayload) << " this=" << Addr(this));
        return;
    }
    CRtRudpConnResp response;
    // A response that is absent, unreadable or of another version ends with
    // RT_RUDP_REASON_REFUSED, while a readable one that says no ends with
    // RT_RUDP_REASON_CONN_RESULT, so the caller can tell them apart.
    if (!aPayload || RT_FAILED(response.Decode(*aPayload)))
        return OnDisconnect(RT_RUDP_REASON_REFUSED, nullptr);
    if (response.m_cVersion != RT_RUDP_VERSION) {
        RT_RUDP_WARNING_TRACE("CRtRudpConnClient::HandleConnRespPdu, handshake failed! version="
                              << static_cast<unsigned>(response.m_cVersion) << " this=" << Addr(this));
        return OnDisconnect(RT_RUDP_REASON_REFUSED, nullptr);
    }
    if (response.m_cResult != RT_RUDP_CONN_ACCEPTED) return OnDisconnect(RT_RUDP_REASON_CONN_RESULT, nullptr);
    RT_RUDP_INFO_TRACE("CRtRudpConnClient::HandleConnRespPdu, handshake successfully. this=" << Addr(this));
    StartKeepAlive();
    // CONNECTED is set before the callback so that the user can send from inside it. The cache
    // follows the callback because that is where the user receives the transport and can set its
    // sink; delivered earlier, the data would find none.
    m_wStatus = RT_RUDP_STATE_CONNECTED;
    IndicateConnect(RT_OK);
    DeliverCache();
}

void CRtRudpConnClient::CacheReceivedData(CRtMessageBlock& aPayload) {
    // The copy belongs to m_Cache until it is delivered or dropped. A failed copy is not stored,
    // so the cache holds no null entries.
    if (CRtMessageBlock* pCopy = aPayload.DuplicateChained()) m_Cache.push_back(pCopy);
}

void CRtRudpConnClient::DeliverCache() {
    std::vector<CRtMessageBlock*> cache;
    // The swap protects the loop: if the sink disconnects, Close_i drops m_Cache, which is empty
    // by then. With three blocks and a disconnect during the first, the second and third are not
    // delivered, yet each is still destroyed once.
    cache.swap(m_Cache);
    for (CRtMessageBlock* pBlock : cache) {
        // The sink may end the connection from inside a delivery.
        if (m_wStatus == RT_RUDP_STATE_CONNECTED && m_pSink) m_pSink->OnReceive(*pBlock, this, nullptr);
        pBlock->DestroyChained();
    }
}

void CRtRudpConnClient::DropCache() {
    for (CRtMessageBlock* pBlock : m_Cache) pBlock->DestroyChained();
    m_Cache.clear();
}

void CRtRudpConnClient::OnDisconnect(int aReason, IRtTransport* aTrpt) {
    EndWith(aReason, aTrpt, "CRtRudpConnClient");
}

void CRtRudpConnClient::ReportFailure(int aReason) {
    DropCache();
    IndicateConnect(aReason);
}

void CRtRudpConnClient::IndicateConnect(int aReason) {
    // The local reference keeps the connector alive through the callback, and the cleared member
    // makes a second report find no sink. On failure the sink receives a null transport.
    CRtAutoPtr<ConnectorType> pConnector(m_pConnector);
    m_pConnector = nullptr;
    IRtAcceptorConnectorSink* pSink = pConnector ? pConnector->GetSink() : nullptr;
    if (pSink) pSink->OnConnectIndication(aReason, RT_SUCCEEDED(aReason) ? this : nullptr, pConnector.Get());
}

void CRtRudpConnClient::Close_i() {
    m_SyncTimer.Cancel();
    DropCache();
    m_pConnector = nullptr;
    CRtRudpConn::Close_i();
}

void CRtRudpConnClient::OnKeepAliveTick() {
    int64_t const rtt = m_Engine.GetRttMs();
    int64_t const change = rtt > m_LastLoggedRttMs ? rtt - m_LastLoggedRttMs : m_LastLoggedRttMs - rtt;
    // Below 50 ms nothing is logged and above 1000 ms each tick is; in between, the change must
    // exceed a fifth of the last logged value. After 100 the margin is 20, so 120 stays quiet and
    // 121 is logged. A slow drift still shows, because the reference moves only when a line is
    // written.
    if (rtt < 50 || (rtt <= 1000 && change <= m_LastLoggedRttMs / 5)) return;
    RT_RUDP_INFO_TRACE("CRtRudpConnClient::OnTimer, rtt="
                       << rtt << " BuffSize=" << m_Engine.GetBufferedBytes() << " this=" << Addr(this));
    m_LastLoggedRttMs = rtt;
}

// ---- CRtRudpConnServer ----

CRtRudpConnServer::CRtRudpConnServer(unsigned aType) : CRtRudpConn(aType) {
    ++s_nLiveServers;
}

CRtRudpConnServer::~CRtRudpConnServer() {
    --s_nLiveServers;
}

// The count runs from construction to destruction, so it includes handshakes in progress and
// closed connections that somebody still references.
int CRtRudpConnServer::GetLiveCount() {
    return s_nLiveServers;
}

void CRtRudpConnServer::OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
    if (RT_FAILED(aReason) || !aTrpt || m_wStatus != RT_RUDP_STATE_MADE) return;
    Attach(aTrpt);
    // The limit starts with the transport, before the peer has sent anything valid, so a peer that
    // falls silent during the handshake is dropped after 30 seconds.
    m_Timer.Schedule(this, CRtTimeValue(HANDSHAKE_TIMEOUT_SEC, 0), 1);
}

void CRtRudpConnServer::OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) {
    CRtAutoPtr<CRtRudpConnServer> self(this);
    if (m_wStatus == RT_RUDP_STATE_MADE) return OnFirstDatagram(aData);
    // Our answer may have been lost: a client still waiting repeats its SYNC until it hears one.
    if (m_wStatus == RT_RUDP_STATE_SYNC_ANSWERED && ControlKindOf(aData) == RT_RUDP_CONTROL_SYNC) {
        SendControl(RT_RUDP_CONTROL_SYNC);
        return;
    }
    // False keeps the log quiet: a repeated SYNC that arrives once the connection is up is
    // ordinary and is simply dropped.
    ReceiveDatagram(aData, "CRtRudpConnServer", false);
}

void CRtRudpConnServer::OnFirstDatagram(CRtMessageBlock& aData) {
    int const kind = ControlKindOf(aData);
    // A RESET is not answered with another, so the two ends cannot keep resetting each other.
    if (kind == RT_RUDP_CONTROL_RESET) {
        RT_RUDP_WARNING_TRACE(
            "CRtRudpConnServer::OnReceive, get RESET pdu! state=" << m_wStatus << " this=" << Addr(this));
        return OnDisconnect(RT_RUDP_REASON_INVALID_SYNC, nullptr);
    }
    if (kind != RT_RUDP_CONTROL_SYNC) {
        // The RESET must leave before OnDisconnect, which closes the transport. It lets a waiting
        // client fail at once instead of running into its time-out.
        SendControl(RT_RUDP_CONTROL_RESET);
        return OnDisconnect(RT_RUDP_REASON_INVALID_SYNC, nullptr);
    }
    int rv = SendControl(RT_RUDP_CONTROL_SYNC);
    if (RT_SUCCEEDED(rv)) {
        m_wStatus = RT_RUDP_STATE_SYNC_ANSWERED;
        return;
    }
    RT_RUDP_WARNING_TRACE(
        "CRtRudpConnServer::OnReceive, send sync pdu failed! rv=" << rv << " this=" << Addr(this));
    SendControl(RT_RUDP_CONTROL_RESET);
    OnDisconnect(rv, nullptr);
}

void CRtRudpConnServer::HandleConnReqPdu(CRtMessageBlock* aPayload) {
    unsigned const length = LengthOf(aPayload);
    // A request that comes again after acceptance stops here, so the acceptor's sink is not told
    // twice about the same connection.
    if (m_wStatus != RT_RUDP_STATE_SYNC_ANSWERED) {
        RT_RUDP_WARNING_TRACE("CRtRudpConnServer::HandleConnReqPdu, state="
                              << m_wStatus << " length=" << length << " this=" << Addr(this));
        return;
    }
    CRtRudpConnReq request;
    if (!aPayload || RT_FAILED(request.Decode(*aPayload)) || !request.IsValid()) {
        RT_RUDP_WARNING_TRACE("CRtRudpConnServer::HandleConnReqPdu, handshake failed! length="
                              << length << " this=" << Addr(this));
        return Refuse();
    }
    RT_RUDP_INFO_TRACE("CRtRudpConnServer::HandleConnReqPdu, PeerIP="
                       << m_PeerAddr.GetIpDisplayName() << " Port=" << m_PeerAddr.GetPort()
                       << " LocalIP=" << m_LocalAddr.GetIpDisplayName() << " Port=" << m_LocalAddr.GetPort()
                       << " num=" << s_nLiveServers << " this=" << Addr(this));
    // The response is sent with its default fields, which stand for acceptance; Refuse changes
    // only the result.
    CRtRudpConnResp response;
    CRtMessageBlock block(CRtRudpConnResp::LENGTH);
    if (RT_SUCCEEDED(response.Encode(block)))
        SendUnitNow(RT_RUDP_PDU_CONN_RESP, &block, RTRUDP_RELIABLE, IRtTransport::DP_HIGHEST);
    if (m_pFlowControl) m_pFlowControl->InsertConn(this);
    StartKeepAlive();
    // As on the client, the state changes before the callback so that the user can send from it.
    // The local reference keeps the acceptor alive even if the sink disconnects there and Close_i
    // clears m_pAcceptor.
    m_wStatus = RT_RUDP_STATE_CONNECTED;
    CRtAutoPtr<AcceptorType> pAcceptor(m_pAcceptor);
    IRtAcceptorConnectorSink* pSink = pAcceptor ? pAcceptor->GetSink() : nullptr;
    if (pSink) pSink->OnConnectIndication(RT_OK, this, pAcceptor.Get());
}

void CRtRudpConnServer::Refuse() {
    CRtRudpConnResp response;
    response.m_cResult = RT_RUDP_CONN_REFUSED;
    CRtMessageBlock block(CRtRudpConnResp::LENGTH);
    if (RT_SUCCEEDED(response.Encode(block)))
        SendUnitNow(RT_RUDP_PDU_CONN_RESP, &block, RTRUDP_UNRELIABLE, IRtTransport::DP_HIGHEST);
    OnDisconnect(RT_RUDP_REASON_REFUSED, nullptr);
}

void CRtRudpConnServer::OnDisconnect(int aReason, IRtTransport* aTrpt) {
    EndWith(aReason, aTrpt, "CRtRudpConnServer");
}

void CRtRudpConnServer::Close_i() {
    m_pAcceptor = nullptr;
    CRtRudpConn::Close_i();
}
