/*
 * Moves a session's file blocks between the component and the conference's share-data file
 * service. A typical operation checks enrolment, moves itself to the conference's thread if it was
 * called elsewhere, fetches the service there and passes the request on under this session's user
 * id. A call posted from another thread returns the result of posting, so a later failure is not
 * in its return value; AllocFileHandle differs, because its caller needs the handle and waits.
 * Outcomes of shares and retrieves come back through the two confirm methods to m_dataSink, so
 * OpenWithShareSink has to precede them. m_encryptShare decides in both directions whether block
 * bytes pass through CryptData_i.
 */
#include "sdsession.h"

#include "ISDFileService.h"
#include "RtDebug.h"
#include "RtFunctor.h"
#include "RtLog.h"
#include "conference.h"

// A new session has no sink and leaves blocks unencrypted until OpenWithShareSink and SetOption
// say otherwise; SessClearData goes back to the same two values.
CConfSDSession::CConfSDSession(CConference& aConference, CSessionKey const& aKey)
    : CConfSession(aConference, aKey), m_dataSink(nullptr), m_encryptShare(0) {}

CConfSDSession::~CConfSDSession() = default;

// ---- the ready check

int CConfSDSession::CheckEnrolled() const {
    // Any status but enrolled gives RT_ERROR_INVALID_STATE. An operation posted from another
    // thread passes this check twice, before posting and again when it runs, because the session
    // may have left the conference in between.
    RT_ASSERTE_RETURN(m_status == SESSION_STATUS_ENROLLED, RT_ERROR_INVALID_STATE);
    return RT_OK;
}

int CConfSDSession::ReadyService(CRtAutoPtr<ISDFileService>& aService) {
    int rv = CheckEnrolled();
    if (RT_FAILED(rv)) return rv;
    // A missing conference leaves aService as it came in, so callers pass an empty pointer: the
    // check below then reports both a missing conference and a conference without a file service
    // as an invalid state.
    if (m_conference) aService = m_conference->GetFileService();
    RT_ASSERTE_RETURN_TEXT(aService.Get(), "m_conference.GetFileService()", RT_ERROR_INVALID_STATE);
    return RT_OK;
}

// ---- IShareData

int CConfSDSession::OpenWithShareSink(IShareDataSink* aSink) {
    RT_INFO_TRACE_THIS("CConfSDSession::OpenWithShareSink, sess type="
                       << m_key.GetType() << ",status=" << m_status << ": m_dataSink=" << (void*)m_dataSink
                       << ",pSink=" << (void*)aSink);
    // The sink is kept as a plain pointer and no reference is taken here, so it must outlive its
    // use by the confirm methods or be replaced. A second call simply replaces the first sink, and
    // null switches confirmations off.
    m_dataSink = aSink;
    return RT_OK;
}

int CConfSDSession::AllocFileHandle(unsigned& aFileHandle, CRtString const& aFileName, unsigned aBegBlockId,
                                    unsigned aBlockNum) {
    int rv = CheckEnrolled();
    if (RT_FAILED(rv)) return rv;
    // On the conference's own thread the work is done directly; posting to itself and waiting for
    // the answer would have the thread wait for itself.
    if (OnConferenceThread()) {
        AllocFileHandle_i(aFileHandle, aFileName, aBegBlockId, aBlockNum, rv);
        return rv;
    }
    // The file service belongs to the conference's thread: the caller waits for the handle.
    rv = RT_ERROR_FAILURE;
    // The last argument is 0 here, where the caller waits, and 1 where a call is only posted. A
    // failure to send takes precedence over rv, since the allocation then never ran.
    int sent = ToConferenceThread(
        Bind::bind(CRtBindAutoPtrWrapper<CConfSDSession>(this), &CConfSDSession::AllocFileHandle_i,
                   aFileHandle, aFileName, aBegBlockId, aBlockNum, rv),
        0);
    return RT_FAILED(sent) ? sent : rv;
}

