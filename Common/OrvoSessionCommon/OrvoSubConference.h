// COrvoSubConference: a sub-conference (owner, node id, two words, description);
// CUpdateSubConference: one sub-conference with its action.
#pragma once

#include "CmUserID.h"
#include "ConfDetailInfo.h"
#include "OrvoSID.h"
#include "UpdateRecord.h"

// A sub-conference, identified by the number inside its description and not by its node id or
// owner. The description is a nested record that ends the wire form and reports its own length, so
// a field added to it changes the size here too.
class COrvoSubConference {
public:
    COrvoSubConference() : m_first(0), m_second(0) {}
    // The node id starts empty, which Encode accepts.
    COrvoSubConference(CCmUserID const& aUserId, CConfDetailInfo const& aDetail)
        : m_userId(aUserId), m_first(0), m_second(0), m_detail(aDetail) {}

    CCmUserID const& GetUserID() const { return m_userId; }
    COrvoSID const& GetNodeId() const { return m_nodeId; }
    unsigned GetFirstWord() const { return m_first; }
    unsigned GetSecondWord() const { return m_second; }
    CConfDetailInfo const& GetDetail() const { return m_detail; }
    // Changing the ID through this reference also changes what the object compares equal to.
    CConfDetailInfo& GetDetail() { return m_detail; }
    void SetUserID(CCmUserID const& aUserId) { m_userId = aUserId; }
    void SetNodeId(COrvoSID const& aNodeId) { m_nodeId = aNodeId; }
    void SetFirstWord(unsigned aWord) { m_first = aWord; }
    void SetSecondWord(unsigned aWord) { m_second = aWord; }
    void SetDetail(CConfDetailInfo const& aDetail) { m_detail = aDetail; }

    // Sub-conferences are the same when their conference numbers are.
    bool operator==(COrvoSubConference const& aOther) const { return m_detail.ID == aOther.m_detail.ID; }
    bool operator!=(COrvoSubConference const& aOther) const { return !(*this == aOther); }

    int GetLength() const;
    int Encode(CRtMessageBlock& aBlock) const;
    // Fields read before a failure keep their new values, and the description's own error code is
    // passed on.
    int Decode(CRtMessageBlock& aBlock);

private:
    CCmUserID m_userId;
    COrvoSID m_nodeId;
    unsigned m_first;
    unsigned m_second;
    CConfDetailInfo m_detail;
};

// Takes over the base's constructors and adds nothing else.
class CUpdateSubConference : public CUpdateRecordT<COrvoSubConference> {
public:
    using CUpdateRecordT<COrvoSubConference>::CUpdateRecordT;
};
