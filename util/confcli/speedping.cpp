/*
 * Measures how quickly ping servers answer, in passes that the manager repeats while the result is
 * too slow. CSpeedPingMgr::Start opens one CSpeedPing per address and a timer; each ping connects,
 * sends its probe and reports the first reply through OnResult. The pass ends at the last expected
 * answer or at the timer, whichever comes first, and then either a new pass starts or the times go
 * to the sink. Pings refer to the manager without holding it, so EndPass must disconnect them
 * before the manager goes.
 */
#include "speedping.h"

#include "PingSvrPdu.h"
#include "RtDebug.h"
#include "RtInetAddr.h"
#include "RtLog.h"

// ---- CSpeedPing

CSpeedPing::CSpeedPing(IPingResultSink& aSink, CRtString const& aAddress, CRtString aPublicAddress,
                       CRtString aTag, unsigned int aSpeedRecord, unsigned int aConnectionType)
    : m_sink(aSink),
      m_address(aAddress),
      m_status(STATUS_NEW),
      m_connectionType(aConnectionType),
      m_publicAddress(std::move(aPublicAddress)),
      m_tag(std::move(aTag)),
      m_speedRecord(aSpeedRecord),
      m_startTime(0),
      m_endTime(0),
      m_answered(false) {}

CSpeedPing::~CSpeedPing() {
    DisConnect();
}

int CSpeedPing::Start() {
    // A repeated start drops the earlier connection attempt first, so its outcome cannot be
    // mistaken for the new one's.
    if (m_connector.Get()) {
        m_connector->CancelConnect();
        m_connector = nullptr;
    }
    IRtConnector* connector = nullptr;
    if (RT_FAILED(CRtConnectionManager::Instance()->CreateConnectionClient(m_connectionType, connector)) ||
        !connector) {
        RT_WARNING_TRACE_THIS("CSpeedPing::Start, no connector, type=" << m_connectionType);
        return RT_ERROR_OUT_OF_MEMORY;
    }
    m_connector = connector;
    // The connector arrives with a reference for the caller. It is given back only after
    // m_connector has taken its own, otherwise the count could reach zero in between.
    connector->ReleaseReference();
    CRtInetAddr peer(m_address.c_str());
    // An address without a port gets 9000; one written as host:8080 keeps 8080.
    if (m_address.find(':') == CRtString::npos) peer.SetPort(DEFAULT_PORT);
    RT_INFO_TRACE_THIS("CSpeedPing::Start, ip=" << peer.GetIpDisplayName() << ", port=" << peer.GetPort());
    CRtTimeValue timeout(CONNECT_TIMEOUT_SEC, 0);
    // Set before the connect call, so that an outcome reported during the call is not overwritten
    // afterwards.
    m_status = STATUS_CONNECTING;
    return m_connector->AsycConnect(this, peer, &timeout);
}

void CSpeedPing::OnConnectIndication(int aReason, IRtTransport* aTransport, IRtAcceptorConnectorId*) {
    CRtAutoPtr<CSpeedPing> self(this);
    if (aReason != 0 || !aTransport) {
        RT_WARNING_TRACE_THIS("CSpeedPing::OnConnectIndication, aReason=" << aReason);
        // The manager is not told of a failed connect. This server just never answers, and the
        // pass then ends by its timer.
        m_status = STATUS_CONNECT_FAILED;
        return;
    }
    m_status = STATUS_CONNECTED;
    m_transport = aTransport;
    m_transport->OpenWithSink(this);
    // The clock starts once the connection stands, so the connect time is not part of the
    // measurement, while sending the probe is.
    m_startTime = GetTickCountEx();
    RT_INFO_TRACE_THIS("CSpeedPing::OnConnectIndication, addr=" << m_address << ", start=" << m_startTime);
    SendPingData();
}

void CSpeedPing::SendPingData() {
    char const probe[PROBE_LENGTH] = {};
    CRtMessageBlock block(PROBE_LENGTH, probe, CRtMessageBlock::WRAPS_CALLER_DATA, PROBE_LENGTH);
    Send(block);
}

