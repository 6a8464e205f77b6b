/*
 * Stands for one other node of a group: it builds the messages addressed to that node and keeps
 * track of the files in which the node owns blocks. It holds a reference on its group and on its
 * regulator. BlockSetOwner marks ownership, DetachFile takes it back and reports blocks left
 * without a source, and Destory detaches the files while the group is still reachable, then lets
 * go of regulator and group.
 */
#include "SDUser.h"

#include <stdio.h>

#include <new>

#include "IFileManager.h"
#include "RetrieveItem.h"
#include "RtAutoPtr.h"
#include "RtDebug.h"
#include "RtInetAddr.h"
#include "RtLog.h"
#include "SDDataPdu.h"
#include "SDFilePdu.h"
#include "SDGroup.h"
#include "SDUserRegulator.h"

// Counts for the whole process: c-10 d-7 in the trace text means three users are alive. Relaxed
// order is enough, as no other data is guarded by them.
std::atomic<int> CSDUser::s_user_createcount(0);
std::atomic<int> CSDUser::s_user_destoycount(0);

CSDUser::CSDUser(COrvoSID const& aNodeID, CSDGroup* aGroup)
    : m_nodeID(aNodeID),
      m_supportP2P(0),
      m_public(0),
      m_authorized(0),
      m_externalIP(0),
      m_group(aGroup),
      m_regulator(nullptr) {
    if (m_group) static_cast<ISDFileService*>(m_group)->AddReference();
    s_user_createcount.fetch_add(1, std::memory_order_relaxed);
    RefreshIsPublic();
    RT_INFO_TRACE_THIS("CSDUser::CSDUser, sid=" << m_nodeID);
}

CSDUser::~CSDUser() {
    // Destory normally let both go already.
    SetRegulator(nullptr);
    if (m_group) static_cast<ISDFileService*>(m_group)->ReleaseReference();
    s_user_destoycount.fetch_add(1, std::memory_order_relaxed);
}

// Has to run after a change of either the external IP or the address. An empty or unreadable host
// counts as 0, so a new user, whose external IP is 0 too, starts with m_public 1.
void CSDUser::RefreshIsPublic() {
    unsigned host = 0;
    if (m_address.ip.empty() || !CRtInetAddr::IpAddrStringTo4Bytes(m_address.ip.c_str(), host)) host = 0;
    m_public = m_externalIP == host ? 1 : 0;
}

void CSDUser::SetExternalIP(unsigned aIp) {
    m_externalIP = aIp;
    RefreshIsPublic();
}

void CSDUser::SetAddress(TransportAddress const& aAddress) {
    m_address = aAddress;
    RefreshIsPublic();
}

// Takes the new reference before dropping the old one, and drops that last, when m_regulator
// already points to the new object, so nothing run by the release finds the old pointer here.
void CSDUser::SetRegulator(CSDUserRegulator* aRegulator) {
    if (aRegulator == m_regulator) return;
    if (aRegulator) aRegulator->AddReference();
    CSDUserRegulator* old = m_regulator;
    m_regulator = aRegulator;
    if (old) old->ReleaseReference();
}

void CSDUser::SetGroup(CSDGroup* aGroup) {
    if (aGroup == m_group) return;
    if (aGroup) static_cast<ISDFileService*>(aGroup)->AddReference();
    CSDGroup* old = m_group;
    m_group = aGroup;
    if (old) static_cast<ISDFileService*>(old)->ReleaseReference();
}

COrvoSID CSDUser::LocalNodeID() const {
    return m_group ? m_group->GetLocalNodeID() : COrvoSID();
}

int CSDUser::SendOwned(CSDPduBase* aPdu) {
    // The callers allocate with nothrow and pass the pointer unchecked; a failed allocation
    // becomes an error here.
    RT_ASSERTE_RETURN(aPdu, RT_ERROR_OUT_OF_MEMORY);
    CRtAutoPtr<CSDPduBase> hold(aPdu);
    return SendData(aPdu);
}

int CSDUser::BlockPullRqst(unsigned aFileHandle, unsigned aBlockID, SDDataPriority aPriority) {
    return SendOwned(new (std::nothrow) CSDDataPullRqst(LocalNodeID(), m_nodeID, aFileHandle, aBlockID,
                                                        static_cast<unsigned char>(aPriority)));
}

