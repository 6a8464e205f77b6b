/*
 * Carries document sharing's requests to the attached session and the session's callbacks to the
 * sink. Attach registers this object with the session and asks to enrol; the outcome arrives in
 * OnEnrollConfirm, which passes the enrolment to the sink and then settles encryption. Requests
 * made while no session is held answer -1, and callbacks that find no sink are dropped. Session
 * and sink are borrowed pointers, so nothing here deletes them. The sink has to be set before
 * Attach, which takes the node identifier from it.
 */
#include "DsSession.h"

#include "RtLog.h"

namespace {
// Also Attach's answer when the sink or its roster record is lacking.
const int kNoSession = -1;
}  // namespace

int CDsSession::Attach(ISessionClient* aSession) {
    RT_INFO_TRACE("int CDsSession::Attach(ISessionClient* pSess) pSess:" << (void*)aSession << ", m_pSession:"
                                                                         << (void*)m_pSession);
    // The new session is not touched here, so an answer of 0 does not prove that it was taken.
    if (m_pSession) return 0;
    // Storing before the test is harmless: the member was null already, so a null argument changes
    // nothing.
    m_pSession = aSession;
    if (!m_pSession) return kNoSession;
    // Both callback interfaces are registered before Enroll, so a confirmation raised from inside
    // that call already reaches this object.
    m_pSession->OpenWith(this);
    m_pSession->OpenWithShareSink(this);
    COrvoRosterInfo* roster = m_pSink ? m_pSink->GetRosterInfo() : nullptr;
    if (!roster) return kNoSession;
    CSessRosterInfo record;
    record.SetNodeId(roster->GetNodeId());
    return m_pSession->Enroll(0, nullptr, record, DS_ENROLL_FLAG);
}

int CDsSession::Detach(int aReason) {
    if (!m_pSession) return kNoSession;
    // The member is cleared before the call, so an OnDetach raised from within it finds no session
    // to release, and requests made meanwhile answer -1.
    ISessionClient* session = m_pSession;
    m_pSession = nullptr;
    return session->Detach(aReason);
}

int CDsSession::SendData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag, unsigned aLength,
                         unsigned char* aData) {
    return m_pSession ? m_pSession->SendData(aDest, aPriority, aFlag, aLength, aData) : kNoSession;
}

void CDsSession::OnEnrollConfirm(int aResult, COrvoSID const&, COrvoSID const& aSvrID, COrvoSID const&) {
    // Only a result of 0 goes further; the sink hears nothing of another one.
    if (!m_pSink || aResult != 0) return;
    // The sink learns the channel first, then the enrolled flag, then the confirmation, so its
    // OnEnrollConfirm can rely on the other two.
    m_pSink->SetDsChanTopServer(aSvrID.GetBuffer());
    m_pSink->DsEnrolled(1);
    m_pSink->OnEnrollConfirm(0);
    // Tested only now because the sink's handlers above may have detached the session.
    if (!m_pSession) {
        RT_INFO_TRACE("CDsSession::OnEnrollConfirm. m_pSession = " << (void*)m_pSession);
        return;
    }
    // Blocks are encrypted when the conference is.
    int security = 0;
    // Starting from 0 means that a query which leaves the variable alone does not turn encryption
    // on.
    m_pSession->GetOption(SESSION_OPTION_CONF_SECURITY, &security);
    if (security) m_pSession->SetOption(SESSION_OPTION_SHARE_ENCRYPT, &security);
}

// The sink is told while the session is still held, so GetSession still answers during the
// notification.
void CDsSession::OnDetach(int aReason) {
    if (m_pSink) m_pSink->OnDetachNotify(aReason);
    // Read after the notification: if the sink called Detach in it, the member is null and the
    // session is not called again.
    ISessionClient* session = m_pSession;
    m_pSession = nullptr;
    if (session) session->OpenWith(nullptr);
}

