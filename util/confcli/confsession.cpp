/*
 * Carries one session of a conference from enrolling to detaching, and moves its data between the
 * conference and the session's sink. Enroll may first wait for a data connection or a share-data
 * group, then sends the enroll request; OnEnrollConfirm opens the session for traffic. Outgoing
 * data is encrypted if that is switched on, wrapped in a PDU and given to the conference, and data
 * sent from another thread is copied and posted to the conference's thread first. Incoming data
 * takes the reverse way to the sink. OpenWith has to come before Enroll, since the confirmation
 * needs a sink.
 */
#include "confsession.h"

#include <string.h>

#include <new>
#include <vector>

#include "OrvoSvrDataPdu.h"
#include "OrvoSvrListUpdatePdu.h"
#include "OrvoSvrSessionPdu.h"
#include "RtBool.h"
#include "RtDebug.h"
#include "RtFunctor.h"
#include "RtLog.h"
#include "RtThreadManager.h"
#include "appsharesession.h"
#include "audiosession.h"
#include "conference.h"
#include "confconnection.h"
#include "mpsession.h"
#include "sdsession.h"
#include "videosession.h"
#include "videobuffer.h"

int CConfSession::CreateSession(CConference& aConference, CSessionKey const& aKey, CConfSession*& outSession) {
    switch (aKey.GetType()) {
        case RT_SESS_TYPE_FILETRANSFER:
        case RT_SESS_TYPE_PD:
        case RT_SESS_TYPE_POLLING:
            outSession = new (std::nothrow) CConfSDSession(aConference, aKey);
            break;
        case RT_SESS_TYPE_AV_SHARE:
            outSession = new (std::nothrow) CConfMPSession(aConference, aKey);
            break;
        case RT_SESS_TYPE_VOIP_PC:
            outSession = new (std::nothrow) CConfAudioSession(aConference, aKey);
            break;
        case RT_SESS_TYPE_VIDEO:
            outSession = new (std::nothrow) CConfVideoSession(aConference, aKey);
            break;
        case RT_SESS_TYPE_AS:
            outSession = new (std::nothrow) CConfASSession(aConference, aKey);
            break;
        default:
            // Types without a class of their own get the plain session, so an unknown type is not
            // an error.
            outSession = new (std::nothrow) CConfSession(aConference, aKey);
    }
    RT_ASSERTE_RETURN(outSession, RT_ERROR_OUT_OF_MEMORY);
    // This reference belongs to the caller, who has to release it.
    outSession->AddReference();
    return RT_OK;
}

CConfSession::CConfSession(CConference& aConference, CSessionKey const& aKey)
    : m_conference(&aConference),
      m_confKind(aConference.GetConfKind()),
      m_sessSink(nullptr),
      m_key(aKey),
      m_status(SESSION_STATUS_NONE),
      m_encryptData(0),
      m_enrollFlag(0),
      m_pConfQueue(aConference.GetEventQueue()),
      m_confThread(aConference.GetThread()) {
    RT_INFO_TRACE_THIS("CConfSession::CConfSession, sess type=" << aKey.GetType() << ",id=" << aKey.GetId());
}

// Only resets the session's own fields: no detach request is sent, the conference is not told and
// the sink is not called. Whoever needs those has to call Detach earlier.
CConfSession::~CConfSession() {
    RT_INFO_TRACE_THIS("CConfSession::~CConfSession, sess type=" << m_key.GetType() << ",status=" << m_status);
    Clear();
    m_sessSink = nullptr;
}

// Gives the conference while the release time of its kind is still 0, and null afterwards. The
// kind was copied in the constructor, so the test itself does not touch a conference that may be
// gone. The release times are static and thus stand for a kind of conference, not for a single
// object.
CConference* CConfSession::LiveConference() const {
    int const released = m_confKind == CJoinInfo::CONF_KIND_SUB ? CConference::m_ReleaseSubConfTime
                                                                : CConference::m_ReleaseMainConfTime;
    return released == 0 ? m_conference : nullptr;
}

int CConfSession::SendRequest(COrvoSvrPduBase& aPdu) {
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    return m_conference->SendData(&aPdu, DATA_PRIORITY_NORMAL, CONF_DATA_FLAG_CONTROL);
}

// ---- ISessionClient

int CConfSession::OpenWith(ISessionClientSink* aSink) {
    // The pointer is kept as it is and used for the events from then on. Without it SendEnrollPdu
    // refuses to send and OnEnrollConfirm returns before changing the status.
    m_sessSink = aSink;
    RT_INFO_TRACE_THIS("CConfSession::OpenWith, sess type=" << m_key.GetType() << ",aSink=" << (void*)aSink);
    return RT_OK;
}