// Runs on the conference's thread and reports through aResult, because a bound call has no return
// value to hand back. The handle is meaningful only when aResult is RT_OK.
void CConfSDSession::AllocFileHandle_i(unsigned& aFileHandle, CRtString const& aFileName,
                                       unsigned aBegBlockId, unsigned aBlockNum, int& aResult) {
    CRtAutoPtr<ISDFileService> service;
    aResult = ReadyService(service);
    // Past this point m_conference is known to be set: service started empty, and ReadyService
    // fills it only from an existing conference.
    if (RT_FAILED(aResult)) return;
    // A sub-conference's file keeps the main conference's handle and cache file.
    CRtAutoPtr<CConference> main(m_conference->GetMainConference());
    CRtAutoPtr<ISDFileService> mainService;
    if (main.Get()) mainService = main->GetFileService();
    // The main conference's service allocates when there is one; otherwise this conference's own
    // service does. The handle therefore comes from a single allocator for the main conference and
    // its sub-conferences.
    ISDFileService& allocator = mainService.Get() ? *mainService.Get() : *service.Get();
    aFileHandle = allocator.GetNewFileID(aFileName, aBegBlockId, aBlockNum);
    // Zero is the service's sign that no handle could be given, so it must not be passed on as a
    // valid one.
    if (aFileHandle == 0) {
        RT_WARNING_TRACE_THIS("CConfSDSession::AllocFileHandle, no free file handle, fileName=" << aFileName);
        aResult = RT_ERROR_FAILURE;
        return;
    }
    if (mainService.Get()) {
        // The handle was allocated in the main conference's service, so this conference's service
        // has to be told of it, together with the main service's FM file id, before blocks are
        // shared under it here.
        service->SnapshotFile(aFileHandle, mainService->GetFMFileID(aFileHandle));
        RT_INFO_TRACE_THIS("CConfSDSession::AllocFileHandle from main conference: fileHandle="
                           << aFileHandle << ",fileName=" << aFileName << ",begBlockId=" << aBegBlockId
                           << ",blockNum=" << aBlockNum);
    } else {
        RT_INFO_TRACE_THIS("CConfSDSession::AllocFileHandle: fileHandle="
                           << aFileHandle << ",fileName=" << aFileName << ",begBlockId=" << aBegBlockId
                           << ",blockNum=" << aBlockNum);
    }
    aResult = RT_OK;
}

// Called on the conference's thread it shares at once and returns the service's result. From
// another thread it copies the bytes, posts SendShareData_Async, which calls back into this method
// on the right thread, and returns only the result of posting.
int CConfSDSession::SendShareData(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength,
                                  unsigned char* aData, int aForce2Server) {
    int rv = CheckEnrolled();
    if (RT_FAILED(rv)) return rv;
    // The bytes come from the component: a length without data is never read.
    RT_ASSERTE_RETURN(aData || aLength == 0, RT_ERROR_INVALID_ARG);
    if (!OnConferenceThread()) {
        // The caller may reuse or free aData as soon as this method returns, which can be before
        // the posted call runs, so the bytes have to travel in a block of their own.
        CRtMessageBlock* copy = CopyOf(aLength, aData);
        RT_ASSERTE_RETURN(copy, RT_ERROR_OUT_OF_MEMORY);
        // The functor keeps its own copy of the chain; ours goes at once.
        Function::Functor* call =
            Bind::bind(CRtBindAutoPtrWrapper<CConfSDSession>(this), &CConfSDSession::SendShareData_Async,
                       aFileHandle, aBlockHandle, aForce2Server, CRtBindMessageBlockWrapper(copy));
        copy->DestroyChained();
        return ToConferenceThread(call, 1);
    }
    CRtAutoPtr<ISDFileService> service;
    rv = ReadyService(service);
    if (RT_FAILED(rv)) return rv;
    RT_INFO_TRACE_THIS("CConfSDSession::SendShareData, sess type="
                       << m_key.GetType() << ",status=" << m_status << ": fileHandle=" << aFileHandle
                       << ",blockHandle=" << aBlockHandle << ",lpData=" << (void*)aData
                       << ",length=" << aLength << ",force2Server=" << aForce2Server);
    return SendShareData_i(*service.Get(), aFileHandle, aBlockHandle, aLength, aData, aForce2Server);
}

