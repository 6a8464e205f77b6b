// CSDCliGroup: the client side of one share-data group, one per conference. The conference core
// joins and leaves it through ISDGroup; the group locates its server (CSDPing), joins it through its
// server link (CSD2Server), rejoins after every loss of the link, keeps its peer links by IP, and is
// ticked by the service. The group core keeps the members, files and flows.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "ISDService.h"
#include "OrvoRosterInfo.h"
#include "RetrieveItem.h"
#include "RtAutoPtr.h"
#include "RtReferenceControl.h"
#include "SDGroup.h"
#include "sdretrieveitem.h"

class CSD2Server;
class CSDCliUser;
class CSDPing;

class CSDCliGroup : public CRtReferenceControlT<CRtMutexNullSingleThread>, public CSDGroup, public ISDGroup {
public:
    enum { SDGroup_Status_Idle = 0, SDGroup_Status_Joinning = 1, SDGroup_Status_Joined = 2 };
    enum { FLOW_REPORT_TICKS = 1000 };
    // A shared block is shorter than this.
    enum : unsigned { cmax_block_data_len = 0x2000000 };
    // The P2P status the server hears for a peer this client cannot reach, and for this client
    // once it takes no more peer links.
    enum { P2P_STATUS_BEHIND_WALL = 20005, P2P_STATUS_STOPPED = 10009 };

    // A queued block push.
    struct tagBlockHandle {
        unsigned fileHandle = 0;
        unsigned blockID = 0;
        COrvoSID session;
        void Clear() { *this = tagBlockHandle(); }
    };

    CSDCliGroup(CRtString const& aGroupID, CCmUserID const& aUserID, ISDGroupSink* aSink);

    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }

    // ISDGroup
    CRtString const& GetGroupID() const override { return GetGroupInfo().groupID; }
    CCmUserID const& GetUserID() const override { return m_user.GetUserID(); }
    int JoinGroup(CSDGroupInfo const& aInfo, COrvoRosterInfo const& aUser, unsigned short aControllerCount,
                  CRtString const* aControllers, int aIsSingleServer) override;
    int LeaveGroup(unsigned aReason) override;
    void GetServerAddresses(std::vector<CRtString>& aOut) const override { aOut = m_serverAddresses; }
    ISDFileService* GetFileService() override { return this; }

    // ISDFileService: file handles and identifiers.
    int Register(ISDFileServiceSink* aSink) override;
    void Unregister() override;
    unsigned GetFileID4FM(GUID const& aFileID) override;
    unsigned GetNewFileID(CRtString const& aName, unsigned aFirstBlockID, unsigned aBlockCount) override;
    GUID const& GetFMFileID(unsigned aFileHandle) override;
    void SnapshotFile(unsigned aFileHandle, GUID const& aFileID) override;
    // ISDFileService: sharing and fetching blocks.
    int ShareBlock(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID, unsigned aLength,
                   unsigned char* aData, SDDataPriority aPriority, int aToServer) override;
    int ShareBlockFirst(unsigned aFileHandle, unsigned aBlockID) override;
    void CancelShare(unsigned aFileHandle, unsigned aBlockID) override;
    void CancelShare(unsigned aFileHandle) override;
    int RetrieveBlock(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID,
                      SDDataPriority aPriority) override;
    void CancelRetrieve(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID, int aRemoveCache) override;
    void CancelRetrieve(COrvoSID const& aSession, unsigned aFileHandle, int aRemoveCache) override;

    // The end of one block's push: the server's 402, or a failed push step (posted).
    void OnDataPushResult(unsigned aFileHandle, unsigned aBlockID, int aResult);
    // Clears the sending state and pushes the head of the queue.
    void ShareBlockNext();
    // The server fetches a block itself: it leaves the push queue.
    int HandleDataPullRqst(CSDDataPullRqst& aPdu) override;
    // Cancels the block's retrieve at its source; with aRemove also drops it.
    void RetrieveBlockRemoved(IFMBlock* aBlock, int aRemove);
    // The outcome of a request for the block from aUser.
    void OnDataPullResult(IFMBlock* aBlock, int aResult, CSDUser* aUser) override;
    // Data is taken only from the member a retrieve of the block is asking, never for a complete block.
    bool AcceptBlockData(CSDUser* aSource, unsigned aFileHandle, unsigned aBlockID) override;
    // One step for every retrieve item: ask, time out, confirm.
    void RetrievePass();
    size_t GetRetrieveCount() const { return m_retrieveblocks.size(); }
    CClientRetrieveItem* GetRetrieve(IFMBlock* aBlock) const;
    _SvrRequCount const* GetServerCounts(unsigned aFileHandle) const;

    // From the ping: its answer, or the failure of every pass.
    void OnPingResult(int aResult, unsigned aServerID, unsigned short aCount, TransportAddress const* aAddresses,
                      TransportAddress const& aSingle);
    // The end of a join attempt: the server's join answer, or a failure on the way.
    void OnServerAuthentic(int aResult);
    // The server link's connection dropped: the group pings again.
    void OnServerDisconect();
    // The service's tick; the interval is not used.
    void OnTimer(unsigned aInterval);
    void Destory() override;
    // After every successful join answer.
    void RestoreNode();
    // 409 to the server with the complete blocks of the file.
    void FileOwnnBlocksNotify(IFMFile* aFile, unsigned aFileHandle, int aOwn);
    void OnUserJoin(CSDUser* aUser) override;
    void OnUserLeav(CSDUser* aUser) override;
    // " [p2p user=%d] [share=%d] [retrieve=%d] "
    CRtString GetStatisticsTraceInfo() const;

    // The peer link of an owner's address, made and connected when there is none for its IP;
    // aLink gets it with a reference for the caller, or stays as it was.
    void GetP2PUserByAddr(SDDataAddressItem const& aAddress, CSDCliUser*& aLink);
    // The server hears that this client cannot reach the peer.
    void OnUserBehindWall(CSDCliUser* aLink);
    // A peer's node ID changed: its member entry moves to its current ID.
    void OnUpdatep2pNodeID(COrvoSID const& aOldID, COrvoSID const& aNewID);
    // Every peer goes; the server hears that this client takes no more peer links.
    void Stopp2pService();

    COrvoRosterInfo const& GetUser() const { return m_user; }
    CSD2Server* GetServerLink() const { return m_sd2server.Get(); }
    bool HasPing() const { return m_sdPing.Get() != nullptr; }
    int GetStatus() const { return m_status; }
    bool IsJoining() const { return m_status == SDGroup_Status_Joinning; }
    COrvoSID const& GetPrevLocalNodeID() const { return m_prevLocalNodeID; }
    void SetPrevLocalNodeID(COrvoSID const& aNodeID) { m_prevLocalNodeID = aNodeID; }
    size_t GetP2PUserCount() const { return m_ip2cliusers.size(); }
    CSDCliUser* GetP2PUser(unsigned aIp) const;

