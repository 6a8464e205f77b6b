// Protocol-unit test helpers: golden byte strings written field by field from a layout table, and
// message blocks (whole or split in two segments) holding them.
#pragma once

#include <stdint.h>

#include <string>

#include "RtMessageBlock.h"

namespace rttest {

// Little-endian fields appended in call order, independent of the encoders under test.
class CWireBytes {
public:
    CWireBytes& U8(unsigned aValue) { return Int(aValue, 1); }
    CWireBytes& U16(unsigned aValue) { return Int(aValue, 2); }
    CWireBytes& U32(uint32_t aValue) { return Int(aValue, 4); }
    CWireBytes& I32(int32_t aValue) { return Int(static_cast<uint32_t>(aValue), 4); }
    CWireBytes& U64(uint64_t aValue) { return Int(aValue, 8); }
    // A u16 length, then the bytes.
    CWireBytes& Str(std::string const& aText) {
        U16(static_cast<unsigned>(aText.size()));
        return Raw(aText);
    }
    // An identifier: its word, then its 8-byte virtual IP.
    CWireBytes& Sid(uint32_t aWord, uint64_t aVirtualIP = 0) { return U32(aWord).U64(aVirtualIP); }
    CWireBytes& Raw(std::string const& aBytes) {
        m_bytes += aBytes;
        return *this;
    }

    std::string const& Get() const { return m_bytes; }
    operator std::string const&() const { return m_bytes; }

private:
    CWireBytes& Int(uint64_t aValue, int aWidth) {
        for (int i = 0; i < aWidth; ++i) m_bytes += static_cast<char>((aValue >> (8 * i)) & 0xFF);
        return *this;
    }

    std::string m_bytes;
};

// The little-endian u32 at aAt; the caller has checked that four bytes are there.
inline uint32_t Le32(std::string const& aBytes, size_t aAt) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(aBytes[aAt + i]);
    return value;
}

// A block that owns a copy of the bytes, all of them readable.
class COwnedBlock {
public:
    explicit COwnedBlock(std::string const& aBytes)
        : m_block(static_cast<unsigned>(aBytes.size()), aBytes.data(), CRtMessageBlock::COPY_INTO_OWN_DATA,
                  static_cast<unsigned>(aBytes.size())) {}
    CRtMessageBlock& Get() { return m_block; }

private:
    CRtMessageBlock m_block;
};

// The bytes as a chain of two segments, the first holding aSplit of them.
class CSplitBlock {
public:
    CSplitBlock(std::string const& aBytes, size_t aSplit)
        : m_head(aBytes.substr(0, aSplit)), m_tail(aBytes.substr(aSplit)) {
        m_head.Get().Append(&m_tail.Get());
    }
    CRtMessageBlock& Get() { return m_head.Get(); }

private:
    COwnedBlock m_head;
    COwnedBlock m_tail;
};

// Encodes into a block of the unit's own GetLength(); aResult gets Encode's result.
template <class PduT>
std::string EncodeToBytes(PduT& aPdu, int& aResult) {
    CRtMessageBlock block(static_cast<unsigned>(aPdu.GetLength()));
    aResult = aPdu.Encode(block);
    return block.FlattenChained();
}

// As EncodeToBytes, for units that link further segments (payloads) behind the block: the whole
// chain is flattened and the linked segments freed; aFirstSegment gets the block's own bytes.
template <class PduT>
std::string EncodeChainToBytes(PduT& aPdu, int& aResult, unsigned* aFirstSegment = nullptr) {
    CRtMessageBlock block(static_cast<unsigned>(aPdu.GetLength()));
    aResult = aPdu.Encode(block);
    if (aFirstSegment) *aFirstSegment = block.GetTopLevelLength();
    std::string bytes = block.FlattenChained();
    block.DestroyChained();
    return bytes;
}

}  // namespace rttest
