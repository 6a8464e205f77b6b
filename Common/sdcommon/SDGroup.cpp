/*
 * Keeps one group's members, files and block requests, and moves block data between them and the
 * block store. A message enters through ProcessShareData, is decoded and goes to its handler.
 * Block requests wait on the block's own list, and TraversalRetrieves walks that list after a new
 * request, a completed block or a finished disk read. A block that is not in memory is read first:
 * m_asyncblocks holds one reference to it until OnDataReady resumes the walk. Members and blocks
 * are handed out as borrowed pointers, so a handler that goes on to send or call hooks takes its
 * own reference first.
 */
#include "SDGroup.h"

#include <new>

#include "RtDebug.h"
#include "SDDataPdu.h"
#include "SDFileInfo.h"
#include "SDFilePdu.h"
#include "SDOwnerPdu.h"
#include "SDUser.h"

std::atomic<int> CSDGroup::s_group_createcount(0);
std::atomic<int> CSDGroup::s_group_destoycount(0);

namespace {

// Decodes a received message into a local object of its class and runs the handler on it.
template <class PduT, class HandlerT>
int DecodeAndHandle(CRtMessageBlock& aData, HandlerT aHandler) {
    // The object lives on this stack frame, so a handler may use its reference only until it
    // returns.
    PduT pdu;
    RT_ASSERTE_RETURN(RT_SUCCEEDED(pdu.Decode(aData)), RT_ERROR_INVALID_ARG);
    return aHandler(pdu);
}

}  // namespace

CSDGroup::CSDGroup(CSDGroupInfo const& aInfo) : m_info(aInfo) {
    // Relaxed order is enough because the counter orders no other memory; it only has to count
    // correctly across threads.
    s_group_createcount.fetch_add(1, std::memory_order_relaxed);
    RT_INFO_TRACE_THIS("CSDGroup::CSDGroup, group=" << m_info.groupID);
}

CSDGroup::~CSDGroup() {
    RT_INFO_TRACE_THIS("CSDGroup::~CSDGroup, group=" << m_info.groupID);
    s_group_destoycount.fetch_add(1, std::memory_order_relaxed);
    // Destory lets go of members, files and reads; whatever is left is only freed.
    for (auto& entry : m_files) delete entry.second;
    for (auto& entry : m_asyncblocks) {
        // A read still under way must not call back into a group that is gone.
        entry.first->CancelReadData(this);
        // Pays back the reference BlockSendData took when it started the read.
        entry.first->ReleaseReference();
    }
}

// Members

void CSDGroup::OnUserJoin(CSDUser* user) {
    RT_ASSERTE_RETURN_VOID(user);
    auto found = m_id2sduser.find(user->GetNodeID());
    // Three cases: an unknown node ID is entered, a different object under a known ID replaces the
    // old one, and the same object joining again changes nothing.
    if (found == m_id2sduser.end()) {
        m_id2sduser[user->GetNodeID()] = user;
    } else if (found->second.Get() != user) {
        // Keeps the old member alive once the erase below has dropped the table's reference, since
        // it is still logged and destroyed afterwards.
        CRtAutoPtr<CSDUser> old(found->second);
        m_id2sduser.erase(found);
        RT_WARNING_TRACE_THIS("CSDGroup::OnUserJoin, duplicate userid, destory old, old Info: " << old->GetDumpInfo());
        old->Destory();
        // Entered only after the old member is destroyed. OnUserLeav erases by node ID alone, so a
        // leave raised by the old object would otherwise take the new one out of the table.
        m_id2sduser[user->GetNodeID()] = user;
    }
    RT_INFO_TRACE_THIS("CSDGroup::OnUserJoin, current users: " << static_cast<unsigned>(m_id2sduser.size())
                                                              << ",curr=" << user->GetNodeID() << " : "
                                                              << static_cast<void*>(user)
                                                              << " Info: " << user->GetDumpInfo());
}

void CSDGroup::OnUserLeav(CSDUser* user) {
    RT_ASSERTE_RETURN_VOID(user);
    // The entry is matched by node ID, whichever object is stored under it; an ID that is not in
    // the table changes nothing.
    m_id2sduser.erase(user->GetNodeID());
    RT_INFO_TRACE_THIS("CSDGroup::OnUserLeav, current users: " << static_cast<unsigned>(m_id2sduser.size())
                                                              << ",curr=" << user->GetNodeID() << " : "
                                                              << static_cast<void*>(user));
}

