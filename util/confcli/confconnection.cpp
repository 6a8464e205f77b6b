/*
 * Carries a conference's traffic over two connections, a reliable one for commands and an
 * assistant one for voice. CConfPort owns both and picks one by the data flag. Each
 * CConfConnection sends data with a direct flag at once and queues the rest by priority; a failed
 * send clears m_bSendReady, which holds sending back until OnSend sets it again and resumes the
 * queues. Received data and disconnects go up to the conference. The assistant connection is set
 * up and torn down through the network thread, so its teardown may finish after the port has let
 * go of it.
 */
#include "confconnection.h"

#include <algorithm>

#include "RtDebug.h"
#include "RtFunctor.h"
#include "RtLog.h"
#include "RtTransportInterface.h"
#include "confprovider.h"
#include "conference.h"

namespace {

// Options of the provider connection and its transports.
enum : unsigned {
    OPT_TRANSPORT_KIND = 107,
    OPT_LOWER_TRANSPORT = 112,
    OPT_RUDP_OBSERVER = 116,
    OPT_MAX_SEND_BUFFER = 132,
    OPT_RECV_RATE = 140,
    OPT_SEND_RATE = 141,
    OPT_SEND_BANDWIDTH = 142,
};

// Both ends of the range count as direct.
bool IsDirectFlag(unsigned aFlag) {
    return aFlag >= CONF_DATA_FLAG_DIRECT_FIRST && aFlag <= CONF_DATA_FLAG_DIRECT_LAST;
}

}  // namespace

// ---- CConfConnection

CConfConnection::CConfConnection(CConference* aConference, IConnection* aConnection, int aIsReliable)
    : m_conference(aConference), m_connection(aConnection), m_bSendReady(1), m_bUdp(1), m_isReliable(aIsReliable) {
    unsigned kind = 0;
    if (m_connection.Get()) {
        m_connection->Initialize(this);
        // m_bUdp starts at 1 and changes only if the query succeeds, so a connection that cannot
        // tell its kind is treated as UDP.
        if (m_connection->GetOption(OPT_TRANSPORT_KIND, &kind) == RT_OK)
            m_bUdp = (kind & TRANSPORT_KIND_TCP_BIT) ? 0 : 1;
    }
    RT_INFO_TRACE_THIS("CConfConnection::CConfConnection, conn=" << (void*)aConnection << ", kind=" << kind
                                                                << ", isReliable=" << aIsReliable);
}

CConfConnection::~CConfConnection() {
    Destory_i();
}

// Direct data is sent now or refused, and overtakes whatever is queued. For other data RT_OK means
// only that it was queued: it may still be waiting when the call returns.
int CConfConnection::SendData(CRtMessageBlock& aData, DATA_Priority aPriority, unsigned aFlag) {
    if (IsDirectFlag(aFlag)) {
        if (!m_bSendReady) return RT_ERROR_INVALID_STATE;
        int rv = SendAppData(aData);
        if (RT_FAILED(rv)) {
            m_bSendReady = 0;
            RT_WARNING_TRACE_THIS("CConfConnection::SendData, SendData Failed. ret="
                                  << rv << ",isReliable=" << m_isReliable << ",nFlag=" << aFlag);
            // The caller sees the same code as for a connection that is not ready; the transport's
            // own result is only in the trace.
            return RT_ERROR_INVALID_STATE;
        }
        return RT_OK;
    }
    // The queue needs its own copy, since CConfPort::SendData destroys its block as soon as this
    // call returns.
    CRtMessageBlock* pCopy = aData.DuplicateChained();
    if (!pCopy) {
        RT_WARNING_TRACE_THIS("CConfConnection::SendData, DuplicateChained Failed. ");
        return RT_ERROR_OUT_OF_MEMORY;
    }
    // Priorities past the last queue share that queue: if PRIORITY_COUNT were 4, priority 7 would
    // go to queue 3.
    m_queues[std::min<unsigned>(aPriority, PRIORITY_COUNT - 1)].push_back(pCopy);
    SendData_i();
    return RT_OK;
}

