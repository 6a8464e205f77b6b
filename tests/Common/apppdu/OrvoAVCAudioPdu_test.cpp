/*
 * Exercises the audio messages by calling Encode and Decode directly, mostly at the edges of their
 * lists: counts that do not fit, missing arrays, indexes out of range and strings cut short. The
 * bodies given to Decode carry no type byte, because the factory normally takes it off first.
 */
#include "OrvoAVCAudioPdu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AvcConfPduCases.h"

namespace {

using namespace apppdu;

TEST(OrvoAVCAudioPdu, ActiveUsersComeFromTheDecodedListOnly) {
    COwnedBlock block(CWireBytes().Sid(kWordA).Sid(kWordC).U8(2).U32(1001).I32(1).U32(2002).I32(-1));
    COrvoAVCPduSpeakerActiveNotify notify;
    ASSERT_EQ(notify.Decode(block.Get()), RT_OK);
    ASSERT_EQ(notify.GetActiveNum(), 2);

    CActiveUserInfo info;
    ASSERT_EQ(notify.GetActiveUserInfo(info, 1), RT_OK);
    EXPECT_EQ(info.dwUserId, 2002u);
    EXPECT_EQ(info.nActive, -1);
    // Two entries were decoded, so index 2 is the first one out of range.
    EXPECT_EQ(notify.GetActiveUserInfo(info, 2), RT_ERROR_FAILURE);

    MICROPHONE_PRIVILEGE_INFO one = {5, 1};
    std::vector<MICROPHONE_PRIVILEGE_INFO*> const sent = {&one};
    COrvoAVCPduSpeakerActiveNotify sending(kA, kC, sent);
    // A notice built for sending knows its count but serves no entries; only Decode fills the list
    // the getter reads.
    EXPECT_EQ(sending.GetActiveNum(), 1);
    EXPECT_EQ(sending.GetActiveUserInfo(info, 0), RT_ERROR_FAILURE);
}

// The count travels in one byte: a longer list, or a missing entry, cannot be written.
TEST(OrvoAVCAudioPdu, ActiveListThatCannotTravelFailsToEncode) {
    MICROPHONE_PRIVILEGE_INFO one = {5, 1};
    // 256 is one more than a byte can hold. The same entry is repeated, as only the number
    // matters.
    std::vector<MICROPHONE_PRIVILEGE_INFO*> const tooMany(256, &one);
    std::vector<MICROPHONE_PRIVILEGE_INFO*> const withNull = {&one, nullptr};
    for (auto const* list : {&tooMany, &withNull}) {
        COrvoAVCPduSpeakerActiveNotify notify(kA, kC, *list);
        // Room is not the cause of the failure: 256 entries of 8 bytes plus 26 bytes in front need
        // 2074.
        CRtMessageBlock block(4096);
        EXPECT_EQ(notify.Encode(block), RT_ERROR_FAILURE);
        EXPECT_EQ(block.GetTopLevelLength(), 0u);
    }
}

TEST(OrvoAVCAudioPdu, SpeakerCountWithoutItsArrayFailsToEncode) {
    COrvoAVCPduNewSpeaker speaker(kA, nullptr, 1, 1);
    CRtMessageBlock block(128);
    EXPECT_EQ(speaker.Encode(block), RT_ERROR_FAILURE);
    EXPECT_EQ(block.GetTopLevelLength(), 0u);
}

TEST(OrvoAVCAudioPdu, DeviceListIsSizedThenFilled) {
    COrvoAVCPduAVDeviceInfo info(kA, kB);
    info.SetSize(2);
    info.SetVal(1, "camera");
    // With a size of 2 the last index is 1, so this value is dropped and reading index 2 gives an
    // empty string.
    info.SetVal(2, "ignored");
    EXPECT_EQ(info.GetSize(), 2);
    EXPECT_EQ(info.GetVal(0), "");
    EXPECT_EQ(info.GetVal(1), "camera");
    EXPECT_EQ(info.GetVal(2), "");
    info.SetSize(1);
    EXPECT_EQ(info.GetVal(0), "");
}

TEST(OrvoAVCAudioPdu, DecodingReplacesTheDeviceList) {
    COrvoAVCPduAVDeviceInfo info;
    info.SetSize(3);
    info.SetVal(2, "old");
    COwnedBlock block(CWireBytes().Sid(kWordA).Sid(kWordB, kVipB).U16(1).U16(1).U16(0).I32(0).Str("mic"));
    ASSERT_EQ(info.Decode(block.Get()), RT_OK);
    EXPECT_EQ(info.GetSize(), 1);
    EXPECT_EQ(info.GetVal(0), "mic");
}

// A string of the list that runs past the message fails it.
TEST(OrvoAVCAudioPdu, DeviceStringPastTheEndFails) {
    // The string announces 10 bytes and only 3 follow.
    COwnedBlock block(
        CWireBytes().Sid(kWordA).Sid(kWordB, kVipB).U16(1).U16(1).U16(0).I32(0).U16(10).Raw("mic"));
    COrvoAVCPduAVDeviceInfo info;
    EXPECT_EQ(info.Decode(block.Get()), RT_ERROR_FAILURE);
}

}  // namespace
