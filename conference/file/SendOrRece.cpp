/*
 * Holds the state of the transfers: the upload and download lists, the file records, two queues of
 * block tasks and the session. An upload moves in batches: QueueUploadBlocks reads blocks and
 * queues them, ConfirmUploadBlock counts a confirmed one and asks for the next batch when the
 * current one is complete, and the last confirm announces the file. Lookups skip uploads that are
 * inactive and downloads that are unavailable. Events for the application are dropped while there
 * is no sink, and sending a message fails with an error while there is no session.
 */
#include "SendOrRece.h"

#include <algorithm>

#include "FileOperator.h"
#include "FtNames.h"
#include "RtLog.h"
#include "UnicodeText.h"

namespace {

// The block size every announcement names, whatever the blocks are.
const unsigned kAnnouncedBlockSize = 65536;

// Entries that aSeen rejects are passed over, so a retired entry does not hide a later one with
// the same handle. The list keeps ownership of the result.
template <class ListT, class SeenT>
auto FindFirst(ListT& aList, unsigned aHandle, SeenT aSeen) -> decltype(aList.front().get()) {
    for (auto& item : aList) {
        if (item->GetHandle() == aHandle && aSeen(*item)) return item.get();
    }
    return nullptr;
}

}  // namespace

CSendOrRece::CSendOrRece() = default;

CSendOrRece::~CSendOrRece() {
    // The sinks go first: a detach that answers at once finds no component half destroyed.
    ISessionClient* session = m_pSession;
    ForgetSession();
    if (session) session->Detach(0);
    m_files.clear();
    ClearTask();
    ClearUpload();
    ClearDownload();
}

// Nothing the session still holds may reach the component after this.
void CSendOrRece::ForgetSession() {
    if (!m_pSession) return;
    m_pSession->OpenWith(nullptr);
    m_pSession->OpenWithShareSink(nullptr);
    m_pSession = nullptr;
}

CRtString CSendOrRece::OwnUserName() const { return Utf16LeToXmlUtf8(m_ownRoster.GetName(), MAX_USER_NAME); }

CUploadFileList* CSendOrRece::FindUpload(unsigned aHandle) {
    return FindFirst(m_uploads, aHandle, [](CUploadFileList const& aUpload) { return aUpload.IsActive(); });
}

CUploadFileList* CSendOrRece::FindUpload(CRtString const& aPath) {
    RT_INFO_TRACE("CFt::FindUpload,filename:" << aPath);
    for (auto& upload : m_uploads) {
        if (upload->IsActive() && upload->GetPath() == aPath) return upload.get();
    }
    return nullptr;
}

CDownloadFileList* CSendOrRece::FindDownload(unsigned aHandle) {
    return FindFirst(m_downloads, aHandle, [](CDownloadFileList const& aDownload) { return aDownload.IsAvailable(); });
}

// The list owns the object through a unique_ptr, so the reference survives later additions and
// ends with DeleteUpload.
CUploadFileList& CSendOrRece::AddUpload(std::unique_ptr<CUploadFileList> aUpload) {
    m_uploads.push_back(std::move(aUpload));
    return *m_uploads.back();
}

CDownloadFileList& CSendOrRece::AddDownload(std::unique_ptr<CDownloadFileList> aDownload) {
    m_downloads.push_back(std::move(aDownload));
    return *m_downloads.back();
}

// Goes by the handle alone, unlike FindUpload, because WithdrawUpload has already made the entry
// inactive by then.
void CSendOrRece::DeleteUpload(unsigned aHandle) {
    auto found = std::find_if(m_uploads.begin(), m_uploads.end(),
                              [aHandle](std::unique_ptr<CUploadFileList> const& aUpload) {
                                  return aUpload->GetHandle() == aHandle;
                              });
    if (found != m_uploads.end()) m_uploads.erase(found);
}

// A snapshot of plain pointers: additions to the list do not disturb a loop over it, but a pointer
// is dead once its upload is deleted.
std::vector<CUploadFileList*> CSendOrRece::ActiveUploads() {
    std::vector<CUploadFileList*> out;
    for (auto& upload : m_uploads) {
        if (upload->IsActive()) out.push_back(upload.get());
    }
    return out;
}

std::vector<CDownloadFileList*> CSendOrRece::AvailableDownloads() {
    std::vector<CDownloadFileList*> out;
    for (auto& download : m_downloads) {
        if (download->IsAvailable()) out.push_back(download.get());
    }
    return out;
}