// Empties the queues in index order, so a later queue gets its turn only once the earlier ones are
// empty. A block leaves its queue only after it was sent; one that failed stays at the front and
// goes first next time.
void CConfConnection::SendData_i() {
    for (std::list<CRtMessageBlock*>& queue : m_queues) {
        while (m_bSendReady && !queue.empty()) {
            CRtMessageBlock* pData = queue.front();
            int rv = SendBufData(*pData);
            if (RT_FAILED(rv)) {
                m_bSendReady = 0;
                RT_WARNING_TRACE_THIS("CConfConnection::SendData_i, ret=" << rv << ",isReliable=" << m_isReliable);
                return;
            }
            queue.pop_front();
            pData->DestroyChained();
        }
    }
}

int CConfConnection::SendAppData(CRtMessageBlock& aData) {
    if (!m_connection.Get()) return RT_ERROR_INVALID_STATE;
    if (m_bUdp) return m_connection->SendData(aData, 1, RTRUDP_RELIABLE_ORDERED, 1, 3000);
    return m_connection->SendData(aData, 1, RTRUDP_RELIABLE_ORDERED, 0, -1);
}

// The reliable connection sends in order on either transport. The assistant one gives up ordering
// on UDP but keeps it on TCP.
int CConfConnection::SendBufData(CRtMessageBlock& aData) {
    if (!m_connection.Get()) return RT_ERROR_INVALID_STATE;
    if (m_isReliable) return m_connection->SendData(aData, 0, RTRUDP_RELIABLE_ORDERED, 0, -1);
    if (m_bUdp) return m_connection->SendData(aData, 0, RTRUDP_RELIABLE, 0, 0);
    return m_connection->SendData(aData, 1, RTRUDP_RELIABLE_ORDERED, 0, -1);
}

int CConfConnection::GetOption(unsigned aOption, void* aValue) {
    if (!m_connection.Get()) return RT_ERROR_INVALID_STATE;
    return m_connection->GetOption(aOption, aValue);
}

int CConfConnection::SetOption(unsigned aOption, void* aValue) {
    if (!m_connection.Get()) return RT_ERROR_INVALID_STATE;
    return m_connection->SetOption(aOption, aValue);
}

void CConfConnection::Destory() {
    RT_INFO_TRACE_THIS("CConfConnection::Destory,");
    Destory_i();
}

// Can run twice, as the destructor repeats it after Destory: the second pass finds no connection
// and empty queues. The conference is cleared before Disconnect, so a callback raised from there
// no longer reaches it. Data still queued is freed unsent.
void CConfConnection::Destory_i() {
    m_bSendReady = 0;
    m_conference = nullptr;
    if (m_connection.Get()) {
        // Its last reference may be held elsewhere: nothing more may reach this wrapper.
        m_connection->Disconnect(0);
        m_connection = nullptr;
    }
    for (std::list<CRtMessageBlock*>& queue : m_queues) {
        for (CRtMessageBlock* pData : queue) pData->DestroyChained();
        queue.clear();
    }
}

void CConfConnection::OnReceiveData(CRtMessageBlock& aData, IConnection*) {
    // The conference may drop this wrapper during the callback, so a local reference keeps it
    // alive to the end. The conference gets one too, because Destory_i clears m_conference.
    CRtAutoPtr<CConfConnection> self(this);
    RT_ASSERTE_RETURN_VOID(m_conference.Get());
    CRtAutoPtr<CConference> conference(m_conference);
    conference->OnReceiveData(aData);
}

void CConfConnection::OnDisconnect(int aReason, IConnection*) {
    RT_INFO_TRACE_THIS("CConfConnection::OnDisconnect, reason=" << aReason << ",isReliable=" << m_isReliable);
    CRtAutoPtr<CConfConnection> self(this);
    // Later sends now fail with RT_ERROR_INVALID_STATE, and Destory_i will not disconnect a
    // connection that is already gone.
    m_connection = nullptr;
    RT_ASSERTE_RETURN_VOID(m_conference.Get());
    CRtAutoPtr<CConference> conference(m_conference);
    conference->OnDisconnect(m_isReliable);
}