// The result is borrowed from the table. The message handlers wrap it in a CRtAutoPtr before they
// call anything that might remove the member.
CSDUser* CSDGroup::FindSDUser(COrvoSID const& aNodeID) const {
    auto found = m_id2sduser.find(aNodeID);
    return found == m_id2sduser.end() ? nullptr : found->second.Get();
}

CRtAutoPtr<CSDUser> CSDGroup::RemoveSDUser(COrvoSID const& aNodeID) {
    CRtAutoPtr<CSDUser> user;
    auto found = m_id2sduser.find(aNodeID);
    if (found == m_id2sduser.end()) return user;
    // The reference is taken before the erase, so the member outlives its table entry and passes
    // to the caller.
    user = found->second;
    m_id2sduser.erase(found);
    return user;
}

// Returns a copy so that a caller such as RemoveFile can call into the members while the table
// changes underneath.
std::vector<CRtAutoPtr<CSDUser> > CSDGroup::GetUsers() const {
    std::vector<CRtAutoPtr<CSDUser> > users;
    for (auto const& entry : m_id2sduser) users.push_back(entry.second);
    return users;
}

// Each table is emptied, or loses its entry, before the item itself is torn down, so a call that
// comes back into the group meanwhile no longer finds it.
void CSDGroup::Destory() {
    RT_INFO_TRACE_THIS("CSDGroup::Destory, groupID=" << m_info.groupID << ",files:"
                                                     << static_cast<unsigned>(m_files.size()) << ",users:"
                                                     << static_cast<unsigned>(m_id2sduser.size()));
    std::map<IFMBlock*, unsigned> reads;
    // Swapped out first: if cancelling a read led to OnDataReady, it would find no entry and
    // return, and the reference would not be released twice.
    reads.swap(m_asyncblocks);
    for (auto& entry : reads) {
        entry.first->CancelReadData(this);
        entry.first->ReleaseReference();
    }
    // Starts again from begin() on each pass, because destroying one member may remove others and
    // would invalidate a kept iterator.
    while (!m_id2sduser.empty()) {
        CRtAutoPtr<CSDUser> user(m_id2sduser.begin()->second);
        m_id2sduser.erase(m_id2sduser.begin());
        user->Destory();
    }
    std::map<unsigned, CSDFileInfo*> files;
    // Files go after the members, so a member being destroyed can still look up its files.
    files.swap(m_files);
    for (auto& entry : files) delete entry.second;
}

// Files

CSDFileInfo* CSDGroup::GetFileInfo(unsigned aFileHandle) const {
    auto found = m_files.find(aFileHandle);
    return found == m_files.end() ? nullptr : found->second;
}

// The map is keyed by handle, so this is a linear search; if two entries had the same file ID, the
// one with the lowest handle would be returned.
CSDFileInfo* CSDGroup::GetFileInfo(GUID const& aFileID) const {
    for (auto const& entry : m_files)
        if (entry.second->GetInfo().fileID == aFileID) return entry.second;
    return nullptr;
}

IFMFile* CSDGroup::GetFMFile(unsigned aFileHandle) const {
    CSDFileInfo* info = GetFileInfo(aFileHandle);
    return info ? info->GetFile() : nullptr;
}

// Null covers an unknown handle, an entry without a file and a failed GetBlock alike. aCreate goes
// to the store unchanged: the request and save paths pass 1, the failure and abort paths pass 0. A
// caller that keeps using the block across other calls must take its own reference.
IFMBlock* CSDGroup::GetFMBlock(unsigned aFileHandle, unsigned aBlockID, int aCreate) const {
    IFMFile* file = GetFMFile(aFileHandle);
    if (!file) return nullptr;
    IFMBlock* block = nullptr;
    if (RT_FAILED(file->GetBlock(block, aBlockID, aCreate)) || !block) return nullptr;
    // The table keeps its own reference.
    block->ReleaseReference();
    return block;
}