bool CSendOrRece::IsFileExist(CRtString const& aPath) {
    FileOperatorT file;
    return file.isExist(aPath.c_str(), static_cast<int>(aPath.size())) == 1;
}

void CSendOrRece::PushUploadTask(std::unique_ptr<TASK_ITEM> aTask) {
    CRtMutexGuardT<CRtMutexThread> guard(m_taskMutex);
    m_uploadTasks.push_back(std::move(aTask));
}

void CSendOrRece::PushDownloadTask(std::unique_ptr<TASK_ITEM> aTask) {
    CRtMutexGuardT<CRtMutexThread> guard(m_taskMutex);
    m_downloadTasks.push_back(std::move(aTask));
}

// Tasks leave in the order they were pushed, and null means the queue is empty. The test and the
// removal happen under one lock, so two callers cannot get the same task.
std::unique_ptr<TASK_ITEM> CSendOrRece::Pop(std::deque<std::unique_ptr<TASK_ITEM>>& aQueue) {
    CRtMutexGuardT<CRtMutexThread> guard(m_taskMutex);
    if (aQueue.empty()) return nullptr;
    std::unique_ptr<TASK_ITEM> task = std::move(aQueue.front());
    aQueue.pop_front();
    return task;
}

std::unique_ptr<TASK_ITEM> CSendOrRece::PopUploadTask() { return Pop(m_uploadTasks); }

std::unique_ptr<TASK_ITEM> CSendOrRece::PopDownloadTask() { return Pop(m_downloadTasks); }

void CSendOrRece::QueueRetrieve(unsigned aHandle, unsigned aBlock) {
    std::unique_ptr<TASK_ITEM> task(new (std::nothrow) TASK_ITEM(TASK_ITEM::KIND_DOWNLOAD, static_cast<int>(aHandle),
                                                                 static_cast<int>(aBlock)));
    if (task) PushDownloadTask(std::move(task));
}

void CSendOrRece::Drop(std::deque<std::unique_ptr<TASK_ITEM>>& aQueue, unsigned aHandle) {
    CRtMutexGuardT<CRtMutexThread> guard(m_taskMutex);
    aQueue.erase(std::remove_if(aQueue.begin(), aQueue.end(),
                                [aHandle](std::unique_ptr<TASK_ITEM> const& aTask) {
                                    return aTask->handle == static_cast<int>(aHandle);
                                }),
                 aQueue.end());
}

void CSendOrRece::DropUploadTasks(unsigned aHandle) { Drop(m_uploadTasks, aHandle); }

void CSendOrRece::DropDownloadTasks(unsigned aHandle) { Drop(m_downloadTasks, aHandle); }

void CSendOrRece::ClearTask() {
    CRtMutexGuardT<CRtMutexThread> guard(m_taskMutex);
    m_uploadTasks.clear();
    m_downloadTasks.clear();
}

// insert leaves a record already stored under the handle as it is, while the sink is told at each
// call.
void CSendOrRece::AddRecord(tagConfQXFileInfo const& aRecord) {
    m_files.insert(std::make_pair(static_cast<int>(aRecord.nFileID), aRecord));
    if (!m_pSink) return;
    m_pSink->OnFT_New_UpdateFile(aRecord.UpdateUser, aRecord.uploadtime, aRecord.fileName,
                                 static_cast<int>(aRecord.nFileID), aRecord.strDescription, aRecord.saveFileName,
                                 static_cast<int>(aRecord.nFileSize), static_cast<int>(aRecord.nFileState),
                                 static_cast<int>(aRecord.IsMySelf));
}

void CSendOrRece::UpReturn(int aCode, int aHandle) {
    if (m_pSink) m_pSink->OnFT_UpReturn(aCode, aHandle);
}

void CSendOrRece::DownReturn(int aCode, int aHandle) {
    if (m_pSink) m_pSink->OnFT_DownReturn(aCode, aHandle);
}

void CSendOrRece::UpProgress(int aHandle, int aPercent) {
    if (m_pSink) m_pSink->OnFT_UpdateFile(aHandle, aPercent, m_nUploadSpeed);
}

void CSendOrRece::DownProgress(int aHandle, int aPercent) {
    if (m_pSink) m_pSink->OnFT_DownLoad_File(aHandle, aPercent, m_nDownloadSpeed);
}

void CSendOrRece::Deleted(int aHandle) {
    if (m_pSink) m_pSink->OnFT_Delete_File(aHandle);
}