void CConfSDSession::SendShareData_Async(unsigned aFileHandle, unsigned aBlockHandle, int aForce2Server,
                                         CRtMessageBlock* aData) {
    RT_ASSERTE_RETURN_VOID(aData);
    // The chain is joined into one local string because the file service takes a single contiguous
    // buffer. The string lives until SendShareData returns. An empty one is passed as null with
    // length 0, which the argument check there accepts.
    CRtString bytes = aData->FlattenChained();
    int rv =
        SendShareData(aFileHandle, aBlockHandle, static_cast<unsigned>(bytes.size()),
                      bytes.empty() ? nullptr : reinterpret_cast<unsigned char*>(&bytes[0]), aForce2Server);
    // The original caller has long had its answer by now, so the log is the only place where a
    // late failure shows.
    if (RT_FAILED(rv)) RT_WARNING_TRACE_THIS("CConfSDSession::SendShareData_Async, share failed, rv=" << rv);
}

// Encrypts the block when the option is on, then hands it to the service at normal priority. Runs
// after ReadyService, on the conference's thread.
int CConfSDSession::SendShareData_i(ISDFileService& aService, unsigned aFileHandle, unsigned aBlockHandle,
                                    unsigned aLength, unsigned char* aData, int aForce2Server) {
    // An empty block carries nothing to hide; a block that cannot be encrypted is not shared at all.
    if (m_encryptShare && aLength && aData) {
        // The same buffer is passed as source and destination. For a posted call that buffer is
        // the local string of SendShareData_Async; for a direct call it is the caller's own.
        int rv = CryptData_i(1, aData, aLength, aData, aLength, m_securityBuffer);
        if (RT_FAILED(rv)) return rv;
    }
    return aService.ShareBlock(GetUserID(), aFileHandle, aBlockHandle, aLength, aData, SDDATA_PRIORITY_NORMAL,
                               aForce2Server);
}

int CConfSDSession::ResendShareData(unsigned, unsigned) {
    int rv = CheckEnrolled();
    return RT_FAILED(rv) ? rv : RT_ERROR_NOT_IMPLEMENTED;
}

int CConfSDSession::SetFirstShareData(unsigned aFileHandle, unsigned aBlockHandle) {
    CRtAutoPtr<ISDFileService> service;
    int rv = Enter(service, &CConfSDSession::SetFirstShareData, aFileHandle, aBlockHandle);
    // An empty service means there is nothing to do here, either because a check failed or because
    // the call was posted; rv tells which. Testing rv instead would let a successfully posted call
    // run on the wrong thread with a null service. The operations below follow the same pattern.
    if (!service.Get()) return rv;
    RT_INFO_TRACE_THIS("CConfSDSession::SetFirstShareData, sess type="
                       << m_key.GetType() << ",status=" << m_status << ": fileHandle=" << aFileHandle
                       << ",blockHandle=" << aBlockHandle);
    return service->ShareBlockFirst(aFileHandle, aBlockHandle);
}

int CConfSDSession::CancelShareData(unsigned aFileHandle, unsigned aStartBlockHandle, unsigned aNumberBlock) {
    CRtAutoPtr<ISDFileService> service;
    int rv = Enter(service, &CConfSDSession::CancelShareData, aFileHandle, aStartBlockHandle, aNumberBlock);
    if (!service.Get()) return rv;
    RT_INFO_TRACE_THIS("CConfSDSession::CancelShareData, sess type="
                       << m_key.GetType() << ",status=" << m_status << ": fileHandle=" << aFileHandle
                       << ",startBlockHandle=" << aStartBlockHandle << ",numberBlock=" << aNumberBlock);
    // The limit itself is still handled block by block: 65536 blocks go through the loop, 65537
    // cancel the whole file. This bounds the time the conference's thread spends here, at the
    // price of cancelling blocks outside the range too.
    if (aNumberBlock > MAX_BLOCK_RANGE) {
        RT_WARNING_TRACE_THIS("CConfSDSession::CancelShareData, so large block number: numberBlock="
                              << aNumberBlock << ". cancel all file.");
        service->CancelShare(aFileHandle);
        return RT_OK;
    }
    // The range is half open: start 10 and number 3 cancel blocks 10, 11 and 12. A number of 0
    // cancels nothing and still gives RT_OK.
    for (unsigned i = 0; i < aNumberBlock; ++i) service->CancelShare(aFileHandle, aStartBlockHandle + i);
    return RT_OK;
}

