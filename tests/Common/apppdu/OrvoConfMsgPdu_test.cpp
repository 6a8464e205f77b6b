/*
 * Pins down the edges of the channel list messages and the transparent data message: an index past
 * the count, an identifier that is not valid, a count without an array, and a payload that is
 * missing or shared. Messages come from a constructor or from bytes written by hand; they are then
 * read through their getters or encoded into a block of GetLength bytes, so that a refusal points
 * at the content and not at a block chosen too small.
 */
#include "OrvoConfMsgPdu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AvcConfPduCases.h"

namespace {

using namespace apppdu;

TEST(OrvoConfMsgPdu, ChannelEntryBeyondTheCountIsRefused) {
    COrvoChannInfo const channels[] = {COrvoChannInfo(5, kA)};
    COrvoConfChannRspn answer(1, channels, 1);
    COrvoChannInfo info(9, kC);
    ASSERT_EQ(answer.GetChannInfo(0, info), RT_OK);
    EXPECT_EQ(info.GetChannType(), 5);
    EXPECT_EQ(info.GetChannId().GetBuffer(), kWordA);
    EXPECT_EQ(answer.GetChannInfo(1, info), RT_ERROR_FAILURE);
    EXPECT_EQ(COrvoConfChannRspn().GetChannInfo(0, info), RT_ERROR_FAILURE);
}

// The entries' identifiers are checked: one that is not valid cannot be sent, but a received one
// is kept.
TEST(OrvoConfMsgPdu, ChannelIdentifiersAreChecked) {
    COrvoChannInfo const channels[] = {COrvoChannInfo(5, kA), COrvoChannInfo(6, kBad)};
    COrvoConfChannRqst request(1, 2, channels, 2);
    CRtMessageBlock block(static_cast<unsigned>(request.GetLength()));
    EXPECT_EQ(request.Encode(block), RT_ERROR_FAILURE);

    // Decode on a message object starts after the type byte: 1 is the channel type, then come a
    // count of 1 and the 13-byte entry. Blocks for the factory DecodePdu begin with the type
    // instead.
    COwnedBlock received(CWireBytes().U8(1).U16(1).Sid(kWordBad).U8(6));
    COrvoConfChannRspn answer;
    ASSERT_EQ(answer.Decode(received.Get()), RT_OK);
    COrvoChannInfo info;
    ASSERT_EQ(answer.GetChannInfo(0, info), RT_OK);
    EXPECT_EQ(info.GetChannId().GetBuffer(), kWordBad);
}

TEST(OrvoConfMsgPdu, ChannelCountWithoutItsArrayFailsToEncode) {
    COrvoConfChannRspn answer(1, nullptr, 3);
    CRtMessageBlock block(static_cast<unsigned>(answer.GetLength()));
    EXPECT_EQ(answer.Encode(block), RT_ERROR_FAILURE);
}

TEST(OrvoConfMsgPdu, TransparentDataOfTheTypeAloneHasNoPayload) {
    COwnedBlock block(std::string("\x14"));
    COrvoConfPduBase* pdu = nullptr;
    ASSERT_EQ(COrvoConfPduBase::DecodePdu(block.Get(), pdu), RT_OK);
    std::unique_ptr<COrvoConfPduBase> owned(pdu);
    ASSERT_EQ(pdu->GetType(), COrvoTransparentData::PDU_TYPE);
    // static_cast checks nothing at run time, so the type has to be asserted first.
    auto const& data = static_cast<COrvoTransparentData const&>(*pdu);
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.GetLength(), 1);
}

// The payload is shared, never lent: the chain Encode links is the chain's own, and the message
// and the caller's block each keep theirs.
TEST(OrvoConfMsgPdu, TransparentPayloadIsSharedNotLent) {
    std::unique_ptr<COrvoTransparentData> data;
    {
        // This block ends before Encode runs, so the payload must outlive its first holder.
        COwnedBlock caller("abc");
        data.reset(new COrvoTransparentData(caller.Get()));
        EXPECT_EQ(Bytes(&caller.Get()), "abc");
    }
    CRtMessageBlock block(static_cast<unsigned>(data->GetLength()));
    ASSERT_EQ(data->Encode(block), RT_OK);
    ASSERT_NE(block.GetNext(), nullptr);
    EXPECT_EQ(block.GetNext()->GetDataBlock(), data->GetData()->GetDataBlock());
    EXPECT_EQ(Bytes(&block),
              "\x14"
              "abc");
    block.DestroyChained();
    EXPECT_EQ(Bytes(data->GetData()), "abc");
}

}  // namespace
