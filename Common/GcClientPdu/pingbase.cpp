/*
 * Tries the listed controllers one after another: Ping connects to the next entry,
 * OnConnectionReady has the subclass send its request, and OnReceiveData decodes the answer and
 * hands it over. A failed connect, an undecodable answer, a silent controller or a connection lost
 * while waiting leads back to Ping, at once or after a pause. At the end of the list EndPass
 * rewinds, and the retry timer starts the next pass or reports the time-out. The callbacks share
 * m_wIndex, the next entry to try, and m_PingStatus, which tells them which step is under way.
 */
#include "pingbase.h"

#include <new>

#include "RtDebug.h"
#include "RtInetAddr.h"
#include "RtLog.h"

namespace {

char const kTcpScheme[] = "tcp://";
// The array has 7 bytes with its terminating null, so the length to compare and cut is 6.
size_t const kTcpSchemeLength = sizeof(kTcpScheme) - 1;
char const kAnyIp[] = "0.0.0.0";

}  // namespace

CPingBase::CPingBase(CRtString const& aClusterId, unsigned short aCount, CRtString const* aControllers,
                     int aUseControllerIp)
    : m_clusterId(aClusterId),
      m_wIndex(0),
      m_PingStatus(PING_STATUS_IDLE),
      m_rtPing(PING_RESULT_INITIAL),
      m_nPassesLeft(PING_PASSES),
      m_nFailures(0),
      m_bUseControllerIp(aUseControllerIp),
      m_nRedirects(0) {
    RT_INFO_TRACE_THIS("CPingBase::CPingBase, clusterid=" << m_clusterId);
    // A null array counts as an empty list, so the loop below never reads it.
    if (!aControllers) aCount = 0;
    CRtString joined;
    for (unsigned short i = 0; i < aCount; ++i) {
        joined += aControllers[i];
        if (!aControllers[i].empty()) m_serverlists.push_back(ParseController(aControllers[i]));
    }
    RT_INFO_TRACE_THIS("CPingBase::CPingBase, controllers: size=" << aCount << "," << joined);
}

CPingBase::~CPingBase() {
    RT_INFO_TRACE_THIS("CPingBase::~CPingBase,");
    StopAttempt();
}

TransportAddress CPingBase::ParseController(CRtString const& aText) {
    CRtString text = aText.compare(0, kTcpSchemeLength, kTcpScheme) == 0
                         ? CRtString(aText.substr(kTcpSchemeLength))
                         : aText;
    CRtInetAddr addr(text.c_str());
    // A host name stays as written, even when the lookup it started has already answered.
    CRtString host = text.substr(0, text.find(':'));
    unsigned int ip = 0;
    TransportAddress entry;
    entry.ip = CRtInetAddr::IpAddrStringTo4Bytes(host.c_str(), ip) ? addr.GetIpDisplayName() : host;
    entry.port = addr.GetPort();
    entry.protocol = NET_PROTOCOL_TCP;
    return entry;
}

std::vector<TransportAddress>::iterator CPingBase::Find(TransportAddress const& aAddress) {
    for (auto it = m_serverlists.begin(); it != m_serverlists.end(); ++it) {
        if (*it == aAddress) return it;
    }
    return m_serverlists.end();
}

int CPingBase::StartPing() {
    RT_INFO_TRACE_THIS("CPingBase::StartPing, m_serverlists.size=" << m_serverlists.size());
    if (m_serverlists.empty()) return RT_ERROR_FAILURE;
    // A run still under way would go on beside the new one: its timers and connect are dropped.
    StopAttempt();
    // These resets come after StopAttempt, which needs the old m_PingStatus to know whether a
    // connect is pending.
    m_nPassesLeft = PING_PASSES;
    m_nFailures = 0;
    m_nRedirects = 0;
    m_rtPing = PING_RESULT_INITIAL;
    m_wIndex = 0;
    m_PingStatus = PING_STATUS_IDLE;
    return Ping();
}

// The index moves on before the connect starts, so a later failure only has to call Ping again to
// reach the next entry. At the end of the list no connect is made; the timer set by EndPass
// carries on from there.
int CPingBase::Ping() {
    if (m_wIndex >= m_serverlists.size()) {
        EndPass();
        return 0;
    }
    m_currentServer = m_serverlists[m_wIndex];
    ++m_wIndex;
    m_PingStatus = PING_STATUS_CONNECTING;
    CRtTimeValue timeout(CONNECT_TIMEOUT_SEC, 0);
    return IConnProvider::Instance()->Connect(this, 1, &m_currentServer, PING_EVENT_TYPE, &timeout, 0);
}

// With two passes the counter goes from 2 to 1 and the timer starts the second walk after 3
// seconds. The second end makes it 0, and the same timer then leads to PingTimeOut instead.
void CPingBase::EndPass() {
    --m_nPassesLeft;
    m_nRedirects = 0;
    m_retryTimer.Schedule(this, CRtTimeValue(PASS_PAUSE_SEC, 0), 1);
    m_wIndex = 0;
    m_PingStatus = PING_STATUS_IDLE;
}

