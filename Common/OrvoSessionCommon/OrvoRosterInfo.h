// COrvoRosterInfo: a user's entry in the conference roster; CUpdateRoster: one entry with its action.
#pragma once

#include "CmUserID.h"
#include "OrvoSID.h"
#include "UpdateRecord.h"

// One user's roster entry, with plain accessors over the fields that Encode and Decode carry. The
// order on the wire is not the order of the members: the user identity, role and privilege go
// ahead of the three strings.
class COrvoRosterInfo {
public:
    COrvoRosterInfo();
    // Status and the further word start at 0.
    COrvoRosterInfo(COrvoSID const& aNodeId, CCmUserID const& aUserId, CRtString const& aName, unsigned aRole,
                    unsigned aPrivilege, CRtString const& aExtend);

    COrvoSID const& GetNodeId() const { return m_nodeId; }
    CCmUserID const& GetUserID() const { return m_userId; }
    CRtString const& GetName() const { return m_name; }
    unsigned GetRole() const { return m_role; }
    unsigned GetPrivilege() const { return m_privilege; }
    CRtString const& GetArea() const { return m_area; }
    CRtString const& GetExtend() const { return m_extend; }
    unsigned GetStatus() const { return m_status; }
    // Carried for the components; this layer does not interpret it.
    unsigned GetFurtherWord() const { return m_further; }

    void SetNodeId(COrvoSID const& aNodeId) { m_nodeId = aNodeId; }
    void SetUserID(CCmUserID const& aUserId) { m_userId = aUserId; }
    void SetName(CRtString const& aName) { m_name = aName; }
    void SetRole(unsigned aRole) { m_role = aRole; }
    void SetPrivilege(unsigned aPrivilege) { m_privilege = aPrivilege; }
    void SetArea(CRtString const& aArea) { m_area = aArea; }
    void SetExtend(CRtString const& aExtend) { m_extend = aExtend; }
    void SetStatus(unsigned aStatus) { m_status = aStatus; }
    void SetFurtherWord(unsigned aWord) { m_further = aWord; }

    // A string counts as two length bytes plus its text, held to the stream's maximum string
    // length.
    int GetLength() const;
    // A node id that is neither valid nor empty fails here, and since it comes first, nothing is
    // written.
    int Encode(CRtMessageBlock& aBlock) const;
    // A failure part way leaves the fields already read with their new values. A complete but
    // invalid node id is kept and does not fail the entry.
    int Decode(CRtMessageBlock& aBlock);

    // "\n UserInfo: ID=%d,name=%s,role=%d,privilege=%d,area=%s,extend=%s,status=%d".
    CRtString ToString() const;

private:
    COrvoSID m_nodeId;
    CRtString m_name;
    unsigned m_role;
    // Travels as two words, site id and then user id.
    CCmUserID m_userId;
    unsigned m_privilege;
    CRtString m_area;
    CRtString m_extend;
    unsigned m_status;
    unsigned m_further;
};

CRtLog::CRtLogRecorder& operator<<(CRtLog::CRtLogRecorder& aRecorder, COrvoRosterInfo const& aInfo);

// Adds just the base's constructors; being a class and not a typedef, it can be forward-declared
// by name.
class CUpdateRoster : public CUpdateRecordT<COrvoRosterInfo> {
public:
    using CUpdateRecordT<COrvoRosterInfo>::CUpdateRecordT;
};
