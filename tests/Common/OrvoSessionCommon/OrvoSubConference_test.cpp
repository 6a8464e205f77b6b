/*
 * Pins the byte layout of a sub-conference record by comparing its encoding with bytes written out
 * field by field, then checks what equality looks at and how an update record extends the
 * encoding. The identifier, four words and the nested detail follow each other in that order. The
 * detail's bytes come from its own encoder, so only their place is fixed here.
 */
#include "OrvoSubConference.h"

#include <gtest/gtest.h>

#include "RecordBytes.h"
#include "RecordSamples.h"

using recordtest::CWire;

namespace {

TEST(OrvoSubConference, GoldenBytes) {
    COrvoSubConference const sample = recordtest::SampleSubConference();
    COrvoSID id = recordtest::SampleId(5);
    CRtString wire = CWire()
                         .Id(id.GetBuffer(), id.GetVirtualIP())
                         .U32(0x31)  // site id
                         .U32(0x32)  // user id
                         .U32(0x33)
                         .U32(0x34)
                         .Raw(recordtest::Encode(sample.GetDetail()))
                         .Bytes();
    EXPECT_EQ(wire, recordtest::Encode(sample));

    COrvoSubConference fresh(CCmUserID(1, 2), CConfDetailInfo());
    EXPECT_EQ(0u, fresh.GetNodeId().GetBuffer());
    EXPECT_EQ(0u, fresh.GetFirstWord());
    EXPECT_EQ(0u, fresh.GetSecondWord());
}

TEST(OrvoSubConference, EqualWhenConferenceNumbersAre) {
    COrvoSubConference a = recordtest::SampleSubConference();
    COrvoSubConference b;
    // b is otherwise default-built, so the equality below shows that the remaining fields do not
    // count.
    b.GetDetail().ID = a.GetDetail().ID;
    EXPECT_TRUE(a == b);
    b.GetDetail().ID += '\0';  // same text as a C string, different bytes
    EXPECT_TRUE(a != b);
    b.GetDetail().ID = "other";
    EXPECT_FALSE(a == b);
}

TEST(UpdateSubConference, RecordThenActionByte) {
    COrvoSubConference sub = recordtest::SampleSubConference();
    CUpdateSubConference update(sub, UPDATE_TYPE_MODIFY);
    // UPDATE_TYPE_MODIFY goes out as the single byte 2.
    EXPECT_EQ(CWire().Raw(recordtest::Encode(sub)).U8(2).Bytes(), recordtest::Encode(update));
}

}  // namespace
