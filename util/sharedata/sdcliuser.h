// CSDCliUser: the client's link to one group member over a connection. On its own it is a peer link,
// outgoing (made to fetch blocks from an owner) or accepted by the P2P listener and bound to a group
// once the peer authenticates; it connects, sends through its regulator with flow counting, dispatches
// what it receives, authenticates peers (416, 417), follows their node ID changes (411), holds the
// retrieve items asked of it and idles out. CSD2Server, the link to the group's share-data server,
// builds on it: it joins the group on the server (413, 414), carries the group's messages up and
// tells the group when the join ends or the connection is lost.
#pragma once

#include <stdint.h>

#include <list>
#include <vector>

#include "RetrieveItem.h"
#include "RtAutoPtr.h"
#include "SDUser.h"
#include "SDUserRegulator.h"
#include "cmimconn.h"
#include "sdrecords.h"

class CSDCliGroup;
class CSDDataInfoNotify;
class CSDDataPushConfirm;
class CSDFileInfoRspn;
class CSDNodeAuthRqst;
class CSDNodeAuthRspn;
class CSDNodeInfoUpdate;
class CSDNodeJoinGroupRspn;

// The send regulator of a link, with a count of its own.
class CSDCliUserRegulator : public CSDUserRegulator, public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    explicit CSDCliUserRegulator(CSDUser& aMember) : CSDUserRegulator(aMember) {}
    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }

protected:
    ~CSDCliUserRegulator() override = default;
};

class CSDCliUser : public CSDUser, public IConnProviderSink, public IConnectionSink {
public:
    enum : uint64_t { IDLE_TIMEOUT_MSEC = 240000 };

    // An outgoing peer link, or the server link: a member of aGroup under aNodeID.
    CSDCliUser(COrvoSID const& aNodeID, CSDCliGroup* aGroup);
    // An accepted link: no node ID and no group until it authenticates; bound to aConnection.
    explicit CSDCliUser(IConnection* aConnection);

    int SendData(CSDPduBase* aPdu) override;
    int RetrieveaBlock(CRetrieveItem* aItem) override;
    int CancelRetrieve(CRetrieveItem* aItem) override;
    void Destory() override;
    void ClearBuffer(unsigned aFileHandle, unsigned aBlockID) override;

    // IConnProviderSink: the link's own connect.
    void OnConnectionReady(int aReason, IConnection* aConnection, CRtInetAddr const* aAddress) override;
    // IConnectionSink
    void OnReceiveData(CRtMessageBlock& aData, IConnection* aConnection) override;
    void OnDisconnect(int aReason, IConnection* aConnection) override;
    void OnSend(IConnection* aConnection) override;

    virtual bool IsTimeout() const;
    virtual int Connect(TransportAddress const& aAddr);
    // Tells the peer this client's node ID changed (411, update type 2).
    virtual int UpdateLocalNodeID();
    // The node authentication request (416).
    virtual int Authent();

    int HandleNodeAuthRqst(CSDNodeAuthRqst& aRequest);
    int HandleNodeAuthRspn(CSDNodeAuthRspn& aAnswer);
    int HandleNodeInfoUpdate(CSDNodeInfoUpdate& aUpdate);
    // Asks again for every held item that has a block (404 each).
    void SendHoldingRetrieves();

    CSDCliGroup* GetCliGroup() const { return m_cligroup.Get(); }
    size_t GetHeldCount() const { return m_retrieves.size(); }
    // The peer has answered for the item: it is held no more, and not asked again.
    void ForgetRetrieve(CRetrieveItem* aItem);
    // Every CSDCliUser alive in the process, server links included.
    static unsigned short GetLiveCount() { return s_liveCount; }

protected:
    ~CSDCliUser() override;