int CConfSDSession::CancelAllShareData(unsigned aFileHandle) {
    CRtAutoPtr<ISDFileService> service;
    int rv = Enter(service, &CConfSDSession::CancelAllShareData, aFileHandle);
    if (!service.Get()) return rv;
    RT_INFO_TRACE_THIS("CConfSDSession::CancelAllShareData, sess type="
                       << m_key.GetType() << ",status=" << m_status << ": fileHandle=" << aFileHandle);
    // Without a block handle the service cancels the shares of the whole file.
    service->CancelShare(aFileHandle);
    return RT_OK;
}

int CConfSDSession::RetrieveShareData(unsigned aFileHandle, unsigned aStartBlockHandle, unsigned aNumberBlock,
                                      RetrivePriviledge aPriviledge, int aFlag) {
    CRtAutoPtr<ISDFileService> service;
    int rv = Enter(service, &CConfSDSession::RetrieveShareData, aFileHandle, aStartBlockHandle, aNumberBlock,
                   aPriviledge, aFlag);
    if (!service.Get()) return rv;
    RT_INFO_TRACE_THIS("CConfSDSession::RetrieveShareData, sess type="
                       << m_key.GetType() << ",status=" << m_status << ": fileHandle=" << aFileHandle
                       << ",startBlockHandle=" << aStartBlockHandle << ",numberBlock=" << aNumberBlock
                       << ",priviledge=" << aPriviledge << ",m_userID=" << GetUserID());
    // Unlike the cancel operations, an oversized range is refused rather than widened to the whole
    // file, as widening would request more data than was asked for.
    if (aNumberBlock > MAX_BLOCK_RANGE) {
        RT_WARNING_TRACE_THIS(
            "CConfSDSession::RetrieveShareData, so large block number: numberBlock=" << aNumberBlock);
        return RT_ERROR_INVALID_ARG;
    }
    // The component's normal urgency is the share-data layer's default.
    SDDataPriority const priority = aPriviledge == RETRIVE_PRIVILEDGE_NORMAL
                                        ? SDDATA_PRIORITY_NORMAL
                                        : static_cast<SDDataPriority>(static_cast<unsigned>(aPriviledge));
    // One request goes out per block. RT_OK says that the requests were made, not that data
    // arrived; the bytes come later through OnRetrieveShareDataConfirm.
    for (unsigned i = 0; i < aNumberBlock; ++i)
        service->RetrieveBlock(GetUserID(), aFileHandle, aStartBlockHandle + i, priority);
    return RT_OK;
}

int CConfSDSession::CancelRetriveData(unsigned aFileHandle, unsigned aStartBlockHandle, unsigned aNumberBlock,
                                      int aFlag) {
    CRtAutoPtr<ISDFileService> service;
    int rv = Enter(service, &CConfSDSession::CancelRetriveData, aFileHandle, aStartBlockHandle, aNumberBlock,
                   aFlag);
    if (!service.Get()) return rv;
    RT_INFO_TRACE_THIS("CConfSDSession::CancelRetriveData, sess type="
                       << m_key.GetType() << ",status=" << m_status << ": fileHandle=" << aFileHandle
                       << ",startBlockHandle=" << aStartBlockHandle << ",numberBlock=" << aNumberBlock
                       << ",flag=" << aFlag);
    if (aNumberBlock > MAX_BLOCK_RANGE) {
        RT_WARNING_TRACE_THIS("CConfSDSession::CancelRetriveData, so large block number: numberBlock="
                              << aNumberBlock << ". cancel all file.");
        // This form names no block and covers the file. aFlag is the service's last argument in
        // both forms, the place where CancelAllRetriveData passes its aRemoveCache.
        service->CancelRetrieve(GetUserID(), aFileHandle, aFlag);
        return RT_OK;
    }
    for (unsigned i = 0; i < aNumberBlock; ++i)
        service->CancelRetrieve(GetUserID(), aFileHandle, aStartBlockHandle + i, aFlag);
    return RT_OK;
}

