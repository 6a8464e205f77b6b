// CFt: the file-transfer component: shares local files through the file-transfer session's
// share data, announces them to the meeting, fetches announced files block by block, and resumes
// both after a reconnection. Driven from one thread, the main worker thread.
#pragma once

#include <memory>
#include <string>

#include "ComponentBase.h"
#include "IFt.h"
#include "ISessionClient.h"
#include "RtTimerWrapper.h"
#include "SendOrRece.h"

// Application calls, session events and timers all meet in m_engine, which holds the session, the
// upload and download lists and the two task queues. Messages from other participants come in
// through OnReceiveData, and file blocks through OnRetrieveShareDataConfirm as answers to
// retrieves. After a reconnection the SearchPending methods ask about the open transfers, and
// OnSearchAnswer resumes them one by one as the answers arrive.
class CFt : public IFt,
            public IComponentBaseEx,
            public ISessionClientSink,
            public IShareDataSink,
            public CRtTimerWrapperSink {
public:
    // 64 kilobytes of 1024 bytes are 65536, so both constants name the same size. Such a block
    // takes 65545 bytes in share data with its 9-byte header, and its file bytes fill half of
    // DATA_ROOM, the most a receiver copies.
    enum : unsigned { DEFAULT_BLOCK_SIZE = 65536, MAX_BLOCK_KILOBYTES = 64 };
    // Seconds after a re-enrolment before the downloads are searched for.
    enum { SEARCH_DELAY = 30 };

    CFt();
    ~CFt() override;
    // The engine has a single owner and the session keeps pointers to its sinks, so a copy could
    // share neither.
    CFt(CFt const&) = delete;
    CFt& operator=(CFt const&) = delete;

    // IFt
    int FT_Update_File(std::string aPath, int& aHandle, int aSize, std::string aDescription) override;
    int FT_Cancel_DownLoadFile(int aHandle) override;
    int FT_Cancel_UpdateFile(int aHandle) override;
    int FT_Delete_File(int aHandle) override;
    int FT_Set_MaxFileSize(int aMegabytes) override;
    int FT_DownLoad_File(int aHandle, std::string aSavePath) override;
    int FT_Get_FileInfo(int aHandle, tagConfQXFileInfo& aRecord) override;
    int FT_CleanUpFileList() override;
    int FT_Set_TransferConfig(int aUnused, int aBlockKilobytes, int aMaxMegabytes) override;
    int FT_init(int aUnused, int aBlockKilobytes, int aMaxMegabytes) override;

    int SetSink(IFtSink* aSink);
    unsigned GetBlockSize() const { return m_dwBlockSize; }

    // IComponentBaseEx
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_FT; }
    int Attach(ISessionClient* aSession) override;
    int Detach(int aReason) override;
    int SetUserInfo(COrvoRosterInfo const& aInfo) override;
    // This call and the next three are accepted with 0 and change nothing.
    int SetSecurity(bool) override { return 0; }
    int BeginRecord(bool) override { return 0; }
    int SetH323UserInside(bool) override { return 0; }
    int SetSvcSupportFlag(bool) override { return 0; }

    // ISessionClientSink
    void OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID, COrvoSID const& aTopID) override;
    void OnDetach(int aReason) override;
    void OnRosterUpdate(unsigned, CUpdateSessRoster const*) override {}
    void OnUpdateResource(unsigned, CUpdateResource const*) override {}
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) override;
    void OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority, unsigned aDataFlag,
                       unsigned aLength, unsigned char* aData, unsigned aLost) override;
    void OnQueryUserID(COrvoSID const&, COrvoSID const&) override {}
    void OnUpdateVideo(unsigned) override {}

    // IShareDataSink
    void OnSendShareDataConfirm(unsigned, unsigned, int) override {}
    // aData holds the 9-byte _FT_DATA_BLOCK header and then the file bytes, so aLength is larger
    // than the part that belongs to the file.
    void OnRetrieveShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength,
                                    unsigned char* aData) override;

    void OnTimer(CRtTimerWrapper* aId) override;

private:
    int StartUpload(CRtString const& aPath, int& aHandle, int aSize, CRtString const& aDescription);
    int StartDownload(int aHandle, CRtString const& aSavePath);
    void StartTickTimer(CRtTimerWrapper& aTimer);
    // The ticks work only while a session is there and enrolled.
    bool CanTick() const;
    void UploadTick();
    void DownloadTick();
    // Takes ownership of the task, so the caller must not use it afterwards.
    void RetryUpload(std::unique_ptr<TASK_ITEM> aTask, int aResult);
    void RetryBlock(CDownloadFileList& aDownload, unsigned aBlock);
    bool IsUsableBlock(CDownloadFileList& aDownload, unsigned char const* aData, unsigned aLength,
                       _FT_DATA_BLOCK& aHeader) const;
    // Callers make sure first that a session is there and that the download is active and
    // incomplete, as OnAnnounce and OnSearchAnswer do.
    int SendFetchNotice(CDownloadFileList& aDownload);

    // Received messages.
    void OnAnnounce(COrvoSID const& aSource, CRtString const& aName, CRtString const* aUploadTime,
                    CRtString const& aDescription, CFTShareFileInfo const& aInfo);
    void OnFileStatus(COrvoSID const& aSource, CFTPduFileStatus const& aStatus);
    void OnSearchAnswer(CFTPduSearchFileResponse const& aAnswer);
    void SearchPendingUploads();
    void SearchPendingDownloads();

    CRtTimerWrapper m_downloadTimer;
    CRtTimerWrapper m_uploadTimer;
    CRtTimerWrapper m_searchTimer;
    // The message handlers use it without a null test, so it must exist before a session event can
    // arrive. It stands after the timers and is therefore destroyed before them; its destructor
    // unhooks the sinks and detaches the session.
    std::unique_ptr<CSendOrRece> m_engine;
    unsigned m_dwBlockSize = DEFAULT_BLOCK_SIZE;
};