int CSDUser::BlockPullAbort(unsigned aFileHandle, unsigned aBlockID, int aFileAbort) {
    return SendOwned(new (std::nothrow) CSDDataPullAbort(LocalNodeID(), m_nodeID, aFileHandle, aBlockID, aFileAbort));
}

int CSDUser::BlockPullRespFail(unsigned aFileHandle, unsigned aBlockID, int aResult) {
    return SendOwned(new (std::nothrow) CSDDataPullRspnFail(LocalNodeID(), m_nodeID, aFileHandle, aBlockID, aResult));
}

int CSDUser::BlockPushConfirm(unsigned aFileHandle, unsigned aBlockID, int aResult) {
    return SendOwned(new (std::nothrow) CSDDataPushConfirm(LocalNodeID(), m_nodeID, aFileHandle, aBlockID, aResult));
}

int CSDUser::UpdateFileInfo2Me(std::vector<tagFileInfo> const& aFiles) {
    return SendOwned(new (std::nothrow) CSDFileInfoUpdate(LocalNodeID(), m_nodeID, aFiles));
}

int CSDUser::RetrieveaBlock(CRetrieveItem* aItem) {
    RT_ASSERTE_RETURN(aItem, RT_ERROR_INVALID_ARG);
    return BlockPullRqst(aItem->GetFileHandle(), aItem->GetBlockID(), aItem->GetPriority());
}

int CSDUser::CancelRetrieve(CRetrieveItem* aItem) {
    RT_ASSERTE_RETURN(aItem, RT_ERROR_INVALID_ARG);
    return BlockPullAbort(aItem->GetFileHandle(), aItem->GetBlockID(), 0);
}

void CSDUser::DetachFile(unsigned aFileHandle) {
    // Removing the handle first makes a second call do nothing and lets the loop in Destory end
    // even when the group or file is missing.
    if (!m_files.erase(aFileHandle)) return;
    ClearBuffer(aFileHandle, 0);
    if (!m_group) return;
    CRtAutoPtr<IFMFile> file(m_group->GetFMFile(aFileHandle));
    if (!file.Get()) return;
    std::vector<unsigned> lost;
    // A copy: owner changes may not touch the table, but the walk must not depend on it.
    std::vector<IFMBlock*> const blocks = file->GetBlocks();
    for (IFMBlock* block : blocks) {
        if (!block) continue;
        block->CancelRetrieve(this);
        if (!block->HasOwner()) continue;
        block->SetOwner(this, 0);
        // A block is lost if it is not valid here and this user was its last owner; one with
        // another owner left is not reported.
        if (!block->IsVaild() && !block->HasOwner()) lost.push_back(block->GetBlockID());
    }
    if (!lost.empty() && m_group) m_group->UpperBlocksNotify(aFileHandle, lost, 0);
}

void CSDUser::BlockSetOwner(unsigned aFileHandle, unsigned aBlockID) {
    if (!m_group) return;
    IFMBlock* block = m_group->GetFMBlock(aFileHandle, aBlockID, 0);
    if (!block) return;
    // Attached before the owner is marked, because DetachFile takes marks back only for handles in
    // m_files.
    AttachFile(aFileHandle);
    block->SetOwner(this, 1);
}

void CSDUser::Destory() {
    RT_INFO_TRACE_THIS("CSDUser::Destory, sid=" << m_nodeID);
    while (!m_files.empty()) DetachFile(*m_files.begin());
    m_authorized = 0;
    if (m_regulator) m_regulator->ClearUser();
    SetRegulator(nullptr);
    if (m_group) {
        CSDGroup* group = m_group;
        // Cleared before the release, so neither code run by it nor the destructor finds the group
        // here and releases it again.
        m_group = nullptr;
        static_cast<ISDFileService*>(group)->ReleaseReference();
    }
}

CRtString CSDUser::GetDumpInfo() const {
    char text[320];
    // The %.200s cap keeps the whole line within 280 characters, below the 320 of the buffer. The
    // IP prints signed: 0xC0A80001 shows as -1062731775.
    snprintf(text, sizeof(text), " p2p=%d, externalIP=%d address=%.200s:%d, pub=%d] ", m_supportP2P,
             static_cast<int>(m_externalIP), m_address.ip.c_str(), m_address.port, m_public);
    return CRtString(text);
}

CRtString CSDUser::GetStatisticsTraceInfo() {
    char text[64];
    snprintf(text, sizeof(text), " [user c-%d d-%d]", s_user_createcount.load(), s_user_destoycount.load());
    return CRtString(text);
}