// Starts from the states none or detached; a second call while an enrollment is under way is
// refused. Data transport is asked about before share data, so a session needing both waits for
// the data connection alone. The resource array is not used, and its count goes no further than
// the trace.
int CConfSession::Enroll(unsigned aNumberResource, COrvoResource const*, CSessRosterInfo const& aRoster,
                         unsigned aEnrollFlag) {
    RT_INFO_TRACE_THIS("CConfSession::Enroll, sess type=" << m_key.GetType() << ",status=" << m_status
                                                         << ": numberResource=" << aNumberResource
                                                         << ", enrollFlag=" << aEnrollFlag);
    RT_ASSERTE_RETURN(SESSION_STATUS_NONE == m_status || SESSION_STATUS_DETACHED == m_status,
                      RT_ERROR_INVALID_STATE);
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    SessEnrolData();
    m_selfRoster = aRoster;
    // The caller's roster may carry another node ID; the conference's own replaces it.
    m_selfRoster.SetNodeId(m_conference->GetSelfRoster().GetNodeId());
    m_enrollFlag = aEnrollFlag;
    if (NeedDatatrasp()) {
        // Set before the call, because OnDataConnection rejects a result in any other status and
        // the conference might answer from within CreateDataConnection. The share-data branch
        // below follows the same order.
        m_status = SESSION_STATUS_DATA_CONNECTING;
        return m_conference->CreateDataConnection(this);
    }
    if (NeedSharedata()) {
        m_status = SESSION_STATUS_SDGP_CONNECTING;
        return m_conference->CreateSharedataGroup(this);
    }
    return SendEnrollPdu(RT_OK);
}

// Resumes the enrollment that Enroll left waiting. A result that arrives in another status, for
// example after a Detach has cleared the session, is dropped.
void CConfSession::OnDataConnection(int aResult) {
    RT_ASSERTE_RETURN_VOID(m_status == SESSION_STATUS_DATA_CONNECTING);
    RT_INFO_TRACE_THIS("CConfSession::OnDataConnection, nResult=" << aResult);
    SendEnrollPdu(aResult);
}

void CConfSession::OnSharedataGroup(int aResult) {
    RT_ASSERTE_RETURN_VOID(m_status == SESSION_STATUS_SDGP_CONNECTING);
    RT_INFO_TRACE_THIS("CConfSession::OnSharedataGroup, nResult=" << aResult);
    SendEnrollPdu(aResult);
}

// Sends the enroll request, or turns a failed preparation into a failed confirmation with empty
// IDs. The sink thus hears of both kinds of failure through OnEnrollConfirm, and the return value
// is RT_OK once it has been told.
int CConfSession::SendEnrollPdu(int aResult) {
    RT_ASSERTE_RETURN(m_sessSink, RT_ERROR_INVALID_STATE);
    if (aResult != RT_OK) {
        OnEnrollConfirm(aResult, COrvoSID(), COrvoSID(), COrvoSID());
        return RT_OK;
    }
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    // From here on the session waits for OnEnrollConfirm, which moves it to enrolled or back to
    // none.
    m_status = SESSION_STATUS_ENROLLING;
    COrvoSvrEnrollSessionRqstPdu request(m_conference->GetSelfRoster().GetNodeId(), m_serverID, m_key, m_selfRoster,
                                         m_enrollFlag);
    return m_conference->SendData(&request, DATA_PRIORITY_NORMAL, CONF_DATA_FLAG_CONTROL);
}

int CConfSession::Detach(int aReason) {
    RT_INFO_TRACE_THIS("CConfSession::Detach, sess type=" << m_key.GetType() << ": nReason=" << aReason);
    // The request has to go out before the clearing below, which resets the status and the roster.
    // A session that never got enrolled has nothing to take back at the server, and a silent
    // detach skips the request on purpose.
    if (m_status == SESSION_STATUS_ENROLLED && aReason != DETACH_REASON_SILENT && m_conference) {
        COrvoSvrUserDetachRqstPdu request(GetUserID(), m_serverID, aReason);
        SendRequest(request);
    }
    // With the conference already released there is no list to leave, and the session's fields
    // stay as they are until the destructor clears them.
    if (CConference* pConference = LiveConference()) {
        pConference->DetachSession(this);
        SessClearData();
    }
    RT_INFO_TRACE_THIS("CConfSession::Detach end");
    return RT_OK;
}