void CPingBase::Disconnect() {
    if (!m_connection) return;
    m_connection->Disconnect(0);
    m_connection = nullptr;
}

// A connect is cancelled only while one is pending, and m_currentServer must still be the address
// it was started with. The status is left alone, so a caller that goes on sets it anew.
void CPingBase::StopAttempt() {
    m_retryTimer.Cancel();
    m_responseTimer.Cancel();
    if (m_PingStatus == PING_STATUS_CONNECTING)
        IConnProvider::Instance()->CancelConnect(this, &m_currentServer, 0);
    Disconnect();
}

void CPingBase::OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const* aPeer) {
    // The peer may be null, for which the log shows an empty address and port 0.
    CRtString peer = aPeer ? aPeer->GetIpDisplayName() : CRtString();
    RT_INFO_TRACE_THIS("CPingBase::OnConnectionReady"
                       << ", nResult=" << aResult << ", IP:Port=" << peer << ":"
                       << (aPeer ? aPeer->GetPort() : 0) << ", conn=" << (void*)aConnection);
    if (RT_FAILED(aResult) || !aConnection) {
        OnConnectFailure();
        return;
    }
    // Any successful connect ends the row of failures, so only consecutive ones reach the long
    // pause.
    m_nFailures = 0;
    // PingRequest sends on m_connection, so the connection is stored and given its sink first.
    m_connection = aConnection;
    aConnection->Initialize(this);
    PingRequest();
    m_responseTimer.Schedule(this, CRtTimeValue(RESPONSE_TIMEOUT_SEC, 0), 1);
    m_PingStatus = PING_STATUS_REQUESTING;
}

// The count runs on across passes. With a single controller that never connects, the first failure
// ends pass one at once; 3 seconds later the second failure reaches the limit and waits 10
// seconds. Ping then ends pass two, and PingTimeOut follows 3 seconds after that.
void CPingBase::OnConnectFailure() {
    m_PingStatus = PING_STATUS_IDLE;
    if (++m_nFailures >= MAX_CONNECT_FAILURES) {
        m_nFailures = 0;
        RT_INFO_TRACE_THIS("CPingBase::OnConnectionReady, Set Timer reping");
        m_retryTimer.Schedule(this, CRtTimeValue(FAILURE_PAUSE_SEC, 0), 1);
        return;
    }
    RT_INFO_TRACE_THIS("CPingBase::OnConnectionReady, Start To Ping");
    Ping();
}

void CPingBase::OnReceiveData(CRtMessageBlock& aData, IConnection*) {
    RT_INFO_TRACE_THIS("CPingBase::OnReceiveData");
    m_responseTimer.Cancel();
    // Holds a reference for the rest of the call, since the handler may lead the owner to release
    // its own.
    CRtAutoPtr<CPingBase> self(this);
    RT_ASSERTE_RETURN_VOID(m_PingStatus == PING_STATUS_REQUESTING);
    CGcPduBase* pdu = DecodeAnswer(aData);
    if (!pdu) return;
    RT_INFO_TRACE_THIS("CPingBase::OnReceiveData, Inter CPing::OnReceiveData");
    OnReceiveData(pdu);
    RT_INFO_TRACE_THIS("CPingBase::OnReceiveData, Disconnect After Receiving Data");
    // The handler runs with the connection still held; only afterwards is it dropped, one answer
    // being all this class expects.
    Disconnect();
    pdu->ReleaseReference();
}

// On null the next attempt or the end of the pass is already under way, so the caller must simply
// return.
CGcPduBase* CPingBase::DecodeAnswer(CRtMessageBlock& aData) {
    CGcPduBase* pdu = nullptr;
    int ret = CGcClientPduDecoder::DecodePdu(aData, pdu);
    if (RT_SUCCEEDED(ret)) return pdu;
    RT_ASSERTE(RT_SUCCEEDED(ret));
    // Its response time-out is already cancelled: waiting on for a good answer could last forever.
    GiveUpController();
    return nullptr;
}

void CPingBase::OnDisconnect(int aReason, IConnection*) {
    RT_INFO_TRACE_THIS("CPingBase::OnDisconnect, Reason:" << aReason);
    // The connection has ended by itself, so the pointer is cleared without another Disconnect.
    m_connection = nullptr;
    // In any other state the loss does not move the walk on: the attempt has been left already, or
    // the subclass has recorded an answer.
    if (m_PingStatus != PING_STATUS_REQUESTING) return;
    // Left running, this timer would fire during the next attempt and give up the wrong
    // controller.
    m_responseTimer.Cancel();
    m_PingStatus = PING_STATUS_IDLE;
    Ping();
}

