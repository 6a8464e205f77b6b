/*
 * Runs the send cycles of the listed connections from one timer. InsertConn and RemoveConn
 * maintain a dense array, m_Conns, beside m_Index, which maps an address pair to its slot; the two
 * must change together, or a lookup lands on the wrong connection. An insertion starts the timer
 * if it is idle and the last removal stops it, while OnTimeout walks the array and drops closed
 * connections on the way. No lock guards this state, so the calls belong on the network thread,
 * and the destructor sends an event there to run Release.
 */
#include "RtRudpFlowControl.h"

#include "RtRudpConnection.h"
#include "RtRudpTrace.h"
#include "RtThread.h"
#include "RtThreadManager.h"

uint64_t GetRtRudpTimeUS() {
    return static_cast<uint64_t>(CRtTimeValue::GetTimeOfDay().GetTotalInUsec());
}

CRtRudpFlowControl::CRtRudpFlowControl()
    : m_pNetworkThread(CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK)),
      m_pPool(new RtRudpPacketPool("RudpPackPool")) {
    m_Conns.reserve(INITIAL_CAPACITY);
    m_Index.reserve(INITIAL_CAPACITY);
    m_pPool->Preallocate(PRELOADED_PACKETS);
    RT_RUDP_INFO_TRACE("CRtRudpFlowControl::CRtRudpFlowControl this=" << static_cast<void const*>(this));
}

CRtRudpFlowControl::~CRtRudpFlowControl() {
    RT_RUDP_INFO_TRACE("CRtRudpFlowControl::~CRtRudpFlowControl this=" << static_cast<void const*>(this));
    IRtEventQueue* pQueue = m_pNetworkThread ? m_pNetworkThread->GetEventQueue() : nullptr;
    // The event holds a bare pointer to this object, so the send has to last until the event has
    // run. The Release below then returns at once, because m_bReleased is set.
    if (pQueue) pQueue->SendEvent(new CRtRudpFlowControlReleaseEvent(this));
    // Refused by a network thread that has already ended: nothing else can touch the state now.
    Release();
}

int CRtRudpFlowControlReleaseEvent::OnEventFire() {
    m_pFlowControl->Release();
    return RT_OK;
}

void CRtRudpFlowControl::InsertConn(CRtRudpConn* aConn) {
    RT_ASSERTE_RETURN_VOID(aConn && !m_bReleased);
    CRtPairInetAddr const key = aConn->GetAddrPair();
    auto found = m_Index.find(key);
    if (found == m_Index.end()) {
        m_Index.emplace(key, m_Conns.size());
        m_Conns.emplace_back(aConn);
    } else if (m_Conns[found->second].Get() != aConn) {
        // The slot goes to the new connection before the old one hears of its end.
        CRtAutoPtr<CRtRudpConn> older(m_Conns[found->second]);
        // Slot number and key stay the same, so m_Index needs no change.
        m_Conns[found->second] = aConn;
        if (!older->IsClosed()) {
            RT_RUDP_WARNING_TRACE("CRtRudpFlowControl::InsertConn, duplicated connection! conn1="
                                  << static_cast<void const*>(older.Get()) << " state=" << older->GetState()
                                  << " conn2=" << static_cast<void const*>(aConn));
            older->OnDisconnect(RT_RUDP_REASON_CONNECTION_LOST, nullptr);
        }
    }
    StartTimer();
}

void CRtRudpFlowControl::RemoveConn(CRtRudpConn* aConn) {
    if (!aConn) return;
    auto found = m_Index.find(aConn->GetAddrPair());
    // A replaced connection shares its address pair with its successor; the pointer test keeps a
    // late removal of the old one from evicting the new one.
    if (found == m_Index.end() || m_Conns[found->second].Get() != aConn) return;
    size_t const index = found->second;
    m_Index.erase(found);
    // Released once the array is consistent again.
    CRtAutoPtr<CRtRudpConn> gone(m_Conns[index]);
    // The last connection fills the hole: with A, B, C listed and A removed, C moves from slot 2
    // to slot 0 and its index entry follows.
    if (index + 1 != m_Conns.size()) {
        m_Conns[index] = m_Conns.back();
        m_Index[m_Conns[index]->GetAddrPair()] = index;
    }
    m_Conns.pop_back();
    if (m_Conns.empty()) StopTimer();
}

void CRtRudpFlowControl::OnTimeout(CRtTimeValue const&, void*) {
    uint64_t const now = GetRtRudpTimeUS();
    size_t const visits = m_Conns.size();
    // The number of visits is fixed at the start, so connections inserted during the tick do not
    // lengthen it. With A, B, C listed and B closed, the visits are A, B (removed, C moves into
    // slot 1), then C.
    for (size_t visited = 0; visited < visits && !m_Conns.empty(); ++visited) {
        if (m_nCursor >= m_Conns.size()) m_nCursor = 0;
        // This reference keeps the connection alive even if its send cycle takes it off the list.
        CRtAutoPtr<CRtRudpConn> conn(m_Conns[m_nCursor]);
        if (conn->IsClosed()) {
            // The former last connection now stands in this slot and is visited next.
            RemoveConn(conn.Get());
            continue;
        }
        conn->RunSendCycle(now);
        ++m_nCursor;
    }
}

void CRtRudpFlowControl::Release() {
    if (m_bReleased) return;
    m_bReleased = true;
    RT_RUDP_INFO_TRACE("CRtRudpFlowControl::Release, m_connArraySize=" << m_Conns.size() << " this="
                                                                       << static_cast<void const*>(this));
    std::vector<CRtAutoPtr<CRtRudpConn> > conns;
    // Both members are emptied first, so a RemoveConn made from within ReleaseState finds nothing
    // and cannot disturb the loop.
    conns.swap(m_Conns);
    m_Index.clear();
    for (CRtAutoPtr<CRtRudpConn>& conn : conns) conn->ReleaseState();
    conns.clear();
    // The pool goes after the references, so a connection destroyed by clear() still finds it.
    m_pPool.reset();
    StopTimer();
}

void CRtRudpFlowControl::StartTimer() {
    if (m_bTimerRunning) return;
    IRtTimerQueue* pQueue = m_pNetworkThread ? m_pNetworkThread->GetTimerQueue() : nullptr;
    RT_ASSERTE_RETURN_VOID(pQueue);
    // The flag is set on success alone, so after a failure the next InsertConn tries again.
    if (RT_SUCCEEDED(pQueue->ScheduleTimer(this, nullptr, CRtTimeValue(0, CYCLE_US), 0)))
        m_bTimerRunning = true;
}

void CRtRudpFlowControl::StopTimer() {
    if (!m_bTimerRunning) return;
    m_bTimerRunning = false;
    if (IRtTimerQueue* pQueue = m_pNetworkThread->GetTimerQueue()) pQueue->CancelTimer(this);
}
