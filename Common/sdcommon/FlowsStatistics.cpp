/*
 * Adds up, serializes and prints the traffic counters of a share-data group. Encode and Decode
 * mirror each other field by field through Put and Get, so a change to the order or width in one
 * must be made in the other and in WIRE_LENGTH. Both check the size before they touch the stream.
 */
#include "FlowsStatistics.h"

#include <stdio.h>

#include "RtByteStream.h"

namespace {

// A u64 as its low and high u32, little-endian like every other field.
void Put(CRtByteStreamIntel& aOs, uint64_t aValue) {
    // The low half goes first: 0x100000002 is written as 2 and then 1.
    aOs << static_cast<unsigned>(aValue & 0xFFFFFFFFu) << static_cast<unsigned>(aValue >> 32);
}

void Get(CRtByteStreamIntel& aIs, uint64_t& aValue) {
    unsigned low = 0;
    unsigned high = 0;
    aIs >> low >> high;
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
    aValue = (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

CFlowsStatistics& CFlowsStatistics::operator+=(CFlowsStatistics const& aOther) {
    p2pSendBytes += aOther.p2pSendBytes;
    svrSendBytes += aOther.svrSendBytes;
    p2pRecvBytes += aOther.p2pRecvBytes;
    svrRecvBytes += aOther.svrRecvBytes;
    cmdPackets += aOther.cmdPackets;
    dataPackets += aOther.dataPackets;
    return *this;
}

int CFlowsStatistics::Encode(CRtMessageBlock& aMb) const {
    // Four counters of 8 bytes and two of 4 make the 40 bytes checked here.
    if (aMb.GetTopLevelSpace() < WIRE_LENGTH) return RT_ERROR_FAILURE;
    CRtByteStreamIntel os(aMb);
    Put(os, p2pSendBytes);
    Put(os, svrSendBytes);
    Put(os, p2pRecvBytes);
    Put(os, svrRecvBytes);
    os << static_cast<unsigned>(cmdPackets) << static_cast<unsigned>(dataPackets);
    return os.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

int CFlowsStatistics::Decode(CRtMessageBlock& aMb) {
    if (aMb.GetChainedLength() < WIRE_LENGTH) return RT_ERROR_FAILURE;
    CRtByteStreamIntel is(aMb);
    // Reads into a temporary, so a failed decode leaves this object's counters unchanged.
    CFlowsStatistics read;
    Get(is, read.p2pSendBytes);
    Get(is, read.svrSendBytes);
    Get(is, read.p2pRecvBytes);
    Get(is, read.svrRecvBytes);
    unsigned cmd = 0;
    unsigned data = 0;
    is >> cmd >> data;
    if (!is.IsGood()) return RT_ERROR_FAILURE;
    read.cmdPackets = cmd;
    read.dataPackets = data;
    *this = read;
    return RT_OK;
}

CRtString CFlowsStatistics::GetDumpInfo() const {
    // The longest result is 157 characters: 55 fixed, four numbers of up to 20 and two of up to
    // 11.
    char text[256];
    snprintf(text, sizeof(text), " [p2p send=%lld, recv=%lld] [svr send=%lld, recv=%lld; pkg cmd=%d, dat=%d] ",
             static_cast<long long>(p2pSendBytes), static_cast<long long>(p2pRecvBytes),
             static_cast<long long>(svrSendBytes), static_cast<long long>(svrRecvBytes),
             static_cast<int>(cmdPackets), static_cast<int>(dataPackets));
    return CRtString(text);
}
