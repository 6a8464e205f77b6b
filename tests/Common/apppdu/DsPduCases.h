// Table checks of document-sharing PDUs: the bytes senders write, every field a receiver reads, and
// reads of every cut. Include it in exactly one file of a test program (it brings AllocationHook.h).
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationHook.h"
#include "DsPdu.h"
#include "PduWire.h"
#include "ReceivedArchive.h"

namespace dspdu {

using rttest::CWireBytes;

inline uint32_t const kOwnerWord = 0x01234567;

// The common header: version, type, word.
inline CWireBytes Head(unsigned aType, uint32_t aWord = 0, unsigned aVersion = DS_PDU_VERSION) {
    return CWireBytes().U8(aVersion).U16(aType).U32(aWord);
}

inline std::string Written(CDsPduBase& aPdu) {
    CEMMemArchive archive(64);
    EXPECT_TRUE(aPdu.SerializeToArchive(archive));
    return std::string(reinterpret_cast<char const*>(archive.GetBuffer()), archive.GetArchiveSize());
}

// The received bytes in a buffer of exactly their size, lent to the archive, so that a read past
// them is caught.
using CReceived = rttest::CReceivedArchive;

// As the receiver does it: the header first, then the whole PDU again from the start.
inline unsigned short ReadAsReceiver(CEMMemArchive& aArchive, CDsPduBase& aPdu) {
    CDsPduBase head;
    EXPECT_TRUE(head.SerializeFromArchive(aArchive));
    aArchive.Seek(CEMArchive::ILSeekBegin, 0);
    EXPECT_TRUE(aPdu.SerializeFromArchive(aArchive));
    return head.GetPduType();
}

// Reads aBytes into aPdu; returns the largest allocation the read asked for.
inline size_t ReadMeasuring(CDsPduBase& aPdu, std::string const& aBytes) {
    CReceived received(aBytes);
    rttest::g_largestAllocation = 0;
    EXPECT_TRUE(aPdu.SerializeFromArchive(received.Get()));
    return rttest::g_largestAllocation.load();
}

inline std::string Blob(unsigned char const* aData, unsigned aLength) {
    return aData ? std::string(reinterpret_cast<char const*>(aData), aLength) : std::string();
}

inline unsigned char* Bytes(std::string& aText) {
    return reinterpret_cast<unsigned char*>(&aText[0]);
}

template <class PduT, class... ArgsT>
std::unique_ptr<PduT> Make(ArgsT... aArgs) {
    return std::unique_ptr<PduT>(new PduT(aArgs...));
}

// A PDU as this system builds it and the bytes its layout prescribes.
struct SentCase {
    std::string name;
    std::function<std::unique_ptr<CDsPduBase>()> make;
    std::string bytes;
};

// A received PDU with every field distinct, and what each field must read.
struct ReadCase {
    std::string name;
    unsigned short type;
    std::function<std::unique_ptr<CDsPduBase>()> blank;
    std::string bytes;
    std::function<void(CDsPduBase const&)> check;
    // Every field at a fixed place: a cut leaves the blank's own bytes behind it.
    bool fixedLayout;
};

template <class PduT>
ReadCase Read(std::string aName, unsigned short aType, std::string const& aBytes,
              std::function<void(PduT const&)> aCheck, bool aFixedLayout = false) {
    return ReadCase{aName,
                    aType,
                    [] { return std::unique_ptr<CDsPduBase>(new PduT); },
                    aBytes,
                    [aCheck](CDsPduBase const& aPdu) { aCheck(dynamic_cast<PduT const&>(aPdu)); },
                    aFixedLayout};
}

inline void ExpectSendersWriteTheLayout(std::vector<SentCase> const& aCases) {
    for (SentCase const& c : aCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDsPduBase> pdu = c.make();
        EXPECT_EQ(Written(*pdu), c.bytes);
    }
}

// Read as the receiver does, every field checked, all bytes taken, and written back unchanged
// (a version other than 2 included).
inline void ExpectReceiverReadsEveryField(std::vector<ReadCase> const& aCases) {
    for (ReadCase const& c : aCases) {
        SCOPED_TRACE(c.name);
        CReceived received(c.bytes);
        std::unique_ptr<CDsPduBase> pdu = c.blank();
        EXPECT_EQ(ReadAsReceiver(received.Get(), *pdu), c.type);
        EXPECT_EQ(static_cast<size_t>(received.Get().Tell()), c.bytes.size());
        EXPECT_EQ(pdu->GetPduType(), c.type);
        c.check(*pdu);
        EXPECT_EQ(Written(*pdu), c.bytes);
    }
}

// No read past the cut (the buffer is exactly the cut), nothing sized beyond it, and for fixed
// layouts exactly the bytes that came, the blank's own behind them.
inline void ExpectEveryCutReadsWhatIsThere(std::vector<ReadCase> const& aCases) {
    for (ReadCase const& c : aCases) {
        std::unique_ptr<CDsPduBase> const untouched = c.blank();
        std::string const blank = Written(*untouched);
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " length " + std::to_string(n));
            std::unique_ptr<CDsPduBase> pdu = c.blank();
            EXPECT_LE(ReadMeasuring(*pdu, c.bytes.substr(0, n)), n + 1);
            if (c.fixedLayout) {
                EXPECT_EQ(Written(*pdu), c.bytes.substr(0, n) + blank.substr(n));
            }
        }
    }
}

}  // namespace dspdu
