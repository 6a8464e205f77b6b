// CSendOrRece: the working state of the file transfer: the files this user uploads and the files
// others announced, the queues of block tasks the ticks consume, the records shown to the
// application, and the steps that read, confirm, withdraw and cancel transfers.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "DownloadFileList.h"
#include "FTPdu.h"
#include "IFt.h"
#include "ISessionClient.h"
#include "OrvoRosterInfo.h"
#include "RtMutex.h"
#include "UploadFileList.h"

class CSendOrRece {
public:
    enum : unsigned { STATE_CREATED = 256, STATE_ENROLLED = 257, STATE_DETACHED = 258, STATE_RESUME = 259 };
    enum : unsigned {
        // Upload blocks read ahead at a time.
        UPLOAD_BATCH = 4,
        // Refused sends or unusable answers of one block before its transfer gives up.
        MAX_BLOCK_RETRIES = 3,
        // Bytes a file name may take through the session's cipher.
        CRYPT_BUFFER = 2048,
        // Bytes of the own user name announced with uploads.
        MAX_USER_NAME = 256,
    };
    static const unsigned long long DEFAULT_MAX_FILE_SIZE = 10485760ULL;

    typedef std::map<int, tagConfQXFileInfo> FileMap;

    CSendOrRece();
    // Detaches from the session and frees every list and task.
    ~CSendOrRece();
    CSendOrRece(CSendOrRece const&) = delete;
    CSendOrRece& operator=(CSendOrRece const&) = delete;

    unsigned GetState() const { return m_dwState; }
    void SetState(unsigned aState) { m_dwState = aState; }
    unsigned long long GetMaxFileSize() const { return m_qwMaxFileSize; }
    void SetMaxFileSize(unsigned long long aBytes) { m_qwMaxFileSize = aBytes; }
    ISessionClient* GetSession() const { return m_pSession; }
    void SetSession(ISessionClient* aSession) { m_pSession = aSession; }
    // Takes both sinks off the session and forgets it.
    void ForgetSession();
    void SetSink(IFtSink* aSink) { m_pSink = aSink; }
    COrvoSID const& GetAllChannel() const { return m_allChannel; }
    void SetAllChannel(COrvoSID const& aId) { m_allChannel = aId; }
    COrvoSID const& GetNoticeAddress() const { return m_noticeAddress; }
    void SetNoticeAddress(COrvoSID const& aId) { m_noticeAddress = aId; }
    COrvoRosterInfo& OwnRoster() { return m_ownRoster; }
    // The own roster name as UTF-8, at most MAX_USER_NAME bytes.
    CRtString OwnUserName() const;
    int GetUploadSpeed() const { return m_nUploadSpeed; }
    void SetUploadSpeed(int aSpeed) { m_nUploadSpeed = aSpeed; }
    int GetDownloadSpeed() const { return m_nDownloadSpeed; }
    void SetDownloadSpeed(int aSpeed) { m_nDownloadSpeed = aSpeed; }

    // Lists. Lookups by handle or path see active uploads and available downloads only.
    CUploadFileList* FindUpload(unsigned aHandle);
    CUploadFileList* FindUpload(CRtString const& aPath);
    CDownloadFileList* FindDownload(unsigned aHandle);
    CUploadFileList& AddUpload(std::unique_ptr<CUploadFileList> aUpload);
    CDownloadFileList& AddDownload(std::unique_ptr<CDownloadFileList> aDownload);
    void DeleteUpload(unsigned aHandle);
    std::vector<CUploadFileList*> ActiveUploads();
    std::vector<CDownloadFileList*> AvailableDownloads();
    bool HasDownloads() const { return !m_downloads.empty(); }
    static bool IsFileExist(CRtString const& aPath);
    void ClearUpload() { m_uploads.clear(); }
    void ClearDownload() { m_downloads.clear(); }

    // Task queues, safe from any thread.
    void PushUploadTask(std::unique_ptr<TASK_ITEM> aTask);
    void PushDownloadTask(std::unique_ptr<TASK_ITEM> aTask);
    std::unique_ptr<TASK_ITEM> PopUploadTask();
    std::unique_ptr<TASK_ITEM> PopDownloadTask();
    void QueueRetrieve(unsigned aHandle, unsigned aBlock);
    void ClearTask();

    // Records and events; every event needs a sink.
    FileMap& Files() { return m_files; }
    // Adds the record unless its handle is known, and tells the application of the file.
    void AddRecord(tagConfQXFileInfo const& aRecord);
    void UpReturn(int aCode, int aHandle);
    void DownReturn(int aCode, int aHandle);
    void UpProgress(int aHandle, int aPercent);
    void DownProgress(int aHandle, int aPercent);
    void Deleted(int aHandle);

    // Through the session's cipher; the text unchanged when there is none or it refuses.
    CRtString EncryptData(CRtString const& aName);
    // As EncryptData; a refused name over 2046 bytes becomes empty.
    CRtString DecryptData(CRtString const& aName);
    // 10015 without a session, else the session's send result.
    int SendPdu(CFTPdu& aPdu, COrvoSID const& aDestination);

    // Takes up to UPLOAD_BATCH idle blocks, sends the block notice of the blocks before them when
    // asked, reads each and queues it for sending; a block that cannot be read is reported with
    // 10023. Returns the first block taken, 0 for none.
    unsigned QueueUploadBlocks(CUploadFileList& aUpload, bool aNotice);
    // A block of an active upload was sent: progress, the next batch, and once all are sent the
    // last notice and the announcement.
    void ConfirmUploadBlock(unsigned aHandle, unsigned aBlock);
    // Restarts an upload's blocks after a reconnection, keeping its finished prefix.
    void RestartUpload(CUploadFileList& aUpload);
    // Ends an active upload: its record and list go and every participant is told. Returns the
    // send result.
    int WithdrawUpload(unsigned aHandle);
    // Cancels a download, removing its partial file, and reports aCode.
    void FailDownload(CDownloadFileList& aDownload, int aCode);
    // Forgets the queued tasks of one transfer.
    void DropUploadTasks(unsigned aHandle);
    void DropDownloadTasks(unsigned aHandle);

private:
    std::unique_ptr<TASK_ITEM> Pop(std::deque<std::unique_ptr<TASK_ITEM>>& aQueue);
    void Drop(std::deque<std::unique_ptr<TASK_ITEM>>& aQueue, unsigned aHandle);
    CRtString Crypt(CRtString const& aName, bool aEncrypt, bool& aDone);
    bool ReadAndQueue(CUploadFileList& aUpload, unsigned aBlock);
    void SendBlockNotice(CUploadFileList& aUpload, unsigned aBlocksDone);
    void Announce(CUploadFileList& aUpload);

    unsigned m_dwState = STATE_CREATED;
    unsigned long long m_qwMaxFileSize = DEFAULT_MAX_FILE_SIZE;
    ISessionClient* m_pSession = nullptr;
    COrvoSID m_allChannel;
    COrvoSID m_noticeAddress;
    CRtMutexThread m_taskMutex;
    std::deque<std::unique_ptr<TASK_ITEM>> m_downloadTasks;
    std::deque<std::unique_ptr<TASK_ITEM>> m_uploadTasks;
    std::list<std::unique_ptr<CUploadFileList>> m_uploads;
    std::list<std::unique_ptr<CDownloadFileList>> m_downloads;
    COrvoRosterInfo m_ownRoster;
    int m_nDownloadSpeed = 0;
    int m_nUploadSpeed = 0;
    IFtSink* m_pSink = nullptr;
    FileMap m_files;
};
