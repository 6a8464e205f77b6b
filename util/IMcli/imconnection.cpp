/*
 * Carries IM messages between a session and its provider connections. An outgoing message is
 * routed by its flag and may get a wrap type in front; application data then has to pass the
 * m_bCanSend gate, which a failed send closes and OnSend reopens, while other traffic bypasses it.
 * Incoming data is unwrapped and handed to the session. Each connection wrapper holds a counted
 * reference to the session, which in turn owns the port and so the wrappers, and Destory_i breaks
 * that cycle.
 */
#include "imconnection.h"

#include "RtDebug.h"
#include "RtFunctor.h"
#include "RtLog.h"
#include "RtTransportInterface.h"
#include "ZQImPdu.h"
#include "im.h"
#include "improvider.h"

namespace {

// Options of the provider connection and its transports.
enum : unsigned {
    OPT_TRANSPORT_KIND = 107,
    OPT_LOWER_TRANSPORT = 112,
    OPT_RUDP_OBSERVER = 116,
    OPT_MAX_SEND_BUFFER = 132,
};
// A transport kind with this bit set runs over TCP.
enum : unsigned { TRANSPORT_KIND_TCP_BIT = 0x1 };

bool IsAppDataFlag(unsigned aFlag) {
    return aFlag >= IM_DATA_FLAG_APP_FIRST && aFlag <= IM_DATA_FLAG_APP_LAST;
}

}  // namespace

// ---- CIMConnection

CIMConnection::CIMConnection(CIM* aSession, IConnection* aConnection, int aReliable)
    : m_im(aSession), m_connection(aConnection), m_bCanSend(1), m_bUnreliable(0), m_isReliable(aReliable) {
    unsigned kind = 0;
    if (m_connection.Get()) {
        m_connection->Initialize(this);
        // If the query fails, the connection counts as reliable. A kind of 3 has the TCP bit and
        // gives 0; a kind of 2 lacks it and gives 1.
        if (m_connection->GetOption(OPT_TRANSPORT_KIND, &kind) == RT_OK)
            m_bUnreliable = (kind & TRANSPORT_KIND_TCP_BIT) ? 0 : 1;
    }
    RT_INFO_TRACE_THIS("CIMConnection::CIMConnection pConn=" << (void*)aConnection << ",isReliable=" << aReliable);
}

CIMConnection::~CIMConnection() {
    Destory_i();
}

int CIMConnection::SendData(CRtMessageBlock& aData, unsigned aFlag) {
    if (!m_connection.Get()) return RT_OK;
    // Other flags ignore the gate and do not close it on failure, so control messages are still
    // tried while application data is refused.
    if (!IsAppDataFlag(aFlag)) return m_connection->SendData(aData, 0, RTRUDP_RELIABLE_ORDERED, 0, -1);
    if (!m_bCanSend) return RT_ERROR_INVALID_STATE;
    int rv = m_connection->SendData(aData, m_bUnreliable, RTRUDP_RELIABLE_ORDERED,
                                    static_cast<unsigned char>(m_bUnreliable), m_bUnreliable ? 3000 : -1);
    if (RT_FAILED(rv)) {
        // Any failure closes the gate, and later application data is refused without touching the
        // connection until OnSend. The connection's own code is only logged; the caller gets
        // RT_ERROR_INVALID_STATE.
        m_bCanSend = 0;
        RT_WARNING_TRACE_THIS("CIMConnection::SendData, SendData Failed. ret=" << rv << ",nFlag=" << aFlag);
        return RT_ERROR_INVALID_STATE;
    }
    return RT_OK;
}

int CIMConnection::GetOption(unsigned aOption, void* aValue) {
    if (!m_connection.Get()) return RT_ERROR_INVALID_STATE;
    return m_connection->GetOption(aOption, aValue);
}

int CIMConnection::SetOption(unsigned aOption, void* aValue) {
    if (!m_connection.Get()) return RT_ERROR_INVALID_STATE;
    return m_connection->SetOption(aOption, aValue);
}

void CIMConnection::Destory() {
    RT_INFO_TRACE_THIS("CIMConnection::Destory,");
    Destory_i();
}