// Gives the name back unchanged, with aDone false, when there is no session, the name is empty or
// too long, or the session reports a failure. Empty input has to stop early, because &in[0] must
// point at a byte. The session gets a copy, since it takes a non-const pointer.
CRtString CSendOrRece::Crypt(CRtString const& aName, bool aEncrypt, bool& aDone) {
    aDone = false;
    if (!m_pSession || aName.empty() || aName.size() >= CRYPT_BUFFER) return aName;
    unsigned char out[CRYPT_BUFFER];
    unsigned outLength = CRYPT_BUFFER;
    CRtString in = aName;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&in[0]);
    unsigned length = static_cast<unsigned>(in.size());
    int result = aEncrypt ? m_pSession->EncryptData(bytes, length, out, outLength)
                          : m_pSession->DecryptData(bytes, length, out, outLength);
    if (result != 0 || outLength == 0 || outLength > CRYPT_BUFFER) return aName;
    aDone = true;
    return CRtString(reinterpret_cast<char const*>(out), outLength);
}

CRtString CSendOrRece::EncryptData(CRtString const& aName) {
    bool done = false;
    return Crypt(aName, true, done);
}

CRtString CSendOrRece::DecryptData(CRtString const& aName) {
    bool done = false;
    CRtString out = Crypt(aName, false, done);
    // A text that could not be decrypted is passed on as it is up to CRYPT_BUFFER - 2 bytes; from
    // CRYPT_BUFFER - 1 bytes on, the result is empty.
    return !done && aName.size() > CRYPT_BUFFER - 2 ? CRtString() : out;
}

int CSendOrRece::SendPdu(CFTPdu& aPdu, COrvoSID const& aDestination) {
    if (!m_pSession) return RT_ERROR_INVALID_STATE;
    CRtMessageBlock block(aPdu.GetStreamLength());
    CRtByteStreamIntel stream(block);
    aPdu.StreamTo(stream);
    if (!stream.IsGood()) return RT_ERROR_FAILURE;
    CRtString bytes = block.FlattenChained();
    return m_pSession->SendData(aDestination, DATA_Priority(1), 2, static_cast<unsigned>(bytes.size()),
                                reinterpret_cast<unsigned char*>(&bytes[0]));
}

// Reads the file bytes straight in behind the space for the header, writes the header once the
// length is known, and then cuts the buffer to size. With blocks of 65536 bytes, a file of 100000
// has 34464 bytes left at position 65536, so its second task holds 34473 bytes. On false nothing
// has been queued.
bool CSendOrRece::ReadAndQueue(CUploadFileList& aUpload, unsigned aBlock) {
    std::unique_ptr<TASK_ITEM> task(new (std::nothrow) TASK_ITEM(
        TASK_ITEM::KIND_UPLOAD, static_cast<int>(aUpload.GetHandle()), static_cast<int>(aBlock)));
    if (!task) return false;
    task->bytes.resize(_FT_DATA_BLOCK::HEADER_LENGTH + aUpload.GetBlockSize());
    unsigned length = 0;
    unsigned short percent = 0;
    int result = aUpload.Read(aBlock, &task->bytes[_FT_DATA_BLOCK::HEADER_LENGTH], length, percent);
    if (result != 0 && result != RT_ERROR_PARTIAL_DATA) return false;
    // A short read before the end of the file would send a block with bytes missing.
    unsigned expected = std::min(aUpload.GetBlockSize(),
                                 aUpload.GetFileSize() - static_cast<unsigned>(aUpload.GetFilePos(aBlock)));
    if (length != expected) return false;
    _FT_DATA_BLOCK header;
    header.dwDataLen = header.dwSecondLen = length;
    header.WriteHeader(&task->bytes[0]);
    task->bytes.resize(header.GetBlockSize());
    PushUploadTask(std::move(task));
    return true;
}

// RequestBlocks sets count to the blocks it grants; with none, the result is 0 and no notice goes
// out. aNotice may be true only when an earlier block exists, because the notice names numbers[0]
// - 1, which would wrap for block 0.
unsigned CSendOrRece::QueueUploadBlocks(CUploadFileList& aUpload, bool aNotice) {
    unsigned numbers[UPLOAD_BATCH];
    unsigned count = UPLOAD_BATCH;
    aUpload.RequestBlocks(count, numbers);
    if (!count) return 0;
    if (aNotice) SendBlockNotice(aUpload, numbers[0] - 1);
    for (unsigned i = 0; i < count; ++i) {
        if (!ReadAndQueue(aUpload, numbers[i])) UpReturn(10023, static_cast<int>(aUpload.GetHandle()));
    }
    return numbers[0];
}