int CConfSession::UpdateResource(unsigned aNumberResource, CUpdateResource* aResources) {
    RT_ASSERTE_RETURN(m_status == SESSION_STATUS_ENROLLED, RT_ERROR_INVALID_STATE);
    RT_ASSERTE_RETURN(aNumberResource && aResources, RT_ERROR_INVALID_ARG);
    // The count travels as an unsigned short, so it must not be above 65535. The request is
    // addressed to m_topID, as are the channel and roster updates.
    COrvoSvrUpdateSessResourcePdu request(GetUserID(), m_topID, static_cast<unsigned short>(aNumberResource),
                                          aResources);
    return SendRequest(request);
}

int CConfSession::UpdateChannel(unsigned aNumberChannel, CUpdateChannel const* aChannels) {
    RT_ASSERTE_RETURN(m_status == SESSION_STATUS_ENROLLED, RT_ERROR_INVALID_STATE);
    RT_ASSERTE_RETURN(aNumberChannel && aChannels, RT_ERROR_INVALID_ARG);
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    // Works on a copy because the caller's array is const and the requester has to be stamped into
    // each entry. The local update and the request then carry the same stamped entries.
    std::vector<CUpdateChannel> changes(aChannels, aChannels + aNumberChannel);
    for (CUpdateChannel& change : changes) change.SetRequester(GetUserID());
    // The conference's own view is changed first, without waiting for the server.
    m_conference->UpdateSessionChannel(this, aNumberChannel, changes.data(), 0, 1);
    COrvoSvrUpdateSessChannelPdu request(GetUserID(), m_topID, static_cast<unsigned short>(aNumberChannel),
                                         changes.data());
    return SendRequest(request);
}

int CConfSession::UpdateRoster(CSessRosterInfo const& aRoster) {
    RT_ASSERTE_RETURN(m_status == SESSION_STATUS_ENROLLED, RT_ERROR_INVALID_STATE);
    // Just the status and the text enter the local roster, while the request carries the whole of
    // aRoster as a modification.
    m_selfRoster.SetStatus(aRoster.GetStatus());
    m_selfRoster.SetText(aRoster.GetText());
    CUpdateSessRoster change(aRoster, UPDATE_TYPE_MODIFY);
    COrvoSvrUpdateSessRosterPdu request(GetUserID(), m_topID, m_key, 1, &change);
    return SendRequest(request);
}

int CConfSession::SetUseStatus(unsigned aOldStatus, unsigned aNewStatus, COrvoSID const& aNodeID,
                               COrvoSID const& aDest) {
    RT_ASSERTE_RETURN(m_status == SESSION_STATUS_ENROLLED, RT_ERROR_INVALID_STATE);
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    // For this type the conference also records the change under the client's own node ID. The
    // request below names aNodeID instead.
    if (m_key.GetType() == RT_SESS_TYPE_VOIP_PC)
        m_conference->SetUserStatus(aOldStatus, aNewStatus, m_conference->GetSelfRoster().GetNodeId());
    COrvoSvrUpdateSessUserStatusPdu request(GetUserID(), aDest, aNodeID, aOldStatus, aNewStatus);
    return SendRequest(request);
}

// The return value tells about the send alone; the answer reaches the sink later through
// OnQueryUserID.
int CConfSession::QueryUserID(COrvoSID const& aNodeID) {
    RT_ASSERTE_RETURN(m_status == SESSION_STATUS_ENROLLED, RT_ERROR_INVALID_STATE);
    COrvoSvrQueryUserIdRqstPdu request(GetUserID(), m_topID, aNodeID);
    return SendRequest(request);
}

int CConfSession::UpdateVideo(COrvoSID const&, unsigned) {
    return RT_ERROR_FAILURE;
}

// Shared gate of SendData and SendRtpData. A session that is not enrolled and empty data are
// refused, while an invalid destination or a length above LARGE_DATA is merely logged and still
// passes.
int CConfSession::CheckSend(char const* aWhere, COrvoSID const& aDestID, unsigned aDataFlag, unsigned aLength,
                            unsigned char* aData) const {
    if (m_status != SESSION_STATUS_ENROLLED) return RT_ERROR_INVALID_STATE;
    RT_ASSERTE_RETURN(aLength && aData, RT_ERROR_INVALID_ARG);
    if (!aDestID.IsValid())
        RT_WARNING_TRACE_THIS(aWhere << m_key.GetType() << ": destID=" << aDestID << " is invalid");
    if (aLength > LARGE_DATA)
        RT_WARNING_TRACE_THIS(aWhere << m_key.GetType() << ": pdu too long! len=" << aLength
                                     << ",dataFlag=" << aDataFlag << ",destID=" << aDestID);
    return RT_OK;
}