void CSDGroup::OnUpdateFileInfo(std::vector<tagFileInfo> const& aFiles) {
    for (tagFileInfo const& record : aFiles) {
        // The first description of a handle wins; a later one, even within the same list, is
        // skipped whole and does not update the entry.
        if (m_files.count(record.fileHandle)) continue;
        CSDFileInfo* entry = new (std::nothrow) CSDFileInfo(record);
        RT_ASSERTE_RETURN_VOID(entry);
        // Both tables are filled before the replay below, so the retrieve finds the file under its
        // handle. RemoveFile takes the handle out of both again.
        m_files[record.fileHandle] = entry;
        m_fileInfos.push_back(record);
        auto pending = m_pendingRetrieves.find(record.fileHandle);
        if (pending != m_pendingRetrieves.end()) {
            // Cleared first: the retrieve may find the file still unready and wait again.
            _tagRetrieve retrieve = pending->second;
            // The copy above is needed because this erase invalidates the iterator.
            m_pendingRetrieves.erase(pending);
            RetrieveBlock(retrieve.requester, retrieve.fileHandle, retrieve.blockID, retrieve.priority);
        }
        RT_INFO_TRACE_THIS("CSDGroup::OnUpdateFileInfo, id-handle: " << FMFileIDToString(record.fileID) << "--["
                                                                     << record.fileHandle << "], all:"
                                                                     << static_cast<unsigned>(m_files.size())
                                                                     << " num = " << record.num);
    }
}

int CSDGroup::KeepPendingRetrieve(_tagRetrieve const& aRetrieve) {
    // The limit counts files, not retrieves. With 256 files waiting, a retrieve for one of them
    // still replaces the kept one, while a retrieve for a 257th file is refused.
    if (!m_pendingRetrieves.count(aRetrieve.fileHandle) && m_pendingRetrieves.size() >= MAX_PENDING_RETRIEVE_FILES) {
        RT_WARNING_TRACE_THIS("CSDGroup::KeepPendingRetrieve, too many files wait, fileHandle="
                              << aRetrieve.fileHandle << ",blockID=" << aRetrieve.blockID);
        return RT_ERROR_NOT_AVAILABLE;
    }
    m_pendingRetrieves[aRetrieve.fileHandle] = aRetrieve;
    return RT_OK;
}

// Descriptions that are already known are no error, so a repeated update also returns RT_OK.
int CSDGroup::HandleFileInfoUpdate(CSDFileInfoUpdate& aPdu) {
    RT_INFO_TRACE_THIS("CSDGroup::HandleFileInfoUpdate, nodeID=" << aPdu.GetSource() << ",fileInfos="
                                                                 << static_cast<unsigned>(aPdu.GetFiles().size()));
    OnUpdateFileInfo(aPdu.GetFiles());
    return RT_OK;
}

// The store is told first, while the entry still supplies the file and its ID; then the entry, the
// description and the members' attachments go.
void CSDGroup::RemoveFile(unsigned aFileHandle) {
    auto found = m_files.find(aFileHandle);
    if (found != m_files.end()) {
        if (IFMFile* file = found->second->GetFile()) {
            // Flag 1 (temporary): the store drops the file's disk data when it lets the file go.
            tagFileInfo discard;
            discard.fileID = found->second->GetInfo().fileID;
            discard.flag = tagFileInfo::FILE_FLAG_TEMPORARY;
            file->UpdateFileInfo(discard);
        }
        delete found->second;
        m_files.erase(found);
    }
    for (auto it = m_fileInfos.begin(); it != m_fileInfos.end(); ++it) {
        if (it->fileHandle != aFileHandle) continue;
        m_fileInfos.erase(it);
        // One match is enough, since OnUpdateFileInfo adds one description per handle; the erase
        // has also invalidated the iterator.
        break;
    }
    // Runs even when the handle has no entry, so members are detached from it in either case.
    for (auto& user : GetUsers()) user->DetachFile(aFileHandle);
}

// Dispatch

