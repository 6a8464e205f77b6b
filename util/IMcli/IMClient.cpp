/*
 * Adapts the C-string interface of the IM component to the session interface IIM, and the
 * session's events back to the component's sink. The first login creates the session with this
 * object as its sink, and later logins reuse it. Until then the operations that need a session
 * return RT_ERROR_NOT_INITIALIZED. Events arriving while no sink is set are dropped, so SetSink
 * belongs before the login.
 */
#include "IMClient.h"

#include "RtDebug.h"
#include "RtLog.h"
#include "im.h"

namespace {

// A null text becomes an empty string, because a string must not be built from a null pointer.
CRtString Text(char const* aText) {
    return aText ? CRtString(aText) : CRtString();
}

}  // namespace

CIMClient::CIMClient() : m_pIM(nullptr), m_IMClientSink(nullptr) {}

CIMClient::~CIMClient() {
    RT_INFO_TRACE_THIS("CIMClient::~CIMClient");
    // Also drops the reference taken by CreateInstance. The session holds this object as its sink,
    // so it has to go first.
    if (m_pIM) IIM::DestoryInstance(m_pIM);
    m_pIM = nullptr;
}

// Reports success without writing to the caller's variable.
int CIMClient::GetSelfID(unsigned int*) {
    return RT_OK;
}

int CIMClient::LoginIM_(char const* aClusterId, int aServerCount, char const* aServers, char const* aUserName,
                        char const* aSiteName, unsigned long aUserId, unsigned long aSiteId, char const* aSecondText,
                        char const* aThirdText, bool aSingleServer, int aPingType) {
    RT_INFO_TRACE_THIS("CIMClient::LoginIM_");
    int result = RT_ERROR_FAILURE;
    if (!m_pIM) {
        // The user is keyed by site id first, then user id.
        result = IIM::CreateInstance(CIM::IM_CONF_ID,
                                     CCmUserID(static_cast<unsigned>(aSiteId), static_cast<unsigned>(aUserId)), 0,
                                     this, m_pIM);
        RT_INFO_TRACE_THIS("CIMClient::LoginIM_(0) result=" << result);
    }
    RT_INFO_TRACE_THIS("CIMClient::LoginIM_(1)");
    // The pointer decides, not the result: code 10012 also delivers a usable session, the one that
    // already existed for this user.
    if (!m_pIM) return result;
    // One server text is passed on, whatever count the caller names.
    CRtString const serverText = Text(aServers);
    // A count of 3 is passed as 1, and 0 or a negative count as 0. The address of the local text
    // is enough because the session copies the servers before it returns.
    result = m_pIM->LoginIM_(Text(aClusterId), aServerCount > 0 ? 1 : 0, &serverText, Text(aUserName), Text(aSiteName), aUserId,
                             aSiteId, Text(aSecondText), Text(aThirdText), aSingleServer, aPingType);
    RT_INFO_TRACE_THIS("CIMClient::LoginIM_(2)  nResult" << result);
    return result;
}

int CIMClient::Logoff() {
    RT_INFO_TRACE_THIS("CIMClient::Logoff");
    return m_pIM ? m_pIM->Logoff() : RT_ERROR_NOT_INITIALIZED;
}

int CIMClient::SetPresence(int aPresence) {
    return m_pIM ? m_pIM->SetPresence(aPresence) : RT_ERROR_NOT_INITIALIZED;
}

int CIMClient::SendIMChat(unsigned long aUserId, char const* aData, int aLength) {
    return m_pIM ? m_pIM->SendIMChat(aUserId, aData, aLength) : RT_ERROR_NOT_INITIALIZED;
}

int CIMClient::SubscribeUserStatus(std::vector<im_User> aUsers) {
    // The session takes a non-const reference; it gets this method's own copy of the list, so the
    // caller's vector stays untouched.
    if (m_pIM) return m_pIM->SubscribeUserStatus(aUsers);
    RT_ERROR_TRACE_THIS("CIMClient::SubscribeUserStatus, RT_ERROR_NOT_INITIALIZED !");
    return RT_ERROR_NOT_INITIALIZED;
}

void CIMClient::SetSink(IIMClientSink* aSink) {
    RT_INFO_TRACE_THIS("CIMClient::SetSink , m_IMClientSink = " << (void*)m_IMClientSink
                                                                << " , sink = " << (void*)aSink);
    // The sink is borrowed, not owned. Passing null stops the forwarding.
    m_IMClientSink = aSink;
}

int CIMClient::SetOption(unsigned int, void*) {
    return RT_OK;
}

void CIMClient::OnReceiveData(COrvoSID const&, COrvoSID const& aDestination, DATA_Priority, unsigned int,
                              unsigned int aLength, unsigned char*) {
    // Application data ends here: it is logged and not forwarded to the component's sink.
    RT_INFO_TRACE_THIS("CIMClient::OnReceiveData from user=" << aDestination << " dataLength=" << aLength);
}

void CIMClient::OnReceiveIMMsg(char const* aData, int aLength) {
    RT_INFO_TRACE_THIS("CIMClient::OnReceiveIMMsg msg len = " << aLength);
    if (m_IMClientSink) m_IMClientSink->OnReviceIMMsg(aData, aLength);
}

void CIMClient::OnUserStatus(char const* aXml, int aLength) {
    if (m_IMClientSink) m_IMClientSink->OnUserStatus(aXml, aLength);
}

void CIMClient::OnLoginIM(int aResult) {
    RT_INFO_TRACE_THIS("CIMClient::OnLoginIM " << aResult);
    if (m_IMClientSink) m_IMClientSink->OnLoginIM(aResult);
}

void CIMClient::OnPresence(unsigned long aUserId, int aStatus) {
    if (m_IMClientSink) m_IMClientSink->OnPresence(aUserId, aStatus);
}

void CIMClient::OnOfflineNotice() {
    RT_INFO_TRACE_THIS("CIMClient::OnOfflineNotice");
    if (m_IMClientSink) m_IMClientSink->OnOfflineNotice();
}