// Duplicates the caller's bytes, since a posted call runs when their buffer may be gone. The inner
// block wraps that memory without owning it. The result can be null, and the caller has to let go
// of it with DestroyChained.
CRtMessageBlock* CConfSession::CopyOf(unsigned aLength, unsigned char* aData) {
    CRtMessageBlock block(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA,
                          aLength);
    return block.DuplicateChained();
}

int CConfSession::ToConferenceThread(Function::Functor* aCall, int aPost) {
    return Function::RunOnQueue(m_pConfQueue, aCall, aPost);
}

int CConfSession::SendData(COrvoSID const& aDestID, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                           unsigned char* aData) {
    // Checked before the thread switch, so that bad arguments are reported to the caller directly.
    int rv = CheckSend("CConfSession::SendData, sess type=", aDestID, aDataFlag, aLength, aData);
    if (RT_FAILED(rv)) return rv;
    // On the conference's thread the result is that of the send itself. From another thread it
    // just says whether the call was posted, and a later failure is logged by SendData_Async.
    if (OnConferenceThread()) return SendData_i(aDestID, aPriority, aDataFlag, aLength, aData);
    CRtMessageBlock* copy = CopyOf(aLength, aData);
    RT_ASSERTE_RETURN(copy, RT_ERROR_OUT_OF_MEMORY);
    // The functor keeps its own copy of the chain; ours goes at once.
    Function::Functor* call = Bind::bind(CRtBindAutoPtrWrapper<CConfSession>(this), &CConfSession::SendData_Async,
                                         aDestID, aPriority, aDataFlag, CRtBindMessageBlockWrapper(copy));
    copy->DestroyChained();
    return ToConferenceThread(call, 1);
}

void CConfSession::SendData_Async(COrvoSID aDest, DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock* aData) {
    RT_ASSERTE_RETURN_VOID(aData);
    // The chain is joined into one contiguous, writable buffer, which is what encryption and the
    // PDU take. It is not empty, because CheckSend refuses a length of 0.
    CRtString bytes = aData->FlattenChained();
    int rv = SendData_i(aDest, aPriority, aDataFlag, static_cast<unsigned>(bytes.size()),
                        reinterpret_cast<unsigned char*>(&bytes[0]));
    if (RT_FAILED(rv)) RT_WARNING_TRACE_THIS("CConfSession::SendData_Async, send failed, rv=" << rv);
}

// The encrypted bytes lie in m_securityBuffer, which OnReceiveData uses as well. They hold until
// the next CryptData_i on that buffer, so both directions have to stay on one thread.
int CConfSession::SendData_i(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                             unsigned char* aData) {
    if (!m_encryptData) return SessSenddData(aDest, aPriority, aDataFlag, aLength, aData);
    unsigned char* encrypted = nullptr;
    unsigned encryptedLength = 0;
    // Nothing goes out in clear, nor empty in its place.
    int rv = CryptData_i(1, aData, aLength, encrypted, encryptedLength, m_securityBuffer);
    if (RT_FAILED(rv)) return rv;
    return SessSenddData(aDest, aPriority, aDataFlag, encryptedLength, encrypted);
}

int CConfSession::SessSenddData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                                unsigned char* aData) {
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    // The block points at the caller's bytes instead of copying them, so aData has to stay valid
    // throughout this call.
    CRtMessageBlock payload(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA,
                            aLength);
    COrvoSvrSessApplicationData pdu(GetUserID(), aDest, aPriority, aDataFlag, payload);
    return m_conference->SendData(&pdu, aPriority, aDataFlag);
}

// Hands the data to the conference's local audio and video writer instead of building a PDU. The
// priority is ignored, and the destination is used for the check alone. RT_OK means written or
// posted as far as known here, since WriteRtpData returns nothing.
int CConfSession::SendRtpData(COrvoSID const& aDestID, DATA_Priority, unsigned aDataFlag, unsigned aLength,
                              unsigned char* aData) {
    int rv = CheckSend("CConfSession::SendRtpData, sess type=", aDestID, aDataFlag, aLength, aData);
    if (RT_FAILED(rv)) return rv;
    if (OnConferenceThread()) {
        WriteRtpData(aDataFlag, aLength, aData);
        return RT_OK;
    }
    CRtMessageBlock* copy = CopyOf(aLength, aData);
    RT_ASSERTE_RETURN(copy, RT_ERROR_OUT_OF_MEMORY);
    Function::Functor* call = Bind::bind(CRtBindAutoPtrWrapper<CConfSession>(this),
                                         &CConfSession::SendRtpData_Async, aDataFlag, CRtBindMessageBlockWrapper(copy));
    copy->DestroyChained();
    return ToConferenceThread(call, 1);
}