int CSDGroup::ProcessShareData(unsigned short aType, CRtMessageBlock& aData) {
    switch (aType) {
        case CSDPduBase::SD_DATA_PULL_RQST:
            // Of the five handlers this is the virtual one, so a derived group can replace how
            // requests are served without touching the dispatch.
            return DecodeAndHandle<CSDDataPullRqst>(aData, [this](CSDDataPullRqst& pdu) { return HandleDataPullRqst(pdu); });
        case CSDPduBase::SD_DATA_PULL_RSPN:
            return DecodeAndHandle<CSDDataPullRspn>(aData, [this](CSDDataPullRspn& pdu) { return HandleDataPullRspn(pdu); });
        case CSDPduBase::SD_DATA_PULL_RSPN_FAIL:
            return DecodeAndHandle<CSDDataPullRspnFail>(
                aData, [this](CSDDataPullRspnFail& pdu) { return HandleDataPullRspnFail(pdu); });
        case CSDPduBase::SD_DATA_PULL_ABORT:
            return DecodeAndHandle<CSDDataPullAbort>(aData,
                                                     [this](CSDDataPullAbort& pdu) { return HandleDataPullAbort(pdu); });
        case CSDPduBase::SD_FILE_INFO_UPDATE:
            return DecodeAndHandle<CSDFileInfoUpdate>(
                aData, [this](CSDFileInfoUpdate& pdu) { return HandleFileInfoUpdate(pdu); });
        default:
            return RT_ERROR_NOT_IMPLEMENTED;
    }
}

// Serving requests

int CSDGroup::HandleDataPullRqst(CSDDataPullRqst& aPdu) {
    unsigned const fileHandle = aPdu.GetFileHandle();
    unsigned const blockID = aPdu.GetBlockID();
    RT_INFO_TRACE_THIS("CSDGroup::HandleDataPullRqst, fileID=" << fileHandle << ",blockID=" << blockID << ",pri="
                                                               << static_cast<unsigned>(aPdu.GetBlockPriority())
                                                               << ",nodeID=" << aPdu.GetSource());
    CSDUser* sdUser = FindSDUser(aPdu.GetSource());
    RT_ASSERTE_RETURN(sdUser, RT_ERROR_NOT_FOUND);
    // Holds the member for the rest of the call, because the sends and hooks below might remove it
    // from the table.
    CRtAutoPtr<CSDUser> requester(sdUser);
    CRtAutoPtr<IFMBlock> block(GetFMBlock(fileHandle, blockID, 1));
    if (!block.Get()) {
        RT_WARNING_TRACE_THIS("CSDGroup::HandleDataPush, GetFMBlock failed! "
                              << ",fileHandle=" << fileHandle << ",blockID=" << blockID << ",nodeID=" << aPdu.GetSource());
        return sdUser->BlockPullRespFail(fileHandle, blockID, RT_ERROR_NOT_FOUND);
    }
    SDDataPriority const priority = static_cast<SDDataPriority>(aPdu.GetBlockPriority());
    // A refused request is not on the list and no later walk would answer it, so the requester is
    // told at once.
    if (RT_FAILED(block->AddRetrieve(sdUser, priority))) {
        RT_WARNING_TRACE_THIS("CSDGroup::HandleDataPullRqst, AddRetrieve refused, fileHandle=" << fileHandle
                                                                                               << ",blockID=" << blockID);
        return sdUser->BlockPullRespFail(fileHandle, blockID, RT_ERROR_NOT_AVAILABLE);
    }
    // Walks the whole list, so requests that were already waiting on this block get another try
    // too.
    TraversalRetrieves(block.Get(), fileHandle);
    if (!block->GetRetrieves().empty()) {
        sdUser->AttachFile(fileHandle);
        // For a valid block the hook is skipped: the wait may just be for the disk read
        // BlockSendData started, which OnDataReady resumes.
        if (!block->IsVaild()) OnDataPullNoData(block.Get(), fileHandle);
    }
    return RT_OK;
}

// The item comes from the walk's copy, so its position says nothing about the live list. It is
// matched by member and priority instead; the first match goes, and no match changes nothing.
void CSDGroup::RemoveRetrieve(IFMBlock& aBlock, tagFMRetrieve const& aItem) {
    std::vector<tagFMRetrieve>& retrieves = aBlock.GetRetrieves();
    for (auto it = retrieves.begin(); it != retrieves.end(); ++it) {
        if (it->m_userNode.Get() != aItem.m_userNode.Get() || it->m_priority != aItem.m_priority) continue;
        retrieves.erase(it);
        return;
    }
}

