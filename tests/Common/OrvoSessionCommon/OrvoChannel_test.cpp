/*
 * Checks the channel record and its update form, which adds the requester's id and an action byte.
 * Expected bytes are built by hand and compared with the encoder's output and the announced
 * length; the channel bytes are also decoded back field by field.
 */
#include "OrvoChannel.h"

#include <gtest/gtest.h>

#include <memory>

#include "RecordBytes.h"

using recordtest::CWire;

namespace {

CRtString ChannelWire() {
    // Owner first on the wire, although the constructor takes the channel id first.
    return CWire().Id(0x00600100).Id(0x00600105).U8(30).U32(0x0BADF00D).Str("def_channel_all").Bytes();
}

TEST(OrvoChannel, GoldenBytes) {
    COrvoChannel channel(COrvoSID(0x00600105), COrvoSID(0x00600100), 30, "def_channel_all", 0x0BADF00D);
    EXPECT_EQ(ChannelWire(), recordtest::Encode(channel));
    // Two 12-byte ids, the type byte, the reserved word, then a 2-byte length and the 15 name
    // characters: 46 bytes.
    EXPECT_EQ(12 + 12 + 1 + 4 + 2 + 15, channel.GetLength());

    COrvoChannel decoded;
    ASSERT_EQ(0, recordtest::Decode(ChannelWire(), decoded));
    EXPECT_EQ(0x00600100u, decoded.GetOwnerId().GetBuffer());
    EXPECT_EQ(0x00600105u, decoded.GetChannelId().GetBuffer());
    EXPECT_EQ(30, decoded.GetType());
    EXPECT_EQ(0x0BADF00Du, decoded.GetReserved());
    EXPECT_EQ("def_channel_all", decoded.GetName());

    // clone hands over a raw pointer that the caller must delete.
    std::unique_ptr<COrvoChannel> copy(decoded.clone());
    EXPECT_EQ(ChannelWire(), recordtest::Encode(*copy));
}

TEST(UpdateChannel, ChannelRequesterThenActionByte) {
    COrvoChannel channel;
    ASSERT_EQ(0, recordtest::Decode(ChannelWire(), channel));
    CUpdateChannel update(channel, COrvoSID(0x00600107), UPDATE_TYPE_DELETE);
    EXPECT_EQ(CWire().Raw(ChannelWire()).Id(0x00600107).U8(1).Bytes(), recordtest::Encode(update));
    EXPECT_EQ(channel.GetLength() + 13, update.GetLength());

    CUpdateChannel fresh;
    EXPECT_EQ(UPDATE_TYPE_NONE, fresh.GetUpdateType());
    EXPECT_EQ(100, static_cast<unsigned char>(recordtest::Encode(fresh).back()));
}

TEST(UpdateChannel, InvalidRequesterFailsTheEncode) {
    CUpdateChannel update(COrvoChannel(), COrvoSID(0x00300001), UPDATE_TYPE_ADD);
    // The block has full room, so the refusal comes from the requester: type 3 without a virtual
    // IP.
    CRtMessageBlock block(static_cast<unsigned>(update.GetLength()));
    EXPECT_EQ(10001, update.Encode(block));
}

}  // namespace