void CConfSession::SendRtpData_Async(unsigned aDataFlag, CRtMessageBlock* aData) {
    RT_ASSERTE_RETURN_VOID(aData);
    CRtString bytes = aData->FlattenChained();
    WriteRtpData(aDataFlag, static_cast<unsigned>(bytes.size()), reinterpret_cast<unsigned char*>(&bytes[0]));
}

void CConfSession::WriteRtpData(unsigned aDataFlag, unsigned aLength, unsigned char* aData) {
    // Without a conference the data is dropped silently.
    if (m_conference) m_conference->WriteLocalAVData(aDataFlag, aData, aLength);
}

int CConfSession::SetOption(unsigned aOptType, void* aValue) {
    RT_INFO_TRACE_THIS("CConfSession::SetOpt, sess type=" << m_key.GetType() << ",optType=" << aOptType);
    if (aOptType != SESSION_OPTION_DATA_ENCRYPT) return RT_ERROR_NOT_IMPLEMENTED;
    RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
    // The value is read as an int, and any non-zero one switches encryption on. Clear sets it back
    // to 0, so it has to be set again after a detach.
    m_encryptData = *static_cast<int*>(aValue);
    return RT_OK;
}

int CConfSession::GetOption(unsigned aOptType, void* aValue) {
    switch (aOptType) {
        case SESSION_OPTION_REFUSED:
            // This option yields RT_ERROR_INVALID_STATE in every status; being enrolled merely
            // avoids the assertion.
            RT_ASSERTE(m_status == SESSION_STATUS_ENROLLED);
            return RT_ERROR_INVALID_STATE;
        case SESSION_OPTION_CONF_SECURITY: {
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            // The conference's value is narrowed to a flag: 1 gives 1, while 0, 2 or a missing
            // conference gives 0.
            int security = 0;
            if (m_conference) m_conference->GetOption(CConference::OPT_SECURITY, &security);
            *static_cast<int*>(aValue) = security == 1 ? 1 : 0;
            return RT_OK;
        }
        case SESSION_OPTION_DATA_ENCRYPT:
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            *static_cast<int*>(aValue) = m_encryptData;
            return RT_OK;
        // These options belong to the conference, which gets the caller's pointer unchanged.
        case CConference::OPT_CONNECTION_4105:
        case CConference::OPT_CONNECTION_4106:
        case CConference::OPT_JOIN_FLAG_BIT25:
            RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
            return m_conference->GetOption(aOptType, aValue);
        default:
            return RT_ERROR_NOT_IMPLEMENTED;
    }
}

// Works just while enrolled, so switching encryption on earlier does not make it usable earlier.
// As CryptData_i calls it, aOutLength brings in the size of aOut and takes back the length
// produced.
int CConfSession::EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
    RT_ASSERTE_RETURN(m_status == SESSION_STATUS_ENROLLED, RT_ERROR_INVALID_STATE);
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    return m_conference->EncryptData(aIn, aLength, aOut, aOutLength);
}

int CConfSession::DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
    RT_ASSERTE_RETURN(m_status == SESSION_STATUS_ENROLLED, RT_ERROR_INVALID_STATE);
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    return m_conference->DecryptData(aIn, aLength, aOut, aOutLength);
}

// ---- security buffer

int CSecurityBuffer::Reserve(unsigned aLength) {
    // The buffer grows but does not shrink: after 500 bytes a request for 100 keeps the block, and
    // Size stays 500.
    if (m_pData && m_size >= aLength) return RT_OK;
    // Freed before allocating, so the old contents are lost and pointers into them become invalid.
    // If the allocation fails, the buffer is left empty with size 0 and can be reserved again.
    Free();
    // A length of 0 still allocates one byte, so that Data is not null after a success, while the
    // size is recorded as 0.
    unsigned char* buff = new (std::nothrow) unsigned char[aLength ? aLength : 1];
    RT_ASSERTE_RETURN(buff, RT_ERROR_OUT_OF_MEMORY);
    m_pData = buff;
    m_size = aLength;
    return RT_OK;
}

void CSecurityBuffer::Free() {
    delete[] m_pData;
    m_pData = nullptr;
    m_size = 0;
}