void CIMConnection::Destory_i() {
    m_bCanSend = 0;
    // The session goes before the disconnect, so a callback made from inside Disconnect finds m_im
    // null and stops there.
    m_im = nullptr;
    if (m_connection.Get()) {
        // Its last reference may be held elsewhere: nothing more may reach this wrapper.
        m_connection->Disconnect(0);
        m_connection = nullptr;
    }
}

void CIMConnection::OnReceiveData(CRtMessageBlock& aData, IConnection*) {
    // If the handler tears the session down, the port lets go of this wrapper and m_im is cleared;
    // the two local references keep both objects alive until the call returns.
    CRtAutoPtr<CIMConnection> self(this);
    RT_ASSERTE_RETURN_VOID(m_im.Get());
    CRtAutoPtr<CIM> session(m_im);
    CZQPdu wrapped;
    if (RT_FAILED(wrapped.Decode(aData))) {
        RT_WARNING_TRACE_THIS("CIMConnection::OnReceiveData, no wrap type, length=" << aData.GetChainedLength());
        return;
    }
    if (CRtMessageBlock* pPayload = wrapped.GetPayload()) session->OnReceiveData(*pPayload);
}

void CIMConnection::OnDisconnect(int aReason, IConnection*) {
    RT_INFO_TRACE_THIS("CIMConnection::OnDisconnect, reason=" << aReason << ",isReliable=" << m_isReliable);
    CRtAutoPtr<CIMConnection> self(this);
    // Dropped first, so that a teardown started by the session finds nothing left to disconnect.
    m_connection = nullptr;
    RT_ASSERTE_RETURN_VOID(m_im.Get());
    CRtAutoPtr<CIM> session(m_im);
    session->OnDisconnect(aReason, 1);
}

void CIMConnection::OnSend(IConnection* aConnection) {
    RT_INFO_TRACE_THIS("CIMConnection::OnSend, pConn=" << (void*)aConnection << ",isReliable=" << m_isReliable);
    m_bCanSend = 1;
}

// ---- CIMAssistantConnection

CIMAssistantConnection::CIMAssistantConnection(CIM* aSession, IConnection* aConnection)
    : CIMConnection(aSession, aConnection, 0) {
    RT_INFO_TRACE_THIS("CIMAssistantConnection::CIMAssistantConnection,");
}

void CIMAssistantConnection::Start() {
    IRtTransport* pTransport = nullptr;
    if (m_connection.Get()) m_connection->GetOption(OPT_LOWER_TRANSPORT, &pTransport);
    CIMProvider::Instance()->Switch2NetThread(
        Bind::bind(CRtBindAutoPtrWrapper<CIMAssistantConnection>(this), &CIMAssistantConnection::Initialize_net,
                   pTransport),
        0);
}

void CIMAssistantConnection::Initialize_net(IRtTransport* alowConn) {
    RT_ASSERTE_RETURN_VOID(alowConn);
    if (!m_connection.Get()) return;
    m_connection->SetOption(OPT_LOWER_TRANSPORT, alowConn);
    // The cast selects the IRtObserver part of the session, whose address differs from the
    // session's own because CIM has several bases. No reference is taken here.
    if (m_bUnreliable && m_im.Get()) alowConn->SetOption(OPT_RUDP_OBSERVER, static_cast<IRtObserver*>(m_im.Get()));
}

void CIMAssistantConnection::Destory() {
    RT_INFO_TRACE_THIS("CIMAssistantConnection::Destory,");
    if (!m_im.Get()) return;
    CIMProvider::Instance()->Switch2NetThread(
        Bind::bind(CRtBindAutoPtrWrapper<CIMAssistantConnection>(this), &CIMAssistantConnection::Destory_i), 0);
}

void CIMAssistantConnection::OnDisconnect(int aReason, IConnection*) {
    RT_INFO_TRACE_THIS("CIMAssistantConnection::OnDisconnect, aReason=" << aReason);
    CRtAutoPtr<CIMAssistantConnection> self(this);
    m_connection = nullptr;
    // Taken before Destory_i clears m_im; it is needed for the report below.
    CRtAutoPtr<CIM> session(m_im);
    RT_ASSERTE_RETURN_TEXT(session.Get(), "m_im.Get()", );
    Destory_i();
    // Posted rather than sent: the session's thread may be waiting on the network thread in Start
    // or Destory, and two threads waiting for each other would hang. The functor keeps the session
    // alive until it runs.
    session->Switch2CnfThread(
        Bind::bind(CRtBindAutoPtrWrapper<CIM>(session.Get()), &CIM::OnDisconnect, aReason, 0), 1);
}

