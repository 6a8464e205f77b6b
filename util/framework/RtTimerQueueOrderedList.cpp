/*
 * Keeps the pending timers in a list sorted by expiry, so reading or popping the earliest is a
 * look at the front while insertion walks the list. PushNode_l keeps a handler to one node by
 * dropping its old one, whereas RePushNode_l relies on the node having been taken off first, as
 * PopFirstNode_l does. Nothing here takes a lock.
 */
#include "RtTimerQueueOrderedList.h"

#include <new>

#include "RtDebug.h"

CRtTimerQueueOrderedList::CRtTimerQueueOrderedList(IRtObserver* aObserver) : CRtTimerQueueBase(aObserver) {}

// Nodes are freed without calling their handlers.
CRtTimerQueueOrderedList::~CRtTimerQueueOrderedList() = default;

int CRtTimerQueueOrderedList::PushNode_l(CNode const& aNode) {
    // One pass: drop the handler's old node and find where the new one goes.
    int replaced = 0;
    NodesType::iterator where = m_Nodes.end();
    // With A at 10, B at 20 and C at 30, pushing A at 25 erases the old A, picks C as the place
    // and gives B, A, C with result 1. Erasing from a std::list leaves other iterators valid, so a
    // place found earlier survives a later erase.
    for (NodesType::iterator it = m_Nodes.begin(); it != m_Nodes.end();) {
        if (it->m_pEh == aNode.m_pEh) {
            it = m_Nodes.erase(it);
            replaced = 1;
            continue;
        }
        if (where == m_Nodes.end() && it->m_tvExpired >= aNode.m_tvExpired) {
            where = it;
        }
        ++it;
    }
    return Insert(where, aNode) == 0 ? replaced : -1;
}

int CRtTimerQueueOrderedList::EraseNode_l(IRtTimerHandler* aEh) {
    for (NodesType::iterator it = m_Nodes.begin(); it != m_Nodes.end(); ++it) {
        if (it->m_pEh == aEh) {
            m_Nodes.erase(it);
            return 0;
        }
    }
    // An unlisted handler gives 1, apart from the -1 used for failures elsewhere in this class.
    return 1;
}

int CRtTimerQueueOrderedList::RePushNode_l(CNode const& aNode) {
    return Insert(InsertPosition(aNode), aNode);
}

int CRtTimerQueueOrderedList::PopFirstNode_l(CNode& aNode) {
    RT_ASSERTE_RETURN(!m_Nodes.empty(), -1);
    aNode = m_Nodes.front();
    m_Nodes.pop_front();
    return 0;
}

int CRtTimerQueueOrderedList::GetEarliestTime_l(CRtTimeValue& aEarliest) const {
    if (m_Nodes.empty()) {
        return -1;
    }
    aEarliest = m_Nodes.front().m_tvExpired;
    return 0;
}

CRtTimerQueueOrderedList::NodesType::iterator CRtTimerQueueOrderedList::InsertPosition(CNode const& aNode) {
    NodesType::iterator it = m_Nodes.begin();
    while (it != m_Nodes.end() && it->m_tvExpired < aNode.m_tvExpired) {
        ++it;
    }
    return it;
}

int CRtTimerQueueOrderedList::Insert(NodesType::iterator aWhere, CNode const& aNode) {
    try {
        m_Nodes.insert(aWhere, aNode);
    } catch (std::bad_alloc const&) {
        return -1;
    }
    return 0;
}
