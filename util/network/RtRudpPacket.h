// RtRudpPacket: one reliable-UDP packet in memory (the unit of the packet pool), with the limits of
// the wire format and the writing and reading of a packet in a data datagram's bits.
#pragma once

#include <stdint.h>

#include "RtTransportInterface.h"

class CRtBitStream;
class CRtMessageBlock;

// Packet types.
enum {
    RT_RUDP_PDU_CONN_REQ = 1,
    RT_RUDP_PDU_CONN_RESP = 2,
    RT_RUDP_PDU_SHUTDOWN = 3,
    RT_RUDP_PDU_KEEPALIVE = 4,
    RT_RUDP_PDU_DATA = 7,
};

// Sizes and limits.
enum {
    RT_RUDP_CHANNEL_COUNT = 32,
    RT_RUDP_PRIORITY_COUNT = 4,
    RT_RUDP_DEFAULT_MTU = 1200,
    // Below this a fragment would hold next to nothing; the IPv4 minimum every host reassembles.
    RT_RUDP_MIN_MTU = 576,
    // A datagram then still fits the 1472-byte outgoing stream, and every payload stays below
    // the receive limit.
    RT_RUDP_MAX_MTU = 1500,
    RT_RUDP_IP_UDP_HEADER_SIZE = 28,
    RT_RUDP_DATAGRAM_BUFFER_SIZE = RT_RUDP_MAX_MTU - RT_RUDP_IP_UDP_HEADER_SIZE,
    // A receiver takes payload lengths below this only.
    RT_RUDP_MAX_PAYLOAD_LENGTH = 1500,
    // The largest message the sender cuts and the receiver joins again.
    RT_RUDP_MAX_MESSAGE_LENGTH = 1024 * 1024,
};

// Header size estimate, in bits, that every fitting decision uses.
unsigned RtRudpHeaderBits(unsigned aReliability, bool aSplit);
// The largest payload that goes whole, and the payload of each fragment of a longer message.
unsigned RtRudpWholeLimit(unsigned aMtu, unsigned aReliability);
unsigned RtRudpFragmentSize(unsigned aMtu, unsigned aReliability);
// The most fragments a message of the maximum length needs at the smallest MTU.
unsigned RtRudpMaxSplitCount();
bool RtRudpHasOrdering(unsigned aReliability);
bool RtRudpIsReliable(unsigned aReliability);

struct RtRudpPacket {
    RtRudpPacket() = default;
    // Logs a payload still held, then releases it.
    ~RtRudpPacket();
    RtRudpPacket(RtRudpPacket const&) = delete;
    RtRudpPacket& operator=(RtRudpPacket const&) = delete;

    // Back to the pool: priority 2, every other field 0, payload released.
    void Recycle();
    // Takes aPayload (a chain of DUPLICATED segments, or null) as the payload.
    void SetPayload(CRtMessageBlock* aPayload);
    // Releases the payload; its length, for the bytes-released count.
    unsigned ReleasePayload();
    // The fields of aOther (not the payload, the number or the times).
    void CopyHeaderFrom(RtRudpPacket const& aOther);
    bool IsSplit() const { return m_wSplitCount != 0; }

    // Writes the packet in the wire layout, its payload as aligned bytes.
    void Write(CRtBitStream& aStream) const;
    enum ReadResult {
        READ_OK,
        // Read whole but unusable (reliability above 4, split fields that cannot be): drop it alone.
        READ_INVALID,
        // A field ran out of bits or the length is too large: logged with aOwner and the whole
        // datagram; nothing is allocated and the rest of the datagram is not read.
        READ_FAILED,
    };
    ReadResult Read(CRtBitStream& aStream, void const* aOwner);

    uint16_t m_wPacketNo = 0;
    uint8_t m_cPriority = 2;
    RtRudpReliability m_Reliability = RTRUDP_UNRELIABLE;
    uint8_t m_cChannel = 0;
    uint16_t m_wOrderingIndex = 0;
    uint16_t m_wSplitId = 0;
    uint16_t m_wSplitIndex = 0;
    uint16_t m_wSplitCount = 0;   // 0: not split
    uint64_t m_CreationTime = 0;  // microseconds
    uint64_t m_LastSendTime = 0;  // microseconds; 0 once acknowledged
    int m_nResendBudget = -1;     // -1 unlimited
    uint8_t m_cType = 0;
    CRtMessageBlock* m_pPayload = nullptr;
    unsigned m_dwLength = 0;  // payload bytes

private:
    bool ReadPayload(CRtBitStream& aStream, uint16_t aLength);
};
