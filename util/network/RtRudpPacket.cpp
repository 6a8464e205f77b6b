/*
 * Holds one packet's fields and payload and moves them to and from a bit stream. Write and
 * ReadHeader must agree on field order and widths, and both ask RtRudpHasOrdering and
 * RtRudpIsReliable which optional fields are present. Read goes through ReadHeader, the length
 * limit, ReadPayload and at last IsUsable. The size functions tell how much payload fits beside
 * such a header. The packet owns its payload chain from SetPayload until ReleasePayload.
 */
#include "RtRudpPacket.h"

#include <new>

#include "RtBitStream.h"
#include "RtMessageBlock.h"
#include "RtRudpTrace.h"

namespace {

// Longest datagram dump in a read-failure line.
constexpr size_t kMaxDumpBytes = 1024;

// Dumps from the datagram's first byte, wherever reading stopped, so the packets before the failed
// one show up too.
void LogDatagram(CRtBitStream const& aStream) {
    size_t total = aStream.GetNumberOfBytesUsed();
    if (total > kMaxDumpBytes) total = kMaxDumpBytes;
    char buffer[2048];
    CRtLog::CRtLogRecorder line(buffer, sizeof(buffer));
    line << "[RUDP] CRtRudpConn::CreateInternalPacketFromBitStream, bitStream: ";
    for (size_t i = 0; i < total; ++i)
        line << CRtLog::HEX << static_cast<unsigned>(aStream.GetData()[i]) << " ";
    CRtLog::Instance()->TraceString(CRtLog::LEVEL_WARN, 0, static_cast<char*>(line));
}

// Reads the packet's fields in wire order; the name of the first that runs out, or null.
char const* ReadHeader(CRtBitStream& aStream, RtRudpPacket& aPacket, bool& aSplit, uint16_t& aLength) {
    uint32_t value = 0;
    if (!aStream.ReadUInt8(aPacket.m_cType)) return "pduType";
    // Three bits can hold 0 to 7, so values without a meaning get this far; they carry no optional
    // fields here and are turned down by IsUsable.
    if (!aStream.ReadBits(value, 3)) return "reliability";
    aPacket.m_Reliability = static_cast<RtRudpReliability>(value);
    if (RtRudpHasOrdering(value)) {
        // Five bits give 0 to 31, which matches RT_RUDP_CHANNEL_COUNT, so the channel needs no
        // range check.
        if (!aStream.ReadBits(value, 5)) return "channelID";
        aPacket.m_cChannel = static_cast<uint8_t>(value);
        if (!aStream.ReadUInt16(aPacket.m_wOrderingIndex)) return "orderingID";
    }
    if (RtRudpIsReliable(aPacket.m_Reliability) && !aStream.ReadUInt16(aPacket.m_wPacketNo))
        return "packetNo";
    if (!aStream.ReadBit(aSplit)) return "isSplitPacket";
    // Without the flag the split fields keep their earlier values, so the packet should come in
    // fresh or recycled, with a split count of 0.
    if (aSplit) {
        if (!aStream.ReadUInt16(aPacket.m_wSplitId)) return "splitPacketID";
        if (!aStream.ReadCompressedUInt16(aPacket.m_wSplitIndex)) return "splitPacketIndex";
        if (!aStream.ReadCompressedUInt16(aPacket.m_wSplitCount)) return "splitPacketCount";
    }
    if (!aStream.ReadCompressedUInt16(aLength)) return "byteLength";
    return nullptr;
}

// A fragment's index lies below its count, which no message of the maximum length exceeds.
bool IsUsable(RtRudpPacket const& aPacket, bool aSplit) {
    if (aPacket.m_Reliability > RTRUDP_RELIABLE_ORDERED) return false;
    if (!aSplit) return true;
    // A set split flag with a count of 0 would make IsSplit() false and pass a fragment off as a
    // whole message. That is why the flag is handed in separately.
    return aPacket.m_wSplitCount != 0 && aPacket.m_wSplitIndex < aPacket.m_wSplitCount &&
           aPacket.m_wSplitCount <= RtRudpMaxSplitCount();
}

}  // namespace