// Runs one encryption or decryption into aBuffer and returns a pointer into it, not a copy. The
// caller must not free aOut and has to be done with it before the buffer is used, grown or freed
// again.
int CConfSession::CryptData_i(int aEncrypt, unsigned char* aIn, unsigned aLength, unsigned char*& aOut,
                              unsigned& aOutLength, CSecurityBuffer& aBuffer) {
    char const* const where = aEncrypt ? "CConfSession::EncryptData_i, " : "CConfSession::DecryptData_i, ";
    // Cleared first, so that a failure leaves the caller with null and 0 instead of stale bytes.
    aOut = nullptr;
    aOutLength = 0;
    int rv = aBuffer.Reserve(aLength);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS(where << "SecurityBuffer fail. SESS=" << m_key.GetType() << ",RET=" << rv);
        return rv;
    }
    // Goes in as the buffer's whole size and comes back as the length produced. After a frame of
    // 500 bytes, one of 100 passes 500 here and gets its own output length back.
    unsigned produced = aBuffer.Size();
    rv = aEncrypt ? EncryptData(aIn, aLength, aBuffer.Data(), produced)
                  : DecryptData(aIn, aLength, aBuffer.Data(), produced);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS(where << (aEncrypt ? "EncryptData" : "DecryptData") << " fail. SESS=" << m_key.GetType()
                                    << ",RET=" << rv);
        return rv;
    }
    aOut = aBuffer.Data();
    aOutLength = produced;
    return RT_OK;
}

// Builds the same PDU as SessSenddData, but encodes it into the caller's block instead of sending
// it, so that the result can wait in a buffer.
int CConfSession::EncodeAppData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                                unsigned char* aData, CRtMessageBlock& aEncoded) {
    CRtMessageBlock payload(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA,
                            aLength);
    COrvoSvrSessApplicationData pdu(GetUserID(), aDest, aPriority, aDataFlag, payload);
    return pdu.Encode(aEncoded);
}

// With a maker the encoded frame becomes a package for the caller to buffer, and nothing is sent
// yet. Without one it goes straight to the conference and aPackage stays null.
int CConfSession::MakeMediaFrame(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag,
                                 unsigned aLength, unsigned char* aData, PackageMaker aMake, CDataPackage*& aPackage) {
    aPackage = nullptr;
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    CRtMessageBlock encoded(CDataPackage::APP_DATA_HEADER);
    int rv = EncodeAppData(aDest, aPriority, aDataFlag, aLength, aData, encoded);
    if (RT_SUCCEEDED(rv)) {
        if (aMake)
            aPackage = aMake(aPriority, aDataFlag, encoded);
        else
            rv = m_conference->SendData(encoded, aPriority, aDataFlag);
    }
    // Reached after a failed encoding too, so a partly built chain is also let go. A package has
    // to hold the data on its own by now.
    encoded.DestroyChained();
    if (RT_FAILED(rv) || !aMake) return rv;
    CDataPackage* package = aPackage;
    // A maker that returns null counts as an error, so RT_OK with a maker means a package is
    // there.
    RT_ASSERTE_RETURN(package, RT_ERROR_INVALID_ARG);
    return RT_OK;
}

// Sends until the buffer yields nothing more. A package is erased after its send succeeded, so a
// failed one stays: if the second of three fails, the first is gone and two wait for the next
// drain.
int CConfSession::DrainBuffer(CDropBuffer& aBuffer) {
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    while (CDataPackage* pPackage = aBuffer.Get()) {
        int rv = m_conference->SendData(*pPackage->GetBlock(), pPackage->GetPriority(), pPackage->GetDataFlag());
        if (RT_FAILED(rv)) return rv;
        aBuffer.Erase(pPackage);
    }
    return RT_OK;
}

int CConfSession::SendBufferedFrame(CDropBuffer& aBuffer, PackageMaker aMake, char const* aWhere,
                                    COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag,
                                    unsigned aLength, unsigned char* aData) {
    CDataPackage* package = nullptr;
    int rv = MakeMediaFrame(aDest, aPriority, aDataFlag, aLength, aData, aMake, package);
    // Without a maker the frame has already been sent, so there is nothing to buffer.
    if (RT_FAILED(rv) || !aMake) return rv;
    aBuffer.Push(package);
    rv = DrainBuffer(aBuffer);
    // The frame is in the buffer by then and can go out with a later drain, so a blocked send is
    // logged and not reported as a failure of this frame.
    if (RT_FAILED(rv)) RT_WARNING_TRACE_THIS(aWhere << rv);
    return RT_OK;
}

// ---- IShareData

