// CSessRosterInfo: a user's entry in a session roster; CUpdateSessRoster: one entry with its action.
#pragma once

#include "OrvoSID.h"
#include "UpdateRecord.h"

// Holds one roster entry, an identity with a status word and a text, and converts it to and from a
// message block in that order. A default entry has status 0.
class CSessRosterInfo {
public:
    CSessRosterInfo() : m_status(0) {}
    CSessRosterInfo(COrvoSID const& aNodeId, unsigned aStatus, CRtString const& aText)
        : m_nodeId(aNodeId), m_status(aStatus), m_text(aText) {}

    COrvoSID const& GetNodeId() const { return m_nodeId; }
    unsigned GetStatus() const { return m_status; }
    CRtString const& GetText() const { return m_text; }
    void SetNodeId(COrvoSID const& aNodeId) { m_nodeId = aNodeId; }
    void SetStatus(unsigned aStatus) { m_status = aStatus; }
    void SetText(CRtString const& aText) { m_text = aText; }

    int GetLength() const;
    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock& aBlock);

private:
    COrvoSID m_nodeId;
    unsigned m_status;
    CRtString m_text;
};

// Inherits the constructor that takes entry and action together; built without arguments, it holds
// UPDATE_TYPE_NONE until SetUpdateType or Decode sets an action.
class CUpdateSessRoster : public CUpdateRecordT<CSessRosterInfo> {
public:
    using CUpdateRecordT<CSessRosterInfo>::CUpdateRecordT;
};
