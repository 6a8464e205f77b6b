// COrvoPduWriter and COrvoPduReader: field-by-field coding of a protocol unit over one message block,
// with one sticky result for integers, strings, identifiers and nested records.
#pragma once

#include <stddef.h>

#include <algorithm>

#include "CmUserID.h"
#include "OrvoSID.h"
#include "RtByteStream.h"
#include "RtDefines.h"
#include "RtMessageBlock.h"
#include "RtString.h"

// An identifier coded as its plain 12 bytes, without the validity check, for the fields whose
// identifiers travel as they are, valid or not. Made by OrvoPlainSid; the writer and reader take it
// like any record.
class COrvoPlainSidOut {
public:
    explicit COrvoPlainSidOut(COrvoSID const& aId) : m_Id(aId) {}
    int Encode(CRtMessageBlock& aMb) const;

private:
    COrvoSID const& m_Id;
};

class COrvoPlainSidIn {
public:
    explicit COrvoPlainSidIn(COrvoSID& aId) : m_Id(aId) {}
    // Fails, reading nothing, on a short block; nothing is logged for an identifier that is not valid.
    int Decode(CRtMessageBlock& aMb);

private:
    COrvoSID& m_Id;
};

// os << OrvoPlainSid(id) writes, is >> OrvoPlainSid(id) reads: the constness of id picks the side.
inline COrvoPlainSidOut OrvoPlainSid(COrvoSID const& aId) {
    return COrvoPlainSidOut(aId);
}
inline COrvoPlainSidIn OrvoPlainSid(COrvoSID& aId) {
    return COrvoPlainSidIn(aId);
}

// Integers and strings go through the byte stream; identifiers and records (anything with
// Encode(CRtMessageBlock&) const) through their own Encode, on the same block, in call order.
class COrvoPduWriter {
public:
    // A non-zero aResult (say, of a header written just before) stops every later write.
    explicit COrvoPduWriter(CRtMessageBlock& aMb, int aResult = RT_OK)
        : m_Block(aMb), m_Stream(aMb), m_Result(aResult) {}

    COrvoPduWriter& operator<<(unsigned char aValue) { return Put(aValue); }
    COrvoPduWriter& operator<<(unsigned short aValue) { return Put(aValue); }
    COrvoPduWriter& operator<<(int aValue) { return Put(aValue); }
    COrvoPduWriter& operator<<(unsigned int aValue) { return Put(aValue); }
    COrvoPduWriter& operator<<(CRtString const& aText) { return Put(aText); }
    // Any other type is a record; integers of other widths do not compile instead of
    // silently changing the layout.
    template <class RecordT>
    COrvoPduWriter& operator<<(RecordT const& aRecord) {
        if (RT_SUCCEEDED(m_Result)) m_Result = aRecord.Encode(m_Block) == RT_OK ? RT_OK : RT_ERROR_FAILURE;
        return *this;
    }

    bool IsGood() const { return RT_SUCCEEDED(m_Result); }
    // 0 or RT_ERROR_FAILURE.
    int GetResult() const { return m_Result; }

    // Wire size of a string: its 16-bit length and its bytes.
    static int StringLength(CRtString const& aText) {
        return 2 + static_cast<int>(std::min<size_t>(aText.size(), CRtByteStreamIntel::MAX_STRING_LENGTH));
    }

private:
    template <class T>
    COrvoPduWriter& Put(T const& aValue) {
        if (RT_FAILED(m_Result)) return *this;
        m_Stream << aValue;
        if (!m_Stream.IsGood()) m_Result = RT_ERROR_FAILURE;
        return *this;
    }

    CRtMessageBlock& m_Block;
    CRtByteStreamIntel m_Stream;
    int m_Result;
};

// Reads from the block's read position, across its chain. Lengths and counts from the wire are held
// against the bytes that remain before anything is sized by them.
class COrvoPduReader {
public:
    explicit COrvoPduReader(CRtMessageBlock& aMb, int aResult = RT_OK)
        : m_Block(aMb), m_Stream(aMb), m_Result(aResult) {}

    COrvoPduReader& operator>>(unsigned char& aValue) { return Get(aValue); }
    COrvoPduReader& operator>>(unsigned short& aValue) { return Get(aValue); }
    COrvoPduReader& operator>>(int& aValue) { return Get(aValue); }
    COrvoPduReader& operator>>(unsigned int& aValue) { return Get(aValue); }
    // Fails, allocating nothing, when the announced length runs past the block.
    COrvoPduReader& operator>>(CRtString& aText);
    // A complete identifier that is not valid is kept (its Decode has logged it); only a short
    // block fails.
    COrvoPduReader& operator>>(COrvoSID& aId);
    // Taken by value: OrvoPlainSid makes a temporary that refers to the identifier.
    COrvoPduReader& operator>>(COrvoPlainSidIn aId) { return operator>><COrvoPlainSidIn>(aId); }
    // Any other type is a record; its own Decode result (say, 10007 for a list) is kept.
    template <class RecordT>
    COrvoPduReader& operator>>(RecordT& aRecord) {
        if (RT_SUCCEEDED(m_Result)) m_Result = aRecord.Decode(m_Block);
        return *this;
    }

    // True when aCount items of at least aMinItemBytes each can still be in the block; otherwise
    // the reader fails.
    bool CountFits(unsigned aCount, unsigned aMinItemBytes);
    // Records a failure of the caller's own (say, RT_ERROR_OUT_OF_MEMORY); the first one stays.
    void Fail(int aResult) {
        if (RT_SUCCEEDED(m_Result)) m_Result = aResult;
    }

    unsigned GetRemaining() const { return m_Block.GetChainedLength(); }
    bool IsGood() const { return RT_SUCCEEDED(m_Result); }
    // 0, RT_ERROR_FAILURE, or the first failure a record or the caller reported.
    int GetResult() const { return m_Result; }

private:
    template <class T>
    COrvoPduReader& Get(T& aValue) {
        if (RT_FAILED(m_Result)) return *this;
        m_Stream >> aValue;
        if (!m_Stream.IsGood()) m_Result = RT_ERROR_FAILURE;
        return *this;
    }

    CRtMessageBlock& m_Block;
    CRtByteStreamIntel m_Stream;
    int m_Result;
};

// A user identity in a body: site id, then user id. Being non-templates, these win over the
// reader's and writer's record operators.
inline COrvoPduWriter& operator<<(COrvoPduWriter& aOs, CCmUserID const& aUser) {
    return aOs << aUser.GetSiteId() << aUser.GetUserId();
}

// A short block leaves the identity as it was.
inline COrvoPduReader& operator>>(COrvoPduReader& aIs, CCmUserID& aUser) {
    unsigned siteId = 0;
    unsigned userId = 0;
    aIs >> siteId >> userId;
    if (aIs.IsGood()) aUser = CCmUserID(siteId, userId);
    return aIs;
}