int CConfSession::OpenWithShareSink(IShareDataSink*) {
    // The condition is constantly false, so a share-data call that ends in this class asserts and
    // returns RT_ERROR_NOT_IMPLEMENTED. The two confirm events at the end of this group have no
    // result and just assert. A session type that supports share data has to override them.
    RT_ASSERTE_RETURN(FALSE, RT_ERROR_NOT_IMPLEMENTED);
}
int CConfSession::AllocFileHandle(unsigned&, CRtString const&, unsigned, unsigned) {
    RT_ASSERTE_RETURN(FALSE, RT_ERROR_NOT_IMPLEMENTED);
}
int CConfSession::SendShareData(unsigned, unsigned, unsigned, unsigned char*, int) {
    RT_ASSERTE_RETURN(FALSE, RT_ERROR_NOT_IMPLEMENTED);
}
int CConfSession::ResendShareData(unsigned, unsigned) {
    RT_ASSERTE_RETURN(FALSE, RT_ERROR_NOT_IMPLEMENTED);
}
int CConfSession::SetFirstShareData(unsigned, unsigned) {
    RT_ASSERTE_RETURN(FALSE, RT_ERROR_NOT_IMPLEMENTED);
}
int CConfSession::CancelShareData(unsigned, unsigned, unsigned) {
    RT_ASSERTE_RETURN(FALSE, RT_ERROR_NOT_IMPLEMENTED);
}
int CConfSession::CancelAllShareData(unsigned) {
    RT_ASSERTE_RETURN(FALSE, RT_ERROR_NOT_IMPLEMENTED);
}
int CConfSession::RetrieveShareData(unsigned, unsigned, unsigned, RetrivePriviledge, int) {
    RT_ASSERTE_RETURN(FALSE, RT_ERROR_NOT_IMPLEMENTED);
}
int CConfSession::CancelRetriveData(unsigned, unsigned, unsigned, int) {
    RT_ASSERTE_RETURN(FALSE, RT_ERROR_NOT_IMPLEMENTED);
}
int CConfSession::CancelAllRetriveData(unsigned, int) {
    RT_ASSERTE_RETURN(FALSE, RT_ERROR_NOT_IMPLEMENTED);
}
void CConfSession::OnSendShareDataConfirm(unsigned, unsigned, int) {
    RT_ASSERTE(FALSE);
}
void CConfSession::OnRetrieveShareDataConfirm(unsigned, unsigned, unsigned, unsigned char*) {
    RT_ASSERTE(FALSE);
}

// ---- the conference's events

void CConfSession::SetServerID(COrvoSID const& aServerID, COrvoSID const& aTopID) {
    // The server ID goes into the enroll and detach requests, and the top ID is the address of the
    // update requests. OnEnrollConfirm later replaces both.
    m_serverID = aServerID;
    m_topID = aTopID;
}

// Rosters are of interest once the session is enrolled and at least one of the roster bits was set
// in Enroll's flags.
bool CConfSession::IsRosterUpdate() const {
    return m_status == SESSION_STATUS_ENROLLED && (m_enrollFlag & ENROLL_ROSTER_BITS) != 0;
}

void CConfSession::OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID,
                                   COrvoSID const& aTopID) {
    RT_ASSERTE_RETURN_VOID(m_sessSink);
    // The status and the IDs are stored before the sink is called, so that it can already send or
    // update from within its callback.
    m_status = aResult == RT_OK ? SESSION_STATUS_ENROLLED : SESSION_STATUS_NONE;
    m_selfRoster.SetNodeId(aUserID);
    m_serverID = aSvrID;
    m_topID = aTopID;
    // The sink may drop its reference during the callback; this one keeps the members used below
    // valid.
    CRtAutoPtr<CConfSession> self(this);
    m_sessSink->OnEnrollConfirm(aResult, aUserID, aSvrID, aTopID);
    if (aResult != RT_OK) {
        RT_WARNING_TRACE_THIS("CConfSession::OnEnrollConfirm, aResult=" << aResult);
        return;
    }
    if (!m_conference) return;
    // Asks for the status again after the callback, so a sink that detached in it gets no roster.
    if (IsRosterUpdate()) {
        unsigned count = 0;
        // The first call, with a null array, fetches the count, and the second fills the vector.
        // With no rosters the sink is still told, with a count of 0.
        m_conference->GetSessionRosters(m_key.GetId(), count, nullptr);
        std::vector<CUpdateSessRoster> rosters(count);
        if (count) m_conference->GetSessionRosters(m_key.GetId(), count, rosters.data());
        if (m_sessSink) m_sessSink->OnRosterUpdate(count, rosters.data());
    }
    // When the session's server is not the top one, the top server is notified separately of this
    // client's session.
    if (m_conference && m_serverID != m_topID) {
        COrvoSvrSessionNotifyRqstPdu notify(m_conference->GetSelfRoster().GetNodeId(), m_topID, m_key, m_selfRoster);
        m_conference->SendData(&notify, DATA_PRIORITY_NORMAL, CONF_DATA_FLAG_CONTROL);
    }
}

