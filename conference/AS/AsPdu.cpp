/*
 * Converts sharing messages between objects and bytes. The base class writes a four-byte type,
 * lets the derived class stream its fields, and treats what follows them as a raw tail. Each
 * EncodeFields and DecodeFields pair must name the same fields in the same order, since nothing in
 * the bytes marks where a field begins.
 */
#include "AsPdu.h"

#include "RtMessageBlock.h"

// Reads the type without decoding the message, low byte first: 6B 00 00 00 gives 107. Null or too
// short input gives AS_PDU_NONE. The bytes are widened before shifting so that a high top byte
// cannot overflow a signed int.
uint32_t AsPduType(unsigned char const* aData, unsigned aLength) {
    if (!aData || aLength < CAsPduBase::TYPE_LENGTH) return AS_PDU_NONE;
    return static_cast<uint32_t>(aData[0]) | static_cast<uint32_t>(aData[1]) << 8 |
           static_cast<uint32_t>(aData[2]) << 16 | static_cast<uint32_t>(aData[3]) << 24;
}

// On failure aOut is left untouched.
bool CAsPduBase::Encode(CRtString& aOut) const {
    CRtMessageBlock block(HEAD_ROOM + VariableLength());
    CRtByteStreamIntel stream(block);
    stream << m_dwType;
    EncodeFields(stream);
    if (!stream.IsGood()) return false;
    aOut = block.FlattenChained();
    // The tail skips the stream and carries no length of its own; the receiver takes it to be
    // everything after the fields.
    if (TailLength()) aOut.append(reinterpret_cast<char const*>(TailData()), TailLength());
    return true;
}

// The type found in the data is stored, not compared with the one this object had, so the caller
// picks the class first, for instance with AsPduType. After a failure the fields may be partly
// overwritten while the type keeps its old value.
bool CAsPduBase::Decode(unsigned char const* aData, unsigned aLength) {
    if (!aData || !aLength) return false;
    // The block wraps the caller's bytes, so aData must stay valid during the call.
    CRtMessageBlock block(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA,
                          aLength);
    CRtByteStreamIntel stream(block);
    uint32_t type = 0;
    stream >> type;
    DecodeFields(stream);
    if (!stream.IsGood()) return false;
    m_dwType = type;
    // What the stream has not consumed is the tail. If 14 of 100 bytes were read, rest is 86 and
    // the tail starts at offset 14.
    unsigned rest = block.GetChainedLength();
    TakeTail(aData + (aLength - rest), rest);
    return true;
}

void CAsShareInfoPdu::EncodeFields(CRtByteStreamIntel& aStream) const { aStream << m_dwUserId << m_byRequest; }
void CAsShareInfoPdu::DecodeFields(CRtByteStreamIntel& aStream) { aStream >> m_dwUserId >> m_byRequest; }

void CAsActionPdu::EncodeFields(CRtByteStreamIntel& aStream) const { aStream << m_actions; }
void CAsActionPdu::DecodeFields(CRtByteStreamIntel& aStream) { aStream >> m_actions; }

void CAsCommentPdu::EncodeFields(CRtByteStreamIntel& aStream) const {
    // All four fields are written for any action, so a delete or clear message has the same layout
    // as a new annotation.
    aStream << m_byAction << m_dwUserId << m_dwObjectId << m_data;
}
void CAsCommentPdu::DecodeFields(CRtByteStreamIntel& aStream) {
    aStream >> m_byAction >> m_dwUserId >> m_dwObjectId >> m_data;
}

// The sender's identifier is split around the text: its word before, its virtual IP after, as
// two little-endian words.
void CAsControlPdu::EncodeFields(CRtByteStreamIntel& aStream) const {
    // The 64-bit address goes out low word first: 0x0000000A00000005 is written as 5, then 10.
    uint64_t virtualIP = m_sender.GetVirtualIP();
    aStream << m_byCommand << m_dwParam << m_dwSequence << m_text << m_sender.GetBuffer()
            << static_cast<unsigned>(virtualIP & 0xFFFFFFFFu) << static_cast<unsigned>(virtualIP >> 32);
}
void CAsControlPdu::DecodeFields(CRtByteStreamIntel& aStream) {
    unsigned word = 0;
    unsigned low = 0;
    unsigned high = 0;
    aStream >> m_byCommand >> m_dwParam >> m_dwSequence >> m_text >> word >> low >> high;
    m_sender = COrvoSID(word);
    // The high word is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    m_sender.SetVirtualIP(static_cast<uint64_t>(high) << 32 | low);
}

void CAsNotifyPduEx::EncodeFields(CRtByteStreamIntel& aStream) const { aStream << m_byKind << m_id; }
void CAsNotifyPduEx::DecodeFields(CRtByteStreamIntel& aStream) { aStream >> m_byKind >> m_id; }

// The mode comes after the base fields, so this layout begins exactly like CAsNotifyPduEx, and
// decoding it as that class leaves the mode byte in the tail.
void CAsNotifyPdu::EncodeFields(CRtByteStreamIntel& aStream) const {
    CAsNotifyPduEx::EncodeFields(aStream);
    aStream << m_byMode;
}
void CAsNotifyPdu::DecodeFields(CRtByteStreamIntel& aStream) {
    CAsNotifyPduEx::DecodeFields(aStream);
    aStream >> m_byMode;
}

void CAsJoinChannelPdu::EncodeFields(CRtByteStreamIntel& aStream) const { aStream << m_byMode << m_id; }
void CAsJoinChannelPdu::DecodeFields(CRtByteStreamIntel& aStream) { aStream >> m_byMode >> m_id; }

void CAsDataPduBase::EncodeFields(CRtByteStreamIntel& aStream) const {
    // Only the chunk header is streamed; on decoding, the bytes behind it reach TakeTail.
    aStream << m_dwSequence << m_byCount << m_byIndex << m_dwChunkLength;
}
void CAsDataPduBase::DecodeFields(CRtByteStreamIntel& aStream) {
    aStream >> m_dwSequence >> m_byCount >> m_byIndex >> m_dwChunkLength;
}

void CAsFlashHead264Pdu::EncodeFields(CRtByteStreamIntel& aStream) const {
    aStream << m_nKind << m_nBitsPerPixel << m_nWidth << m_nHeight << m_nQuality << m_text;
}
void CAsFlashHead264Pdu::DecodeFields(CRtByteStreamIntel& aStream) {
    aStream >> m_nKind >> m_nBitsPerPixel >> m_nWidth >> m_nHeight >> m_nQuality >> m_text;
}

void CAsAdmissionPdu::EncodeFields(CRtByteStreamIntel& aStream) const { aStream << m_dwValue << m_id; }
void CAsAdmissionPdu::DecodeFields(CRtByteStreamIntel& aStream) { aStream >> m_dwValue >> m_id; }

void CAsSvcNotifyPdu::EncodeFields(CRtByteStreamIntel& aStream) const {
    // The first byte is the 0 or 1 worked out in SendSvcNotify, and the second is the level it was
    // compared with.
    aStream << m_byOverLevel << m_byLevel << m_text;
}
void CAsSvcNotifyPdu::DecodeFields(CRtByteStreamIntel& aStream) { aStream >> m_byOverLevel >> m_byLevel >> m_text; }
