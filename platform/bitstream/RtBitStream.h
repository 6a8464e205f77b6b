// CRtBitStream: a string of bits filled from each byte's most significant bit down, with the
// integer, compressed-integer and aligned-byte fields the reliable UDP datagrams are made of.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Writing appends to a buffer of its own that grows as needed; reading walks a byte string the
// caller keeps alive (or the written bits). Every read answers false, and moves nothing, when
// fewer bits remain than the field needs.
class CRtBitStream {
public:
    // An empty stream for writing, room for aReserveBytes made at once.
    explicit CRtBitStream(size_t aReserveBytes = 0);
    // A stream for reading aLength bytes at aData, which are not copied.
    CRtBitStream(uint8_t const* aData, size_t aLength);
    CRtBitStream(CRtBitStream const&) = delete;
    CRtBitStream& operator=(CRtBitStream const&) = delete;

    // Forgets every written bit and the read position; a reading stream reads its bytes again.
    void Reset();

    void WriteBit(bool aBit);
    // The low aCount bits of aValue (aCount 1 to 32), most significant first.
    void WriteBits(uint32_t aValue, unsigned aCount);
    void WriteUInt8(uint8_t aValue) { WriteBits(aValue, 8); }
    // Little-endian bytes, each most significant bit first, from the current bit position.
    void WriteUInt16(uint16_t aValue);
    void WriteUInt32(uint32_t aValue);
    // 17 bits above 255, 10 bits from 16 to 255, 6 bits below 16.
    void WriteCompressedUInt16(uint16_t aValue);
    // Pads with 0 bits to the next byte, then copies the bytes unchanged.
    void WriteAlignedBytes(void const* aData, size_t aLength);

    bool ReadBit(bool& aBit);
    bool ReadBits(uint32_t& aValue, unsigned aCount);
    bool ReadUInt8(uint8_t& aValue);
    bool ReadUInt16(uint16_t& aValue);
    bool ReadUInt32(uint32_t& aValue);
    bool ReadCompressedUInt16(uint16_t& aValue);
    // Skips to the next byte boundary, then copies aLength bytes.
    bool ReadAlignedBytes(void* aData, size_t aLength);
    // The bytes ReadAlignedBytes would copy, without copying: null when they are not all there.
    uint8_t const* PeekAlignedBytes(size_t aLength) const;
    bool SkipAlignedBytes(size_t aLength);

    size_t GetNumberOfBitsUsed() const { return m_nBitsWritten; }
    size_t GetNumberOfBytesUsed() const { return (m_nBitsWritten + 7) / 8; }
    size_t GetReadOffset() const { return m_nReadBit; }
    size_t GetNumberOfUnreadBits() const { return m_nBitsWritten - m_nReadBit; }
    uint8_t const* GetData() const { return m_pData; }

private:
    void Reserve(size_t aBits);
    bool HasAlignedBytes(size_t aLength) const;
    size_t AlignedReadBit() const { return (m_nReadBit + 7) & ~static_cast<size_t>(7); }

    std::vector<uint8_t> m_Own;
    uint8_t const* m_pData;
    size_t m_nBitsWritten;
    size_t m_nReadBit = 0;
    bool m_bReadOnly;
};