void CSendOrRece::SendBlockNotice(CUploadFileList& aUpload, unsigned aBlocksDone) {
    CFTPduFileBlock notice(EncryptData(aUpload.GetPath()), aUpload.GetHandle(), aBlocksDone);
    SendPdu(notice, m_noticeAddress);
}

// Sends the bare file name, not the path. The block range sent along is what OnAnnounce checks at
// the receiver before it makes a download entry.
void CSendOrRece::Announce(CUploadFileList& aUpload) {
    CFTPduShareFileRequestEx announcement(
        EncryptData(aUpload.GetUploadTime()), EncryptData(GetFileName(aUpload.GetPath())),
        EncryptData(aUpload.GetDescription()), aUpload.GetFileSize(), aUpload.GetHandle(), kAnnouncedBlockSize,
        aUpload.GetFirstBlock(), aUpload.GetBlockCount(), m_ownRoster.GetNodeId(), OwnUserName(), 0);
    SendPdu(announcement, m_allChannel);
}

// This overload of Read takes no buffer and reports how far the upload is: RT_ERROR_PARTIAL_DATA
// means blocks are still open, 0 that this was the last. With batches of four, confirms 1 to 3
// only report progress and the fourth queues the next four, so one batch is under way at a time.
void CSendOrRece::ConfirmUploadBlock(unsigned aHandle, unsigned aBlock) {
    CUploadFileList* upload = FindUpload(aHandle);
    if (!upload) return;
    unsigned short percent = 0;
    int result = upload->Read(aBlock, percent);
    if (result == RT_ERROR_PARTIAL_DATA) {
        UpProgress(static_cast<int>(aHandle), percent);
        if (!m_pSession || upload->GetFinishedBlockCount() % UPLOAD_BATCH != 0) return;
        QueueUploadBlocks(*upload, true);
    } else if (result == 0) {
        upload->CloseFile();
        UpProgress(static_cast<int>(aHandle), 100);
        // First block 1 and count 10 give 10, the number of the last block.
        SendBlockNotice(*upload, upload->GetFirstBlock() + upload->GetBlockCount() - 1);
        Announce(*upload);
    }
}

// With batches of four, a confirmed prefix of 10 keeps 8. The count is set to 7 and block first +
// 7 is confirmed once more, which makes 8 and brings on the next batch at first + 8; the two
// confirmed blocks after the kept ones are sent again. A prefix of 3 keeps none and starts over.
void CSendOrRece::RestartUpload(CUploadFileList& aUpload) {
    if (aUpload.IsDone()) return;
    // Tasks queued before the interruption would otherwise send their blocks beside the new batch.
    DropUploadTasks(aUpload.GetHandle());
    // Batches follow every fourth confirm, so the kept prefix is a whole number of batches.
    unsigned keep = aUpload.GetFinishedPrefix() / UPLOAD_BATCH * UPLOAD_BATCH;
    if (keep == 0) {
        aUpload.SetFinishedBlockCount(0);
        QueueUploadBlocks(aUpload, false);
        return;
    }
    // The last kept block is confirmed again, which sends the notice and queues the next batch.
    aUpload.SetFinishedBlockCount(keep - 1);
    unsigned restart = aUpload.GetFirstBlock() + keep - 1;
    aUpload.MarkRequested(restart);
    ConfirmUploadBlock(aUpload.GetHandle(), restart);
}

// The status is built first, as it needs the path, which goes with the upload. Local state is
// cleared before the send, so the file is gone here even when the send fails; that error is then
// the result. OnFileStatus acts on this message at the other side.
int CSendOrRece::WithdrawUpload(unsigned aHandle) {
    CUploadFileList* upload = FindUpload(aHandle);
    if (!upload) return RT_ERROR_NOT_FOUND;
    CFTPduFileStatus status(EncryptData(upload->GetPath()), aHandle, CFTPduFileStatus::FILE_STATUS_REMOVED);
    upload->SetActive(false);
    m_files.erase(static_cast<int>(aHandle));
    DeleteUpload(aHandle);
    DropUploadTasks(aHandle);
    return SendPdu(status, m_allChannel);
}

// Cancelled before the sink is told, so a download the application starts again from inside the
// event is not cancelled afterwards.
void CSendOrRece::FailDownload(CDownloadFileList& aDownload, int aCode) {
    aDownload.Cancel();
    DownReturn(aCode, static_cast<int>(aDownload.GetHandle()));
}
