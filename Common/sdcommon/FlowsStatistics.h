// CFlowsStatistics: the traffic counters of a share-data group, reported to the server in a node
// update; 40 bytes on the wire, fields in declaration order.
#pragma once

#include <stdint.h>

#include "RtMessageBlock.h"
#include "RtString.h"

class CFlowsStatistics {
public:
    enum { WIRE_LENGTH = 40 };

    CFlowsStatistics& operator+=(CFlowsStatistics const& aOther);

    int GetLength() const { return WIRE_LENGTH; }
    // Both 0 or RT_ERROR_FAILURE (too little room, too few bytes).
    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    // " [p2p send=%lld, recv=%lld] [svr send=%lld, recv=%lld; pkg cmd=%d, dat=%d] "
    CRtString GetDumpInfo() const;

    uint64_t p2pSendBytes = 0;
    uint64_t svrSendBytes = 0;
    uint64_t p2pRecvBytes = 0;
    uint64_t svrRecvBytes = 0;
    uint32_t cmdPackets = 0;
    uint32_t dataPackets = 0;
};
