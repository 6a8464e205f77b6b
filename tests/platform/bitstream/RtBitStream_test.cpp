/*
 * Pins the bit layout of CRtBitStream by exact bytes, by reading back, and by reads that must
 * fail. A table of writes is compared with bytes worked out by hand, then one stream's bytes are
 * fed to a second stream that must return the same fields. The remaining tests cover short reads,
 * Reset and growth of the buffer.
 */
#include "RtBitStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A partly filled last byte is copied whole, so 3 bits give one byte.
std::vector<uint8_t> Bytes(CRtBitStream const& aStream) {
    return std::vector<uint8_t>(aStream.GetData(), aStream.GetData() + aStream.GetNumberOfBytesUsed());
}

struct WriteCase {
    char const* name;
    std::function<void(CRtBitStream&)> write;
    // Checked besides the bytes, because the zero padding hides the length: A0 alone could be 3
    // bits or 8.
    size_t bits;
    std::vector<uint8_t> bytes;
};

// Golden bits written by hand from the format: bytes fill from 0x80 down, integers go least
// significant byte first, the compressed rule takes 6, 10 or 17 bits.
TEST(RtBitStreamTest, WritesGoldenBits) {
    // In the compressed form the first bit is 1 when the high byte is zero, and a second bit is
    // then 1 when the upper half of the low byte is zero as well. So 15 takes 1+1+4 = 6 bits, 16
    // takes 1+1+8 = 10, and 256 takes 1+16 = 17.
    std::vector<WriteCase> const cases = {
        {"three bits 101", [](CRtBitStream& s) { s.WriteBits(0x5, 3); }, 3, {0xA0}},
        {"single bits",
         [](CRtBitStream& s) {
             s.WriteBit(true);
             s.WriteBit(false);
             s.WriteBit(true);
         },
         3,
         {0xA0}},
        {"byte across a boundary",
         [](CRtBitStream& s) {
             // 0000 followed by 1010 1011 gives 0A B0, where the last four bits are padding.
             s.WriteBits(0, 4);
             s.WriteUInt8(0xAB);
         },
         12,
         {0x0A, 0xB0}},
        {"u16 aligned", [](CRtBitStream& s) { s.WriteUInt16(0x1234); }, 16, {0x34, 0x12}},
        // 000 00110100 00010010: the bits of 34 first, then those of 12.
        {"u16 at bit 3",
         [](CRtBitStream& s) {
             s.WriteBits(0, 3);
             s.WriteUInt16(0x1234);
         },
         19,
         {0x06, 0x82, 0x40}},
        {"u32 little-endian",
         [](CRtBitStream& s) { s.WriteUInt32(0x11223344); },
         32,
         {0x44, 0x33, 0x22, 0x11}},
        // 1 1 0101
        {"compressed 5", [](CRtBitStream& s) { s.WriteCompressedUInt16(5); }, 6, {0xD4}},
        {"compressed 15", [](CRtBitStream& s) { s.WriteCompressedUInt16(15); }, 6, {0xFC}},
        // 1 0 11001000
        {"compressed 200", [](CRtBitStream& s) { s.WriteCompressedUInt16(200); }, 10, {0xB2, 0x00}},
        {"compressed 16", [](CRtBitStream& s) { s.WriteCompressedUInt16(16); }, 10, {0x84, 0x00}},
        {"compressed 255", [](CRtBitStream& s) { s.WriteCompressedUInt16(255); }, 10, {0xBF, 0xC0}},
        // 0 then E8 03
        {"compressed 1000", [](CRtBitStream& s) { s.WriteCompressedUInt16(1000); }, 17, {0x74, 0x01, 0x80}},
        {"compressed 256", [](CRtBitStream& s) { s.WriteCompressedUInt16(256); }, 17, {0x00, 0x00, 0x80}},
        {"aligned after one bit",
         [](CRtBitStream& s) {
             // The copy starts at the next whole byte, and the seven skipped bits count as used: 8
             // + 16 = 24.
             s.WriteBit(true);
             s.WriteAlignedBytes("\x01\x02", 2);
         },
         24,
         {0x80, 0x01, 0x02}},
        {"aligned on a boundary adds nothing",
         [](CRtBitStream& s) {
             s.WriteUInt8(7);
             s.WriteAlignedBytes("\xFF", 1);
         },
         16,
         {0x07, 0xFF}},
    };
    for (WriteCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CRtBitStream stream(16);
        c.write(stream);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits);
        EXPECT_EQ(Bytes(stream), c.bytes);
    }
}

