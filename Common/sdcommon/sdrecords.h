// Records carried by the share-data messages and kept by the block store: the description of a
// shared file (tagFileInfo, also the file section of a block cache description), an owner of a block
// (SDDataAddressItem) and the urgency of a block request or send (SDDataPriority).
#pragma once

#include "OrvoSID.h"
#include "RtByteStream.h"
#include "RtMessageBlock.h"
#include "RtString.h"
#include "SDFileID.h"
#include "TransportAddress.h"

// Smaller is more urgent.
enum SDDataPriority : unsigned {
    SDDATA_PRIORITY_HIGHEST = 0,
    SDDATA_PRIORITY_URGENT = 1,
    SDDATA_PRIORITY_NORMAL = 2,
};

struct tagFileInfo {
    // Bits of flag.
    enum {
        FILE_FLAG_TEMPORARY = 0x1,
        FILE_FLAG_PERMANENT = 0x4,
    };
    // u32 handle, 16-byte identifier, u16 name length, u32 flag, u32 first block, u32 count.
    enum { FIXED_WIRE_LENGTH = 34 };

    unsigned fileHandle = 0;
    GUID fileID = FMFileID_None;
    CRtString fileName;
    unsigned flag = 0;
    unsigned blockBeg = 0;
    unsigned num = 0;

    unsigned GetLength() const { return FIXED_WIRE_LENGTH + static_cast<unsigned>(fileName.size()); }
    // Both 10001 when the stream failed; a failed decode leaves the record as it was.
    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock& aBlock);
};

CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, tagFileInfo const& aInfo);
CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, tagFileInfo& aInfo);

// On the wire: node ID, u32 authorized, u16 port, host string, u8 protocol.
struct SDDataAddressItem {
    TransportAddress address;
    unsigned authorized = 0;
    COrvoSID nodeID;

    unsigned GetLength() const {
        return COrvoSID::WIRE_LENGTH + 4 + 2 + 2 + static_cast<unsigned>(address.ip.size()) + 1;
    }
    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock& aBlock);
};

CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, SDDataAddressItem const& aItem);
CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, SDDataAddressItem& aItem);
