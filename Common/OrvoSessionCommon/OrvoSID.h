// COrvoSID: the 12-byte identifier of nodes, users, sessions and channels (a packed word and a
// virtual IP); VirtualIPParser gives the dotted text of a virtual IP.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>

#include "RtByteStream.h"
#include "RtLog.h"
#include "RtMessageBlock.h"
#include "RtString.h"

class VirtualIPParser {
public:
    explicit VirtualIPParser(uint64_t aVirtualIP) : m_VirtualIP(aVirtualIP) {}
    // One decimal per byte, most significant byte first.
    CRtString Parser() const;

private:
    uint64_t m_VirtualIP;
};

class COrvoSID {
public:
    // The 4-bit type part (bits 20-23). Types 1 and 3 name nodes that need a virtual IP.
    enum IType : unsigned { TYPE_MAX = 0xF };

    enum {
        SUBID_SHIFT = 0,
        NUMBER_SHIFT = 8,
        TYPE_SHIFT = 20,
        SERVER_SHIFT = 24,
        SUBID_MASK = 0xFFu,
        NUMBER_MASK = 0xFFFu,
        TYPE_MASK = 0xFu,
        SERVER_MASK = 0xFFu,
    };
    // Bytes on the wire: the word, then the virtual IP.
    enum { WIRE_LENGTH = 12 };

    COrvoSID(unsigned aWord = 0) : m_dwBuffer(aWord), m_VirtualIP(0) {}
    // The parts are ORed into their bit ranges unmasked: each must fit its width.
    COrvoSID(IType aType, unsigned aServer, unsigned aNumber, unsigned aSubId, uint64_t aVirtualIP = 0)
        : m_dwBuffer((aServer << SERVER_SHIFT) | (static_cast<unsigned>(aType) << TYPE_SHIFT) |
                     (aNumber << NUMBER_SHIFT) | (aSubId << SUBID_SHIFT)),
          m_VirtualIP(aVirtualIP) {}

    // Only the word; the virtual IP stays.
    void Clear() { m_dwBuffer = 0; }
    void SetId(unsigned aWord) { m_dwBuffer = aWord; }
    void SetVirtualIP(uint64_t aVirtualIP) { m_VirtualIP = aVirtualIP; }

    unsigned GetBuffer() const { return m_dwBuffer; }
    uint64_t GetVirtualIP() const { return m_VirtualIP; }
    unsigned GetSubId() const { return (m_dwBuffer >> SUBID_SHIFT) & SUBID_MASK; }
    unsigned GetNumber() const { return (m_dwBuffer >> NUMBER_SHIFT) & NUMBER_MASK; }
    unsigned GetType() const { return (m_dwBuffer >> TYPE_SHIFT) & TYPE_MASK; }
    unsigned GetServerPart() const { return (m_dwBuffer >> SERVER_SHIFT) & SERVER_MASK; }

    // Types 1 and 3 (type & 0xD == 1) are valid only with a virtual IP.
    bool IsValid() const;
    bool IsEmpty() const { return m_dwBuffer == 0 && m_VirtualIP == 0; }
    // The same identifier with the sub id cleared.
    COrvoSID GetNodeId() const;

    int GetLength() const { return WIRE_LENGTH; }
    // Refuse (10001, nothing written) an identifier that is neither valid nor empty.
    int Encode(CRtMessageBlock& aBlock) const;
    // 10001 on a short block, or on a complete identifier that is neither valid nor empty
    // (whose read values are kept).
    int Decode(CRtMessageBlock& aBlock);

    // Equality and order look at the word only.
    bool operator==(COrvoSID const& aOther) const { return m_dwBuffer == aOther.m_dwBuffer; }
    bool operator!=(COrvoSID const& aOther) const { return m_dwBuffer != aOther.m_dwBuffer; }
    bool operator==(unsigned aWord) const { return m_dwBuffer == aWord; }
    bool operator!=(unsigned aWord) const { return m_dwBuffer != aWord; }
    bool operator==(int aWord) const { return m_dwBuffer == static_cast<unsigned>(aWord); }
    bool operator!=(int aWord) const { return m_dwBuffer != static_cast<unsigned>(aWord); }
    bool operator<(COrvoSID const& aOther) const { return m_dwBuffer < aOther.m_dwBuffer; }
    operator unsigned() const { return m_dwBuffer; }

    // "%u[S:%u T:%u N:%u V:%s]": word, server part, type, node word, virtual IP text.
    CRtString ToString() const;

private:
    unsigned m_dwBuffer;
    uint64_t m_VirtualIP;
};

// The plain 12 bytes, without the validity check.
CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, COrvoSID const& aId);
CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, COrvoSID& aId);
CRtLog::CRtLogRecorder& operator<<(CRtLog::CRtLogRecorder& aRecorder, COrvoSID const& aId);

namespace std {
template <>
struct hash<COrvoSID> {
    size_t operator()(COrvoSID const& aId) const { return std::hash<unsigned>()(aId.GetBuffer()); }
};
}  // namespace std
