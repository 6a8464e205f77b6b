/*
 * Checks the wire layout of two record types, tagFileInfo and SDDataAddressItem, against bytes
 * built independently with CWireBytes. The sample helpers give the same values once as a record
 * and once as expected bytes, so a change to one needs the matching change to the other. Each
 * round trip encodes a record, compares the bytes, then decodes them from split input, while
 * truncated input and an undersized block must give RT_ERROR_FAILURE.
 */
#include "sdrecords.h"

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PduWire.h"

using rttest::COwnedBlock;
using rttest::CSplitBlock;
using rttest::CWireBytes;

namespace {

GUID SampleId() {
    GUID id = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    return id;
}

std::string SampleIdBytes() {
    return CWireBytes().U32(0x12345678).U16(0x9ABC).U16(0xDEF0).Raw("\x01\x02\x03\x04\x05\x06\x07\x08");
}

tagFileInfo SampleInfo(std::string const& aName) {
    tagFileInfo info;
    info.fileHandle = 0x01020304;
    info.fileID = SampleId();
    info.fileName = aName;
    info.flag = tagFileInfo::FILE_FLAG_PERMANENT;
    info.blockBeg = 1;
    info.num = 64;
    return info;
}

std::string SampleInfoBytes(std::string const& aName) {
    // The flag is written as a literal 4, so renumbering FILE_FLAG_PERMANENT would fail the
    // comparison instead of quietly changing the wire format.
    return CWireBytes().U32(0x01020304).Raw(SampleIdBytes()).Str(aName).U32(4).U32(1).U32(64);
}

template <class RecordT>
std::string Encode(RecordT const& aRecord) {
    // The block gets exactly GetLength() bytes, so a length reported too small makes Encode fail
    // here.
    CRtMessageBlock block(aRecord.GetLength());
    EXPECT_EQ(RT_OK, aRecord.Encode(block));
    return block.FlattenChained();
}

TEST(FileInfoRecord, GoldenBytes) {
    // 300 characters do not fit a one-byte count, so this name exercises both bytes of the
    // string's length prefix.
    for (std::string name : {std::string(), std::string("a.txt"), std::string(300, 'n')}) {
        std::string golden = SampleInfoBytes(name);
        // 34 is 4 for the handle, 16 for the identifier, 2 for the name's length and 12 for the
        // three last numbers.
        EXPECT_EQ(34u + name.size(), golden.size());
        EXPECT_EQ(golden.size(), SampleInfo(name).GetLength());
        EXPECT_EQ(golden, Encode(SampleInfo(name)));

        // Whole and split inside the identifier and inside the name.
        for (size_t split : {size_t(0), size_t(9), size_t(22), golden.size()}) {
            CSplitBlock in(golden, split);
            tagFileInfo back;
            ASSERT_EQ(RT_OK, back.Decode(in.Get())) << split;
            EXPECT_EQ(0x01020304u, back.fileHandle);
            EXPECT_EQ(SampleId(), back.fileID);
            EXPECT_EQ(name, back.fileName);
            EXPECT_EQ(4u, back.flag);
            EXPECT_EQ(1u, back.blockBeg);
            EXPECT_EQ(64u, back.num);
            // Decode must consume the whole record, leaving nothing for whatever follows it in a
            // message.
            EXPECT_EQ(0u, in.Get().GetChainedLength());
        }
    }
}

TEST(FileInfoRecord, ShortRecordFailsAndKeepsTheOldValues) {
    rttest::CLogCapture log;
    std::string golden = SampleInfoBytes("a.txt");
    for (size_t cut = 0; cut < golden.size(); ++cut) {
        COwnedBlock in(golden.substr(0, cut));
        tagFileInfo back = SampleInfo("old");
        EXPECT_EQ(RT_ERROR_FAILURE, back.Decode(in.Get())) << cut;
        // From cut 27 on the new name is completely present (22 + 5 bytes), yet the old one must
        // survive because later fields are missing.
        EXPECT_EQ("old", back.fileName) << cut;
        EXPECT_EQ(64u, back.num) << cut;
    }
}

TEST(FileInfoRecord, EncodeIntoTooSmallBlockFails) {
    rttest::CLogCapture log;
    // One byte less than the 34 + 5 = 39 the record needs.
    CRtMessageBlock block(38);
    EXPECT_EQ(RT_ERROR_FAILURE, SampleInfo("a.txt").Encode(block));
}

TEST(AddressItemRecord, GoldenBytesAndRoundTrip) {
    rttest::CLogCapture log;
    SDDataAddressItem item;
    item.nodeID = COrvoSID(0x00100200);
    item.authorized = 1;
    item.address.ip = "10.1.2.3";
    item.address.port = 9000;
    item.address.protocol = NET_PROTOCOL_TCP;
    std::string golden = CWireBytes().Sid(0x00100200).U32(1).U16(9000).Str("10.1.2.3").U8(2);
    EXPECT_EQ(golden.size(), item.GetLength());
    EXPECT_EQ(golden, Encode(item));

    CSplitBlock in(golden, 14);
    SDDataAddressItem back;
    ASSERT_EQ(RT_OK, back.Decode(in.Get()));
    EXPECT_EQ(item.nodeID, back.nodeID);
    EXPECT_EQ(1u, back.authorized);
    EXPECT_EQ(item.address, back.address);

    // An unknown protocol byte travels as it is.
    COwnedBlock odd(CWireBytes().Sid(0).U32(0).U16(0).Str("").U8(0xC8));
    ASSERT_EQ(RT_OK, back.Decode(odd.Get()));
    EXPECT_EQ(0xC8u, static_cast<unsigned>(back.address.protocol));

    // Only the final protocol byte is missing here.
    COwnedBlock cut(golden.substr(0, golden.size() - 1));
    EXPECT_EQ(RT_ERROR_FAILURE, back.Decode(cut.Get()));
}

}  // namespace
