// Table-driven checks of the families with a one-byte type (audio/video control and conference
// messages): each case is a message as its sender builds it, the bytes its layout prescribes and the
// length GetLength must answer; the checks encode it, decode it through the family's factory at
// every split of a two-segment chain, cut it at every length and encode it into too little room.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "OrvoSID.h"
#include "PduSamples.h"
#include "PduWire.h"
#include "RtMessageBlock.h"

namespace apppdu {

using rttest::COwnedBlock;
using rttest::CSplitBlock;
using rttest::CWireBytes;

using rttest::kA;
using rttest::kB;
using rttest::kC;
using rttest::kVipA;
using rttest::kVipB;
using rttest::kWordA;
using rttest::kWordB;
using rttest::kWordC;
using rttest::Sid;
uint32_t const kWordBad = 0x01100203;  // type 1 without a virtual IP: not valid
inline COrvoSID const kBad = Sid(kWordBad);

// A block that owns a copy of aBytes; the caller frees it with DestroyChained.
inline CRtMessageBlock* HeapBlock(std::string const& aBytes) {
    unsigned size = static_cast<unsigned>(aBytes.size());
    return new CRtMessageBlock(size, aBytes.data(),
                               CRtMessageBlock::COPY_INTO_OWN_DATA | CRtMessageBlock::DUPLICATED, size);
}

inline std::string Bytes(CRtMessageBlock const* aChain) {
    return aChain ? std::string(aChain->FlattenChained()) : std::string();
}

// A message's fields as text, so that the message made and the one decoded compare in one line.
class CFields {
public:
    CFields& operator<<(COrvoSID const& aId) {
        m_text << aId.GetBuffer() << '/' << aId.GetVirtualIP() << ' ';
        return *this;
    }
    CFields& operator<<(std::string const& aText) {
        m_text << '[' << aText << "] ";
        return *this;
    }
    CFields& operator<<(CRtMessageBlock const* aChain) { return *this << Bytes(aChain); }
    CFields& operator<<(long long aValue) {
        m_text << aValue << ' ';
        return *this;
    }
    std::string Text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
};

template <class BaseT>
struct CPduCase {
    std::string name;
    std::function<std::unique_ptr<BaseT>()> make;
    // Encode and GetLength are not virtual: these call the case's own class.
    std::function<int(BaseT const&, CRtMessageBlock&)> encode;
    std::function<int(BaseT const&)> length;
    std::function<std::string(BaseT const&)> fields;
    std::function<bool(BaseT const&)> isOfClass;
    std::string bytes;
    int expectedLength;
    // The bytes Encode writes into the block itself; the rest is linked behind as segments.
    size_t firstSegment;
    // The bytes behind firstSegment are a payload of any length: a cut there still decodes.
    bool payloadTail;
    // Shorter lengths that are still whole messages (a last field that may be left out).
    std::vector<size_t> wholeAt;

