/*
 * Drives file sharing over a session: public calls start, cancel and delete transfers, timer ticks
 * move the blocks, and session callbacks deliver the answers. An upload queues its blocks at once
 * and each tick sends one. A download has one block under way at a time: a tick asks for it, and
 * the confirm writes it and queues the next. The engine holds what all of them share: the session,
 * both file lists, the task queues and the state. Attach must come first, and ticks stay idle
 * until the enrolment is confirmed.
 */
#include "Ft.h"

#include "FtNames.h"
#include "RtLog.h"

namespace {

// Both transfer timers use this interval, and a tick handles at most one block, so it also bounds
// the transfer rate.
const CRtTimeValue kTickInterval(0, 1000);

// A number has its meaning only together with the call that reports it: 1 is a cancelled upload, a
// refused retrieve cancel, a cancelled download or a missing file record.
enum {
    FT_OK = 0,
    FT_DOWNLOAD_STARTED = 2,
    FT_UPLOAD_CANCELLED = 1,
    FT_UPLOAD_CANCEL_REFUSED = 2,
    FT_RETRIEVE_CANCEL_REFUSED = 1,
    FT_DOWNLOAD_CANCELLED = 1,
    FT_NO_SUCH_FILE_INFO = 1,
    FT_ERROR_TOO_LARGE = 10020,
    FT_ERROR_NO_FILE = 10021,
    FT_ERROR_NO_HANDLE = 10022,
    FT_ERROR_UNREADABLE = 10023,
};

}  // namespace

CFt::CFt() : m_engine(new CSendOrRece) {}

// The timers call back into this object, so they are cancelled before its members go.
CFt::~CFt() {
    RT_INFO_TRACE_THIS("CFt::StopUploadTimer");
    m_uploadTimer.Cancel();
    m_downloadTimer.Cancel();
    m_searchTimer.Cancel();
}

int CFt::SetSink(IFtSink* aSink) {
    m_engine->SetSink(aSink);
    return 0;
}

int CFt::FT_Set_MaxFileSize(int aMegabytes) {
    // A negative limit lets nothing through, as the product of a signed count would.
    unsigned long long megabytes = aMegabytes > 0 ? static_cast<unsigned long long>(aMegabytes) : 0;
    // The product is formed in 64 bits, since 4096 megabytes would already overflow 32.
    m_engine->SetMaxFileSize(megabytes * 1048576ULL);
    return 0;
}

int CFt::FT_Set_TransferConfig(int /*aUnused*/, int aBlockKilobytes, int aMaxMegabytes) {
    FT_Set_MaxFileSize(aMaxMegabytes);
    bool inRange = aBlockKilobytes >= 1 && aBlockKilobytes <= static_cast<int>(MAX_BLOCK_KILOBYTES);
    // A value of 1 gives 1024 bytes; 0 or anything above MAX_BLOCK_KILOBYTES gives the default. An
    // upload takes the size when it is created, so a later change does not affect those under way.
    m_dwBlockSize = inRange ? static_cast<unsigned>(aBlockKilobytes) * 1024 : DEFAULT_BLOCK_SIZE;
    return 0;
}

int CFt::FT_init(int aUnused, int aBlockKilobytes, int aMaxMegabytes) {
    return FT_Set_TransferConfig(aUnused, aBlockKilobytes, aMaxMegabytes);
}

void CFt::StartTickTimer(CRtTimerWrapper& aTimer) { aTimer.Schedule(this, kTickInterval); }

// The ticks ask this before they pop a task, so tasks stay queued while there is no enrolled
// session. It also lets them use GetSession without a null check.
bool CFt::CanTick() const {
    return m_engine->GetSession() && m_engine->GetState() == CSendOrRece::STATE_ENROLLED;
}

// Uploading.

int CFt::FT_Update_File(std::string aPath, int& aHandle, int aSize, std::string aDescription) {
    // The timer is started even if the upload is then refused; a tick that finds no task simply
    // returns.
    StartTickTimer(m_uploadTimer);
    int result = StartUpload(aPath, aHandle, aSize, aDescription);
    // A refusal before a handle is allocated reports whatever value the caller passed in aHandle.
    m_engine->UpReturn(result, aHandle);
    return result;
}