// Tries each waiting request once. RT_OK takes it off the list, RT_ERROR_FAILURE tells the
// requester and takes it off, and another result, such as RT_ERROR_NOT_AVAILABLE, leaves it for
// the next walk.
void CSDGroup::TraversalRetrieves(IFMBlock* fmBlock, unsigned aFileHandle) {
    RT_ASSERTE_RETURN_VOID(fmBlock);
    // Sending and hooks may drop other references to the block, and the loop still needs it.
    CRtAutoPtr<IFMBlock> hold(fmBlock);
    // Shared by the whole walk: the first redirect allocates the array and later ones overwrite
    // it.
    COwnerRecords records;
    // A copy: serving a request may change the block's list under the walk.
    std::vector<tagFMRetrieve> const waiting = fmBlock->GetRetrieves();
    // Example: three requests are to be sent a block that is not in memory. The first starts the
    // read, the other two find it under way, and all three stay listed until OnDataReady walks
    // again.
    for (tagFMRetrieve const& item : waiting) {
        int outcome = ServeRetrieve(item, *fmBlock, aFileHandle, records);
        if (outcome == RT_OK) {
            RemoveRetrieve(*fmBlock, item);
        } else if (outcome == RT_ERROR_FAILURE) {
            BlockPullFail(item, aFileHandle, fmBlock->GetBlockID(), RT_ERROR_FAILURE);
            RemoveRetrieve(*fmBlock, item);
        }
    }
}

int CSDGroup::ServeRetrieve(tagFMRetrieve const& aItem, IFMBlock& aBlock, unsigned aFileHandle,
                            COwnerRecords& aRecords) {
    switch (aBlock.GetRetrieveType(aItem)) {
        case IFMBlock::RETRIEVE_SEND:
            return BlockSendData(aItem, &aBlock, aFileHandle);
        case IFMBlock::RETRIEVE_REDIRECT: {
            int rv = BlockRedirect(aItem, &aBlock, aFileHandle, aRecords);
            // With no owner to name, the group sends the data itself, but only from a complete
            // block; otherwise the error stands and the request keeps waiting.
            if (RT_FAILED(rv) && aBlock.IsComplete()) rv = BlockSendData(aItem, &aBlock, aFileHandle);
            return rv;
        }
        case IFMBlock::RETRIEVE_REFUSE:
            // A refusal that was sent yields RT_OK, so the walk drops the request although no data
            // went out.
            return BlockPullFail(aItem, aFileHandle, aBlock.GetBlockID(), RT_ERROR_NOT_AVAILABLE);
        default:
            return RT_ERROR_NOT_AVAILABLE;
    }
}

int CSDGroup::BlockSendData(tagFMRetrieve const& item, IFMBlock* fmBlock, unsigned aFileHandle) {
    RT_ASSERTE_RETURN(fmBlock && item.m_userNode, RT_ERROR_INVALID_ARG);
    // A block that is in memory but yields no data is handled like one on disk: both lead to the
    // read below.
    CRtMessageBlock* data = fmBlock->IsInMemory() ? fmBlock->GetWholeData() : nullptr;
    if (!data) {
        // One read per block at a time; a second entry would overwrite the first and leave one
        // reference too many.
        if (m_asyncblocks.count(fmBlock)) return RT_ERROR_NOT_AVAILABLE;
        RT_INFO_TRACE_THIS("CSDGroup::BlockSendData, block data out of memory, async read first!"
                           << " fileHandle=" << aFileHandle << ",blockID=" << fmBlock->GetBlockID()
                           << ", m_asyncblocks=" << static_cast<unsigned>(m_asyncblocks.size()));
        fmBlock->AddReference();
        // The reference and the entry must be in place before ReadData. Should the read finish
        // inside that call, OnDataReady would otherwise find no entry, return early, and leave the
        // waiting requests unserved.
        m_asyncblocks[fmBlock] = aFileHandle;
        fmBlock->ReadData(this);
        return RT_ERROR_NOT_AVAILABLE;
    }
    RT_INFO_TRACE_THIS("CSDGroup::BlockSendData,fileHandle=" << aFileHandle << ",blockID=" << fmBlock->GetBlockID()
                                                            << ",retrieve=" << item.m_userNode->GetNodeID()
                                                            << ",blocklen=" << fmBlock->GetBlockLen());
    // The item is given the whole block at once; nothing here cuts it into chunks.
    CRtAutoPtr<CSDDataSendItem> send(new (std::nothrow) CSDDataSendItem(
        m_localNodeID, item.m_userNode->GetNodeID(), aFileHandle, fmBlock->GetBlockID(), fmBlock->GetBlockLen(),
        static_cast<unsigned short>(item.m_priority), 0, fmBlock->GetBlockLen(), *data));
    // This result makes the walk report the failure to the requester and drop the request, instead
    // of trying again later.
    RT_ASSERTE_RETURN(send.Get(), RT_ERROR_FAILURE);
    return item.m_userNode->SendData(send.Get());
}

