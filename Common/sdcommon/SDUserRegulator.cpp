/*
 * Queues the encoded messages for one member and drains them onto its connection. SendData sorts a
 * message by type into commands, block items or pushes, then drains at once while m_bCanSend is
 * set. A refused send clears that flag and leaves the message at the head of its queue, where
 * OnSend picks up again. Block items go out in chunks, and finishing one posts an event that makes
 * the member an owner of the block. Nothing can leave before Initialize supplies the connection.
 */
#include "SDUserRegulator.h"

#include <algorithm>
#include <new>

#include "RtDebug.h"
#include "RtLog.h"
#include "RtThreadManager.h"
#include "SDDataPdu.h"
#include "SDUser.h"
#include "sdpdu.h"

namespace {

// Reliable ordered, channel 0, no resend limit.
RtRudpReliability const kReliability = static_cast<RtRudpReliability>(4);
enum { SEND_CHANNEL = 0, NO_RESEND_LIMIT = -1 };

// Encodes into a block of the message's own GetLength and sends it with the flush flag set.
int EncodeAndSend(IConnection& aConnection, CSDPduBase& aPdu) {
    CRtMessageBlock block(static_cast<unsigned>(aPdu.GetLength()));
    int rv = aPdu.Encode(block);
    if (RT_SUCCEEDED(rv)) rv = aConnection.SendData(block, 1, kReliability, SEND_CHANNEL, NO_RESEND_LIMIT);
    // Data segments that Encode linked behind belong to the chain.
    block.DestroyChained();
    return rv;
}

// A new message of the class decoded from the encoded bytes, holding one reference; 10008 when it
// cannot be made or does not decode.
template <class PduT>
int DecodeQueued(CRtMessageBlock& aData, PduT*& aPdu) {
    PduT* dataPdu = new (std::nothrow) PduT;
    RT_ASSERTE_RETURN(dataPdu, RT_ERROR_INVALID_ARG);
    // This reference passes to the caller on success; after a failed decode it is released here
    // and aPdu stays untouched.
    dataPdu->AddReference();
    if (RT_FAILED(dataPdu->Decode(aData))) {
        RT_ERROR_TRACE(__FILE__ << ":" << __LINE__ << " Assert failed: RT_SUCCEEDED(dataPdu->Decode(aData))");
        dataPdu->ReleaseReference();
        return RT_ERROR_INVALID_ARG;
    }
    aPdu = dataPdu;
    return RT_OK;
}

// Block ID 0 stands for the whole file: (7, 0) matches blocks 1 and 2 of file 7, while (7, 2)
// matches only block 2.
template <class PduT>
bool SameBlock(PduT const* aPdu, unsigned aFileHandle, unsigned aBlockID) {
    return aPdu->GetFileHandle() == aFileHandle && (aBlockID == 0 || aPdu->GetBlockID() == aBlockID);
}

}  // namespace

// The member's SetRegulator holds a reference on the regulator and this holds one on the member,
// so neither can go away until ClearUser or the member's side breaks the cycle.
CSDUserRegulator::CSDUserRegulator(CSDUser& aMember) : m_pUser(&aMember), m_bCanSend(false), m_queuedBlockBytes(0) {
    m_pUser->AddReference();
    RT_INFO_TRACE_THIS("CSDUserRegulator::CSDUserRegulator, user=" << m_pUser->GetNodeID());
}

CSDUserRegulator::~CSDUserRegulator() {
    ClearUser();
    RT_INFO_TRACE_THIS("CSDUserRegulator::~CSDUserRegulator, ");
    DropQueues();
}

int CSDUserRegulator::Initialize(IConnection* aConnection) {
    RT_INFO_TRACE_THIS("CSDUserRegulator::Initialize, connection=" << static_cast<void*>(aConnection));
    RT_ASSERTE_RETURN(aConnection, RT_ERROR_INVALID_ARG);
    RT_ASSERTE_RETURN(!m_connection, RT_ERROR_INVALID_STATE);
    m_connection = aConnection;
    m_bCanSend = true;
    return RT_OK;
}

void CSDUserRegulator::Uninitialize() {
    RT_INFO_TRACE_THIS("CSDUserRegulator::Uninitialize, connection=" << static_cast<void*>(m_connection.Get())
                                                                     << ",waitsend cmd=" << m_commands.size()
                                                                     << ",dat1=" << m_items.size()
                                                                     << ",dat2=" << m_pushes.size());
    m_connection = nullptr;
    m_bCanSend = false;
    DropQueues();
}

void CSDUserRegulator::DropQueues() {
    for (CRtMessageBlock* block : m_commands)
        if (block) block->DestroyChained();
    m_commands.clear();
    for (CSDDataSendItem* item : m_items) item->ReleaseReference();
    m_items.clear();
    for (CSDDataPullRspn* push : m_pushes) push->ReleaseReference();
    m_pushes.clear();
    m_queuedBlockBytes = 0;
}