protected:
    ~CSDCliGroup() override;

private:
    // False, with a level-0 line, when every handle of this client is taken.
    bool GetNewFileHandle(unsigned& aHandle);
    void ShareBlockPush();
    int PushChunks(tagBlockHandle const& aEntry, unsigned aTotal, CRtMessageBlock& aData);
    void SendingBlockResult(tagBlockHandle const& aEntry, int aResult);
    // Takes the block's entries out of the push queue; whether there was one.
    bool RemoveWaitingBlock(unsigned aFileHandle, unsigned aBlockID);
    bool IsSendingBlock(unsigned aFileHandle, unsigned aBlockID) const;
    void RetrieveBlockRcancel(CRetrieveItem* aItem);
    void AddRetrieveRequest(IFMBlock* aBlock, unsigned aFileHandle, COrvoSID const& aSession,
                            SDDataPriority aPriority);
    void RetrieveBlockRequest(CClientRetrieveItem* aItem);
    void RetrieveBlockConfirm(CClientRetrieveItem* aItem);
    // Drops the retrieves of the file's blocks; whether one was out at the server.
    bool DropFileRetrieves(IFMFile* aFile);
    void ConfirmEmpty(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID);
    void ClearMembersBuffer(unsigned aFileHandle, unsigned aBlockID);
    void EndJoin(int aResult);
    void RecordServerAddresses(unsigned short aCount, TransportAddress const* aAddresses);
    void RemoveP2PUser(CSDUser* aUser);

    COrvoRosterInfo m_user;
    CRtAutoPtr<CSDPing> m_sdPing;
    CRtAutoPtr<CSD2Server> m_sd2server;
    std::vector<CRtString> m_serverAddresses;
    ISDGroupSink* m_sink;
    int m_status;
    unsigned m_tickCounter;
    ISDFileServiceSink* m_fileServiceSink;
    unsigned short m_last_handle;
    std::list<tagBlockHandle> m_waitingblocks;
    tagBlockHandle m_sendingblock;
    int m_sending;
    std::map<IFMBlock*, CRtAutoPtr<CClientRetrieveItem> > m_retrieveblocks;
    std::map<unsigned, _SvrRequCount> m_file2pullsvrnm;
    std::map<unsigned, CRtAutoPtr<CSDCliUser> > m_ip2cliusers;
    COrvoSID m_prevLocalNodeID;
};
