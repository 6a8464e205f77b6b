// CUpdatePriviledge: a user's privilege change (node, old privilege word, new privilege word).
#pragma once

#include "OrvoSID.h"

// Holds one privilege change with the value before and after it, and converts it to and from a
// message block. Both words start at 0, and nothing here compares them, so equal values are
// accepted.
class CUpdatePriviledge {
public:
    CUpdatePriviledge() : m_oldPrivilege(0), m_newPrivilege(0) {}
    CUpdatePriviledge(COrvoSID const& aNodeId, unsigned aOldPrivilege, unsigned aNewPrivilege)
        : m_nodeId(aNodeId), m_oldPrivilege(aOldPrivilege), m_newPrivilege(aNewPrivilege) {}

    COrvoSID const& GetNodeId() const { return m_nodeId; }
    unsigned GetOldPrivilege() const { return m_oldPrivilege; }
    unsigned GetNewPrivilege() const { return m_newPrivilege; }
    void SetNodeId(COrvoSID const& aNodeId) { m_nodeId = aNodeId; }
    void SetOldPrivilege(unsigned aPrivilege) { m_oldPrivilege = aPrivilege; }
    void SetNewPrivilege(unsigned aPrivilege) { m_newPrivilege = aPrivilege; }

    // The size is fixed: the identity plus two four-byte words, with no text to measure.
    int GetLength() const { return COrvoSID::WIRE_LENGTH + 8; }
    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock& aBlock);

private:
    COrvoSID m_nodeId;
    unsigned m_oldPrivilege;
    unsigned m_newPrivilege;
};