int CFt::StartUpload(CRtString const& aPath, int& aHandle, int aSize, CRtString const& aDescription) {
    // A size of zero or less passes this test and is refused further down, where it is compared
    // with the file.
    if (aSize > 0 && static_cast<unsigned long long>(aSize) > m_engine->GetMaxFileSize()) return FT_ERROR_TOO_LARGE;
    if (!CSendOrRece::IsFileExist(aPath)) return FT_ERROR_NO_FILE;
    ISessionClient* session = m_engine->GetSession();
    if (!session) return RT_ERROR_NOT_INITIALIZED;
    // A path already being shared yields its existing handle and success; nothing is queued twice.
    if (CUploadFileList* same = m_engine->FindUpload(aPath)) {
        aHandle = static_cast<int>(same->GetHandle());
        return FT_OK;
    }
    unsigned handle = 0;
    if (session->AllocFileHandle(handle, CRtString(), 1, 0) != 0) return FT_ERROR_NO_HANDLE;
    aHandle = static_cast<int>(handle);
    std::unique_ptr<CUploadFileList> list(new (std::nothrow) CUploadFileList(
        LocalTimeText(), aPath, aDescription, handle, static_cast<unsigned>(aSize), m_dwBlockSize));
    // Blocks and the announced size follow the given size: it must be the file's, or every
    // receiver would get a short or padded file. An empty file has no block to announce it by.
    if (!list || !list->IsOpened() || aSize <= 0 || list->GetSizeOnDisk() != aSize) return FT_ERROR_UNREADABLE;
    // The engine owns the list from here on and the local pointer is empty, so only the returned
    // reference may be used.
    CUploadFileList& upload = m_engine->AddUpload(std::move(list));
    upload.Rate().Restart();

    tagConfQXFileInfo record;
    record.UpdateUser = m_engine->OwnUserName();
    record.uploadtime = upload.GetUploadTime();
    record.fileName = GetFileName(aPath);
    record.nFileID = handle;
    record.strDescription = aDescription;
    record.saveFileName = record.fileName;
    record.nFileSize = upload.GetFileSize();
    record.IsMySelf = 1;
    m_engine->AddRecord(record);
    // Queued last, because UploadTick drops a block whose upload it cannot find.
    m_engine->QueueUploadBlocks(upload, false);
    return FT_OK;
}

int CFt::FT_Cancel_UpdateFile(int aHandle) {
    unsigned handle = static_cast<unsigned>(aHandle);
    if (!m_engine->FindUpload(handle)) return RT_ERROR_NOT_FOUND;
    if (ISessionClient* session = m_engine->GetSession()) {
        int result = session->CancelAllShareData(handle);
        // The session's refusal changes only the reported code, 2 instead of 1; the upload is
        // withdrawn either way.
        m_engine->UpReturn(result == 0 ? FT_UPLOAD_CANCELLED : FT_UPLOAD_CANCEL_REFUSED, aHandle);
    }
    return m_engine->WithdrawUpload(handle);
}

void CFt::UploadTick() {
    if (!CanTick()) return;
    std::unique_ptr<TASK_ITEM> task = m_engine->PopUploadTask();
    if (!task) return;
    unsigned handle = static_cast<unsigned>(task->handle);
    CUploadFileList* upload = m_engine->FindUpload(handle);
    // The upload may have been withdrawn while its block waited; the block is then dropped with
    // the task.
    if (!upload) return;
    unsigned length = static_cast<unsigned>(task->bytes.size());
    int result = m_engine->GetSession()->SendShareData(handle, static_cast<unsigned>(task->block), length,
                                                         task->bytes.data(), 1);
    if (result != 0) return RetryUpload(std::move(task), result);
    // The sent length includes the block header, which must not count towards the file's speed.
    unsigned fileBytes = length - _FT_DATA_BLOCK::HEADER_LENGTH;
    m_engine->SetUploadSpeed(upload->Rate().Sample(fileBytes, m_engine->GetUploadSpeed()));
    m_engine->ConfirmUploadBlock(handle, static_cast<unsigned>(task->block));
}