// Handles a detach that comes from the conference, so unlike Detach it sends no request and does
// inform the sink. A repeated event finds the status already cleared and ends here, which keeps
// the sink from being told twice.
void CConfSession::OnDetach(int aReason) {
    if (m_status == SESSION_STATUS_NONE || m_status == SESSION_STATUS_DETACHED) return;
    RT_ASSERTE_RETURN_VOID(m_sessSink);
    // Cleared before the sink is told, so the sink finds the status at none and could enroll again
    // from its callback. With a released conference the clearing is skipped, but the sink still
    // gets the event.
    if (CConference* pConference = LiveConference()) {
        pConference->DetachSession(this);
        SessClearData();
    }
    // Keeps the session alive through the sink's callback and the trace after it.
    CRtAutoPtr<CConfSession> self(this);
    m_sessSink->OnDetach(aReason);
    RT_INFO_TRACE_THIS("CConfSession::OnDetach end");
}

void CConfSession::OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) {
    RT_ASSERTE_RETURN_VOID(m_sessSink);
    // The sink receives the caller's own array, not a copy; the same holds for the resource and
    // channel events below.
    m_sessSink->OnRosterUpdate(aCount, aRosters);
}

void CConfSession::OnUpdateResource(unsigned aCount, CUpdateResource const* aResources) {
    RT_ASSERTE_RETURN_VOID(m_sessSink);
    m_sessSink->OnUpdateResource(aCount, aResources);
}

void CConfSession::OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) {
    RT_ASSERTE_RETURN_VOID(m_sessSink);
    m_sessSink->OnChannelUpdate(aCount, aChannels);
}

void CConfSession::OnUserStatus(COrvoSID const& aSrcID, COrvoSID const& aUpdatedID, unsigned aOldStatus,
                                unsigned aNewStatus) {
    RT_ASSERTE_RETURN_VOID(m_sessSink);
    m_sessSink->OnUserStatus(aSrcID, aUpdatedID, aOldStatus, aNewStatus);
}

void CConfSession::OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                                 unsigned aDataFlag, unsigned aLength, unsigned char* aData, unsigned aLost) {
    DeliverData(aSrcID, aDstID, aPriority, aDataFlag, aLength, aData, aLost, m_securityBuffer);
}

// Takes the buffer as a parameter, so a caller can decrypt into one other than m_securityBuffer.
// With encryption on, the sink's pointer leads into that buffer, so the sink has to copy what it
// wants to keep. Without it the received bytes are passed on as they are.
void CConfSession::DeliverData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                               unsigned aDataFlag, unsigned aLength, unsigned char* aData, unsigned aLost,
                               CSecurityBuffer& aBuffer) {
    RT_ASSERTE_RETURN_VOID(m_sessSink);
    if (!m_encryptData) {
        m_sessSink->OnReceiveData(aSrcID, aDstID, aPriority, aDataFlag, aLength, aData, aLost);
        return;
    }
    unsigned char* plain = nullptr;
    unsigned plainLength = 0;
    // Data that cannot be decrypted does not reach the sink in any form; the trace is its only
    // sign.
    if (RT_FAILED(CryptData_i(0, aData, aLength, plain, plainLength, aBuffer))) {
        RT_WARNING_TRACE_THIS("CConfSession::OnReceiveData, dropped undecryptable data, sess type="
                              << m_key.GetType() << ",length=" << aLength);
        return;
    }
    m_sessSink->OnReceiveData(aSrcID, aDstID, aPriority, aDataFlag, plainLength, plain, aLost);
}

void CConfSession::OnQueryUserID(COrvoSID const& aNodeID, COrvoSID const& aUserID) {
    RT_ASSERTE_RETURN_VOID(m_sessSink);
    m_sessSink->OnQueryUserID(aNodeID, aUserID);
}

void CConfSession::OnUpdateVideo(unsigned) {}

// ---- clearing

void CConfSession::SessClearData() {
    RT_INFO_TRACE_THIS("CConfSession::SessClearData, sess type=" << m_key.GetType());
    Clear();
}

// Brings the session back to the state in which Enroll is allowed. The sink, the conference, the
// key and m_serverID are left alone, so a later Enroll sends the last known server ID and still
// has a sink. Freeing the security buffer makes pointers from CryptData_i invalid.
void CConfSession::Clear() {
    m_status = SESSION_STATUS_NONE;
    m_topID.Clear();
    m_selfRoster = CSessRosterInfo();
    m_encryptData = 0;
    m_securityBuffer.Free();
    m_enrollFlag = 0;
}
