// CRtByteStreamT: the little-endian serializer of protocol units over a message block, with
// 16-bit length-prefixed strings and sticky failure of reads and of writes.
#pragma once

#include <limits.h>
#include <stddef.h>

#include <algorithm>

#include "RtDebug.h"
#include "RtDefines.h"
#include "RtMessageBlock.h"
#include "RtString.h"

// Wire order is least significant byte first; only a big-endian host has to reverse.
class CRtHostConvertorIntelFirst {
public:
    static void Swap(void* aData, unsigned aLength) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        char* bytes = static_cast<char*>(aData);
        std::reverse(bytes, bytes + aLength);
#else
        (void)aData;
        (void)aLength;
#endif
    }
};

template <class BlockType, class ConvertorType>
class CRtByteStreamT {
public:
    // Strings of this length or more are refused in both directions.
    enum { MAX_STRING_LENGTH = 0x7FFF };

    explicit CRtByteStreamT(BlockType& aBlock) : m_Block(aBlock), m_ResultRead(RT_OK), m_ResultWrite(RT_OK) {}
    CRtByteStreamT(CRtByteStreamT const&) = delete;
    CRtByteStreamT& operator=(CRtByteStreamT const&) = delete;

    CRtByteStreamT& operator<<(unsigned char aValue) { return WriteInteger(aValue); }
    CRtByteStreamT& operator<<(unsigned short aValue) { return WriteInteger(aValue); }
    CRtByteStreamT& operator<<(int aValue) { return WriteInteger(aValue); }
    CRtByteStreamT& operator<<(unsigned int aValue) { return WriteInteger(aValue); }
    CRtByteStreamT& operator<<(CRtString const& aText) {
        // Sizes beyond 32 bits must not wrap into an acceptable length.
        return WriteString(aText.data(), static_cast<unsigned>(std::min<size_t>(aText.size(), UINT_MAX)));
    }

    // A failed read leaves the variable as it was.
    CRtByteStreamT& operator>>(unsigned char& aValue) { return ReadInteger(aValue); }
    CRtByteStreamT& operator>>(unsigned short& aValue) { return ReadInteger(aValue); }
    CRtByteStreamT& operator>>(int& aValue) { return ReadInteger(aValue); }
    CRtByteStreamT& operator>>(unsigned int& aValue) { return ReadInteger(aValue); }
    CRtByteStreamT& operator>>(CRtString& aText) {
        unsigned short length = 0;
        *this >> length;
        if (RT_FAILED(m_ResultRead)) return *this;
        if (length >= MAX_STRING_LENGTH) {
            RT_ERROR_TRACE_THIS("CRtByteStreamT::operator>>CRtString, too long, len=" << length);
            m_ResultRead = RT_ERROR_UNEXPECTED;
            return *this;
        }
        // A length beyond the received bytes fails the same way, without sizing a string for it.
        if (length > m_Block.GetChainedLength()) return Read(nullptr, length);
        CRtString text(length, '\0');
        if (length) Read(&text[0], length);
        if (RT_SUCCEEDED(m_ResultRead)) aText.swap(text);
        return *this;
    }

    CRtByteStreamT& WriteString(char const* aText, unsigned aLength) {
        if (aLength >= MAX_STRING_LENGTH) {
            RT_ERROR_TRACE_THIS("CRtByteStreamT::WriteString, too long, len=" << aLength);
            m_ResultWrite = RT_ERROR_UNEXPECTED;
            return *this;
        }
        *this << static_cast<unsigned short>(aLength);
        if (aLength) Write(aText, aLength);
        return *this;
    }

    // Into the block's own free space only; the block is never grown.
    CRtByteStreamT& Write(void const* aSrc, unsigned aLength) {
        if (RT_SUCCEEDED(m_ResultWrite)) m_ResultWrite = m_Block.Write(aSrc, aLength);
        if (RT_FAILED(m_ResultWrite))
            RT_ERROR_TRACE_THIS("CRtByteStreamT::Write, can't write. m_ResultWrite=" << m_ResultWrite);
        return *this;
    }

    // Across the chain, advancing the read positions.
    CRtByteStreamT& Read(void* aDst, unsigned aLength) {
        if (RT_SUCCEEDED(m_ResultRead)) m_ResultRead = m_Block.Read(aDst, aLength);
        if (RT_FAILED(m_ResultRead))
            RT_ERROR_TRACE_THIS("CRtByteStreamT::Read, can't read. m_ResultRead=" << m_ResultRead);
        return *this;
    }

    bool IsGood() const { return RT_SUCCEEDED(m_ResultRead) && RT_SUCCEEDED(m_ResultWrite); }
    int GetResultRead() const { return m_ResultRead; }
    int GetResultWrite() const { return m_ResultWrite; }

private:
    template <class T>
    CRtByteStreamT& WriteInteger(T aValue) {
        ConvertorType::Swap(&aValue, sizeof(aValue));
        return Write(&aValue, sizeof(aValue));
    }

    template <class T>
    CRtByteStreamT& ReadInteger(T& aValue) {
        T value = T();
        Read(&value, sizeof(value));
        if (RT_FAILED(m_ResultRead)) return *this;
        ConvertorType::Swap(&value, sizeof(value));
        aValue = value;
        return *this;
    }

    BlockType& m_Block;
    int m_ResultRead;
    int m_ResultWrite;
};

// The stream of every wire format of the system.
typedef CRtByteStreamT<CRtMessageBlock, CRtHostConvertorIntelFirst> CRtByteStreamIntel;