int CSDUserRegulator::SendData(CRtMessageBlock& aEncoded) {
    unsigned short type = 0;
    int ret = CSDPduBase::PeekType(aEncoded, type);
    RT_ASSERTE_RETURN(RT_SUCCEEDED(ret), ret);
    // Pushes and items are decoded so that ClearData can match their file and block; other
    // messages stay opaque bytes.
    if (type == CSDPduBase::SD_DATA_PUSH) {
        ret = QueuePush(aEncoded);
    } else if (type == CSDPduBase::SD_DATA_SEND_ITEM) {
        ret = QueueItem(aEncoded);
    } else {
        CRtMessageBlock* copy = aEncoded.DuplicateChained();
        RT_ASSERTE_RETURN(copy, RT_ERROR_OUT_OF_MEMORY);
        m_commands.push_back(copy);
    }
    if (RT_FAILED(ret)) return ret;
    if (m_items.size() > 5) {
        RT_INFO_TRACE_THIS("CSDUserRegulator::SendData, pull item=" << m_items.size()
                                                                    << ", share pdu=" << m_pushes.size());
    }
    // The drain's result is ignored because the message is already queued; reporting a refused
    // send would invite the caller to queue it twice.
    if (m_bCanSend) SendData_i();
    return RT_OK;
}

int CSDUserRegulator::QueuePush(CRtMessageBlock& aEncoded) {
    CSDDataPush* dataPdu = nullptr;
    int rv = DecodeQueued(aEncoded, dataPdu);
    if (RT_SUCCEEDED(rv)) m_pushes.push_back(dataPdu);
    return rv;
}

int CSDUserRegulator::QueueItem(CRtMessageBlock& aEncoded) {
    CSDDataSendItem* dataPdu = nullptr;
    int rv = DecodeQueued(aEncoded, dataPdu);
    if (RT_FAILED(rv)) return rv;
    // Subtracting from the bound cannot wrap, since the queued count never exceeds it, whereas
    // adding a huge length to the count could. With 0x3000000 bytes queued, an item of 0x1000000
    // still fits and one byte more is refused.
    if (dataPdu->GetSendLen() > MAX_QUEUED_BLOCK_BYTES - m_queuedBlockBytes) {
        RT_WARNING_TRACE_THIS("CSDUserRegulator::SendData, block bytes queued beyond the bound, queued="
                              << m_queuedBlockBytes << ",sendLen=" << dataPdu->GetSendLen()
                              << ",fileHandle=" << dataPdu->GetFileHandle() << ",blockID=" << dataPdu->GetBlockID());
        dataPdu->ReleaseReference();
        return RT_ERROR_FAILURE;
    }
    m_queuedBlockBytes += dataPdu->GetSendLen();
    // Priority 0 goes to the very front, even ahead of a partly sent item, which keeps its
    // position and resumes later. Of two such items the later one leaves first.
    if (dataPdu->GetBlockPriority() == 0)
        m_items.push_front(dataPdu);
    else
        m_items.push_back(dataPdu);
    return RT_OK;
}

void CSDUserRegulator::OnSend() {
    m_bCanSend = true;
    SendData_i();
}

int CSDUserRegulator::SendData_i() {
    // A stage runs only once the one before has emptied its queue, so a refused command also holds
    // back items and pushes.
    int rv = SendCommands();
    if (RT_SUCCEEDED(rv)) rv = SendItems();
    if (RT_SUCCEEDED(rv)) rv = SendPushes();
    if (RT_FAILED(rv)) m_bCanSend = false;
    return rv;
}

int CSDUserRegulator::SendCommands() {
    while (!m_commands.empty()) {
        CRtMessageBlock* block = m_commands.front();
        if (block) {
            if (!m_connection) return RT_ERROR_INVALID_STATE;
            int rv = m_connection->SendData(*block, 0, kReliability, SEND_CHANNEL, NO_RESEND_LIMIT);
            if (RT_FAILED(rv)) return rv;
            block->DestroyChained();
        }
        // Popped only after the connection took it, so a refused command is retried first and the
        // order holds.
        m_commands.pop_front();
    }
    return RT_OK;
}

int CSDUserRegulator::SendItems() {
    while (!m_items.empty()) {
        // Held while it is sent: the owner change it may post keeps the regulator alive, not the item.
        CSDDataSendItem* item = m_items.front();
        int rv = SendDataItem(*item);
        if (RT_FAILED(rv)) return rv;
        m_items.pop_front();
        ReleaseItem(item);
    }
    return RT_OK;
}

