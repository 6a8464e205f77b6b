// CSDUser: a member of a share-data group (the server or a peer) as the group keeps it: its node ID,
// address and reachability, the files it takes part in, its send regulator, and the senders of the
// block messages addressed to it. The peer and server links supply its send path.
#pragma once

#include <atomic>
#include <set>
#include <vector>

#include "ISDUser.h"
#include "OrvoSID.h"
#include "RtReferenceControl.h"
#include "RtString.h"
#include "TransportAddress.h"
#include "sdrecords.h"

class CRetrieveItem;
class CSDGroup;
class CSDPduBase;
class CSDUserRegulator;

class CSDUser : public ISDUser, public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    // Takes a reference on the group's file service face.
    CSDUser(COrvoSID const& aNodeID, CSDGroup* aGroup);

    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }

    // ISDUser; SendData belongs to the link.
    COrvoSID const& GetNodeID() const override { return m_nodeID; }
    int IsSupportP2P() const override { return m_supportP2P; }
    int IsPublic() const override { return m_public; }
    int IsAuthorized() const override { return m_authorized; }
    unsigned GetExternalIP() const override { return m_externalIP; }
    TransportAddress const& GetAddress() const override { return m_address; }

    // The request of a retrieve item (404 at its priority) and its withdrawal (407 for the block).
    virtual int RetrieveaBlock(CRetrieveItem* aItem);
    virtual int CancelRetrieve(CRetrieveItem* aItem);
    // Detaches the member from its files, regulator and group; the record lives on while referenced.
    virtual void Destory();
    // Drops what the member's regulator holds for the file (aBlockID 0) or block.
    virtual void ClearBuffer(unsigned aFileHandle, unsigned aBlockID) = 0;

    // Both recompute whether the member is public (its host is its external IP).
    void SetExternalIP(unsigned aIp);
    void SetAddress(TransportAddress const& aAddress);
    void SetNodeID(COrvoSID const& aNodeID) { m_nodeID = aNodeID; }
    void SetSupportP2P(int aSupport) { m_supportP2P = aSupport; }
    void SetAuthorized(int aAuthorized) { m_authorized = aAuthorized; }
    // Holds one reference on aRegulator, releasing the one it had.
    void SetRegulator(CSDUserRegulator* aRegulator);
    CSDUserRegulator* GetRegulator() const { return m_regulator; }
    CSDGroup* GetGroup() const { return m_group; }
    // A member made without a group joins one (an accepted peer link once it authenticates).
    void SetGroup(CSDGroup* aGroup);

    void AttachFile(unsigned aFileHandle) { m_files.insert(aFileHandle); }
    bool IsFileAttached(unsigned aFileHandle) const { return m_files.count(aFileHandle) != 0; }
    // Drops the file's queued data and the member's requests and ownership of its blocks; blocks
    // left with neither data nor owner are reported to the group.
    void DetachFile(unsigned aFileHandle);
    // The member now owns the block, when the group has it.
    void BlockSetOwner(unsigned aFileHandle, unsigned aBlockID);

    // Each builds one message from the group's local node ID to this member and sends it.
    int BlockPullRqst(unsigned aFileHandle, unsigned aBlockID, SDDataPriority aPriority);
    int BlockPullAbort(unsigned aFileHandle, unsigned aBlockID, int aFileAbort);
    int BlockPullRespFail(unsigned aFileHandle, unsigned aBlockID, int aResult);
    int BlockPushConfirm(unsigned aFileHandle, unsigned aBlockID, int aResult);
    int UpdateFileInfo2Me(std::vector<tagFileInfo> const& aFiles);

    // " p2p=%d, externalIP=%d address=%s:%d, pub=%d] "
    CRtString GetDumpInfo() const;
    // " [user c-%d d-%d]"
    static CRtString GetStatisticsTraceInfo();

    static std::atomic<int> s_user_createcount;
    static std::atomic<int> s_user_destoycount;

protected:
    ~CSDUser() override;

private:
    void RefreshIsPublic();
    COrvoSID LocalNodeID() const;
    // Sends a message made on the heap, holding a reference for the call.
    int SendOwned(CSDPduBase* aPdu);

    COrvoSID m_nodeID;
    TransportAddress m_address;
    int m_supportP2P;
    int m_public;
    int m_authorized;
    unsigned m_externalIP;  // network byte order
    CSDGroup* m_group;
    CSDUserRegulator* m_regulator;
    std::set<unsigned> m_files;
};