unsigned RtRudpHeaderBits(unsigned aReliability, bool aSplit) {
    // The 11 bits are the 8-bit type and the 3-bit reliability, the 21 are the 5-bit channel and
    // the 16-bit ordering index, and the last 16 are the packet number. Reliable ordered gives 66
    // bits whole and 116 bits split.
    unsigned bits = 11 + 17 + (aSplit ? 51 : 1);
    if (RtRudpHasOrdering(aReliability)) bits += 21;
    if (RtRudpIsReliable(aReliability)) bits += 16;
    return bits;
}

unsigned RtRudpWholeLimit(unsigned aMtu, unsigned aReliability) {
    // Header bits are rounded up to bytes, as the payload starts on a byte boundary. Reliable
    // ordered at MTU 1200: 66 bits take 9 bytes, leaving 1200 - 9 - 28 = 1163. The arithmetic is
    // unsigned, so the MTU must exceed both headers.
    return aMtu - (RtRudpHeaderBits(aReliability, false) + 7) / 8 - RT_RUDP_IP_UDP_HEADER_SIZE;
}

unsigned RtRudpFragmentSize(unsigned aMtu, unsigned aReliability) {
    // The split fields make the header longer: 116 bits take 15 bytes, so at MTU 1200 a fragment
    // holds 1157 bytes, 6 fewer than a whole packet.
    return aMtu - (RtRudpHeaderBits(aReliability, true) + 7) / 8 - RT_RUDP_IP_UDP_HEADER_SIZE;
}

unsigned RtRudpMaxSplitCount() {
    // The longest header at the smallest MTU gives the smallest fragment, 576 - 15 - 28 = 533
    // bytes. Rounded up, 1048576 bytes then need 1048575 / 533 + 1 = 1968 fragments, the bound
    // IsUsable applies to incoming counts.
    unsigned fragment = RtRudpFragmentSize(RT_RUDP_MIN_MTU, RTRUDP_RELIABLE_ORDERED);
    return (RT_RUDP_MAX_MESSAGE_LENGTH - 1) / fragment + 1;
}

bool RtRudpHasOrdering(unsigned aReliability) {
    return aReliability == RTRUDP_UNRELIABLE_SEQUENCED || aReliability == RTRUDP_RELIABLE_SEQUENCED ||
           aReliability == RTRUDP_RELIABLE_ORDERED;
}

bool RtRudpIsReliable(unsigned aReliability) {
    return aReliability == RTRUDP_RELIABLE || aReliability == RTRUDP_RELIABLE_SEQUENCED ||
           aReliability == RTRUDP_RELIABLE_ORDERED;
}

RtRudpPacket::~RtRudpPacket() {
    if (!m_pPayload) return;
    RT_RUDP_ERROR_TRACE("RtRudpPacket::~RtRudpPacket, data not null! len=" << m_dwLength);
    ReleasePayload();
}

void RtRudpPacket::Recycle() {
    ReleasePayload();
    m_wPacketNo = 0;
    m_cPriority = 2;
    m_Reliability = RTRUDP_UNRELIABLE;
    m_cChannel = 0;
    m_wOrderingIndex = 0;
    m_wSplitId = 0;
    m_wSplitIndex = 0;
    m_wSplitCount = 0;
    m_CreationTime = 0;
    m_LastSendTime = 0;
    // A newly constructed packet has -1 here, meaning unlimited, so whoever takes a packet from
    // the pool must set the budget and not count on the default.
    m_nResendBudget = 0;
    m_cType = 0;
}

// The packet becomes the owner of the chain. It must not be the chain already held, because that
// one is destroyed first.
void RtRudpPacket::SetPayload(CRtMessageBlock* aPayload) {
    ReleasePayload();
    m_pPayload = aPayload;
    m_dwLength = aPayload ? aPayload->GetChainedLength() : 0;
}

// Pointer and length are reset together, so a second call returns 0 and the destructor finds
// nothing to log.
unsigned RtRudpPacket::ReleasePayload() {
    unsigned length = m_dwLength;
    if (m_pPayload) m_pPayload->DestroyChained();
    m_pPayload = nullptr;
    m_dwLength = 0;
    return length;
}

void RtRudpPacket::CopyHeaderFrom(RtRudpPacket const& aOther) {
    m_cPriority = aOther.m_cPriority;
    m_Reliability = aOther.m_Reliability;
    m_cChannel = aOther.m_cChannel;
    m_wOrderingIndex = aOther.m_wOrderingIndex;
    m_wSplitId = aOther.m_wSplitId;
    m_wSplitIndex = aOther.m_wSplitIndex;
    m_wSplitCount = aOther.m_wSplitCount;
    m_nResendBudget = aOther.m_nResendBudget;
    m_cType = aOther.m_cType;
}

