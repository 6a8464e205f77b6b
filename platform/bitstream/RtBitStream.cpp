/*
 * Writes and reads bit fields over one byte string with two cursors: m_nBitsWritten is the end of
 * the data and the place of the next write, m_nReadBit the next bit to read. The integer writers
 * go through WriteBits and the integer readers through ReadBits, so both sides keep the same bit
 * order; aligned bytes are copied whole. A stream over the caller's bytes has m_bReadOnly set, and
 * writes to it do nothing.
 */
#include "RtBitStream.h"

#include <string.h>

CRtBitStream::CRtBitStream(size_t aReserveBytes) : m_pData(nullptr), m_nBitsWritten(0), m_bReadOnly(false) {
    m_Own.reserve(aReserveBytes);
    m_pData = m_Own.data();
}

CRtBitStream::CRtBitStream(uint8_t const* aData, size_t aLength)
    : m_pData(aData), m_nBitsWritten(aLength * 8), m_bReadOnly(true) {}

void CRtBitStream::Reset() {
    m_nReadBit = 0;
    if (m_bReadOnly) return;
    m_Own.clear();
    m_nBitsWritten = 0;
    m_pData = m_Own.data();
}

void CRtBitStream::Reserve(size_t aBits) {
    // Rounds up to whole bytes: 10 bits written and 8 more need 25 / 8 = 3 bytes. m_pData is taken
    // again below because resize may move the buffer.
    size_t bytes = (m_nBitsWritten + aBits + 7) / 8;
    if (bytes > m_Own.size()) m_Own.resize(bytes, 0);
    m_pData = m_Own.data();
}

void CRtBitStream::WriteBit(bool aBit) {
    WriteBits(aBit ? 1 : 0, 1);
}

void CRtBitStream::WriteBits(uint32_t aValue, unsigned aCount) {
    // A reading stream has no buffer of its own to write into.
    if (m_bReadOnly || aCount == 0 || aCount > 32) return;
    Reserve(aCount);
    for (unsigned i = aCount; i-- > 0;) {
        // Reserve adds zeroed bytes, so only the 1 bits need setting. Writing 5 in 3 bits at bit 6
        // sets 0x02 in byte 0 and 0x80 in byte 1.
        if ((aValue >> i) & 1)
            m_Own[m_nBitsWritten / 8] |= static_cast<uint8_t>(0x80 >> (m_nBitsWritten % 8));
        ++m_nBitsWritten;
    }
}

void CRtBitStream::WriteUInt16(uint16_t aValue) {
    WriteBits(aValue & 0xFF, 8);
    WriteBits(aValue >> 8, 8);
}

void CRtBitStream::WriteUInt32(uint32_t aValue) {
    for (unsigned shift = 0; shift < 32; shift += 8) WriteBits((aValue >> shift) & 0xFF, 8);
}

// The leading bits tell the reader the width: 5 becomes 11 0101, 18 becomes 10 00010010, and 300
// becomes 0 followed by the bytes 2C 01.
void CRtBitStream::WriteCompressedUInt16(uint16_t aValue) {
    if (aValue > 0xFF) {
        WriteBit(false);
        WriteUInt16(aValue);
    } else if (aValue > 0x0F) {
        WriteBits(0x2, 2);
        WriteBits(aValue, 8);
    } else {
        WriteBits(0x3, 2);
        WriteBits(aValue, 4);
    }
}

void CRtBitStream::WriteAlignedBytes(void const* aData, size_t aLength) {
    if (m_bReadOnly) return;
    size_t aligned = (m_nBitsWritten + 7) & ~static_cast<size_t>(7);
    // Counts the padding too: with 10 bits written and 3 bytes to add, aligned is 16 and 6 + 24
    // bits are reserved.
    Reserve(aligned - m_nBitsWritten + aLength * 8);
    m_nBitsWritten = aligned;
    if (aLength) ::memcpy(&m_Own[aligned / 8], aData, aLength);
    m_nBitsWritten += aLength * 8;
}

bool CRtBitStream::ReadBit(bool& aBit) {
    uint32_t value = 0;
    if (!ReadBits(value, 1)) return false;
    aBit = value != 0;
    return true;
}

bool CRtBitStream::ReadBits(uint32_t& aValue, unsigned aCount) {
    if (aCount == 0 || aCount > 32 || GetNumberOfUnreadBits() < aCount) return false;
    uint32_t value = 0;
    for (unsigned i = 0; i < aCount; ++i, ++m_nReadBit)
        value = (value << 1) | ((m_pData[m_nReadBit / 8] >> (7 - m_nReadBit % 8)) & 1);
    aValue = value;
    return true;
}

bool CRtBitStream::ReadUInt8(uint8_t& aValue) {
    uint32_t value = 0;
    if (!ReadBits(value, 8)) return false;
    aValue = static_cast<uint8_t>(value);
    return true;
}

bool CRtBitStream::ReadUInt16(uint16_t& aValue) {
    // The whole field is checked first, so neither byte read can fail and a short stream leaves
    // the position alone.
    if (GetNumberOfUnreadBits() < 16) return false;
    uint8_t low = 0;
    uint8_t high = 0;
    ReadUInt8(low);
    ReadUInt8(high);
    aValue = static_cast<uint16_t>(low | high << 8);
    return true;
}

bool CRtBitStream::ReadUInt32(uint32_t& aValue) {
    if (GetNumberOfUnreadBits() < 32) return false;
    uint32_t value = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        uint8_t byte = 0;
        ReadUInt8(byte);
        value |= static_cast<uint32_t>(byte) << shift;
    }
    aValue = value;
    return true;
}

bool CRtBitStream::ReadCompressedUInt16(uint16_t& aValue) {
    // The prefix may be read before the value proves short, so a failure returns here.
    size_t const start = m_nReadBit;
    bool small = false;
    bool nibble = false;
    uint32_t value = 0;
    bool ok = ReadBit(small);
    if (ok && !small) {
        uint16_t wide = 0;
        ok = ReadUInt16(wide);
        value = wide;
    } else if (ok) {
        ok = ReadBit(nibble) && ReadBits(value, nibble ? 4 : 8);
    }
    if (!ok) {
        m_nReadBit = start;
        return false;
    }
    aValue = static_cast<uint16_t>(value);
    return true;
}

uint8_t const* CRtBitStream::PeekAlignedBytes(size_t aLength) const {
    if (!HasAlignedBytes(aLength)) return nullptr;
    return m_pData + AlignedReadBit() / 8;
}

bool CRtBitStream::HasAlignedBytes(size_t aLength) const {
    size_t aligned = AlignedReadBit();
    // The first test keeps the unsigned subtraction from wrapping: with 10 bits written and the
    // read position at 9, aligned is 16, past the end.
    return aligned <= m_nBitsWritten && (m_nBitsWritten - aligned) / 8 >= aLength;
}

bool CRtBitStream::ReadAlignedBytes(void* aData, size_t aLength) {
    // Handled apart because an empty stream's data pointer may be null, which the test below would
    // take for missing bytes.
    if (aLength == 0) return SkipAlignedBytes(0);
    uint8_t const* bytes = PeekAlignedBytes(aLength);
    if (!bytes) return false;
    if (aLength) ::memcpy(aData, bytes, aLength);
    m_nReadBit = AlignedReadBit() + aLength * 8;
    return true;
}

bool CRtBitStream::SkipAlignedBytes(size_t aLength) {
    if (!HasAlignedBytes(aLength)) return false;
    m_nReadBit = AlignedReadBit() + aLength * 8;
    return true;
}