TEST(RtBitStreamTest, ReadsBackEveryFieldFromAnyBitPosition) {
    for (unsigned offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE(offset);
        CRtBitStream out;
        // The head shifts the fields after it off the byte boundary. 0x7F has seven one bits,
        // enough for the largest offset, and an offset of 0 is written as one bit.
        out.WriteBits(0x7F, offset ? offset : 1);
        out.WriteUInt16(0xBEEF);
        out.WriteUInt32(0xDEADBEEF);
        // The values sit on both sides of each change of width, 15 and 16, 255 and 256. Together
        // they take 3*6 + 3*10 + 3*17 = 99 bits.
        for (uint16_t v : {0, 5, 15, 16, 200, 255, 256, 1000, 65535}) out.WriteCompressedUInt16(v);
        out.WriteBits(0x2A, 6);
        // With a 3-bit head, 3 + 48 + 99 + 6 = 156 bits come before the text, so it starts at bit
        // 160 and ends at 184, which is 23 bytes.
        out.WriteAlignedBytes("xyz", 3);

        CRtBitStream in(out.GetData(), out.GetNumberOfBytesUsed());
        uint32_t head = 0;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        ASSERT_TRUE(in.ReadBits(head, offset ? offset : 1));
        ASSERT_TRUE(in.ReadUInt16(u16));
        EXPECT_EQ(u16, 0xBEEF);
        ASSERT_TRUE(in.ReadUInt32(u32));
        EXPECT_EQ(u32, 0xDEADBEEFu);
        for (uint16_t v : {0, 5, 15, 16, 200, 255, 256, 1000, 65535}) {
            // 1 is not among the values, so a read that leaves got untouched is noticed.
            uint16_t got = 1;
            ASSERT_TRUE(in.ReadCompressedUInt16(got));
            EXPECT_EQ(got, v);
        }
        uint32_t six = 0;
        ASSERT_TRUE(in.ReadBits(six, 6));
        EXPECT_EQ(six, 0x2Au);
        char text[3] = {};
        ASSERT_TRUE(in.ReadAlignedBytes(text, 3));
        EXPECT_EQ(std::string(text, 3), "xyz");
        // The reader knows whole bytes, not bits. Nothing is left over because the aligned text
        // ends on a byte boundary.
        EXPECT_EQ(in.GetNumberOfUnreadBits(), 0u);
    }
}

// A read that runs short answers false and leaves the position, so the caller can name the field.
TEST(RtBitStreamTest, ShortReadsFailWithoutMoving) {
    uint8_t const data[] = {0x74, 0x01};  // a compressed 1000 missing its last bit
    CRtBitStream in(data, sizeof(data));
    uint16_t value = 0;
    // The first bit reads as 0, which calls for 16 more, but 15 remain. The failed read has to
    // give that first bit back too.
    EXPECT_FALSE(in.ReadCompressedUInt16(value));
    EXPECT_EQ(in.GetReadOffset(), 0u);
    uint32_t u32 = 0;
    EXPECT_FALSE(in.ReadUInt32(u32));
    // One more than the 16 bits there are.
    EXPECT_FALSE(in.ReadBits(u32, 17));
    EXPECT_EQ(in.GetReadOffset(), 0u);

    bool bit = false;
    // Moves to bit 1, so that the aligned calls below have padding to skip.
    ASSERT_TRUE(in.ReadBit(bit));
    // Aligned bytes start at byte 1: one byte there, not two.
    EXPECT_EQ(in.PeekAlignedBytes(2), nullptr);
    EXPECT_FALSE(in.SkipAlignedBytes(2));
    char one = 0;
    EXPECT_FALSE(in.ReadAlignedBytes(&one, 2));
    // A failed aligned read must not keep the skip to byte 1 either.
    EXPECT_EQ(in.GetReadOffset(), 1u);
    ASSERT_TRUE(in.ReadAlignedBytes(&one, 1));
    EXPECT_EQ(one, 0x01);
    EXPECT_EQ(in.GetNumberOfUnreadBits(), 0u);
    EXPECT_FALSE(in.ReadBit(bit));
}

TEST(RtBitStreamTest, ResetStartsAnEmptyStreamWithZeroBits) {
    CRtBitStream stream;
    // All bits are set, so anything left over after Reset would show as ones.
    stream.WriteUInt32(0xFFFFFFFF);
    stream.Reset();
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);
    // The bytes written before must not shine through the bits left 0.
    stream.WriteBit(true);
    EXPECT_EQ(Bytes(stream), std::vector<uint8_t>({0x80}));
    // The buffer grows past what was reserved.
    std::string big(5000, 'a');
    stream.WriteAlignedBytes(big.data(), big.size());
    // The single bit takes byte 0 and the text starts aligned at byte 1, so 1 + 5000 bytes are
    // used and the last letter is at index 5000.
    EXPECT_EQ(stream.GetNumberOfBytesUsed(), 5001u);
    EXPECT_EQ(stream.GetData()[5000], 'a');
}

}  // namespace
