// Byte helpers of the record tests: a little-endian builder of expected wire bytes, encoding into
// a block sized by GetLength(), and decoding from caller memory of exactly the given bytes so that
// the sanitizer sees any read past them.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "RtMessageBlock.h"
#include "RtString.h"

namespace recordtest {

class CWire {
public:
    CWire& U8(unsigned aValue) { return Le(aValue, 1); }
    CWire& U16(unsigned aValue) { return Le(aValue, 2); }
    CWire& U32(unsigned aValue) { return Le(aValue, 4); }
    CWire& U64(uint64_t aValue) { return Le(aValue, 8); }
    CWire& Str(CRtString const& aText) {
        U16(static_cast<unsigned>(aText.size()));
        return Raw(aText);
    }
    CWire& Id(unsigned aWord, uint64_t aVirtualIP = 0) { return U32(aWord).U64(aVirtualIP); }
    CWire& Raw(CRtString const& aBytes) {
        m_bytes += aBytes;
        return *this;
    }
    CWire& Zeros(unsigned aCount) { return Raw(CRtString(aCount, '\0')); }
    CRtString const& Bytes() const { return m_bytes; }

private:
    CWire& Le(uint64_t aValue, unsigned aWidth) {
        for (unsigned i = 0; i < aWidth; ++i) m_bytes += static_cast<char>((aValue >> (8 * i)) & 0xFF);
        return *this;
    }
    CRtString m_bytes;
};

// Caller memory of exactly the given bytes, wrapped by a block with all of them written.
class CExactBlock {
public:
    explicit CExactBlock(CRtString const& aBytes)
        : m_data(new char[aBytes.size() + (aBytes.empty() ? 1 : 0)]),
          m_block(static_cast<unsigned>(aBytes.size()), CopyInto(m_data.get(), aBytes), 0,
                  static_cast<unsigned>(aBytes.size())) {}
    CRtMessageBlock& Block() { return m_block; }

private:
    static char* CopyInto(char* aDst, CRtString const& aBytes) {
        if (!aBytes.empty()) memcpy(aDst, aBytes.data(), aBytes.size());
        return aDst;
    }
    std::unique_ptr<char[]> m_data;
    CRtMessageBlock m_block;
};

// Encodes into a block of GetLength() bytes; fails the test unless Encode succeeds.
template <class T>
CRtString Encode(T const& aRecord) {
    CRtMessageBlock block(static_cast<unsigned>(aRecord.GetLength()));
    EXPECT_EQ(0, aRecord.Encode(block));
    return block.FlattenChained();
}

// Decodes from exactly aBytes; aLeft gets the bytes not consumed.
template <class T>
int Decode(CRtString const& aBytes, T& aRecord, unsigned* aLeft = nullptr) {
    CExactBlock exact(aBytes);
    int result = aRecord.Decode(exact.Block());
    if (aLeft) *aLeft = exact.Block().GetChainedLength();
    return result;
}

}  // namespace recordtest
