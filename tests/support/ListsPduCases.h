// Table-driven checks of session-server messages and the families built on their header: each case is
// a message as a sender builds it, the bytes its layout prescribes and the length GetLength must
// answer; the checks encode it, decode it (through the family's factory) at every split of a
// two-segment chain, cut it at every length and encode it into too little room.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "OrvoSvrPduBase.h"
#include "PduWire.h"

namespace rttest {

// A decoding factory as the checks call it: 0 and a message holding one reference, or a code.
using CPduFactory = std::function<int(CRtMessageBlock&, COrvoSvrPduBase*&)>;

// The factory of a family whose root derives from the session-server header.
template <class RootT, int (*DecodeT)(CRtMessageBlock&, RootT*&)>
int DecodeAs(CRtMessageBlock& aBlock, COrvoSvrPduBase*& aPdu) {
    RootT* pdu = nullptr;
    int rv = DecodeT(aBlock, pdu);
    aPdu = pdu;
    return rv;
}

struct CPduCase {
    std::string name;
    std::function<std::unique_ptr<COrvoSvrPduBase>()> make;
    // A default-constructed message of the same class.
    std::function<std::unique_ptr<COrvoSvrPduBase>()> blank;
    std::string bytes;
    int length = 0;
    // Compares the bodies of the message made and the one decoded.
    std::function<void(COrvoSvrPduBase const&, COrvoSvrPduBase const&)> sameBody;
    // False for a message that the factory does not decode: its own Decode is called instead.
    bool viaFactory = true;
    // The family's factory, and what it answers for a block too short to hold the type.
    CPduFactory factory = &COrvoSvrPduBase::DecodePdu;
    int unknownResult = RT_ERROR_NO_SUCH_PDU;
    // A data carrier writes firstSegment bytes into the block and links its data behind them; a cut
    // at or behind firstSegment still decodes, payload(decoded) giving the bytes left.
    size_t firstSegment = 0;
    std::function<std::string(COrvoSvrPduBase const&)> payload;
    // The result a cut to n bytes gives where it is not the plain failure (nothing decoded).
    std::function<int(size_t)> cutResult;

