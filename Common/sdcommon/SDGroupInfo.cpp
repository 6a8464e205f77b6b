/*
 * Writes and reads the group description in a short and a long form; each length method must count
 * exactly the fields its encoder writes.
 */
#include "SDGroupInfo.h"

void CSDGroupInfo::EncodeShort(COrvoPduWriter& aOs) const {
    aOs << groupID << static_cast<unsigned char>(type & 0xFF) << name << p2p;
}

void CSDGroupInfo::DecodeShort(COrvoPduReader& aIs) {
    unsigned char shortType = 0;
    aIs >> groupID >> shortType >> name >> p2p;
    // A failed read leaves the old type in place.
    if (aIs.IsGood()) type = shortType;
}

int CSDGroupInfo::GetShortLength() const {
    // The 1 is the type byte, the 4 is p2p; the long form needs 2 for its type.
    return COrvoPduWriter::StringLength(groupID) + 1 + COrvoPduWriter::StringLength(name) + 4;
}

void CSDGroupInfo::EncodeLong(COrvoPduWriter& aOs) const {
    aOs << groupID << static_cast<unsigned short>(type & 0xFFFF) << name << p2p << area << reserved2;
}

void CSDGroupInfo::DecodeLong(COrvoPduReader& aIs) {
    unsigned short longType = 0;
    aIs >> groupID >> longType >> name >> p2p >> area >> reserved2;
    if (aIs.IsGood()) type = longType;
}

int CSDGroupInfo::GetLongLength() const {
    return COrvoPduWriter::StringLength(groupID) + 2 + COrvoPduWriter::StringLength(name) + 4 +
           COrvoPduWriter::StringLength(area) + COrvoPduWriter::StringLength(reserved2);
}
