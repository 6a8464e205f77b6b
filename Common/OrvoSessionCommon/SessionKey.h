// CSessionKey: a session's key (type, id) and the session types; on the wire the id comes first.
#pragma once

#include "RtByteStream.h"

enum {
    RT_SESS_TYPE_CHAT = 4,
    RT_SESS_TYPE_FILETRANSFER = 8,
    RT_SESS_TYPE_VOIP_PC = 0x10,
    RT_SESS_TYPE_VIDEO = 0x20,
    RT_SESS_TYPE_PD = 0x100,
    RT_SESS_TYPE_AV_SHARE = 0x200,
    RT_SESS_TYPE_AS = 0x800,
    RT_SESS_TYPE_POLLING = 0x1000,
    RT_SESS_TYPE_CB = 0x4000,
};

class CSessionKey {
public:
    CSessionKey() : m_type(0), m_id(0) {}
    CSessionKey(unsigned short aType, unsigned short aId) : m_type(aType), m_id(aId) {}

    unsigned short GetType() const { return m_type; }
    unsigned short GetId() const { return m_id; }
    void SetType(unsigned short aType) { m_type = aType; }
    void SetId(unsigned short aId) { m_id = aId; }

    bool operator==(CSessionKey const& aOther) const {
        return m_type == aOther.m_type && m_id == aOther.m_id;
    }
    bool operator!=(CSessionKey const& aOther) const { return !(*this == aOther); }
    bool operator<(CSessionKey const& aOther) const {
        return m_type != aOther.m_type ? m_type < aOther.m_type : m_id < aOther.m_id;
    }

    enum { WIRE_LENGTH = 4 };

private:
    unsigned short m_type;
    unsigned short m_id;
};

// u16 id, then u16 type: the reverse of the order the key is held in.
inline CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, CSessionKey const& aKey) {
    return aStream << aKey.GetId() << aKey.GetType();
}

// A failed read leaves the key as it was.
inline CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, CSessionKey& aKey) {
    unsigned short id = aKey.GetId();
    unsigned short type = aKey.GetType();
    aStream >> id >> type;
    if (aStream.IsGood()) aKey = CSessionKey(type, id);
    return aStream;
}
