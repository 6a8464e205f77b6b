/*
 * Tracks one block's fetch as a small state machine. SetCurRetrieve drives it: it stores the
 * source and the request time, then passes the new status to SetStatus, which counts retries and
 * raises the priority. Both calls are virtual, so a derived item can change either step.
 */
#include "RetrieveItem.h"

#include <stdio.h>

#include "IFileManager.h"
#include "RtLog.h"
#include "RtTimeValue.h"
#include "SDUser.h"

CRetrieveItem::CRetrieveItem(IFMBlock* aBlock, unsigned aFileHandle)
    : m_block(aBlock),
      m_fileHandle(aFileHandle),
      m_status(BLOCK_STATUS_WAITING),
      m_priority(SDDATA_PRIORITY_NORMAL),
      m_retry(0),
      m_sendTime(0) {
    RT_INFO_TRACE_THIS("CRetrieveItem::CRetrieveItem, fileHandle=" << m_fileHandle << ",blockID=" << GetBlockID());
    if (m_block.Get() && m_block->IsComplete()) m_status = BLOCK_STATUS_COMPLETE;
}

CRetrieveItem::~CRetrieveItem() {
    RT_INFO_TRACE_THIS("CRetrieveItem::~CRetrieveItem, fileHandle=" << m_fileHandle << ",blockID=" << GetBlockID());
}

unsigned CRetrieveItem::GetBlockID() const {
    // Without a block the ID reads as 0.
    return m_block.Get() ? m_block->GetBlockID() : 0;
}

void CRetrieveItem::SetStatus(BlockStatus aStatus) {
    // Only a change into the asked status counts, so asking again without returning to waiting
    // leaves the retry count as it is.
    if (aStatus == BLOCK_STATUS_ASKED && m_status != BLOCK_STATUS_ASKED) {
        ++m_retry;
        // Lower values are more urgent. The fourth counted request makes m_retry 4, which exceeds
        // 3.
        if (m_retry > cmax_retrieve_retry && m_priority > SDDATA_PRIORITY_URGENT) {
            RT_INFO_TRACE_THIS("CRetrieveItem::SetStatus, upgrade retrieve priority to urgent, blockID="
                               << GetBlockID());
            m_priority = SDDATA_PRIORITY_URGENT;
        }
    }
    m_status = aStatus;
}

void CRetrieveItem::SetCurRetrieve(CSDUser* aSource) {
    m_source = aSource;
    if (aSource) {
        m_sendTime = GetTickCountEx();
        SetStatus(AskedStatus(aSource));
        return;
    }
    m_sendTime = 0;
    // A null source ends the request, and the block itself decides whether more fetching is
    // needed.
    SetStatus(m_block.Get() && m_block->IsComplete() ? BLOCK_STATUS_COMPLETE : BLOCK_STATUS_WAITING);
}

CRtString CRetrieveItem::GetDumpInfo() const {
    char text[160];
    snprintf(text, sizeof(text), " FileHandle: %d, BlockID: %d, Status: %d, Priority: %d, Retry: %d",
             static_cast<int>(m_fileHandle), static_cast<int>(GetBlockID()), static_cast<int>(m_status),
             static_cast<int>(m_priority), static_cast<int>(m_retry));
    return CRtString(text);
}
