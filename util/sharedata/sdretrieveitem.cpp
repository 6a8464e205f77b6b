/*
 * Keeps the per-file request counters in step with each item's status and priority, so that
 * ServerHasRoom can limit requests by class. A lower priority value is more urgent.
 */
#include "sdretrieveitem.h"

#include "RtTimeValue.h"
#include "SDUser.h"

CClientRetrieveItem::CClientRetrieveItem(IFMBlock* aBlock, unsigned aFileHandle, _SvrRequCount* aCounts)
    : CRetrieveItem(aBlock, aFileHandle), m_counts(aCounts) {}

void CClientRetrieveItem::AddingRetrieve(COrvoSID const& aSession, SDDataPriority aPriority) {
    SDDataPriority const old = GetPriority();
    if (aPriority < old) SetPriority(aPriority);
    // A request already out changes class when its priority rises: u=0, o=1 becomes u=1, o=0.
    if (GetStatus() == BLOCK_STATUS_ASKED && old > SDDATA_PRIORITY_HIGHEST && GetPriority() == SDDATA_PRIORITY_HIGHEST) {
        ++m_counts->u;
        if (m_counts->o) --m_counts->o;
    }
    // Removing first keeps each session in the list once.
    m_sessions.remove(aSession);
    m_sessions.push_back(aSession);
}

void CClientRetrieveItem::SetStatus(BlockStatus aStatus) {
    bool const urgent = GetPriority() == SDDATA_PRIORITY_HIGHEST;
    if (aStatus == BLOCK_STATUS_ASKED && GetStatus() != BLOCK_STATUS_ASKED) {
        ++(urgent ? m_counts->u : m_counts->o);
    } else if (aStatus != BLOCK_STATUS_ASKED && GetStatus() == BLOCK_STATUS_ASKED) {
        // The zero checks matter: an unsigned char would wrap to 255 and ServerHasRoom would then
        // refuse.
        if (urgent && m_counts->u)
            --m_counts->u;
        else if (m_counts->o)
            --m_counts->o;
    }
    // Comes last, because the tests above need the old status.
    CRetrieveItem::SetStatus(aStatus);
}

int CClientRetrieveItem::IsTimeOut() {
    // Without a send time, nothing can time out.
    if (!GetSendTime()) return 0;
    uint64_t const limit = GetPriority() == SDDATA_PRIORITY_HIGHEST ? TIMEOUT_URGENT_MS : TIMEOUT_MS;
    return GetTickCountEx() - GetSendTime() > limit ? 1 : 0;
}

bool CClientRetrieveItem::ServerHasRoom() const {
    unsigned char const count = GetPriority() == SDDATA_PRIORITY_HIGHEST ? m_counts->u : m_counts->o;
    return count < _SvrRequCount::cmax_retrieve_fromserver;
}

BlockStatus CClientRetrieveItem::AskedStatus(CSDUser* aSource) const {
    // Peer requests get their own status, so SetStatus leaves them out of the server counters.
    return aSource->IsSupportP2P() ? BLOCK_STATUS_P2P_ASKED : BLOCK_STATUS_ASKED;
}