void CDsSession::OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) {
    RT_INFO_TRACE("CDsSession::COnRosterUpdate(). numberRoster = " << aCount);
    if (m_pSink) m_pSink->OnRosterUpdate(aCount, aRosters);
}

// Only logged; the sink has no counterpart for resource updates.
void CDsSession::OnUpdateResource(unsigned aCount, CUpdateResource const*) {
    RT_INFO_TRACE("CDsSession::OnUpdateResource. numberResource = " << aCount);
}

void CDsSession::OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) {
    if (m_pSink) m_pSink->SetDefChannel(aCount, aChannels);
}

void CDsSession::OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned aNewStatus) {
    RT_INFO_TRACE("CDsSession::OnUserStatus. newStatus = " << aNewStatus);
}

// The buffer is handed on as received, without a copy, together with its length and the lost
// count.
void CDsSession::OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                               unsigned aDataFlag, unsigned aLength, unsigned char* aData, unsigned aLost) {
    RT_INFO_TRACE("CDsSession::OnReceiveData");
    if (m_pSink) m_pSink->OnReceiveData(aSrcID, aDstID, aPriority, aDataFlag, aLength, aData, aLost);
}

// The result is logged and goes no further, so the sink cannot wait for a block's confirmation.
void CDsSession::OnSendShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, int aResult) {
    RT_INFO_TRACE("CDsSession::OnSendShareDataConfirm. dwFileHandle = " << aFileHandle << ", dwBlockHandle = "
                                                                        << aBlockHandle << ", nResult = " << aResult);
}

void CDsSession::OnRetrieveShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength,
                                            unsigned char* aData) {
    if (m_pSink) m_pSink->OnRetrieveShareDataConfirm(aFileHandle, aBlockHandle, aLength, aData);
}

// The priority travels as a plain int and is cast without a range check, so callers must pass a
// value of the session's enumeration.
int CDsSession::RetrieveShareData(unsigned aFile, unsigned aBlock, unsigned aCount, int aPriority, int aFlag) {
    return m_pSession ? m_pSession->RetrieveShareData(aFile, aBlock, aCount,
                                                      static_cast<IShareData::RetrivePriviledge>(aPriority), aFlag)
                      : kNoSession;
}

// aFile is the session's to fill; with none attached it keeps its value, so test the result before
// using the handle.
int CDsSession::AllocFileHandle(unsigned& aFile, CRtString const& aName, unsigned aBegBlock, unsigned aBlockNum) {
    return m_pSession ? m_pSession->AllocFileHandle(aFile, aName, aBegBlock, aBlockNum) : kNoSession;
}

int CDsSession::SetOption(unsigned aType, void* aValue) {
    return m_pSession ? m_pSession->SetOption(aType, aValue) : kNoSession;
}

int CDsSession::GetOption(unsigned aType, void* aValue) {
    return m_pSession ? m_pSession->GetOption(aType, aValue) : kNoSession;
}

// When -1 comes back for want of a session, neither aOut nor aOutLength has been written.
int CDsSession::EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
    return m_pSession ? m_pSession->EncryptData(aIn, aLength, aOut, aOutLength) : kNoSession;
}

int CDsSession::DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
    return m_pSession ? m_pSession->DecryptData(aIn, aLength, aOut, aOutLength) : kNoSession;
}

int CDsSession::SetFirstShareData(unsigned aFile, unsigned aBlock) {
    return m_pSession ? m_pSession->SetFirstShareData(aFile, aBlock) : kNoSession;
}

int CDsSession::CancelAllShareData(unsigned aFile) {
    return m_pSession ? m_pSession->CancelAllShareData(aFile) : kNoSession;
}

int CDsSession::CancelAllRetriveData(unsigned aFile, int aRemoveCache) {
    return m_pSession ? m_pSession->CancelAllRetriveData(aFile, aRemoveCache) : kNoSession;
}

int CDsSession::SendShareData(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData, int aForce) {
    return m_pSession ? m_pSession->SendShareData(aFile, aBlock, aLength, aData, aForce) : kNoSession;
}