int CSDUserRegulator::SendPushes() {
    while (!m_pushes.empty()) {
        CSDDataPullRspn* push = m_pushes.front();
        if (!m_connection) return RT_ERROR_INVALID_STATE;
        int rv = EncodeAndSend(*m_connection, *push);
        if (RT_FAILED(rv)) return rv;
        m_pushes.pop_front();
        push->ReleaseReference();
    }
    return RT_OK;
}

void CSDUserRegulator::ReleaseItem(CSDDataSendItem* aItem) {
    // Only the unsent rest is given back, as SendDataItem has already deducted the sent chunks. An
    // item of 10000 bytes dropped after one chunk of 4096 returns 5904; a finished one returns 0.
    m_queuedBlockBytes -= std::min(m_queuedBlockBytes, aItem->GetSendLen());
    aItem->ReleaseReference();
}

int CSDUserRegulator::SendDataItem(CSDDataSendItem& aItem) {
    RT_ASSERTE_RETURN(aItem.GetData(), RT_ERROR_INVALID_ARG);
    while (aItem.GetSendLen() > 0) {
        unsigned left = aItem.GetSendLen();
        // A rest of up to 6144 bytes goes out whole, which avoids a tiny last chunk. 10000 bytes
        // become 4096 and 5904; 6145 become 4096 and 2049.
        unsigned chunk = left > MAX_TAIL_LENGTH ? CHUNK_LENGTH : left;
        if (RT_FAILED(SendChunk(aItem, chunk))) return RT_ERROR_PARTIAL_DATA;
        // Progress moves only after the chunk was accepted, so a retry starts at the refused chunk
        // and not at the block's beginning.
        aItem.CommitChunk(chunk);
        m_queuedBlockBytes -= std::min(m_queuedBlockBytes, chunk);
    }
    // Reached only when nothing is left to send; an item of length 0 skips the loop and comes
    // straight here.
    BlockSetOwner(aItem.GetFileHandle(), aItem.GetBlockID());
    return RT_OK;
}

int CSDUserRegulator::SendChunk(CSDDataSendItem& aItem, unsigned aLength) {
    if (!m_connection) return RT_ERROR_INVALID_STATE;
    CSDDataPullRspn chunk(aItem.GetSource(), aItem.GetDestination(), aItem.GetFileHandle(), aItem.GetBlockID(),
                          aItem.GetTotalLen(), aItem.GetSendPos());
    int rv = aItem.ShareChunk(aLength, chunk);
    return RT_SUCCEEDED(rv) ? EncodeAndSend(*m_connection, chunk) : rv;
}

void CSDUserRegulator::ClearData(unsigned aFileHandle, unsigned aBlockID) {
    RT_INFO_TRACE_THIS("CSDUserRegulator::ClearData, fileHandle=" << aFileHandle << ",blockID=" << aBlockID);
    for (auto it = m_pushes.begin(); it != m_pushes.end();) {
        if (!SameBlock(*it, aFileHandle, aBlockID)) {
            ++it;
            continue;
        }
        (*it)->ReleaseReference();
        it = m_pushes.erase(it);
    }
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (!SameBlock(*it, aFileHandle, aBlockID)) {
            ++it;
            continue;
        }
        // The item may be half sent; its remaining chunks are abandoned and no owner event is
        // posted for it.
        ReleaseItem(*it);
        it = m_items.erase(it);
    }
}

void CSDUserRegulator::ClearUser() {
    if (!m_pUser) return;
    CSDUser* user = m_pUser;
    // Cleared before the release, which may destroy the member; a call coming back in here then
    // finds null and returns.
    m_pUser = nullptr;
    user->ReleaseReference();
}

void CSDUserRegulator::BlockSetOwner(unsigned aFileHandle, unsigned aBlockID) {
    // The thread that drains is the one that owns the group.
    IRtEventQueue* queue = CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_CURRENT);
    if (!queue) return;
    BlockOwnerEvent* event = new (std::nothrow) BlockOwnerEvent(aFileHandle, aBlockID, this);
    if (event) queue->PostEvent(event);
}

BlockOwnerEvent::BlockOwnerEvent(unsigned aFileHandle, unsigned aBlockID, CSDUserRegulator* aRegulator)
    : m_fileHandle(aFileHandle), m_blockID(aBlockID), m_regulator(aRegulator) {}

int BlockOwnerEvent::OnEventFire() {
    RT_ASSERTE_RETURN(m_regulator, RT_ERROR_INVALID_STATE);
    // ClearUser may have run since the event was posted; the event then changes nothing and still
    // succeeds.
    CSDUser* user = m_regulator->GetUser();
    if (user) user->BlockSetOwner(m_fileHandle, m_blockID);
    return RT_OK;
}