    // Binds the connection's events to the link and a fresh regulator to the connection.
    int InitRegulator(IConnection* aConnection);
    // Drops the regulator and with it the connection.
    void DropRegulator();
    void Touch();
    void ReleaseCliGroup();
    // A connect started and not yet answered.
    bool m_bConnecting;

private:
    // Before authentication only the authentication message of the link's direction is taken.
    void ReceiveFirst(unsigned short aType, CRtMessageBlock& aData);
    void ReceiveAuthorized(unsigned short aType, CRtMessageBlock& aData);
    // Whether an authenticated peer's message names the peer as its source.
    bool IsFromPeer(unsigned short aType, CRtMessageBlock& aData);
    void HandleAuthRqst(CRtMessageBlock& aData);
    void HandleAuthRspn(CRtMessageBlock& aData);
    void HandleInfoUpdate(CRtMessageBlock& aData);
    // A 416 under this node ID could pose as a member that is not the peer.
    bool IsAcceptableSource(COrvoSID const& aSource) const;

    CRtAutoPtr<CSDCliGroup> m_cligroup;
    std::list<CRtAutoPtr<CRetrieveItem> > m_retrieves;
    uint64_t m_lastActive;
    bool m_bAccepted;

    static unsigned short s_liveCount;
};

// A member that stands for the upper node: it also hears which blocks this client owns.
template <class UserT, class GroupT>
class CSDUpperUser : public UserT {
public:
    explicit CSDUpperUser(GroupT* aGroup) : UserT(COrvoSID(), aGroup) {}

    // 409: this client has (aOwn 1) or dropped (0) one block.
    int UpperBlockNotify(unsigned aFileHandle, unsigned aBlockID, int aOwn);

protected:
    ~CSDUpperUser() override = default;
};

class CSD2Server : public CSDUpperUser<CSDCliUser, CSDCliGroup> {
public:
    explicit CSD2Server(CSDCliGroup* aGroup);

    // Tries the servers of a ping answer in order.
    int Connect(unsigned short aCount, TransportAddress const* aAddresses);
    using CSDCliUser::Connect;
    int Authent() override;
    int RetrieveaBlock(CRetrieveItem* aItem) override;
    void Destory() override;
    bool IsTimeout() const override { return false; }

    void OnConnectionReady(int aReason, IConnection* aConnection, CRtInetAddr const* aAddress) override;
    void OnReceiveData(CRtMessageBlock& aData, IConnection* aConnection) override;
    void OnDisconnect(int aReason, IConnection* aConnection) override;

    int HandleJoinGroupRspn(CSDNodeJoinGroupRspn& aRspn);
    int HandleDataPushConfirm(CSDDataPushConfirm& aConfirm);
    int HandleDataInfoNotify(CSDDataInfoNotify& aNotify);
    int HandleFileInfoRspn(CSDFileInfoRspn& aRspn);

    // 403 to the push-abort node: one block, or every block of the file (aWhole 1).
    int UpperBlockPushAbort(unsigned aFileHandle, unsigned aBlockID, int aWhole);
    // 410 to the file-information node.
    int UpdateFileInfo(std::vector<tagFileInfo> const& aFiles);
    // 418: the description of a file known by identifier, under a handle chosen here.
    int RequstFileInfo(unsigned aFileHandle, GUID const& aFileID);
    // 411 kind 0: the P2P status of a peer (or of this client).
    int UpdateP2PStatus(COrvoSID const& aPeer, unsigned aCode);
    // 411 kind 1: the group's traffic counters.
    int UpdateFlowsInfo();

    COrvoSID const& GetThirdID() const { return m_thirdID; }
    COrvoSID const& GetPushAbortID() const { return m_pushAbortID; }
    COrvoSID const& GetFileInfoID() const { return m_fileInfoID; }

protected:
    ~CSD2Server() override;

private:
    void Dispatch(unsigned short aType, CRtMessageBlock& aData);
    // A pull answer naming a peer as its source: the server does not speak for peers, whose
    // answers come on their own links.
    bool IsPeersAnswer(unsigned short aType, CRtMessageBlock& aData, CSDCliGroup* aGroup);

    COrvoSID m_thirdID;
    COrvoSID m_pushAbortID;
    COrvoSID m_fileInfoID;
    // Its last connect failed: the attempt it belongs to ends, whatever came before.
    bool m_bConnectFailed;
};
