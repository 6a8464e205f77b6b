// Table-driven checks of session-server messages: each case is a message as a sender builds it, the
// bytes its layout prescribes and the length GetLength must answer; the checks encode it, decode it
// at every split of a two-segment chain, cut it at every length and encode it into too little room.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "OrvoSvrPduBase.h"
#include "PduWire.h"

namespace rttest {

struct CPduCase {
    std::string name;
    std::function<std::unique_ptr<COrvoSvrPduBase>()> make;
    // A default-constructed message of the same class.
    std::function<std::unique_ptr<COrvoSvrPduBase>()> blank;
    std::string bytes;
    int length;
    // Compares the bodies of the message made and the one decoded.
    std::function<void(COrvoSvrPduBase const&, COrvoSvrPduBase const&)> sameBody;
    // False for a message that the factory does not decode: its own Decode is called instead.
    bool viaFactory;
};

template <class PduT, class MakeT, class SameT>
CPduCase MakePduCase(std::string const& aName, MakeT aMake, std::string const& aBytes, int aLength,
                     SameT aSame, bool aViaFactory = true) {
    return CPduCase{aName,
                    [aMake] { return std::unique_ptr<COrvoSvrPduBase>(aMake()); },
                    [] { return std::unique_ptr<COrvoSvrPduBase>(new PduT); },
                    aBytes,
                    aLength,
                    [aSame](COrvoSvrPduBase const& aMade, COrvoSvrPduBase const& aDecoded) {
                        aSame(dynamic_cast<PduT const&>(aMade), dynamic_cast<PduT const&>(aDecoded));
                    },
                    aViaFactory};
}

using CDecodedPdu = std::unique_ptr<COrvoSvrPduBase, void (*)(COrvoSvrPduBase*)>;

// Through the factory: null when it fails; the reference it hands out is released.
inline CDecodedPdu DecodeWithFactory(CRtMessageBlock& aBlock, int& aResult) {
    COrvoSvrPduBase* pdu = nullptr;
    aResult = COrvoSvrPduBase::DecodePdu(aBlock, pdu);
    return {pdu, [](COrvoSvrPduBase* aPdu) {
                if (aPdu) aPdu->ReleaseReference();
            }};
}

inline CDecodedPdu DecodeCase(CPduCase const& aCase, CRtMessageBlock& aBlock, int& aResult) {
    if (aCase.viaFactory) return DecodeWithFactory(aBlock, aResult);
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
        EXPECT_EQ(EncodeToBytes(*pdu, rv), c.bytes);
        EXPECT_EQ(rv, RT_OK);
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

// A block too short for the type is an unknown type to the factory.
inline void ExpectEveryTruncationFails(std::vector<CPduCase> const& aCases) {
    for (CPduCase const& c : aCases) {
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " length " + std::to_string(n));
            COwnedBlock block(c.bytes.substr(0, n));
            int rv = -1;
            CDecodedPdu decoded = DecodeCase(c, block.Get(), rv);
            EXPECT_EQ(rv, n < 2 && c.viaFactory ? RT_ERROR_NO_SUCH_PDU : RT_ERROR_FAILURE);
            EXPECT_EQ(decoded, nullptr);
        }
    }
}

inline void ExpectTooLittleRoomFails(std::vector<CPduCase> const& aCases) {
    for (CPduCase const& c : aCases) {
        std::unique_ptr<COrvoSvrPduBase> pdu = c.make();
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " room " + std::to_string(n));
            CRtMessageBlock room(static_cast<unsigned>(n));
            EXPECT_EQ(pdu->Encode(room), RT_ERROR_FAILURE);
            EXPECT_LE(room.GetTopLevelLength(), n);
        }
    }
}

}  // namespace rttest