// A refused block waits behind the others; one refused too often ends its upload.
void CFt::RetryUpload(std::unique_ptr<TASK_ITEM> aTask, int aResult) {
    RT_WARNING_TRACE_THIS("CFt::RetryUpload, send refused, handle=" << aTask->handle << ",block=" << aTask->block
                                                                     << ",ret=" << aResult);
    // The count is raised before the test: with a limit of 3 and a count starting at 0, three
    // refusals requeue the block and the fourth ends the upload.
    if (++aTask->retries <= CSendOrRece::MAX_BLOCK_RETRIES) return m_engine->PushUploadTask(std::move(aTask));
    unsigned handle = static_cast<unsigned>(aTask->handle);
    m_engine->GetSession()->CancelAllShareData(handle);
    m_engine->WithdrawUpload(handle);
    m_engine->UpReturn(aResult, aTask->handle);
}

// Downloading.

int CFt::FT_DownLoad_File(int aHandle, std::string aSavePath) {
    StartTickTimer(m_downloadTimer);
    int result = StartDownload(aHandle, aSavePath);
    // A successful start is reported as 2 but returned to the caller as 0.
    m_engine->DownReturn(result == FT_OK ? FT_DOWNLOAD_STARTED : result, aHandle);
    return result;
}

int CFt::StartDownload(int aHandle, CRtString const& aSavePath) {
    if (!m_engine->GetSession()) return RT_ERROR_NOT_INITIALIZED;
    CDownloadFileList* download = m_engine->FindDownload(static_cast<unsigned>(aHandle));
    if (!download) return RT_ERROR_NOT_FOUND;
    // Completion leaves the active flag set, so a finished file is also refused here until its
    // download is cancelled.
    if (download->IsActive()) return RT_ERROR_FOUND;
    // Init empties the save file, so the refusals above have to come before it.
    if (download->Init(aSavePath) != 0) return RT_ERROR_FAILURE;
    download->Rate().Restart();
    // The count may be left over from an earlier attempt and would shorten this one.
    download->Retries() = 0;
    // A task left from a cancelled start would fetch its block into the new file's first place.
    m_engine->DropDownloadTasks(download->GetHandle());
    SendFetchNotice(*download);
    // Only the first block is queued; each confirmed block queues its successor.
    m_engine->QueueRetrieve(download->GetHandle(), download->GetFirstBlock());
    return FT_OK;
}

// The owner knows the file by its announced name, so that is sent, encrypted, and not GetName,
// which is the local save path by now.
int CFt::SendFetchNotice(CDownloadFileList& aDownload) {
    CFTPduShareFileResponse notice(m_engine->EncryptData(aDownload.GetAnnouncedName()), aDownload.GetHandle(), 0,
                                   CRtString());
    return m_engine->SendPdu(notice, aDownload.GetOwner());
}

int CFt::FT_Cancel_DownLoadFile(int aHandle) {
    CDownloadFileList* download = m_engine->FindDownload(static_cast<unsigned>(aHandle));
    if (!download) return RT_ERROR_NOT_FOUND;
    if (ISessionClient* session = m_engine->GetSession()) {
        int result = session->CancelAllRetriveData(download->GetHandle(), 0);
        // With a session there are two reports: first 0 or 1 for the retrieve, then 1 for the
        // cancelled download. Without one only the second is made.
        m_engine->DownReturn(result == 0 ? FT_OK : FT_RETRIEVE_CANCEL_REFUSED, aHandle);
    }
    download->Cancel();
    m_engine->DownReturn(FT_DOWNLOAD_CANCELLED, aHandle);
    CFTPduFileStatus status(m_engine->EncryptData(download->GetAnnouncedName()), download->GetHandle(),
                            CFTPduFileStatus::FILE_STATUS_DOWNLOAD_CANCELLED);
    return m_engine->SendPdu(status, download->GetOwner());
}

void CFt::DownloadTick() {
    if (!CanTick()) return;
    std::unique_ptr<TASK_ITEM> task = m_engine->PopDownloadTask();
    if (!task) return;
    CDownloadFileList* download = m_engine->FindDownload(static_cast<unsigned>(task->handle));
    if (!download || !download->IsActive()) return;
    unsigned block = static_cast<unsigned>(task->block);
    // Set before the request goes out, because the confirm handler ignores any block other than
    // this one.
    download->SetRequestedBlock(block);
    int result = m_engine->GetSession()->RetrieveShareData(download->GetHandle(), block, 1,
                                                             IShareData::RETRIVE_PRIVILEDGE_DEFAULT, 1);
    if (result != 0) RetryBlock(*download, block);
}

