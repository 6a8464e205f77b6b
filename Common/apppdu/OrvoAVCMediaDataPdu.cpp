/*
 * Encodes and decodes the control messages that carry media bytes. Encode writes the type byte
 * through the base class and then the body, while Decode expects that byte to be consumed already.
 * Packed audio and RTCP reports travel as strings inside the message block, whereas video and
 * banner bytes are shared and linked behind it as further segments. Packed audio is built by
 * repeated AddPacket calls and walked by GetPacket, whose place is kept in m_ReadPos until Decode
 * resets it.
 */
#include "OrvoAVCMediaDataPdu.h"

#include <new>

#include "OrvoPduStream.h"
#include "RtByteStream.h"

namespace {

// A 2-byte length segment followed by a shared duplicate of aRun; null when out of memory.
CRtMessageBlock* LengthPrefixed(COrvoPduPayload const& aRun) {
    CRtMessageBlock* prefix = new (std::nothrow)
        CRtMessageBlock(COrvoAVCPduVideoBanner::LENGTH_SIZE, nullptr, CRtMessageBlock::DUPLICATED);
    if (!prefix) return nullptr;
    COrvoPduWriter os(*prefix);
    // The cast keeps only 16 bits, so the caller must first refuse runs above MAX_DATA_LENGTH, as
    // the banner's Encode does.
    os << static_cast<unsigned short>(aRun.GetLength());
    if (os.IsGood() && RT_SUCCEEDED(aRun.AppendTo(*prefix))) return prefix;
    // Frees the prefix and whatever is chained to it, so a null result leaves the caller nothing
    // to release.
    prefix->DestroyChained();
    return nullptr;
}

// A u16 length, then exactly that many bytes shared into aRun.
int ReadLengthPrefixed(COrvoPduReader& aReader, CRtMessageBlock& aMb, COrvoPduPayload& aRun) {
    unsigned short length = 0;
    aReader >> length;
    // The outcome is stored in the reader, so a first run that falls short also stops the read of
    // the second.
    if (aReader.IsGood()) aReader.Fail(aRun.TakeShared(aMb, length));
    return aReader.GetResult();
}

}  // namespace

// 13

COrvoAVCPduAudioCombineData::COrvoAVCPduAudioCombineData()
    : COrvoAVCPduBase(PDU_TYPE), m_PackNum(0), m_ReadPos(0) {}

int COrvoAVCPduAudioCombineData::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    os << m_PackNum << m_PackedData;
    return os.GetResult();
}

int COrvoAVCPduAudioCombineData::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_PackNum >> m_PackedData;
    // Reset even after a failed read: an old position could lie beyond the new string and make the
    // unsigned subtraction in GetPacket wrap.
    m_ReadPos = 0;
    return is.GetResult();
}

int COrvoAVCPduAudioCombineData::GetLength() const {
    return TYPE_LENGTH + 1 + COrvoPduWriter::StringLength(m_PackedData);
}

int COrvoAVCPduAudioCombineData::AddPacket(CRtString const& aPacket) {
    size_t grown = m_PackedData.size() + PACKET_LENGTH_SIZE + aPacket.size();
    // Tested before anything is appended, because the one-byte count would wrap to 0 after 255.
    if (m_PackNum == MAX_PACKETS || grown >= CRtByteStreamIntel::MAX_STRING_LENGTH) return RT_ERROR_FAILURE;
    unsigned length = static_cast<unsigned>(aPacket.size());
    // Low byte first, whatever the host's byte order: a packet of 300 bytes (0x012C) is prefixed
    // with 2C 01.
    m_PackedData += static_cast<char>(length & 0xFF);
    m_PackedData += static_cast<char>(length >> 8);
    m_PackedData += aPacket;
    ++m_PackNum;
    return RT_OK;
}