// ---- CIMPort

CIMPort::CIMPort(CIM* aSession) : m_pSession(aSession) {}

CIMPort::~CIMPort() = default;

int CIMPort::SetConnection(IConnection* aConnection, int aReliable) {
    RT_INFO_TRACE_THIS("CIMPort::SetConnection, pConn=" << (void*)aConnection << ",bReliable=" << aReliable);
    if (aReliable && aConnection) {
        RT_ASSERTE_RETURN(!m_reliable_connection.Get(), RT_ERROR_INVALID_STATE);
        m_reliable_connection = new CIMConnection(m_pSession, aConnection, 1);
        unsigned buffer = COMMAND_SEND_BUFFER;
        m_reliable_connection->SetOption(OPT_MAX_SEND_BUFFER, &buffer);
    } else if (aReliable) {
        Destory();
    } else if (aConnection) {
        RT_ASSERTE_RETURN(!m_assistant_connection.Get(), RT_ERROR_INVALID_STATE);
        m_assistant_connection = new CIMAssistantConnection(m_pSession, aConnection);
        // The slot must be filled first: the functor's temporary reference would otherwise be the
        // only one, and releasing it would delete the wrapper.
        m_assistant_connection->Start();
    } else {
        DestroyDataTransport();
    }
    return RT_OK;
}

int CIMPort::SendData(CRtMessageBlock& aData, unsigned aFlag, int aWrapType) {
    if (aData.GetChainedLength() > LARGE_SEND) {
        unsigned short type = 0;
        // Peek leaves the type in the message, so it is still sent whole. A length of 10240 passes
        // unlogged, 10241 is logged.
        aData.Peek(&type, sizeof(type), 0, nullptr);
        RT_WARNING_TRACE_THIS("CIMPort::SendData, Send So Large Data, Who?? type=" << type << ",flag=" << aFlag);
    }
    CIMConnection* pConnection = nullptr;
    if (aFlag == IM_DATA_FLAG_ASSISTANT) {
        pConnection = m_assistant_connection.Get();
        if (!pConnection) return RT_ERROR_INVALID_STATE;
    } else {
        pConnection = m_reliable_connection.Get();
        if (!pConnection) return RT_ERROR_INVALID_ARG;
    }
    if (aWrapType != IM_WRAP_CONTROL && aWrapType != IM_WRAP_CHAT) return pConnection->SendData(aData, aFlag);
    CZQPdu wrapper(static_cast<unsigned short>(aWrapType), aData);
    CRtMessageBlock wrapped(static_cast<unsigned>(wrapper.GetLength()));
    int rv = wrapper.Encode(wrapped);
    if (RT_SUCCEEDED(rv)) rv = pConnection->SendData(wrapped, aFlag);
    // Reached after a failed encode or send too, so segments linked behind the local block are
    // released on either path.
    wrapped.DestroyChained();
    return rv;
}

int CIMPort::GetOption(unsigned aOption, void* aValue) {
    if (!m_reliable_connection.Get()) return RT_ERROR_INVALID_STATE;
    return m_reliable_connection->GetOption(aOption, aValue);
}

void CIMPort::DestroyDataTransport() {
    RT_INFO_TRACE_THIS("CIMPort::DestroyDataTransport, ");
    if (!m_assistant_connection.Get()) return;
    m_assistant_connection->Destory();
    m_assistant_connection = nullptr;
}

// The caller must hold its own session reference during this call, as the wrappers may drop the
// last others and the session owns this port.
void CIMPort::Destory() {
    RT_INFO_TRACE_THIS("CIMPort::Destory, ");
    if (m_reliable_connection.Get()) {
        m_reliable_connection->Destory();
        m_reliable_connection = nullptr;
    }
    DestroyDataTransport();
}