    CPduCase& Payload(size_t aFirstSegment) {
        firstSegment = aFirstSegment;
        payloadTail = true;
        return *this;
    }
    CPduCase& Linked(size_t aFirstSegment) {
        firstSegment = aFirstSegment;
        return *this;
    }
    CPduCase& WholeAt(size_t aLength) {
        wholeAt.push_back(aLength);
        return *this;
    }
};

// aFields writes the fields of a PduT through its getters.
template <class BaseT, class PduT>
CPduCase<BaseT> MakeCase(std::string const& aName, std::function<PduT*()> aMake, std::string const& aBytes,
                         int aLength, std::function<void(CFields&, PduT const&)> aFields) {
    return CPduCase<BaseT>{
        aName,
        [aMake] { return std::unique_ptr<BaseT>(aMake()); },
        [](BaseT const& aPdu, CRtMessageBlock& aMb) { return static_cast<PduT const&>(aPdu).Encode(aMb); },
        [](BaseT const& aPdu) { return static_cast<PduT const&>(aPdu).GetLength(); },
        [aFields](BaseT const& aPdu) {
            CFields fields;
            fields << static_cast<long long>(aPdu.GetType());
            aFields(fields, static_cast<PduT const&>(aPdu));
            return fields.Text();
        },
        [](BaseT const& aPdu) { return typeid(aPdu) == typeid(PduT); },
        aBytes,
        aLength,
        aBytes.size(),
        false,
        {}};
}

// Encodes into a block of the message's own GetLength; the chain is flattened and freed.
template <class BaseT>
std::string EncodeCase(CPduCase<BaseT> const& aCase, BaseT const& aPdu, int& aResult,
                       unsigned* aFirst = nullptr) {
    CRtMessageBlock block(static_cast<unsigned>(aCase.length(aPdu)));
    aResult = aCase.encode(aPdu, block);
    if (aFirst) *aFirst = block.GetTopLevelLength();
    std::string bytes = block.FlattenChained();
    block.DestroyChained();
    return bytes;
}

// Family is { Base; static int DecodePdu(CRtMessageBlock&, Base*&); kKeepsFailed; kEmptyResult }:
// whether a message whose body fails is still handed out, and what an empty block gives.
template <class Family>
using CFamilyCase = CPduCase<typename Family::Base>;

template <class Family>
std::unique_ptr<typename Family::Base> DecodeFamily(CRtMessageBlock& aBlock, int& aResult) {
    typename Family::Base* pdu = nullptr;
    aResult = Family::DecodePdu(aBlock, pdu);
    return std::unique_ptr<typename Family::Base>(pdu);
}

// The golden bytes, GetLength, and what stays in the block itself.
template <class Family>
void ExpectEncodesTheLayout(std::vector<CFamilyCase<Family>> const& aCases) {
    for (CFamilyCase<Family> const& c : aCases) {
        SCOPED_TRACE(c.name);
        auto pdu = c.make();
        int rv = -1;
        unsigned first = 0;
        EXPECT_EQ(EncodeCase(c, *pdu, rv, &first), c.bytes);
        EXPECT_EQ(rv, RT_OK);
        EXPECT_EQ(first, c.firstSegment);
        EXPECT_EQ(c.length(*pdu), c.expectedLength);
    }
}

// Every field comes back, the block is used up, and the decoded message writes the same bytes.
template <class Family>
void ExpectDecodesAtEverySplit(std::vector<CFamilyCase<Family>> const& aCases) {
    for (CFamilyCase<Family> const& c : aCases) {
        auto made = c.make();
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(c.name + " split " + std::to_string(split));
            CSplitBlock block(c.bytes, split);
            int rv = -1;
            auto decoded = DecodeFamily<Family>(block.Get(), rv);
            ASSERT_EQ(rv, RT_OK);
            ASSERT_NE(decoded, nullptr);
            ASSERT_TRUE(c.isOfClass(*decoded));
            EXPECT_EQ(block.Get().GetChainedLength(), 0u);
            EXPECT_EQ(c.fields(*decoded), c.fields(*made));
            EXPECT_EQ(c.length(*decoded), c.expectedLength);
            int encoded = -1;
            EXPECT_EQ(EncodeCase(c, *decoded, encoded), c.bytes);
            EXPECT_EQ(encoded, RT_OK);
        }
    }
}

// Cuts fail cleanly; a payload carrier cut behind its fixed part carries what is left.
template <class Family>
void ExpectEveryTruncationFails(std::vector<CFamilyCase<Family>> const& aCases) {
    for (CFamilyCase<Family> const& c : aCases) {
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " length " + std::to_string(n));
            COwnedBlock block(c.bytes.substr(0, n));
            int rv = -1;
            auto decoded = DecodeFamily<Family>(block.Get(), rv);
            bool whole = std::find(c.wholeAt.begin(), c.wholeAt.end(), n) != c.wholeAt.end();
            if (n == 0) {
                EXPECT_EQ(rv, Family::kEmptyResult);
                EXPECT_EQ(decoded, nullptr);
            } else if (whole || (c.payloadTail && n >= c.firstSegment)) {
                ASSERT_EQ(rv, RT_OK);
                ASSERT_NE(decoded, nullptr);
                EXPECT_TRUE(c.isOfClass(*decoded));
            } else {
                EXPECT_EQ(rv, RT_ERROR_FAILURE);
                if (Family::kKeepsFailed) {
                    ASSERT_NE(decoded, nullptr);
                    EXPECT_TRUE(c.isOfClass(*decoded));
                } else {
                    EXPECT_EQ(decoded, nullptr);
                }
            }
        }
    }
}

// Too little room fails without linking anything behind the block.
template <class Family>
void ExpectTooLittleRoomFails(std::vector<CFamilyCase<Family>> const& aCases) {
    for (CFamilyCase<Family> const& c : aCases) {
        auto pdu = c.make();
        for (size_t n = 0; n < c.firstSegment; ++n) {
            SCOPED_TRACE(c.name + " room " + std::to_string(n));
            CRtMessageBlock room(static_cast<unsigned>(n));
            EXPECT_EQ(c.encode(*pdu, room), RT_ERROR_FAILURE);
            EXPECT_EQ(room.GetNext(), nullptr);
            room.DestroyChained();
        }
    }
}

}  // namespace apppdu