// A completed send changes nothing; the response timer limits the wait for the answer.
void CPingBase::OnSend(IConnection*) {}

// Any timer but the response timer is taken as the retry timer, which serves both the pause after
// failures and the one between passes. The reference keeps the object, and so its timer, alive
// when PingTimeOut makes the owner let go.
void CPingBase::OnTimer(CRtTimerWrapper* aId) {
    CRtAutoPtr<CPingBase> self(this);
    if (aId == &m_responseTimer) {
        OnResponseTimeout();
        return;
    }
    if (m_nPassesLeft > 0) {
        Ping();
        return;
    }
    RT_WARNING_TRACE("CPingBase::OnTimer, retry ping controller 3 time, stop ping.");
    // Set before the callback, so the subclass already finds the run stopped.
    m_PingStatus = PING_STATUS_STOPPED;
    PingTimeOut();
    m_retryTimer.Cancel();
}

void CPingBase::OnResponseTimeout() {
    m_responseTimer.Cancel();
    RT_WARNING_TRACE_THIS("CPingBase::OnTimer, ping requst no response timeout! reping...");
    GiveUpController();
}

void CPingBase::GiveUpController() {
    Disconnect();
    Ping();
}

// With the list A, B, C and A current, a redirect to a new X gives A, X, B, C and index 1, so X is
// next and B follows. A redirect to C sets index 2 and skips B in this pass. An inserted address
// stays listed for later passes.
int CPingBase::InsertRedirectAddress(std::vector<TransportAddress> const& insertAdds) {
    RT_ASSERTE_RETURN(!insertAdds.empty(), RT_ERROR_INVALID_ARG);
    if (m_nRedirects >= MAX_REDIRECTS_PER_PASS) {
        RT_WARNING_TRACE_THIS(
            "CPingBase::InsertRedirectAddress, too many redirects in this pass, refused. redirects="
            << m_nRedirects << ", ip=" << insertAdds.front().ip << ", port=" << insertAdds.front().port);
        return RT_ERROR_FAILURE;
    }
    ++m_nRedirects;
    TransportAddress const& target = insertAdds.front();
    auto listed = Find(target);
    // A known address is revisited, not inserted twice; a redirect back to the current controller
    // is therefore possible and ends only through the limit above.
    if (listed == m_serverlists.end()) {
        auto current = Find(m_currentServer);
        // Inserting invalidates the old iterators, so the index below is computed from the one
        // insert returns.
        listed = m_serverlists.insert(current == m_serverlists.end() ? current : current + 1, target);
    }
    m_wIndex = static_cast<unsigned short>(listed - m_serverlists.begin());
    return 0;
}

void CPingBase::PrepareServerAddress(TransportAddress const& aIn, TransportAddress& aOut) const {
    aOut = aIn;
    // Only the IP is replaced; port and protocol stay those of aIn.
    if (m_bUseControllerIp || aOut.ip == kAnyIp) aOut.ip = m_currentServer.ip;
}

TransportAddress* CPingBase::PrepareServerAddress(std::vector<TransportAddress> const& aAddresses) const {
    if (aAddresses.empty()) return nullptr;
    TransportAddress* returnAddress = new (std::nothrow) TransportAddress[aAddresses.size()];
    RT_ASSERTE_RETURN(returnAddress, nullptr);
    for (size_t i = 0; i < aAddresses.size(); ++i) PrepareServerAddress(aAddresses[i], returnAddress[i]);
    return returnAddress;
}

// Appending leaves m_wIndex valid, and a pass in progress still reaches the new entry.
void CPingBase::AddServer(TransportAddress const& aAddress) {
    if (Find(aAddress) == m_serverlists.end()) m_serverlists.push_back(aAddress);
}

// ---- CPingBaseEx

CPingBaseEx::CPingBaseEx(CRtString const& aClusterId, unsigned short aCount, CRtString const* aControllers,
                         int aUseControllerIp)
    : CPingBase(aClusterId, aCount, aControllers, aUseControllerIp) {}

void CPingBaseEx::OnReceiveData(CRtMessageBlock& aData, IConnection*) {
    RT_INFO_TRACE_THIS("CPingBaseEx::OnReceiveData");
    // The response timer runs on until the subclass has all it asked for and cancels it: an
    // attempt left half answered then moves on to the next controller.
    CRtAutoPtr<CPingBase> self(this);
    // The subclass may have raised the status after an earlier answer, so a test for
    // PING_STATUS_REQUESTING alone would reject the later ones.
    RT_ASSERTE_RETURN_VOID(m_PingStatus > PING_STATUS_CONNECTING);
    CGcPduBase* pdu = DecodeAnswer(aData);
    if (!pdu) return;
    RT_INFO_TRACE_THIS("CPingBaseEx::OnReceiveData, transfering pdu..");
    // The connection stays open after the handler, ready for further answers.
    OnReceiveData(pdu);
    pdu->ReleaseReference();
}