    CPduCase& Factory(CPduFactory aFactory, int aUnknownResult) {
        factory = std::move(aFactory);
        unknownResult = aUnknownResult;
        return *this;
    }
    CPduCase& Payload(size_t aFirstSegment, std::function<std::string(COrvoSvrPduBase const&)> aPayload) {
        firstSegment = aFirstSegment;
        payload = std::move(aPayload);
        return *this;
    }
    CPduCase& CutResult(size_t aFirstSegment, std::function<int(size_t)> aCutResult) {
        firstSegment = aFirstSegment;
        cutResult = std::move(aCutResult);
        return *this;
    }
    // The bytes Encode writes into the block itself.
    size_t HeadBytes() const { return firstSegment ? firstSegment : bytes.size(); }
};

template <class PduT, class MakeT, class SameT>
CPduCase MakePduCase(std::string const& aName, MakeT aMake, std::string const& aBytes, int aLength,
                     SameT aSame, bool aViaFactory = true) {
    CPduCase c;
    c.name = aName;
    c.make = [aMake] { return std::unique_ptr<COrvoSvrPduBase>(aMake()); };
    c.blank = [] { return std::unique_ptr<COrvoSvrPduBase>(new PduT); };
    c.bytes = aBytes;
    c.length = aLength;
    c.sameBody = [aSame](COrvoSvrPduBase const& aMade, COrvoSvrPduBase const& aDecoded) {
        aSame(dynamic_cast<PduT const&>(aMade), dynamic_cast<PduT const&>(aDecoded));
    };
    c.viaFactory = aViaFactory;
    return c;
}

using CDecodedPdu = std::unique_ptr<COrvoSvrPduBase, void (*)(COrvoSvrPduBase*)>;

// Through a factory: null when it fails; the reference it hands out is released.
inline CDecodedPdu DecodeWithFactory(CPduFactory const& aFactory, CRtMessageBlock& aBlock, int& aResult) {
    COrvoSvrPduBase* pdu = nullptr;
    aResult = aFactory(aBlock, pdu);
    return {pdu, [](COrvoSvrPduBase* aPdu) {
                if (aPdu) aPdu->ReleaseReference();
            }};
}

inline CDecodedPdu DecodeWithFactory(CRtMessageBlock& aBlock, int& aResult) {
    return DecodeWithFactory(&COrvoSvrPduBase::DecodePdu, aBlock, aResult);
}

inline CDecodedPdu DecodeCase(CPduCase const& aCase, CRtMessageBlock& aBlock, int& aResult) {
    if (aCase.viaFactory) return DecodeWithFactory(aCase.factory, aBlock, aResult);
    std::unique_ptr<COrvoSvrPduBase> pdu = aCase.blank();
    aResult = pdu->Decode(aBlock);
    return {aResult == RT_OK ? pdu.release() : nullptr, [](COrvoSvrPduBase* aPdu) { delete aPdu; }};
}

inline void ExpectSameHeader(COrvoSvrPduBase const& aMade, COrvoSvrPduBase const& aDecoded) {
    EXPECT_EQ(aDecoded.GetType(), aMade.GetType());
    EXPECT_EQ(aDecoded.GetSource().GetBuffer(), aMade.GetSource().GetBuffer());
    EXPECT_EQ(aDecoded.GetSource().GetVirtualIP(), aMade.GetSource().GetVirtualIP());
    EXPECT_EQ(aDecoded.GetDestination().GetBuffer(), aMade.GetDestination().GetBuffer());
    EXPECT_EQ(aDecoded.GetDestination().GetVirtualIP(), aMade.GetDestination().GetVirtualIP());
    EXPECT_EQ(aDecoded.GetId(), aMade.GetId());
    EXPECT_EQ(aDecoded.GetPriority(), aMade.GetPriority());
}

inline void ExpectEncodesTheLayout(std::vector<CPduCase> const& aCases) {
    for (CPduCase const& c : aCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<COrvoSvrPduBase> pdu = c.make();
        int rv = -1;
        unsigned head = 0;
        EXPECT_EQ(EncodeChainToBytes(*pdu, rv, &head), c.bytes);
        EXPECT_EQ(rv, RT_OK);
        EXPECT_EQ(head, c.HeadBytes());
        EXPECT_EQ(pdu->GetLength(), c.length);
    }
}

// The decoded message has the class of the one made, every field equal, and nothing left unread.
inline void ExpectDecodesAtEverySplit(std::vector<CPduCase> const& aCases) {
    for (CPduCase const& c : aCases) {
        std::unique_ptr<COrvoSvrPduBase> made = c.make();
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(c.name + " split " + std::to_string(split));
            CSplitBlock block(c.bytes, split);
            int rv = -1;
            CDecodedPdu decoded = DecodeCase(c, block.Get(), rv);
            ASSERT_EQ(rv, RT_OK);
            ASSERT_EQ(typeid(*decoded), typeid(*made));
            EXPECT_EQ(block.Get().GetChainedLength(), 0u);
            ExpectSameHeader(*made, *decoded);
            c.sameBody(*made, *decoded);
        }
    }
}

// A block too short for the type is an unknown type to the factory; a data carrier cut behind its
// fixed part carries what is left.
inline void ExpectEveryTruncationFails(std::vector<CPduCase> const& aCases) {
    for (CPduCase const& c : aCases) {
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " length " + std::to_string(n));
            COwnedBlock block(c.bytes.substr(0, n));
            int rv = -1;
            CDecodedPdu decoded = DecodeCase(c, block.Get(), rv);
            if (c.payload && n >= c.firstSegment) {
                ASSERT_EQ(rv, RT_OK);
                EXPECT_EQ(c.payload(*decoded), c.bytes.substr(c.firstSegment, n - c.firstSegment));
                continue;
            }
            int expected = n < 2 && c.viaFactory ? c.unknownResult : RT_ERROR_FAILURE;
            if (c.cutResult && n >= c.firstSegment) expected = c.cutResult(n);
            EXPECT_EQ(rv, expected);
            EXPECT_EQ(decoded, nullptr);
        }
    }
}

// Too little room fails without linking anything behind the block.
inline void ExpectTooLittleRoomFails(std::vector<CPduCase> const& aCases) {
    for (CPduCase const& c : aCases) {
        std::unique_ptr<COrvoSvrPduBase> pdu = c.make();
        for (size_t n = 0; n < c.HeadBytes(); ++n) {
            SCOPED_TRACE(c.name + " room " + std::to_string(n));
            CRtMessageBlock room(static_cast<unsigned>(n));
            EXPECT_EQ(pdu->Encode(room), RT_ERROR_FAILURE);
            EXPECT_LE(room.GetTopLevelLength(), n);
            EXPECT_EQ(room.GetNext(), nullptr);
            room.DestroyChained();
        }
    }
}

}  // namespace rttest