int CSDGroup::BlockRedirect(tagFMRetrieve const& item, IFMBlock* fmBlock, unsigned aFileHandle,
                            COwnerRecords& aRecords) {
    RT_ASSERTE_RETURN(fmBlock && item.m_userNode, RT_ERROR_INVALID_ARG);
    if (!aRecords) aRecords.reset(new (std::nothrow) SDDataAddressItem[MAX_REDIRECT_OWNERS]);
    RT_ASSERTE_RETURN(aRecords, RT_ERROR_OUT_OF_MEMORY);
    // Goes in as the capacity of the array and comes back as the number of owners filled in: if 2
    // of the 3 places are used, the notice carries 2.
    unsigned short count = MAX_REDIRECT_OWNERS;
    int rv = fmBlock->GetRedirectAddrs(item, count, aRecords.get());
    if (RT_SUCCEEDED(rv) && count > 0) {
        CRtAutoPtr<CSDDataInfoNotify> notice(new (std::nothrow) CSDDataInfoNotify(
            m_localNodeID, item.m_userNode->GetNodeID(), aFileHandle, fmBlock->GetBlockID(), count, aRecords.get()));
        RT_ASSERTE_RETURN(notice.Get(), RT_ERROR_FAILURE);
        rv = item.m_userNode->SendData(notice.Get());
        RT_INFO_TRACE_THIS("CSDGroup::BlockRedirect,fileHandle=" << aFileHandle << ",blockID=" << fmBlock->GetBlockID()
                                                                << ",retrieve=" << item.m_userNode->GetNodeID()
                                                                << " redirect numAddrs=" << count);
        return rv;
    }
    RT_INFO_TRACE_THIS("CSDGroup::BlockRedirect,fileHandle=" << aFileHandle << ",blockID=" << fmBlock->GetBlockID()
                                                            << ",retrieve=" << item.m_userNode->GetNodeID()
                                                            << " no redirect addr");
    // Also returned when GetRedirectAddrs itself failed; its own code is not passed on, so
    // ServeRetrieve sees one plain "no redirect" result.
    return RT_ERROR_NOT_AVAILABLE;
}

// aResult is what the requester is told; the return value only says whether that message could be
// sent.
int CSDGroup::BlockPullFail(tagFMRetrieve const& aItem, unsigned aFileHandle, unsigned aBlockID, int aResult) {
    RT_ASSERTE_RETURN(aItem.m_userNode, RT_ERROR_INVALID_ARG);
    CRtAutoPtr<CSDDataPullRspnFail> fail(new (std::nothrow) CSDDataPullRspnFail(
        m_localNodeID, aItem.m_userNode->GetNodeID(), aFileHandle, aBlockID, aResult));
    RT_ASSERTE_RETURN(fail.Get(), RT_ERROR_FAILURE);
    return aItem.m_userNode->SendData(fail.Get());
}

void CSDGroup::OnDataReady(IFMBlock* fmBlock, int aResult) {
    RT_ASSERTE_RETURN_VOID(fmBlock);
    RT_INFO_TRACE_THIS("CSDGroup::OnDataReady, async read:" << aResult << ",blockID=" << fmBlock->GetBlockID());
    auto found = m_asyncblocks.find(fmBlock);
    // No entry means the reference has already been given back, for instance by Destory, so
    // nothing may be released here.
    if (found == m_asyncblocks.end()) return;
    unsigned const fileHandle = found->second;
    // The entry stays in the map during the walk, which keeps BlockSendData from starting another
    // read of this block from inside it. After a failed read there is no walk, and the requests
    // stay listed.
    if (aResult == RT_OK) TraversalRetrieves(fmBlock, fileHandle);
    // Looked up again: the traversal may have changed the map.
    found = m_asyncblocks.find(fmBlock);
    if (found == m_asyncblocks.end()) return;
    m_asyncblocks.erase(found);
    // Released last, because this may be the reference that kept the block alive through the walk.
    fmBlock->ReleaseReference();
}