// Checks the answer before anything is written, so a bad block leaves the save file unchanged and
// can be asked for again.
bool CFt::IsUsableBlock(CDownloadFileList& aDownload, unsigned char const* aData, unsigned aLength,
                        _FT_DATA_BLOCK& aHeader) const {
    if (aLength > _FT_DATA_BLOCK::HEADER_LENGTH + _FT_DATA_BLOCK::DATA_ROOM) return false;
    if (!aHeader.ReadHeader(aData, aLength) || aHeader.flag != 0) return false;
    // Relies on ReadHeader failing for fewer bytes than a header, or the subtraction would wrap.
    // Bytes beyond the stated data length are tolerated and not written.
    if (aHeader.dwDataLen > aLength - _FT_DATA_BLOCK::HEADER_LENGTH) return false;
    // With 2000 of 2500 bytes written, a block of 500 just fits and one of 501 is refused.
    return aDownload.GetFilePos(aDownload.GetRequestedBlock()) + aHeader.dwDataLen <= aDownload.GetFileSize();
}

// An unusable answer is asked for again; one unusable too often ends the download.
void CFt::RetryBlock(CDownloadFileList& aDownload, unsigned aBlock) {
    RT_WARNING_TRACE_THIS("CFt::RetryBlock, handle=" << aDownload.GetHandle() << ",block=" << aBlock);
    // Refused requests and unusable answers share this count, which returns to 0 with each block
    // written, so the limit applies to a single block.
    if (++aDownload.Retries() <= CSendOrRece::MAX_BLOCK_RETRIES) {
        return m_engine->QueueRetrieve(aDownload.GetHandle(), aBlock);
    }
    m_engine->FailDownload(aDownload, RT_ERROR_FAILURE);
}

void CFt::OnRetrieveShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength,
                                     unsigned char* aData) {
    CDownloadFileList* download = m_engine->FindDownload(aFileHandle);
    if (!download || !download->IsActive()) return;
    // A late or repeated answer ends here and neither costs a retry nor disturbs the block under
    // way.
    if (aBlockHandle != download->GetRequestedBlock()) {
        RT_WARNING_TRACE_THIS("CFt::OnRetrieveShareDataConfirm, block not requested, handle="
                              << aFileHandle << ",block=" << aBlockHandle);
        return;
    }
    // An empty answer is asked for again without using up a retry.
    if (!aLength || !aData) return m_engine->QueueRetrieve(aFileHandle, aBlockHandle);
    _FT_DATA_BLOCK header;
    if (!IsUsableBlock(*download, aData, aLength, header)) return RetryBlock(*download, aBlockHandle);
    download->SetLastReceived(aBlockHandle);
    unsigned short percent = 0;
    int result = download->Write(aBlockHandle, aData + _FT_DATA_BLOCK::HEADER_LENGTH, header.dwDataLen, percent);
    // RT_ERROR_PARTIAL_DATA is the normal result while blocks are still to come.
    if (result != 0 && result != RT_ERROR_PARTIAL_DATA) return m_engine->FailDownload(*download, RT_ERROR_FAILURE);
    download->Retries() = 0;
    m_engine->SetDownloadSpeed(download->Rate().Sample(header.dwDataLen, m_engine->GetDownloadSpeed()));
    int handle = static_cast<int>(aFileHandle);
    if (result == 0) {
        download->SetRequestedBlock(0);
        return m_engine->DownProgress(handle, 100);
    }
    // With 4 blocks the progress is 25, 50 and 75 here, and 100 from the branch above.
    m_engine->DownProgress(handle, percent);
    download->SetRequestedBlock(aBlockHandle + 1);
    if (m_engine->GetSession() && aBlockHandle + 1 <= download->GetLastBlock()) {
        m_engine->QueueRetrieve(aFileHandle, aBlockHandle + 1);
    }
}

// Shared files.

int CFt::FT_Delete_File(int aHandle) {
    unsigned handle = static_cast<unsigned>(aHandle);
    CUploadFileList* upload = m_engine->FindUpload(handle);
    CDownloadFileList* download = upload ? nullptr : m_engine->FindDownload(handle);
    if (!upload && !download) return RT_ERROR_NOT_FOUND;
    if (upload) upload->CloseFile();
    // Someone else's file is forgotten here only; its owner's upload goes on.
    if (download) download->SetAvailable(false);
    // The record goes for both kinds of file, but only an own upload is withdrawn below.
    m_engine->Files().erase(aHandle);
    if (ISessionClient* session = m_engine->GetSession()) session->CancelAllShareData(handle);
    return upload ? m_engine->WithdrawUpload(handle) : FT_OK;
}