int CConfSDSession::CancelAllRetriveData(unsigned aFileHandle, int aRemoveCache) {
    CRtAutoPtr<ISDFileService> service;
    int rv = Enter(service, &CConfSDSession::CancelAllRetriveData, aFileHandle, aRemoveCache);
    if (!service.Get()) return rv;
    RT_INFO_TRACE_THIS("CConfSDSession::CancelAllRetriveData, sess type="
                       << m_key.GetType() << ",status=" << m_status << ": fileHandle=" << aFileHandle
                       << ", removeCache=" << aRemoveCache);
    service->CancelRetrieve(GetUserID(), aFileHandle, aRemoveCache);
    return RT_OK;
}

// ---- the file service's confirmations

void CConfSDSession::OnSendShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, int aResult) {
    RT_INFO_TRACE_THIS("CConfSDSession::OnSendShareDataConfirm, sess type="
                       << m_key.GetType() << ",fileHandle=" << aFileHandle << ",blockHandle=" << aBlockHandle
                       << ",aResult=" << aResult);
    // After SessClearData, or before a sink was set, a late confirmation from the service stops
    // here.
    RT_ASSERTE_RETURN_VOID(m_dataSink);
    // The sink may release the session from inside its callback; this reference keeps the object
    // alive until the call has returned.
    CRtAutoPtr<CConfSession> self(this);
    m_dataSink->OnSendShareDataConfirm(aFileHandle, aBlockHandle, aResult);
}

void CConfSDSession::OnRetrieveShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength,
                                                unsigned char* aData) {
    RT_INFO_TRACE_THIS("CConfSDSession::OnRetrieveShareDataConfirm, sess type="
                       << m_key.GetType() << ",fileHandle=" << aFileHandle << ",blockHandle=" << aBlockHandle
                       << ",length=" << aLength);
    RT_ASSERTE_RETURN_VOID(m_dataSink);
    // A block that cannot be decrypted is confirmed empty, as a failed read is.
    if (m_encryptShare && aLength && aData) CryptData_i(0, aData, aLength, aData, aLength, m_securityBuffer);
    CRtAutoPtr<CConfSession> self(this);
    m_dataSink->OnRetrieveShareDataConfirm(aFileHandle, aBlockHandle, aLength, aData);
}

// ---- options and clearing

int CConfSDSession::SetOption(unsigned aOptType, void* aValue) {
    // Options other than block encryption belong to the base session.
    if (aOptType != SESSION_OPTION_SHARE_ENCRYPT) return CConfSession::SetOption(aOptType, aValue);
    RT_INFO_TRACE_THIS("CConfSDSession::SetOpt, sess type=" << m_key.GetType() << ",optType=" << aOptType);
    RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
    // aValue must point to an int. Any value but zero turns encryption on for blocks shared from
    // now on and decryption for blocks confirmed from now on, so the sides of a share need to
    // agree on it.
    m_encryptShare = *static_cast<int*>(aValue);
    return RT_OK;
}

int CConfSDSession::GetOption(unsigned aOptType, void* aValue) {
    if (aOptType != SESSION_OPTION_SHARE_ENCRYPT) return CConfSession::GetOption(aOptType, aValue);
    RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
    *static_cast<int*>(aValue) = m_encryptShare;
    return RT_OK;
}

void CConfSDSession::SessClearData() {
    RT_INFO_TRACE_THIS("CConfSDSession::SessClearData, sess type=" << m_key.GetType());
    // The sink is dropped before the base class clears its part, so a confirmation that arrives
    // during or after the clearing does not reach a component that may be gone.
    m_dataSink = nullptr;
    m_encryptShare = 0;
    CConfSession::SessClearData();
}