int CSpeedPing::Send(CRtMessageBlock& aData) {
    RT_ASSERTE_RETURN(m_transport.Get(), RT_ERROR_INVALID_STATE);
    int rv = m_transport->SendData(aData, 1, 0, IRtTransport::DP_MEDIUM, 1);
    if (RT_FAILED(rv)) RT_WARNING_TRACE_THIS("CSpeedPing::Send, rv=" << rv);
    return rv;
}

void CSpeedPing::OnReceive(CRtMessageBlock&, IRtTransport*, CRtTransportParameter*) {
    // Without this guard a reply split over two reads would count as two answers in the manager
    // and could end the pass before another server had replied.
    if (m_answered) return;
    m_answered = true;
    // The manager forgets this ping inside OnResult.
    CRtAutoPtr<CSpeedPing> self(this);
    m_endTime = GetTickCountEx();
    RT_INFO_TRACE_THIS("CSpeedPing::OnReceive, addr=" << m_address << ", end=" << m_endTime);
    long const time = static_cast<long>(m_endTime - m_startTime);
    // The record has to go out before OnResult: the last answer of a pass makes the manager
    // disconnect its pings, and Send then finds no transport.
    if (m_speedRecord == SPEED_RECORD_ON) EncodeRecodeInfo(static_cast<unsigned int>(time));
    m_sink.OnResult(m_address, time);
}

void CSpeedPing::EncodeRecodeInfo(unsigned int aTime) {
    // With tag T, public address P and a time of 37 the record reads T|P|37ms.
    CRtString const record = m_tag + "|" + m_publicAddress + "|" + std::to_string(aTime) + "ms";
    CClientNetSpeedRecordToPingSvr pdu(record);
    CRtMessageBlock block(static_cast<unsigned>(pdu.GetLength()));
    if (RT_FAILED(pdu.Encode(block))) return;
    Send(block);
    RT_WARNING_TRACE_THIS("CSpeedPing::EncodeRecodeInfo, RecordData=" << record);
}

void CSpeedPing::OnDisconnect(int aReason, IRtTransport* aTransport) {
    CRtAutoPtr<CSpeedPing> self(this);
    RT_INFO_TRACE_THIS("CSpeedPing::OnDisconnect trpt = " << (void*)aTransport << " reason = " << aReason);
    DisConnect();
}

// May be called repeatedly: a connecting ping cancels its attempt, a connected one closes its
// transport, and a later call finds nothing left to do. A ping that was never started keeps
// STATUS_NEW.
void CSpeedPing::DisConnect() {
    if (m_status == STATUS_CONNECTING && m_connector.Get()) {
        m_connector->CancelConnect();
    } else if (m_status == STATUS_CONNECTED && m_transport.Get()) {
        CRtAutoPtr<IRtTransport> transport(m_transport);
        // Cleared before Disconnect, so a nested call through OnDisconnect finds no transport and
        // does not close it a second time.
        m_transport = nullptr;
        transport->Disconnect(0);
    }
    if (m_status == STATUS_CONNECTING || m_status == STATUS_CONNECTED || m_status == STATUS_CONNECT_FAILED)
        m_status = STATUS_DISCONNECTED;
}

// ---- CSpeedPingMgr

CSpeedPingMgr::CSpeedPingMgr(IPingServerSpeedSink& aSink, std::list<CRtString> const& aAddresses,
                             CRtTimeValue const& aTimeout, unsigned int aThreshold,
                             CRtString const& aPublicAddress, CRtString const& aTag,
                             unsigned int aSpeedRecord, unsigned int aConnectionType)
    : m_sink(aSink),
      m_addresses(aAddresses),
      m_timeout(aTimeout),
      m_answers(0),
      m_threshold(aThreshold),
      m_restarts(RESTARTS),
      m_publicAddress(aPublicAddress),
      m_tag(aTag),
      m_speedRecord(aSpeedRecord),
      m_connectionType(aConnectionType) {}

