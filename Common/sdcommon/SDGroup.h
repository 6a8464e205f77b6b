// CSDGroup: the logic every share-data group shares: its members by node ID, its files and their
// descriptions, serving block requests from the block store, saving received block data, and the
// dispatch of the block and file messages any link receives. The client group adds the join, the
// timers, the share queue, the retrieve side and the file-service bodies.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "FlowsStatistics.h"
#include "IFileManager.h"
#include "ISDFileService.h"
#include "OrvoSID.h"
#include "RtAutoPtr.h"
#include "RtLog.h"
#include "RtMessageBlock.h"
#include "SDGroupInfo.h"
#include "sdrecords.h"

class CSDDataPullAbort;
class CSDDataPullRqst;
class CSDDataPullRspn;
class CSDDataPullRspnFail;
class CSDFileInfo;
class CSDFileInfoUpdate;
class CSDUser;

class CSDGroup : public IFMBlockSink, public ISDFileService {
public:
    // Files with a retrieve waiting for their description, at most; owners named in one redirect.
    enum { MAX_PENDING_RETRIEVE_FILES = 256, MAX_REDIRECT_OWNERS = 3 };

    // A retrieve that waits for its file's description.
    struct _tagRetrieve {
        COrvoSID requester;  // the session that asked
        unsigned fileHandle = 0;
        unsigned blockID = 0;
        SDDataPriority priority = SDDATA_PRIORITY_NORMAL;
    };

    explicit CSDGroup(CSDGroupInfo const& aInfo);

    // IFMBlockSink: the disk read BlockSendData started has finished.
    void OnDataReady(IFMBlock* aBlock, int aResult) override;

    virtual void InitGroup(CSDGroupInfo const& aInfo) { m_info = aInfo; }
    // A second member object under a known node ID destroys the first.
    virtual void OnUserJoin(CSDUser* aUser);
    virtual void OnUserLeav(CSDUser* aUser);
    // Lets go of disk reads, members and files; descriptions and pending retrieves stay.
    virtual void Destory();
    // Hooks of the client group; nothing here.
    virtual void OnDataPullRequst(IFMBlock*, unsigned) {}
    virtual void OnDataPullResult(IFMBlock*, int, CSDUser*) {}
    virtual void OnDataPullNoData(IFMBlock*, unsigned) {}
    virtual void UpperBlockNotify(unsigned, unsigned, int) {}
    virtual void UpperBlocksNotify(unsigned, std::vector<unsigned> const&, int) {}
    virtual int HandleDataPullRqst(CSDDataPullRqst& aPdu);
    // The group's state as log text.
    virtual CRtLog::CRtLogRecorder& operator>>(CRtLog::CRtLogRecorder& aRecorder) const;
    // Whether a chunk of this block is taken from this member before it is written; yes here.
    virtual bool AcceptBlockData(CSDUser* aSource, unsigned aFileHandle, unsigned aBlockID);

    // 404, 405, 406, 407 and 410 are handled (the handler's result, 10008 when the message does not
    // decode); any other type 10004.
    int ProcessShareData(unsigned short aType, CRtMessageBlock& aData);
    int HandleDataPullRspn(CSDDataPullRspn& aPdu);
    int HandleDataPullRspnFail(CSDDataPullRspnFail& aPdu);
    int HandleDataPullAbort(CSDDataPullAbort& aPdu);
    int HandleFileInfoUpdate(CSDFileInfoUpdate& aPdu);

    // Adds the files not known yet, in order, and replays the pending retrieve of each.
    void OnUpdateFileInfo(std::vector<tagFileInfo> const& aFiles);
    void RemoveFile(unsigned aFileHandle);
    // Keeps the retrieve of a file whose description has not arrived, replacing one kept for the
    // same file; 10009 when MAX_PENDING_RETRIEVE_FILES other files wait already.
    int KeepPendingRetrieve(_tagRetrieve const& aRetrieve);

    CSDUser* FindSDUser(COrvoSID const& aNodeID) const;
    // Takes the member entered under aNodeID out of the table without its hooks; null when none.
    CRtAutoPtr<CSDUser> RemoveSDUser(COrvoSID const& aNodeID);
    // The members in table order, each with a reference.
    std::vector<CRtAutoPtr<CSDUser> > GetUsers() const;
    CSDFileInfo* GetFileInfo(unsigned aFileHandle) const;
    CSDFileInfo* GetFileInfo(GUID const& aFileID) const;
    // No reference is handed over: the file holds the block, the entry the file.
    IFMFile* GetFMFile(unsigned aFileHandle) const;
    IFMBlock* GetFMBlock(unsigned aFileHandle, unsigned aBlockID, int aCreate) const;

    CSDGroupInfo const& GetGroupInfo() const { return m_info; }
    COrvoSID const& GetLocalNodeID() const { return m_localNodeID; }
    void SetLocalNodeID(COrvoSID const& aNodeID) { m_localNodeID = aNodeID; }
    CFlowsStatistics& GetFlows() { return m_flows; }
    size_t GetUserCount() const { return m_id2sduser.size(); }
    size_t GetFileCount() const { return m_files.size(); }
    std::vector<tagFileInfo> const& GetFileInfos() const { return m_fileInfos; }
    size_t GetAsyncBlockCount() const { return m_asyncblocks.size(); }
    std::map<unsigned, _tagRetrieve> const& GetPendingRetrieves() const { return m_pendingRetrieves; }

    static std::atomic<int> s_group_createcount;
    static std::atomic<int> s_group_destoycount;

protected:
    ~CSDGroup() override;

private:
    typedef std::unique_ptr<SDDataAddressItem[]> COwnerRecords;

    void TraversalRetrieves(IFMBlock* fmBlock, unsigned aFileHandle);
    int ServeRetrieve(tagFMRetrieve const& aItem, IFMBlock& aBlock, unsigned aFileHandle, COwnerRecords& aRecords);
    int BlockSendData(tagFMRetrieve const& item, IFMBlock* fmBlock, unsigned aFileHandle);
    int BlockRedirect(tagFMRetrieve const& item, IFMBlock* fmBlock, unsigned aFileHandle, COwnerRecords& aRecords);
    int BlockPullFail(tagFMRetrieve const& aItem, unsigned aFileHandle, unsigned aBlockID, int aResult);
    int BlockSaveData(CSDDataPullRspn& aPdu, IFMBlock*& aBlock);
    static void RemoveRetrieve(IFMBlock& aBlock, tagFMRetrieve const& aItem);

    CSDGroupInfo m_info;
    COrvoSID m_localNodeID;
    std::unordered_map<COrvoSID, CRtAutoPtr<CSDUser> > m_id2sduser;
    std::map<unsigned, CSDFileInfo*> m_files;  // owned, in handle order
    std::vector<tagFileInfo> m_fileInfos;
    std::map<IFMBlock*, unsigned> m_asyncblocks;  // one reference each
    std::map<unsigned, _tagRetrieve> m_pendingRetrieves;
    CFlowsStatistics m_flows;
};
