// Properties every record shares: round trip of every field, decoding across segments, and clean
// failure (10001) of every cut encoding and of every block too small to encode into.
#include "OrvoSessionApiDefine.h"

#include <gtest/gtest.h>

#include "RecordBytes.h"
#include "RecordSamples.h"

namespace recordtest {
namespace {

// Typed tests are chosen by type, so every sample becomes a small struct of its own. That lets one
// record type appear twice, as COrvoResource does with a text and a number value. Make evaluates
// Expression anew on each call, so the tests do not share a record.
#define RECORD_SAMPLE(Name, RecordType, Expression) \
    struct Name {                                   \
        typedef RecordType Type;                    \
        static Type Make() { return Expression; }   \
    }

RECORD_SAMPLE(Roster, COrvoRosterInfo, SampleRoster());
RECORD_SAMPLE(SessRoster, CSessRosterInfo, SampleSessRoster());
RECORD_SAMPLE(TextResource, COrvoResource, SampleTextResource());
RECORD_SAMPLE(NumberResource, COrvoResource, SampleNumberResource());
RECORD_SAMPLE(Channel, COrvoChannel, SampleChannel());
RECORD_SAMPLE(Priviledge, CUpdatePriviledge, SamplePriviledge());
RECORD_SAMPLE(Detail, CConfDetailInfo, SampleDetail());
RECORD_SAMPLE(SubConference, COrvoSubConference, SampleSubConference());
RECORD_SAMPLE(UpdateRoster, CUpdateRoster, CUpdateRoster(SampleRoster(), UPDATE_TYPE_ADD));
RECORD_SAMPLE(UpdateSessRoster, CUpdateSessRoster, CUpdateSessRoster(SampleSessRoster(), UPDATE_TYPE_DELETE));
RECORD_SAMPLE(UpdateResource, CUpdateResource, CUpdateResource(SampleTextResource(), UPDATE_TYPE_MODIFY));
RECORD_SAMPLE(UpdateChannel, CUpdateChannel,
              CUpdateChannel(SampleChannel(), SampleId(9), UPDATE_TYPE_DELETE));
RECORD_SAMPLE(UpdateSubConference, CUpdateSubConference,
              CUpdateSubConference(SampleSubConference(), UPDATE_TYPE_ADD));

// The fixture is empty because samples come from TypeParam::Make(). A new record needs one
// RECORD_SAMPLE line and its name in Samples below to run through all four tests.
template <class Sample>
class RecordCodec : public ::testing::Test {};

typedef ::testing::Types<Roster, SessRoster, TextResource, NumberResource, Channel, Priviledge, Detail,
                         SubConference, UpdateRoster, UpdateSessRoster, UpdateResource, UpdateChannel,
                         UpdateSubConference>
    Samples;
TYPED_TEST_SUITE(RecordCodec, Samples);

TYPED_TEST(RecordCodec, RoundTripKeepsEveryField) {
    typename TypeParam::Type const sample = TypeParam::Make();
    CRtString bytes = Encode(sample);
    // GetLength must match the encoded size to the byte: the last test counts capacities up to it
    // and expects every smaller one to fail.
    EXPECT_EQ(static_cast<size_t>(sample.GetLength()), bytes.size());

    typename TypeParam::Type decoded;
    // Starts at 99 so that the 0 checked below must have been written by Decode.
    unsigned left = 99;
    ASSERT_EQ(0, Decode(bytes, decoded, &left));
    EXPECT_EQ(0u, left);
    ExpectSame(sample, decoded);

    // Copy and assignment are deep and keep every field.
    typename TypeParam::Type copy(decoded);
    ExpectSame(sample, copy);
    typename TypeParam::Type assigned;
    assigned = copy;
    // Going through *& makes a self-assignment that compilers do not warn about. A record that
    // released its members before copying them would lose them here.
    assigned = *&assigned;
    ExpectSame(sample, assigned);
}

TYPED_TEST(RecordCodec, DecodesAcrossTwoSegmentsAtEverySplit) {
    typename TypeParam::Type const sample = TypeParam::Make();
    CRtString bytes = Encode(sample);
    // Both ends count: split 0 puts everything in the tail, and the last split leaves the tail
    // empty. The splits between cut through the middle of fields, so a field must be readable
    // across the segment border.
    for (size_t split = 0; split <= bytes.size(); ++split) {
        CExactBlock head(bytes.substr(0, split));
        CExactBlock tail(bytes.substr(split));
        head.Block().Append(&tail.Block());
        typename TypeParam::Type decoded;
        ASSERT_EQ(0, decoded.Decode(head.Block())) << split;
        EXPECT_EQ(0u, head.Block().GetChainedLength()) << split;
        ExpectSame(sample, decoded);
    }
}

TYPED_TEST(RecordCodec, EveryCutEncodingFailsCleanly) {
    CRtString bytes = Encode(TypeParam::Make());
    // Stops one byte short of the full encoding, which would decode. No record may therefore treat
    // its last field as optional.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        typename TypeParam::Type decoded;
        EXPECT_EQ(10001, Decode(bytes.substr(0, cut), decoded)) << cut;
    }
}

TYPED_TEST(RecordCodec, EveryTooSmallBlockFailsToEncode) {
    typename TypeParam::Type const sample = TypeParam::Make();
    unsigned full = static_cast<unsigned>(sample.GetLength());
    for (unsigned capacity = 0; capacity < full; ++capacity) {
        CRtMessageBlock block(capacity);
        EXPECT_EQ(10001, sample.Encode(block)) << capacity;
        // A failing Encode may leave some bytes behind, but no more than the block can hold.
        EXPECT_LE(block.GetChainedLength(), capacity);
    }
}

}  // namespace
}  // namespace recordtest