void CConfConnection::OnSend(IConnection* aConnection) {
    RT_INFO_TRACE_THIS("CConfConnection::OnSend, pConn=" << (void*)aConnection << ", m_isReliable=" << m_isReliable);
    CRtAutoPtr<CConfConnection> self(this);
    // If sending was not blocked, nothing was held back. Otherwise the queues resume with the
    // block that failed.
    if (m_bSendReady) return;
    m_bSendReady = 1;
    SendData_i();
}

// ---- CConfAssistantConnection

CConfAssistantConnection::CConfAssistantConnection(CConference* aConference, IConnection* aConnection)
    : CConfConnection(aConference, aConnection, 0) {}

// Called after CConfPort::SetConnection has stored its reference, because the bound call takes and
// releases a reference of its own. The lower transport is read here and handed back to the
// connection on the network thread.
void CConfAssistantConnection::Start() {
    IRtTransport* pTransport = nullptr;
    if (m_connection.Get()) m_connection->GetOption(OPT_LOWER_TRANSPORT, &pTransport);
    CConfProvider::Instance()->Switch2NetThread(
        Bind::bind(CRtBindAutoPtrWrapper<CConfAssistantConnection>(this), &CConfAssistantConnection::Initialize_net,
                   pTransport),
        0);
}

void CConfAssistantConnection::Initialize_net(IRtTransport* alowConn) {
    RT_ASSERTE_RETURN_VOID(alowConn);
    // The connection may have gone between Start and this call.
    if (!m_connection.Get()) return;
    m_connection->SetOption(OPT_LOWER_TRANSPORT, alowConn);
    // The cast selects the IRtObserver part of the conference, which matters where the option
    // takes an untyped pointer: its address can differ from that of the whole object.
    if (m_bUdp && m_conference.Get())
        alowConn->SetOption(OPT_RUDP_OBSERVER, static_cast<IRtObserver*>(m_conference.Get()));
}

// CConfPort drops its reference right after this call; the bound one keeps the object alive until
// Destory_i has run. No conference means the teardown has already happened.
void CConfAssistantConnection::Destory() {
    RT_INFO_TRACE_THIS("CConfAssistantConnection::Destory,");
    if (!m_conference.Get()) return;
    CConfProvider::Instance()->Switch2NetThread(
        Bind::bind(CRtBindAutoPtrWrapper<CConfAssistantConnection>(this), &CConfAssistantConnection::Destory_i), 0);
}

void CConfAssistantConnection::OnDisconnect(int aReason, IConnection*) {
    RT_INFO_TRACE_THIS("CConfAssistantConnection::OnDisconnect, aReason=" << aReason);
    CRtAutoPtr<CConfAssistantConnection> self(this);
    m_connection = nullptr;
    // Taken before Destory_i, which clears m_conference and would leave nobody to notify.
    CRtAutoPtr<CConference> conference(m_conference);
    RT_ASSERTE_RETURN_VOID(conference.Get());
    Destory_i();
    // The conference handles the loss on its own thread; 0 says that it was not the reliable
    // connection.
    conference->Switch2CnfThread(
        Bind::bind(CRtBindAutoPtrWrapper<CConference>(conference.Get()), &CConference::OnDisconnect, 0), 1);
}

// ---- CConfPort

CConfPort::CConfPort(CConference& aConference) : m_conference(aConference) {}

CConfPort::~CConfPort() = default;

// The two arguments give four cases: a connection fills the reliable or assistant slot, which must
// be empty, and null tears down. Null with aReliable set takes down both connections, since
// Destory also ends the data transport.
int CConfPort::SetConnection(IConnection* aConnection, int aReliable) {
    if (aReliable && aConnection) {
        RT_ASSERTE_RETURN(!m_reliable_connection.Get(), RT_ERROR_INVALID_STATE);
        m_reliable_connection = new CConfConnection(&m_conference, aConnection, 1);
        unsigned buffer = COMMAND_SEND_BUFFER;
        m_reliable_connection->SetOption(OPT_MAX_SEND_BUFFER, &buffer);
    } else if (aReliable) {
        Destory();
    } else if (aConnection) {
        RT_ASSERTE_RETURN(!m_assistant_connection.Get(), RT_ERROR_INVALID_STATE);
        m_assistant_connection = new CConfAssistantConnection(&m_conference, aConnection);
        unsigned buffer = DATA_SEND_BUFFER;
        m_assistant_connection->SetOption(OPT_MAX_SEND_BUFFER, &buffer);
        m_assistant_connection->Start();
    } else {
        DestroyDataTransport();
    }
    return RT_OK;
}

