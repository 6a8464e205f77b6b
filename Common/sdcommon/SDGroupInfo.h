// CSDGroupInfo: the description of a share-data group, carried in the join and authentication
// requests (short form: u8 type, up to p2p) and in the slave-server join (long form: u16 type,
// area and reserved2 added).
#pragma once

#include "OrvoPduStream.h"
#include "RtString.h"

class CSDGroupInfo {
public:
    CSDGroupInfo() = default;
    explicit CSDGroupInfo(CRtString const& aGroupID) : groupID(aGroupID) {}

    // groupID, u8 type (its low 8 bits), name, u32 p2p.
    void EncodeShort(COrvoPduWriter& aOs) const;
    void DecodeShort(COrvoPduReader& aIs);
    int GetShortLength() const;
    // groupID, u16 type (its low 16 bits), name, u32 p2p, area, reserved2.
    void EncodeLong(COrvoPduWriter& aOs) const;
    void DecodeLong(COrvoPduReader& aIs);
    int GetLongLength() const;

    CRtString groupID;
    int type = 0;
    CRtString name;
    unsigned p2p = 0;
    CRtString reserved1;  // kept locally, never sent
    CRtString area;
    CRtString reserved2;
};