void RtRudpPacket::Write(CRtBitStream& aStream) const {
    aStream.WriteUInt8(m_cType);
    aStream.WriteBits(m_Reliability, 3);
    if (RtRudpHasOrdering(m_Reliability)) {
        aStream.WriteBits(m_cChannel, 5);
        aStream.WriteUInt16(m_wOrderingIndex);
    }
    // Write and ReadHeader put the packet number after the ordering fields and before the split
    // flag; moving it on one side shifts all later bits on the other.
    if (RtRudpIsReliable(m_Reliability)) aStream.WriteUInt16(m_wPacketNo);
    aStream.WriteBit(IsSplit());
    if (IsSplit()) {
        aStream.WriteUInt16(m_wSplitId);
        aStream.WriteCompressedUInt16(m_wSplitIndex);
        aStream.WriteCompressedUInt16(m_wSplitCount);
    }
    // The length field has 16 bits, and Read refuses 1500 or more, so longer messages have to be
    // split before they come here.
    aStream.WriteCompressedUInt16(static_cast<uint16_t>(m_dwLength));
    // The chain's blocks go out one after another, and the receiver reads them back as a single
    // run of m_dwLength bytes. Empty blocks are skipped, so a payload of length 0 writes no
    // aligned bytes, just as ReadPayload reads none.
    for (CRtMessageBlock const* mb = m_pPayload; mb; mb = mb->GetNext())
        if (mb->GetTopLevelLength())
            aStream.WriteAlignedBytes(mb->GetTopLevelReadPtr(), mb->GetTopLevelLength());
}

RtRudpPacket::ReadResult RtRudpPacket::Read(CRtBitStream& aStream, void const* aOwner) {
    uint16_t length = 0;
    bool split = false;
    char const* failed = ReadHeader(aStream, *this, split, length);
    if (!failed && length >= RT_RUDP_MAX_PAYLOAD_LENGTH) {
        RT_RUDP_WARNING_TRACE(
            "CRtRudpConn::CreateInternalPacketFromBitStream, rv=" << 0 << " byteLength=" << length);
        failed = "byteLength";
    }
    // The payload is read before the fields are judged, so that after READ_INVALID the stream
    // stands behind this packet and the next one in the datagram can still be read.
    if (!failed && !ReadPayload(aStream, length)) {
        RT_RUDP_WARNING_TRACE("CRtRudpConn::CreateInternalPacketFromBitStream, byteLength=" << length);
        failed = "data";
    }
    if (!failed) return IsUsable(*this, split) ? READ_OK : READ_INVALID;
    RT_RUDP_WARNING_TRACE(
        "CRtRudpConn::CreateInternalPacketFromBitStream, read "
        << failed << " failed! pduType=" << static_cast<unsigned>(m_cType) << " packetNo=" << m_wPacketNo
        << " unread=" << static_cast<unsigned>(aStream.GetNumberOfUnreadBits() / 8)
        << " total=" << static_cast<unsigned>(aStream.GetNumberOfBytesUsed()) << " this=" << aOwner);
    LogDatagram(aStream);
    return READ_FAILED;
}

bool RtRudpPacket::ReadPayload(CRtBitStream& aStream, uint16_t aLength) {
    if (aLength == 0) return true;
    // The length is checked against the bytes left before anything is made.
    uint8_t const* bytes = aStream.PeekAlignedBytes(aLength);
    if (!bytes) return false;
    // The bytes belong to the stream's buffer, so the payload gets its own copy and can outlive
    // the datagram.
    CRtMessageBlock* payload = new (std::nothrow)
        CRtMessageBlock(aLength, reinterpret_cast<char const*>(bytes),
                        CRtMessageBlock::COPY_INTO_OWN_DATA | CRtMessageBlock::DUPLICATED, aLength);
    // A constructor returns no error, so the block's length is what shows whether the copy was
    // made.
    if (!payload || payload->GetTopLevelLength() != aLength) {
        delete payload;
        return false;
    }
    aStream.SkipAlignedBytes(aLength);
    SetPayload(payload);
    return true;
}