int COrvoAVCPduAudioCombineData::GetPacket(CRtString& aPacket, unsigned short& aLength) {
    // Does not wrap: the position moves only past packets found to lie inside the string. The end
    // is recognised by the bytes left, not by m_PackNum.
    size_t left = m_PackedData.size() - m_ReadPos;
    if (left < PACKET_LENGTH_SIZE) return RT_ERROR_FAILURE;
    unsigned char const* at = reinterpret_cast<unsigned char const*>(m_PackedData.data()) + m_ReadPos;
    unsigned short length = static_cast<unsigned short>(at[0] | (at[1] << 8));
    // With 10 bytes left a length of 8 passes and 9 is refused; a refusal leaves the position and
    // both outputs alone.
    if (length > left - PACKET_LENGTH_SIZE) return RT_ERROR_FAILURE;
    aPacket.assign(m_PackedData, m_ReadPos + PACKET_LENGTH_SIZE, length);
    aLength = length;
    m_ReadPos += PACKET_LENGTH_SIZE + length;
    return RT_OK;
}

// 14

int COrvoAVCPduVideoData::Encode(CRtMessageBlock& aMb) const {
    int rv = COrvoAVCPduBase::Encode(aMb);
    return RT_FAILED(rv) ? rv : m_Payload.AppendTo(aMb);
}

int COrvoAVCPduVideoData::Decode(CRtMessageBlock& aMb) {
    return m_Payload.TakeRest(aMb);
}

int COrvoAVCPduVideoData::GetSrcId(COrvoSID& aSrcId) const {
    unsigned char head[RTP_HEADER_LENGTH];
    if (!m_Payload.Get() || RT_FAILED(m_Payload.Get()->Peek(head, sizeof(head)))) return RT_ERROR_FAILURE;
    unsigned char const* ssrc = head + RTP_SSRC_OFFSET;
    // Each byte is widened before its shift, so a first byte of 0x80 or more never reaches the
    // sign bit of an int. Bytes 12 34 56 78 give 0x12345678.
    aSrcId = COrvoSID((static_cast<unsigned>(ssrc[0]) << 24) | (static_cast<unsigned>(ssrc[1]) << 16) |
                      (static_cast<unsigned>(ssrc[2]) << 8) | ssrc[3]);
    return RT_OK;
}

// 15, 16

int COrvoAVCPduRtcpReport::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    os << OrvoPlainSid(m_SrcId) << m_Report;
    return os.GetResult();
}

int COrvoAVCPduRtcpReport::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_SrcId >> m_Report;
    return is.GetResult();
}

int COrvoAVCPduRtcpReport::GetLength() const {
    return TYPE_LENGTH + COrvoSID::WIRE_LENGTH + COrvoPduWriter::StringLength(m_Report);
}

// 33

COrvoAVCPduVideoBanner::COrvoAVCPduVideoBanner() : COrvoAVCPduBase(PDU_TYPE), m_dwValue(0) {}

COrvoAVCPduVideoBanner::COrvoAVCPduVideoBanner(COrvoSID const& aSrcId, COrvoSID const& aDestId,
                                               unsigned aValue, CRtMessageBlock const& aFirst,
                                               CRtMessageBlock const& aSecond)
    : COrvoAVCPduBase(PDU_TYPE),
      m_SrcId(aSrcId),
      m_DestId(aDestId),
      m_dwValue(aValue),
      m_First(aFirst),
      m_Second(aSecond) {}

int COrvoAVCPduVideoBanner::Encode(CRtMessageBlock& aMb) const {
    // Tested before the first write, so an oversized run leaves aMb untouched.
    if (m_First.GetLength() > MAX_DATA_LENGTH || m_Second.GetLength() > MAX_DATA_LENGTH)
        return RT_ERROR_FAILURE;
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    os << m_SrcId << m_DestId << m_dwValue;
    if (!os.IsGood()) return os.GetResult();
    CRtMessageBlock* first = LengthPrefixed(m_First);
    // Both runs are prepared before either is linked; if the second fails, the first can still be
    // freed without touching aMb's chain.
    CRtMessageBlock* second = first ? LengthPrefixed(m_Second) : nullptr;
    if (!second) {
        if (first) first->DestroyChained();
        return RT_ERROR_FAILURE;
    }
    // The finished chain is aMb, first length, first run, second length, second run.
    first->Append(second);
    aMb.Append(first);
    return RT_OK;
}

int COrvoAVCPduVideoBanner::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_SrcId >> m_DestId >> m_dwValue;
    ReadLengthPrefixed(is, aMb, m_First);
    return ReadLengthPrefixed(is, aMb, m_Second);
}