int CConfPort::SendData(CRtMessageBlock& aData, DATA_Priority aPriority, unsigned aFlag) {
    // Only a warning: oversized data is still sent, and the first two bytes are traced as its
    // type.
    if (aData.GetChainedLength() > LARGE_SEND) {
        unsigned short type = 0;
        aData.Peek(&type, sizeof(type), 0, nullptr);
        RT_WARNING_TRACE_THIS("CConfPort::SendData, Send So Large Data, Who?? type=" << type << ",flag=" << aFlag);
    }
    if (aFlag == CONF_DATA_FLAG_VOICE) {
        // Voice does not fall back on the reliable connection; without the assistant one it is
        // refused.
        if (!m_assistant_connection.Get()) return RT_ERROR_INVALID_STATE;
        return m_assistant_connection->SendData(aData, aPriority, aFlag);
    }
    if (!m_reliable_connection.Get()) return RT_ERROR_INVALID_ARG;
    return m_reliable_connection->SendData(aData, aPriority, aFlag);
}

int CConfPort::SendData(COrvoSvrPduBase* pdu, DATA_Priority aPriority, unsigned aFlag) {
    RT_ASSERTE_RETURN(pdu, RT_ERROR_INVALID_ARG);
    CRtMessageBlock block(static_cast<unsigned>(pdu->GetLength()));
    int rv = pdu->Encode(block);
    if (RT_SUCCEEDED(rv)) rv = SendData(block, aPriority, aFlag);
    // A carrier links its payload behind the head as further segments, which the chain frees.
    block.DestroyChained();
    return rv;
}

int CConfPort::GetOption(unsigned aOption, void* aValue) {
    if (!m_reliable_connection.Get()) return RT_ERROR_INVALID_STATE;
    return m_reliable_connection->GetOption(aOption, aValue);
}

int CConfPort::SetSendBW(unsigned aBandwidth, int aCommand) {
    // The cast gives both branches one pointer type, which the conditional operator needs.
    CConfConnection* pConnection =
        aCommand ? m_reliable_connection.Get() : static_cast<CConfConnection*>(m_assistant_connection.Get());
    if (!pConnection) return RT_ERROR_FAILURE;
    return pConnection->SetOption(OPT_SEND_BANDWIDTH, &aBandwidth);
}

int CConfPort::GetBW(unsigned& aTotal, unsigned& aData, int aIsRecv) {
    // Both connections must exist; otherwise neither output is touched.
    if (!m_reliable_connection.Get() || !m_assistant_connection.Get()) return RT_ERROR_FAILURE;
    unsigned const option = aIsRecv ? OPT_RECV_RATE : OPT_SEND_RATE;
    unsigned command = 0;
    aData = 0;
    m_reliable_connection->GetOption(option, &command);
    m_assistant_connection->GetOption(option, &aData);
    // A rate that could not be read counts as 0. With 20 for commands and 300 for data, aTotal is
    // 320 and aData 300.
    aTotal = command + aData;
    RT_INFO_TRACE_THIS("CConfPort::GetBW, isRecv=" << aIsRecv << ",total=" << aTotal << ",data=" << aData);
    return RT_OK;
}

// The conference's data transport status is reset only if there was a connection to drop, so a
// repeated call does nothing.
void CConfPort::DestroyDataTransport() {
    if (!m_assistant_connection.Get()) return;
    m_assistant_connection->Destory();
    m_assistant_connection = nullptr;
    m_conference.ResetDataTransportStatus();
}

void CConfPort::Destory() {
    if (m_reliable_connection.Get()) {
        m_reliable_connection->Destory();
        m_reliable_connection = nullptr;
    }
    DestroyDataTransport();
}