// Saving received data

bool CSDGroup::AcceptBlockData(CSDUser*, unsigned, unsigned) {
    return true;
}

// When aBlock comes back non-null it carries a reference the caller must release, even if the
// write failed. Null means the block could not be obtained at all.
int CSDGroup::BlockSaveData(CSDDataPullRspn& aPdu, IFMBlock*& aBlock) {
    aBlock = GetFMBlock(aPdu.GetFileHandle(), aPdu.GetBlockID(), 1);
    if (!aBlock) {
        RT_WARNING_TRACE_THIS("CSDGroup::BlockSaveData, GetFMBlock failed! "
                              << " fileHandle=" << aPdu.GetFileHandle() << ", blockID=" << aPdu.GetBlockID());
        return RT_ERROR_FAILURE;
    }
    aBlock->AddReference();
    // A chunk of no bytes is written as an empty block.
    static char const kNothing = 0;
    CRtMessageBlock nothing(0, &kNothing, 0, 0);
    CRtMessageBlock* data = aPdu.GetData() ? aPdu.GetData() : &nothing;
    int rv = aBlock->WriteData(aPdu.GetTotalLen(), aPdu.GetPosition(), *data);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CSDGroup::BlockSaveData, WriteData failed: " << rv << " fileHandle="
                                                                           << aPdu.GetFileHandle()
                                                                           << ", blockID=" << aPdu.GetBlockID());
    }
    return rv;
}

int CSDGroup::HandleDataPullRspn(CSDDataPullRspn& aPdu) {
    unsigned const fileHandle = aPdu.GetFileHandle();
    unsigned const blockID = aPdu.GetBlockID();
    // The source is known before anything is written: a non-member's bytes never reach the store.
    CSDUser* sdUser = FindSDUser(aPdu.GetSource());
    RT_ASSERTE_RETURN(sdUser, RT_ERROR_NOT_FOUND);
    CRtAutoPtr<CSDUser> source(sdUser);
    if (!AcceptBlockData(sdUser, fileHandle, blockID)) {
        RT_WARNING_TRACE_THIS("CSDGroup::HandleDataPullRspn, block not taken from this member, fileID="
                              << fileHandle << ",blockID=" << blockID << ",nodeID=" << aPdu.GetSource());
        return RT_ERROR_NOT_FOUND;
    }
    IFMBlock* fmBlock = nullptr;
    int const saved = BlockSaveData(aPdu, fmBlock);
    // A failed write still yields a block and goes on below; only a failed lookup ends here.
    RT_ASSERTE_RETURN(fmBlock, RT_ERROR_NOT_FOUND);
    CRtAutoPtr<IFMBlock> block(fmBlock);
    // The auto pointer above has taken its own reference, so the one from BlockSaveData can go
    // without the count reaching zero in between.
    fmBlock->ReleaseReference();
    // Added in 64 bits so the sum cannot wrap: 4294967295 + 2 gives 4294967297, where 32 bits
    // would give 1 and might match a small total.
    uint64_t const end = static_cast<uint64_t>(aPdu.GetPosition()) + aPdu.GetDataLength();
    // The chunk that ends at the total length counts as the last. With a total of 2500, chunks at
    // 0 and 1000 of 1000 bytes return here with their write result; the one at 2000 with 500 bytes
    // goes on.
    if (end != aPdu.GetTotalLen()) return saved;
    // Called for success and failure alike, and before the waiting requests are served or data is
    // sought again.
    OnDataPullResult(fmBlock, saved, sdUser);
    if (RT_FAILED(saved)) {
        RT_WARNING_TRACE_THIS("CSDGroup::HandleDataPullRspn, BlockSaveData failed. ret="
                              << saved << " fileID=" << fileHandle << ",blockID=" << blockID << ",totalLen="
                              << aPdu.GetTotalLen() << ",pos=" << aPdu.GetPosition()
                              << ",curLen=" << aPdu.GetDataLength());
        // The block could not be stored, so whoever still waits needs the data from elsewhere; the
        // hook is left out when no one does.
        if (!fmBlock->GetRetrieves().empty()) OnDataPullNoData(fmBlock, fileHandle);
    } else {
        RT_INFO_TRACE_THIS("CSDGroup::HandleDataPullRspn, block pull complete. "
                           << " fileID=" << fileHandle << ",blockID=" << blockID << ",totalLen=" << aPdu.GetTotalLen());
        TraversalRetrieves(fmBlock, fileHandle);
    }
    return saved;
}

