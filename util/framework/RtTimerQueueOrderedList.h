// CRtTimerQueueOrderedList: the timer queue of a thread, kept as a list in ascending expiry order.
#pragma once

#include <list>

#include "RtTimerQueueBase.h"

class CRtTimerQueueOrderedList : public CRtTimerQueueBase {
public:
    explicit CRtTimerQueueOrderedList(IRtObserver* aObserver = nullptr);
    ~CRtTimerQueueOrderedList() override;

protected:
    int PushNode_l(CNode const& aNode) override;
    int EraseNode_l(IRtTimerHandler* aEh) override;
    int RePushNode_l(CNode const& aNode) override;
    int PopFirstNode_l(CNode& aNode) override;
    int GetEarliestTime_l(CRtTimeValue& aEarliest) const override;

private:
    typedef std::list<CNode> NodesType;

    // Before the first node expiring at or after aNode, so the newest of equal expiries comes first.
    NodesType::iterator InsertPosition(CNode const& aNode);
    int Insert(NodesType::iterator aWhere, CNode const& aNode);

    NodesType m_Nodes;
};
