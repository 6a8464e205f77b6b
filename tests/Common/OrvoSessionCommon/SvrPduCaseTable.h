// Table-driven checks of session-server messages: golden bytes and sizes, decoding at every
// split of a two-segment chain, every truncation, and encodes into too little room.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "OrvoSvrPduBase.h"
#include "PduSamples.h"
#include "PduWire.h"

namespace svrpdu {

using rttest::COwnedBlock;
using rttest::CSplitBlock;
using rttest::CWireBytes;

using rttest::EmptyHead;
using rttest::ExpectSame;
using rttest::Head;
using rttest::kA;
using rttest::kB;
using rttest::kC;
using rttest::kVipA;
using rttest::kVipB;
using rttest::kWordA;
using rttest::kWordB;
using rttest::kWordC;
using rttest::Sid;

inline std::string Bytes(CRtMessageBlock const* aChain) {
    return aChain ? std::string(aChain->FlattenChained()) : std::string();
}

using PduPtr = std::unique_ptr<COrvoSvrPduBase, void (*)(COrvoSvrPduBase*)>;

inline void Release(COrvoSvrPduBase* aPdu) {
    if (aPdu) aPdu->ReleaseReference();
}

// Decodes through the factory; null when it fails.
inline PduPtr Decoded(CRtMessageBlock& aBlock, int& aResult) {
    COrvoSvrPduBase* pdu = nullptr;
    aResult = COrvoSvrPduBase::DecodePdu(aBlock, pdu);
    return PduPtr(pdu, &Release);
}

// One message as its sender builds it and the bytes its layout prescribes.
struct MessageCase {
    std::string name;
    std::function<std::unique_ptr<COrvoSvrPduBase>()> make;
    std::function<COrvoSvrPduBase*()> blank;
    std::string bytes;
    int length;  // what GetLength answers
    // The bytes Encode writes into the block itself; the rest is linked behind as segments.
    size_t firstSegment;
    // The bytes behind firstSegment are a payload of any length (a cut there still decodes).
    std::function<std::string(COrvoSvrPduBase const&)> payload;
    // Types the factory does not build are decoded by a blank object of their class.
    bool viaFactory;
    std::function<void(COrvoSvrPduBase const&, COrvoSvrPduBase const&)> sameBody;

    MessageCase& Payload(size_t aFirstSegment, std::function<std::string(COrvoSvrPduBase const&)> aPayload) {
        firstSegment = aFirstSegment;
        payload = std::move(aPayload);
        return *this;
    }
    MessageCase& FirstSegment(size_t aFirstSegment) {
        firstSegment = aFirstSegment;
        return *this;
    }
    MessageCase& NotInFactory() {
        viaFactory = false;
        return *this;
    }

    PduPtr Decode(CRtMessageBlock& aBlock, int& aResult) const {
        if (viaFactory) return Decoded(aBlock, aResult);
        COrvoSvrPduBase* pdu = blank();
        pdu->AddReference();
        aResult = pdu->Decode(aBlock);
        if (aResult == RT_OK) return PduPtr(pdu, &Release);
        pdu->ReleaseReference();
        return PduPtr(nullptr, &Release);
    }
};

// aSameBody(made, decoded) compares the body fields of PduT.
template <class PduT>
MessageCase Case(std::string aName, std::function<PduT*()> aMake, std::string const& aBytes, int aLength,
                 std::function<void(PduT const&, PduT const&)> aSameBody) {
    return MessageCase{aName,
                       [aMake] { return std::unique_ptr<COrvoSvrPduBase>(aMake()); },
                       [] { return new PduT; },
                       aBytes,
                       aLength,
                       aBytes.size(),
                       nullptr,
                       true,
                       [aSameBody](COrvoSvrPduBase const& aMade, COrvoSvrPduBase const& aDecoded) {
                           aSameBody(dynamic_cast<PduT const&>(aMade), dynamic_cast<PduT const&>(aDecoded));
                       }};
}

inline void ExpectSameHead(COrvoSvrPduBase const& aMade, COrvoSvrPduBase const& aDecoded) {
    EXPECT_EQ(aDecoded.GetType(), aMade.GetType());
    ExpectSame(aMade.GetSource(), aDecoded.GetSource());
    ExpectSame(aMade.GetDestination(), aDecoded.GetDestination());
    EXPECT_EQ(aDecoded.GetId(), aMade.GetId());
    EXPECT_EQ(aDecoded.GetPriority(), aMade.GetPriority());
}

// The golden bytes, GetLength, and what stays in the block itself.
inline void ExpectEncodesTheLayout(std::vector<MessageCase> const& aCases) {
    for (MessageCase const& c : aCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<COrvoSvrPduBase> pdu = c.make();
        int rv = -1;
        unsigned first = 0;
        EXPECT_EQ(rttest::EncodeChainToBytes(*pdu, rv, &first), c.bytes);
        EXPECT_EQ(rv, RT_OK);
        EXPECT_EQ(first, c.firstSegment);
        EXPECT_EQ(pdu->GetLength(), c.length);
        EXPECT_GE(static_cast<size_t>(pdu->GetLength()), c.firstSegment);
    }
}

inline void ExpectDecodesAtEverySplit(std::vector<MessageCase> const& aCases) {
    for (MessageCase const& c : aCases) {
        std::unique_ptr<COrvoSvrPduBase> made = c.make();
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(c.name + " split " + std::to_string(split));
            CSplitBlock block(c.bytes, split);
            int rv = -1;
            PduPtr decoded = c.Decode(block.Get(), rv);
            ASSERT_EQ(rv, RT_OK);
            ASSERT_EQ(typeid(*decoded), typeid(*made));
            EXPECT_EQ(block.Get().GetChainedLength(), 0u);
            ExpectSameHead(*made, *decoded);
            c.sameBody(*made, *decoded);
        }
    }
}

// Cuts fail cleanly; a payload carrier cut anywhere behind its fixed part carries what is left.
inline void ExpectEveryTruncationFails(std::vector<MessageCase> const& aCases) {
    for (MessageCase const& c : aCases) {
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " length " + std::to_string(n));
            COwnedBlock block(c.bytes.substr(0, n));
            int rv = -1;
            PduPtr decoded = c.Decode(block.Get(), rv);
            if (c.payload && n >= c.firstSegment) {
                ASSERT_EQ(rv, RT_OK);
                EXPECT_EQ(c.payload(*decoded), c.bytes.substr(c.firstSegment, n - c.firstSegment));
                continue;
            }
            EXPECT_EQ(rv, n < 2 && c.viaFactory ? RT_ERROR_NO_SUCH_PDU : RT_ERROR_FAILURE);
            EXPECT_EQ(decoded, nullptr);
        }
    }
}

// Too little room fails without linking anything behind the block.
inline void ExpectTooLittleRoomFails(std::vector<MessageCase> const& aCases) {
    for (MessageCase const& c : aCases) {
        std::unique_ptr<COrvoSvrPduBase> pdu = c.make();
        for (size_t n = 0; n < c.firstSegment; ++n) {
            SCOPED_TRACE(c.name + " room " + std::to_string(n));
            CRtMessageBlock room(static_cast<unsigned>(n));
            EXPECT_EQ(pdu->Encode(room), RT_ERROR_FAILURE);
            EXPECT_LE(room.GetTopLevelLength(), n);
            EXPECT_EQ(room.GetNext(), nullptr);
            room.DestroyChained();
        }
    }
}

}  // namespace svrpdu