int CFt::FT_Get_FileInfo(int aHandle, tagConfQXFileInfo& aRecord) {
    auto found = m_engine->Files().find(aHandle);
    // An unknown handle leaves aRecord untouched.
    if (found == m_engine->Files().end()) return FT_NO_SUCH_FILE_INFO;
    aRecord = found->second;
    return 0;
}

int CFt::FT_CleanUpFileList() {
    std::vector<int> handles;
    // The handles are copied first, since FT_Delete_File erases from this map and would invalidate
    // the loop's iterator.
    for (auto const& file : m_engine->Files()) handles.push_back(file.first);
    for (int handle : handles) FT_Delete_File(handle);
    // Removes records that belong to neither an upload nor a download, which FT_Delete_File leaves
    // in place.
    m_engine->Files().clear();
    return 0;
}

// Session binding.

int CFt::Attach(ISessionClient* aSession) {
    // A null argument enrols again with the session already held; it is an error only when there
    // is none.
    if (aSession) m_engine->SetSession(aSession);
    ISessionClient* session = m_engine->GetSession();
    if (!session) return RT_ERROR_INVALID_ARG;
    // Both sinks are set before Enroll, so this object is listening when the answer comes.
    // Returning 0 means only that enrolment was requested.
    session->OpenWith(this);
    session->OpenWithShareSink(this);
    session->Enroll(0, nullptr, CSessRosterInfo(m_engine->OwnRoster().GetNodeId(), 0, CRtString()), 0);
    return 0;
}

int CFt::Detach(int aReason) {
    // The session is told first, while its pointer is still held.
    if (ISessionClient* session = m_engine->GetSession()) session->Detach(aReason);
    m_engine->ForgetSession();
    return 0;
}

int CFt::SetUserInfo(COrvoRosterInfo const& aInfo) {
    m_engine->OwnRoster() = aInfo;
    return 0;
}

void CFt::OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const&, COrvoSID const& aTopID) {
    // A failed enrolment leaves the state as it was, so the ticks do not begin.
    if (aResult != 0) return;
    m_engine->OwnRoster().SetNodeId(aUserID);
    m_engine->SetNoticeAddress(aTopID);
    // Tested before the state is overwritten below, or a resumed session would look like a new
    // one.
    if (m_engine->GetState() == CSendOrRece::STATE_RESUME) {
        if (m_engine->HasDownloads()) m_searchTimer.Schedule(this, CRtTimeValue(SEARCH_DELAY, 0), 1);
        SearchPendingUploads();
    }
    m_engine->SetState(CSendOrRece::STATE_ENROLLED);
}

void CFt::OnDetach(int aReason) {
    m_engine->ForgetSession();
    m_engine->ClearUpload();
    m_engine->ClearDownload();
    m_engine->ClearTask();
    // A nonzero reason makes the next successful enrolment search for pending transfers; zero
    // makes it a plain start.
    m_engine->SetState(aReason ? CSendOrRece::STATE_RESUME : CSendOrRece::STATE_DETACHED);
}

void CFt::OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) {
    static const unsigned char kAllChannelType = 30;
    for (unsigned i = 0; aChannels && i < aCount; ++i) {
        COrvoChannel const& channel = aChannels[i].GetChannel();
        // Requester, type and name must all match; the first channel that fits is taken and the
        // rest are not looked at.
        if (!aChannels[i].GetRequester().IsEmpty() || channel.GetType() != kAllChannelType ||
            channel.GetName() != "def_channel_all") {
            continue;
        }
        m_engine->SetAllChannel(channel.GetChannelId());
        // Replaces the address that OnEnrollConfirm took from aTopID.
        m_engine->SetNoticeAddress(channel.GetChannelId());
        RT_INFO_TRACE("CFTMgrData::OnChannelUpdate, Get All Channel ID = " << channel.GetChannelId());
        return;
    }
}

// Timers are told apart by their address in this object; an unknown one is ignored.
void CFt::OnTimer(CRtTimerWrapper* aId) {
    if (aId == &m_uploadTimer) return UploadTick();
    if (aId == &m_downloadTimer) return DownloadTick();
    if (aId == &m_searchTimer) return SearchPendingDownloads();
}