CSpeedPingMgr::~CSpeedPingMgr() {
    // Cancels the timer and disconnects the pings, which would otherwise call back into a
    // destroyed manager.
    EndPass();
}

int CSpeedPingMgr::Start() {
    RT_INFO_TRACE_THIS("CSpeedPingMgr::Start, server speed pinging...");
    for (CRtString const& address : m_addresses) {
        CRtAutoPtr<CSpeedPing> ping(
            new CSpeedPing(*this, address, m_publicAddress, m_tag, m_speedRecord, m_connectionType));
        int rv = ping->Start();
        if (RT_FAILED(rv)) {
            // A pass without its timer would never end: the pings already started go too.
            RT_WARNING_TRACE_THIS("CSpeedPingMgr::Start, ping start failed, addr=" << address
                                                                                   << ", rv=" << rv);
            ping->DisConnect();
            EndPass();
            return rv;
        }
        // Keyed by address, which is how OnResult recognises an answer of the current pass.
        m_pings[address] = ping;
    }
    m_passTimer.Schedule(this, m_timeout, 1);
    m_answers = 0;
    return RT_OK;
}

void CSpeedPingMgr::EndPass() {
    m_passTimer.Cancel();
    PingMap pings;
    // The map is emptied before any ping is disconnected, so the loop does not depend on m_pings,
    // and an answer that comes in meanwhile is turned away as unexpected.
    pings.swap(m_pings);
    for (auto& entry : pings) entry.second->DisConnect();
}

bool CSpeedPingMgr::TooSlow() const {
    // The front is the fastest time because OnResult keeps the list sorted. With a threshold of
    // 100, a best time of 99 passes and 100 is too slow.
    return m_times.empty() || SpeedNotOk(static_cast<unsigned int>(m_times.front().m_time), m_threshold);
}

bool CSpeedPingMgr::Restart() {
    if (m_restarts == 0) return false;
    // Times of the slow pass are dropped, so the sink sees those of the last pass alone. With 3
    // restarts there are at most 4 passes. If the new pass cannot start, false is returned and the
    // caller delivers an empty list.
    m_times.clear();
    --m_restarts;
    return RT_SUCCEEDED(Start());
}

void CSpeedPingMgr::OnResult(CRtString const& aAddress, long aTime) {
    RT_INFO_TRACE_THIS("CSpeedPingMgr::OnResult");
    if (m_pings.find(aAddress) == m_pings.end()) {
        RT_WARNING_TRACE_THIS("CSpeedPingMgr::OnResult, unexpected result, addr=" << aAddress);
        return;
    }
    m_times.push_back({aAddress, aTime});
    m_times.sort([](PingServerSpeed const& a, PingServerSpeed const& b) { return a.m_time < b.m_time; });
    // With three servers the third answer ends the pass early; if one of them stays silent,
    // OnTimer ends it instead.
    if (++m_answers < m_pings.size()) return;
    // The sink may release this manager.
    CRtAutoPtr<CSpeedPingMgr> self(this);
    EndPass();
    if (TooSlow() && Restart()) return;
    Deliver("CSpeedPingMgr::OnResult, server speed ping complete.");
}

void CSpeedPingMgr::OnTimer(CRtTimerWrapper* aId) {
    if (aId != &m_passTimer) return;
    CRtAutoPtr<CSpeedPingMgr> self(this);
    // The servers that answered in time still count: their times are judged and delivered even
    // though others are missing.
    EndPass();
    if (TooSlow() && Restart()) return;
    Deliver("CSpeedPingMgr::OnTimer, server speed ping timout.");
}

void CSpeedPingMgr::Deliver(char const* aWhy) {
    RT_INFO_TRACE_THIS(aWhy);
    // The list is passed by reference to a member, so both callers hold a reference to the manager
    // across this call.
    m_sink.OnSpeedResult(m_times);
}