int CSDGroup::HandleDataPullRspnFail(CSDDataPullRspnFail& aPdu) {
    CRtAutoPtr<IFMBlock> block(GetFMBlock(aPdu.GetFileHandle(), aPdu.GetBlockID(), 0));
    if (!block.Get()) {
        RT_WARNING_TRACE_THIS("CSDGroup::HandleDataPullRspnFail, GetFMBlock failed! "
                              << ",fileHandle=" << aPdu.GetFileHandle() << ",blockID=" << aPdu.GetBlockID());
        // Without a block there is no list of waiting requests, so the message is dropped and not
        // treated as an error.
        return RT_OK;
    }
    RT_INFO_TRACE_THIS("CSDGroup::HandleDataPullRspnFail, Result:" << aPdu.GetResult() << ",fileHandle="
                                                                   << aPdu.GetFileHandle()
                                                                   << ",blockID=" << aPdu.GetBlockID());
    CSDUser* sdUser = FindSDUser(aPdu.GetSource());
    RT_ASSERTE_RETURN(sdUser, RT_ERROR_NOT_FOUND);
    CRtAutoPtr<CSDUser> source(sdUser);
    // The outcome is reported before OnDataPullNoData, so a derived group can settle this source's
    // failure before it looks for the data again.
    OnDataPullResult(block.Get(), aPdu.GetResult(), sdUser);
    if (!block->GetRetrieves().empty()) OnDataPullNoData(block.Get(), aPdu.GetFileHandle());
    return RT_OK;
}

int CSDGroup::HandleDataPullAbort(CSDDataPullAbort& aPdu) {
    RT_INFO_TRACE_THIS("CSDGroup::HandleDataPullAbort, fileAbort=" << aPdu.GetFileAbort() << ",fileID="
                                                                   << aPdu.GetFileHandle()
                                                                   << ",blockID=" << aPdu.GetBlockID());
    CSDUser* user = FindSDUser(aPdu.GetSource());
    RT_ASSERTE_RETURN(user, RT_ERROR_NOT_FOUND);
    CRtAutoPtr<CSDUser> requester(user);
    if (aPdu.GetFileAbort()) {
        // Affects this member alone; other members' requests for the file are untouched.
        user->DetachFile(aPdu.GetFileHandle());
        return RT_OK;
    }
    IFMBlock* block = GetFMBlock(aPdu.GetFileHandle(), aPdu.GetBlockID(), 0);
    // A request still on the block's list is simply cancelled. If there is no block or nothing was
    // cancelled, the data may already be queued for the member, so its buffer is cleared. The null
    // test must come first.
    if (!block || !block->CancelRetrieve(user)) user->ClearBuffer(aPdu.GetFileHandle(), aPdu.GetBlockID());
    return RT_OK;
}

// Log dump

CRtLog::CRtLogRecorder& CSDGroup::operator>>(CRtLog::CRtLogRecorder& aRecorder) const {
    aRecorder << " SDGroup Detail Info of :" << m_info.groupID << "\n\n";
    aRecorder << " LocalPortID:" << m_localNodeID << "VirtualIP: "
              << VirtualIPParser(m_localNodeID.GetVirtualIP()).Parser() << "\n";
    aRecorder << " ====== SDGroupUser ========" << "\n";
    // Members come from an unordered map and appear in no fixed order, while the files below are
    // listed by ascending handle.
    for (auto const& entry : m_id2sduser) aRecorder << " UserID: " << entry.first << "\n";
    aRecorder << "\n" << " ====== SDGroupFile ========" << "\n";
    for (auto const& entry : m_files)
        aRecorder << " FileHandle: " << entry.first << ", fileName: " << entry.second->GetInfo().fileName << "\n";
    aRecorder << "\n" << " ====== SDGroupFlows ========" << "\n";
    aRecorder << " Flows: " << m_flows.GetDumpInfo() << "\n\n";
    return aRecorder;
}
