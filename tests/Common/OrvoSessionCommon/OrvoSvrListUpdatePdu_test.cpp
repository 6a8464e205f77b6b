/*
 * Checks the wire form of thirteen list-update messages, types 108 to 111, 125, 126, 129, 130,
 * 206, 207 and 212 to 214, that carry a count and an array of change records. Cases() pairs a
 * factory for a message with bytes written out by hand and the expected length, and four tests
 * hand that table to shared helpers. Shapes() gives the smallest record of each type, from which
 * other tests build lists with right, excessive or unallocatable counts. The last tests settle who
 * owns the array: a built message borrows the caller's, a decoded one owns its own. The
 * namespace-scope arrays must outlive the messages that point into them.
 */
#include "OrvoSvrListUpdatePdu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationHook.h"
#include "ListsPduCases.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "RecordSamples.h"

namespace {

using recordtest::ExpectSame;
using rttest::COwnedBlock;
using rttest::CPduCase;
using rttest::CWireBytes;

uint32_t const kWordA = 0x01234567;  // type 2
uint64_t const kVipA = 0x1122334455667788ULL;
uint32_t const kWordB = 0x02345678;  // type 3: needs its virtual IP
uint64_t const kVipB = 0x8877665544332211ULL;
// Used with a zero virtual IP; the lengths in Cases() still count 12 bytes for it, like any other
// identifier.
uint32_t const kWordC = 0x05000101;

// The constructor takes only the 32-bit word, so the virtual IP is set in a second step; leaving
// it out gives 0.
COrvoSID Sid(uint32_t aWord, uint64_t aVip = 0) {
    COrvoSID id(aWord);
    id.SetVirtualIP(aVip);
    return id;
}
// These three must stay above the record arrays: g_channels, g_priviledges and g_sessRosters copy
// them during start-up, and objects of one source file are initialized from top to bottom.
COrvoSID const kA = Sid(kWordA, kVipA);
COrvoSID const kB = Sid(kWordB, kVipB);
COrvoSID const kC = Sid(kWordC);

// The full header of a message sent from A to B with id 1 and priority 1.
CWireBytes Head(unsigned aType) {
    // B's identifier comes before A's on the wire, although the constructors take A first. The
    // header is 32 bytes: 2 for the type, 12 for each identifier (word and virtual IP), 4 for the
    // id and 2 for the priority. It is returned by value, so each caller extends its own copy.
    return CWireBytes().U16(aType).Sid(kWordB, kVipB).Sid(kWordA, kVipA).U32(1).U16(1);
}

// recordtest::SampleId(n): type 1, server 0x21, number 0x345, sub id n, virtual IP 0xFE00...0n.
CWireBytes& SampleSid(CWireBytes& aBytes, unsigned aSubId) {
    return aBytes.Sid(0x21134500 + aSubId, 0xFE00000000000000ULL + aSubId);
}

// Resources: u8 type, name, the 256-byte text or a u32, two words.
CWireBytes& TextResourceBytes(CWireBytes& aBytes) {
    // The text has its own 16-bit length and is padded with zeros to the full 256 bytes (8 + 248).
    // The whole record is 1 + 10 + 2 + 256 + 8 = 277 bytes, a string being a 2-byte length and its
    // characters.
    return aBytes.U8(3)
        .Str("host key")
        .U16(256)
        .Raw(std::string("key text") + std::string(248, '\0'))
        .U32(0x101)
        .U32(0x202);
}
CWireBytes& NumberResourceBytes(CWireBytes& aBytes) {
    // Here a bare 32-bit value stands where the text form has a length and 256 bytes, so this
    // record takes only 1 + 4 + 4 + 8 = 17 bytes.
    return aBytes.U8(8).Str("as").U32(0xA1B2C3D4).U32(0x303).U32(0x404);
}

// A channel: owner, channel id, u8 type, reserved word, name.
CWireBytes& ChannelBytes(CWireBytes& aBytes) {
    // 36 bytes in all: two identifiers of 12, 1 for the type, 4 for the word and 7 for the name.
    SampleSid(aBytes, 0);
    SampleSid(aBytes, 3);
    return aBytes.U8(5).U32(0x88).Str("video");
}

// A roster entry: identifier, site id, user id, role, privilege, name, area, extend, status, further.
CWireBytes& RosterBytes(CWireBytes& aBytes, std::string const& aName) {
    // 51 bytes plus the length of the name. The values repeat recordtest::SampleRoster(), so a
    // change there has to be made here too.
    SampleSid(aBytes, 1);
    return aBytes.U32(0x80000011)
        .U32(22)
        .U32(0x80000001)
        .U32(0x44)
        .Str(aName)
        .Str("area-9")
        .Str("ext")
        .U32(0x55)
        .U32(0x66);
}

// The conference description, 376 bytes with its two resources. The seven-byte string is built
// with an explicit length because it holds zero bytes, at which a plain literal would end. The
// last word written here, 2, is the count of the resources that follow, text first and then
// number.
CWireBytes& DetailBytes(CWireBytes& aBytes) {
    aBytes.Str("1234567")
        .Str("c1")
        .Str("weekly")
        .Str("secret")
        .U32(0x82000000)
        .U16(0xBEEF)
        .U32(0x01020304)
        .U32(3600)
        .U32(7)
        .Str("lic")
        .Str("cn")
        .Str(std::string("\x01\x00\x02\x00\x03\xD0\x02", 7))
        .Str("7654321")
        .U32(0x99)
        .U32(2);
    TextResourceBytes(aBytes);
    return NumberResourceBytes(aBytes);
}

// A sub-conference: node id, site id, user id, two words, description.
CWireBytes& SubConferenceBytes(CWireBytes& aBytes) {
    // 12 + 16 bytes come before the 376 of the description, which makes 404.
    SampleSid(aBytes, 5);
    aBytes.U32(0x31).U32(0x32).U32(0x33).U32(0x34);
    return DetailBytes(aBytes);
}

// Runs a writer on an empty buffer and measures the result, so the lengths in Cases() follow the
// layouts above. It takes writers with one parameter; RosterBytes needs a name as well and is
// measured separately.
int Size(CWireBytes& (*aWrite)(CWireBytes&)) {
    CWireBytes bytes;
    return static_cast<int>(aWrite(bytes).Get().size());
}

// Only the name differs from the sample, so the rosters made here can be told apart and have sizes
// that vary with the name alone.
COrvoRosterInfo RosterNamed(CRtString const& aName) {
    COrvoRosterInfo roster = recordtest::SampleRoster();
    roster.SetName(aName);
    return roster;
}

// The senders' arrays, borrowed by the messages below; a message that freed one fails under ASan.
CUpdateResource g_resources[] = {CUpdateResource(recordtest::SampleTextResource(), UPDATE_TYPE_ADD),
                                 CUpdateResource(recordtest::SampleNumberResource(), UPDATE_TYPE_MODIFY)};
// The second channel has other values in each field than the first, with a longer name, so a
// decoder that mixes up records or assumes a fixed record size is noticed.
CUpdateChannel g_channels[] = {
    CUpdateChannel(recordtest::SampleChannel(), kC, UPDATE_TYPE_ADD),
    CUpdateChannel(COrvoChannel(kC, kA, 30, "def_channel_all", 0), kB, UPDATE_TYPE_DELETE)};
// Names of 5, 3 and 0 characters give three record sizes, the empty string among them, and the
// three change types differ as well.
CUpdateRoster g_rosters[] = {CUpdateRoster(RosterNamed("alice"), UPDATE_TYPE_ADD),
                             CUpdateRoster(RosterNamed("bob"), UPDATE_TYPE_DELETE),
                             CUpdateRoster(RosterNamed(""), UPDATE_TYPE_MODIFY)};
// These records carry no change type: an identifier and two words, 20 bytes each.
CUpdatePriviledge g_priviledges[] = {recordtest::SamplePriviledge(), CUpdatePriviledge(kC, 0, 0xFFFFFFFF)};
CUpdateSubConference g_subConferences[] = {
    CUpdateSubConference(recordtest::SampleSubConference(), UPDATE_TYPE_ADD),
    CUpdateSubConference(recordtest::SampleSubConference(), UPDATE_TYPE_DELETE)};
// The second entry has the zero word and the empty text, the smallest record this list can hold.
CUpdateSessRoster g_sessRosters[] = {CUpdateSessRoster(recordtest::SampleSessRoster(), UPDATE_TYPE_ADD),
                                     CUpdateSessRoster(CSessRosterInfo(kA, 0, ""), UPDATE_TYPE_DELETE)};

// Compares two arrays of change records. The count check has to be an ASSERT: it leaves this
// function before the loop could read past the shorter array.
template <class RecordT>
void ExpectSameRecords(RecordT const* aMade, unsigned short aMadeCount, RecordT const* aDecoded,
                       unsigned short aDecodedCount) {
    ASSERT_EQ(aMadeCount, aDecodedCount);
    // An empty list must decode to a null pointer and a filled one to a real array.
    EXPECT_EQ(aDecoded == nullptr, aDecodedCount == 0);
    for (unsigned i = 0; i < aMadeCount; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        ExpectSame(aMade[i], aDecoded[i]);
    }
}

// Also serves types 125, 206 and 212, whose classes derive from this one. The overloads below
// cover their derived messages in the same way, so a message with fields of its own needs its own
// overload.
void ExpectSameBody(COrvoSvrUpdateConfResourcePdu const& a, COrvoSvrUpdateConfResourcePdu const& b) {
    ExpectSameRecords(a.m_pResources, a.m_wCount, b.m_pResources, b.m_wCount);
}
void ExpectSameBody(COrvoSvrUpdateConfChannelPdu const& a, COrvoSvrUpdateConfChannelPdu const& b) {
    ExpectSameRecords(a.m_pChannels, a.m_wCount, b.m_pChannels, b.m_wCount);
}
void ExpectSameBody(COrvoSvrUpdateRosterPdu const& a, COrvoSvrUpdateRosterPdu const& b) {
    ExpectSameRecords(a.m_pRosters, a.m_wCount, b.m_pRosters, b.m_wCount);
}
void ExpectSameBody(COrvoSvrUpdatePriviledgePdu const& a, COrvoSvrUpdatePriviledgePdu const& b) {
    ExpectSameRecords(a.m_pPriviledges, a.m_wCount, b.m_pPriviledges, b.m_wCount);
}
void ExpectSameBody(COrvoSvrUpdateSubConferencePdu const& a, COrvoSvrUpdateSubConferencePdu const& b) {
    ExpectSameRecords(a.m_pSubConferences, a.m_wCount, b.m_pSubConferences, b.m_wCount);
}
// The only list with a field in front of the count, so the session key is compared as well.
void ExpectSameBody(COrvoSvrUpdateSessRosterPdu const& a, COrvoSvrUpdateSessRosterPdu const& b) {
    EXPECT_TRUE(a.m_sessionKey == b.m_sessionKey);
    ExpectSameRecords(a.m_pRosters, a.m_wCount, b.m_pRosters, b.m_wCount);
}

// Binds the right ExpectSameBody overload to a case. The overloads must be declared above this
// template, since later ones in this unnamed namespace would not be found for message classes that
// live outside it.
template <class PduT, class MakeT>
CPduCase Case(std::string const& aName, MakeT aMake, std::string const& aBytes, int aLength) {
    return rttest::MakePduCase<PduT>(
        aName, aMake, aBytes, aLength,
        [](PduT const& aMade, PduT const& aDecoded) { ExpectSameBody(aMade, aDecoded); });
}

// Built once, on the first call, and shared by the tests. The order matters: two tests take entry
// 8, the list of three rosters, by its index, so new cases belong at the end.
std::vector<CPduCase> const& Cases() {
    static std::vector<CPduCase> const cases = [] {
        // Sizes of one change record: the plain record and 1 byte for the change type, so text is
        // 278 and number 18. A channel has a further identifier before the change type, hence 36 +
        // 12 + 1 = 49.
        int const text = Size(TextResourceBytes) + 1;
        int const number = Size(NumberResourceBytes) + 1;
        int const channel = Size(ChannelBytes) + 12 + 1;
        int const sub = Size(SubConferenceBytes) + 1;

        // The writers append to the buffer they are given, so the order of the statements is the
        // order on the wire. With its two records this message is 32 + 2 + 278 + 18 = 330 bytes.
        CWireBytes resources = Head(108).U16(2);
        TextResourceBytes(resources).U8(UPDATE_TYPE_ADD);
        NumberResourceBytes(resources).U8(UPDATE_TYPE_MODIFY);
        // Holds the number resource because its message is built from g_resources + 1, the second
        // element of the array.
        CWireBytes resources125 = Head(125).U16(1);
        NumberResourceBytes(resources125).U8(UPDATE_TYPE_MODIFY);
        CWireBytes resources212 = Head(212).U16(1);
        TextResourceBytes(resources212).U8(UPDATE_TYPE_ADD);

        CWireBytes channels = Head(109).U16(2);
        // The identifier after the channel is the second argument of CUpdateChannel, kC here.
        ChannelBytes(channels).Sid(kWordC).U8(UPDATE_TYPE_ADD);
        // The COrvoChannel constructor takes kC before kA and the name before the word, but the
        // wire has kA first and the word before the name. This record is 24 + 1 + 4 + 17 + 12 + 1
        // = 59 bytes.
        channels.Sid(kWordA, kVipA)
            .Sid(kWordC)
            .U8(30)
            .U32(0)
            .Str("def_channel_all")
            .Sid(kWordB, kVipB)
            .U8(UPDATE_TYPE_DELETE);
        CWireBytes channels126 = Head(126).U16(1);
        ChannelBytes(channels126).Sid(kWordC).U8(UPDATE_TYPE_ADD);
        CWireBytes channels213 = Head(213).U16(1);
        ChannelBytes(channels213).Sid(kWordC).U8(UPDATE_TYPE_ADD);

        CWireBytes rosters = Head(110).U16(3);
        RosterBytes(rosters, "alice").U8(UPDATE_TYPE_ADD);
        RosterBytes(rosters, "bob").U8(UPDATE_TYPE_DELETE);
        RosterBytes(rosters, "").U8(UPDATE_TYPE_MODIFY);
        // Measured with an empty name, which gives 51 + 1 = 52; the expected length then adds 5
        // for "alice" and 3 for "bob", 198 bytes with the header and the count.
        CWireBytes one;
        int const roster = static_cast<int>(RosterBytes(one, "").Get().size()) + 1;

        CWireBytes priviledges = Head(111).U16(2);
        // The first record repeats recordtest::SamplePriviledge(), the second reaches both ends of
        // the 32-bit range.
        SampleSid(priviledges, 4).U32(0x11).U32(0x22).Sid(kWordC).U32(0).U32(0xFFFFFFFF);

        CWireBytes subs = Head(129).U16(1);
        SubConferenceBytes(subs).U8(UPDATE_TYPE_ADD);
        CWireBytes subs130 = Head(130).U16(2);
        SubConferenceBytes(subs130).U8(UPDATE_TYPE_ADD);
        SubConferenceBytes(subs130).U8(UPDATE_TYPE_DELETE);

        // The session id comes before the session type.
        CWireBytes sessRosters = Head(207).U16(5).U16(RT_SESS_TYPE_VIDEO).U16(2);
        // The text holds a zero byte in the middle, so its length of 3 has to come from the length
        // field and not from a terminator. The record takes 12 + 4 + 5 + 1 = 22 bytes.
        SampleSid(sessRosters, 2).U32(0x77).Str(std::string("s\0t", 3)).U8(UPDATE_TYPE_ADD);
        sessRosters.Sid(kWordA, kVipA).U32(0).Str("").U8(UPDATE_TYPE_DELETE);

        return std::vector<CPduCase>{
            Case<COrvoSvrUpdateConfResourcePdu>(
                "108_two_resources", [] { return new COrvoSvrUpdateConfResourcePdu(kA, kB, 2, g_resources); },
                resources, 32 + 2 + text + number),
            Case<COrvoSvrUpdateConfResourceIndicationPdu>(
                "125_one_resource",
                [] { return new COrvoSvrUpdateConfResourceIndicationPdu(kA, kB, 1, g_resources + 1); },
                resources125, 32 + 2 + number),
            Case<COrvoSvrUpdateSessResourcePdu>(
                "206_no_resources", [] { return new COrvoSvrUpdateSessResourcePdu(kA, kB, 0, nullptr); },
                Head(206).U16(0), 34),
            Case<COrvoSvrUpdateSessResourceIndicationPdu>(
                "212_one_resource",
                [] { return new COrvoSvrUpdateSessResourceIndicationPdu(kA, kB, 1, g_resources); },
                resources212, 32 + 2 + text),
            Case<COrvoSvrUpdateConfChannelPdu>(
                "109_two_channels", [] { return new COrvoSvrUpdateConfChannelPdu(kA, kB, 2, g_channels); },
                channels, 32 + 2 + channel + (2 * 12 + 1 + 4 + 17 + 12 + 1)),
            Case<COrvoSvrUpdateConfChannelIndicationPdu>(
                "126_one_channel",
                [] { return new COrvoSvrUpdateConfChannelIndicationPdu(kA, kB, 1, g_channels); }, channels126,
                32 + 2 + channel),
            Case<COrvoSvrUpdateSessChannelPdu>(
                "213_one_channel", [] { return new COrvoSvrUpdateSessChannelPdu(kA, kB, 1, g_channels); },
                channels213, 32 + 2 + channel),
            Case<COrvoSvrUpdateSessChannelIndicationPdu>(
                "214_no_channels",
                [] { return new COrvoSvrUpdateSessChannelIndicationPdu(kA, kB, 0, nullptr); },
                Head(214).U16(0), 34),
            Case<COrvoSvrUpdateRosterPdu>(
                "110_three_rosters", [] { return new COrvoSvrUpdateRosterPdu(kA, kB, 3, g_rosters); },
                rosters, 32 + 2 + (roster + 5) + (roster + 3) + roster),
            Case<COrvoSvrUpdateRosterPdu>(
                "110_no_rosters", [] { return new COrvoSvrUpdateRosterPdu(kA, kB, 0, nullptr); },
                Head(110).U16(0), 34),
            Case<COrvoSvrUpdatePriviledgePdu>(
                "111_two_priviledges",
                [] { return new COrvoSvrUpdatePriviledgePdu(kA, kB, 2, g_priviledges); }, priviledges,
                32 + 2 + 2 * 20),
            Case<COrvoSvrUpdateSubConferencePdu>(
                "129_one_sub_conference",
                [] { return new COrvoSvrUpdateSubConferencePdu(kA, kB, 1, g_subConferences); }, subs,
                32 + 2 + sub),
            Case<COrvoSvrUpdateSubConferenceIndicationPdu>(
                "130_two_sub_conferences",
                [] { return new COrvoSvrUpdateSubConferenceIndicationPdu(kA, kB, 2, g_subConferences); },
                subs130, 32 + 2 + 2 * sub),
            Case<COrvoSvrUpdateSessRosterPdu>(
                "207_two_sess_rosters",
                [] {
                    // The key's constructor takes the type first and the id second, the reverse of
                    // the wire order.
                    return new COrvoSvrUpdateSessRosterPdu(kA, kB, CSessionKey(RT_SESS_TYPE_VIDEO, 5), 2,
                                                           g_sessRosters);
                },
                sessRosters, 32 + 6 + (12 + 4 + 5 + 1) + (12 + 4 + 2 + 1)),
            Case<COrvoSvrUpdateSessRosterPdu>(
                "207_no_sess_rosters",
                [] {
                    // Even an empty list sends the key: 32 + 4 + 2 = 38 bytes, against 34 for the
                    // other empty lists.
                    return new COrvoSvrUpdateSessRosterPdu(kA, kB, CSessionKey(RT_SESS_TYPE_CHAT, 9), 0,
                                                           nullptr);
                },
                Head(207).U16(9).U16(RT_SESS_TYPE_CHAT).U16(0), 38),
        };
    }();
    return cases;
}

// The lengths in the table are plain sums of the layouts with no spare room, so a GetLength that
// rounds up would not match them.
TEST(OrvoSvrListUpdatePduTest, EncodesTheLayoutAndSizesItExactly) {
    rttest::ExpectEncodesTheLayout(Cases());
}

TEST(OrvoSvrListUpdatePduTest, FactoryDecodesEveryFieldAcrossAnySegmentSplit) {
    rttest::ExpectDecodesAtEverySplit(Cases());
}

TEST(OrvoSvrListUpdatePduTest, EveryTruncationFailsWithoutAMessage) {
    rttest::ExpectEveryTruncationFails(Cases());
}

TEST(OrvoSvrListUpdatePduTest, EncodeIntoTooLittleRoomFails) {
    rttest::ExpectTooLittleRoomFails(Cases());
}

// The fewest bytes of each change record: default values, empty strings, no nested resources.
struct ListShape {
    unsigned type;
    std::string minimalRecord;
};

// Minimal sizes are 16 bytes for a resource, 44 for a channel, 43 for a roster, 20 for a privilege
// record, 71 for a sub-conference and 19 for a session roster. A new field in a record must be
// added here, or three copies no longer decode.
std::vector<ListShape> Shapes() {
    // Type 0 has the number form, so no 256-byte text is needed and this is the shorter of the two
    // layouts.
    CWireBytes resource = CWireBytes().U8(0).Str("").U32(0).U32(0).U32(0).U8(UPDATE_TYPE_NONE);
    CWireBytes channel = CWireBytes().Sid(0).Sid(0).U8(0).U32(0).Str("").Sid(0).U8(UPDATE_TYPE_NONE);
    CWireBytes roster =
        CWireBytes().Sid(0).U32(0).U32(0).U32(0).U32(0).Str("").Str("").Str("").U32(0).U32(0).U8(
            UPDATE_TYPE_NONE);
    CWireBytes priviledge = CWireBytes().Sid(0).U32(0).U32(0);
    CWireBytes sub = CWireBytes().Sid(0).U32(0).U32(0).U32(0).U32(0);
    sub.Str("").Str("").Str("").Str("").U32(0).U16(0).U32(0).U32(0).U32(0);
    // The last word before the change type is the resource count; with 0 no resource follows.
    sub.Str("").Str("").Str("").Str("").U32(0).U32(0).U8(UPDATE_TYPE_NONE);
    CWireBytes sessRoster = CWireBytes().Sid(0).U32(0).Str("").U8(UPDATE_TYPE_NONE);
    return {{108, resource}, {125, resource}, {206, resource},  {212, resource}, {109, channel},
            {126, channel},  {213, channel},  {214, channel},   {110, roster},   {111, priviledge},
            {129, sub},      {130, sub},      {207, sessRoster}};
}

// Header (and for 207 the session key), then the count.
CWireBytes ListHead(unsigned aType, unsigned aCount) {
    CWireBytes bytes = Head(aType);
    // Id 1 first, then the session type, as in the full messages.
    if (aType == 207) bytes.U16(1).U16(RT_SESS_TYPE_CHAT);
    return bytes.U16(aCount);
}

// Six casts are enough for thirteen types because the others derive from these six classes. A
// value must be returned, so the failure is recorded with ADD_FAILURE; an ASSERT would not compile
// in a function that returns one.
unsigned short DecodedCount(COrvoSvrPduBase const& aPdu) {
    if (auto p = dynamic_cast<COrvoSvrUpdateConfResourcePdu const*>(&aPdu)) return p->m_wCount;
    if (auto p = dynamic_cast<COrvoSvrUpdateConfChannelPdu const*>(&aPdu)) return p->m_wCount;
    if (auto p = dynamic_cast<COrvoSvrUpdateRosterPdu const*>(&aPdu)) return p->m_wCount;
    if (auto p = dynamic_cast<COrvoSvrUpdatePriviledgePdu const*>(&aPdu)) return p->m_wCount;
    if (auto p = dynamic_cast<COrvoSvrUpdateSubConferencePdu const*>(&aPdu)) return p->m_wCount;
    if (auto p = dynamic_cast<COrvoSvrUpdateSessRosterPdu const*>(&aPdu)) return p->m_wCount;
    ADD_FAILURE() << "not a list update";
    return 0;
}

// Guards the lower edge of the count check: if it assumed more bytes per record than the minimum,
// for example 17 for a resource of 16, three minimal records would be refused although they fit.
TEST(OrvoSvrListUpdatePduTest, CountsOfTheSmallestRecordsThatFitDecode) {
    for (ListShape const& shape : Shapes()) {
        SCOPED_TRACE(shape.type);
        std::string bytes =
            ListHead(shape.type, 3).Raw(shape.minimalRecord + shape.minimalRecord + shape.minimalRecord);
        COwnedBlock block(bytes);
        int rv = -1;
        rttest::CDecodedPdu decoded = rttest::DecodeWithFactory(block.Get(), rv);
        // Stops here on failure, as decoded would be null and is dereferenced next.
        ASSERT_EQ(rv, RT_OK);
        EXPECT_EQ(decoded->GetType(), shape.type);
        EXPECT_EQ(DecodedCount(*decoded), 3u);
        // The three records use up the block exactly.
        EXPECT_EQ(block.Get().GetChainedLength(), 0u);
    }
}

TEST(OrvoSvrListUpdatePduTest, CountsBeyondTheBlockFailBeforeAllocating) {
    for (ListShape const& shape : Shapes()) {
        // One record is present, so 2 is the smallest count that is too large. 0x8000 would turn
        // negative in a signed 16-bit variable and 0xFFFF is the largest the field can hold.
        for (unsigned count : {2u, 0x8000u, 0xFFFFu}) {
            SCOPED_TRACE(std::to_string(shape.type) + " count " + std::to_string(count));
            COwnedBlock block(ListHead(shape.type, count).Raw(shape.minimalRecord));
            // Reset after the block is built, so that only what the decode allocates is measured.
            rttest::g_largestAllocation = 0;
            int rv = -1;
            rttest::CDecodedPdu decoded = rttest::DecodeWithFactory(block.Get(), rv);
            EXPECT_EQ(rv, RT_ERROR_FAILURE);
            EXPECT_EQ(decoded, nullptr);
            // An array of 0x8000 records would need at least 32768 bytes even at one byte each, so
            // allocating first and checking later shows up here.
            EXPECT_LT(rttest::g_largestAllocation.load(), 4096u);
        }
    }
}

// Each message gets one complete record, so the count check passes and the decode reaches the
// array allocation.
TEST(OrvoSvrListUpdatePduTest, AFailedArrayAllocationAnswers10007AndNamesTheMember) {
    struct Case {
        unsigned type;
        char const* member;
    } const cases[] = {{108, "m_pResources"},      {125, "m_pResources"},      {109, "m_pChannels"},
                       {214, "m_pChannels"},       {110, "m_pRosters"},        {111, "m_pPriviledges"},
                       {129, "m_pSubConferences"}, {130, "m_pSubConferences"}, {207, "m_pRosters"}};
    std::vector<ListShape> const shapes = Shapes();
    rttest::CLogCapture log;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        std::string record;
        // Finds the minimal record by message type, so the order of Shapes() does not matter.
        for (ListShape const& shape : shapes)
            if (shape.type == c.type) record = shape.minimalRecord;
        // Data blocks come from nothrow allocations too: the block is made beforehand.
        COwnedBlock block(ListHead(c.type, 1).Raw(record));
        // On only during the decode and off before the checks, so that allocations made by the
        // test framework or the log are not hit.
        rttest::g_failNothrowArrays = true;
        int rv = -1;
        rttest::CDecodedPdu decoded = rttest::DecodeWithFactory(block.Get(), rv);
        rttest::g_failNothrowArrays = false;
        EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
        EXPECT_EQ(decoded, nullptr);
    }
    // Read once after the loop. Types 110 and 207 both use the name m_pRosters and look for the
    // same text.
    std::string const text = log.Text();
    for (Case const& c : cases)
        EXPECT_NE(text.find(std::string("Assert failed: ") + c.member + "\n"), std::string::npos) << c.member;
    EXPECT_NE(text.find("COrvoSvrPduBase::DecodePdu, decode pdu failed, pduType=207"), std::string::npos);
}

TEST(OrvoSvrListUpdatePduTest, ADecodedListOwnsItsRecordsAndABuiltOneBorrowsThem) {
    std::string const bytes = Cases()[8].bytes;  // 110 with three rosters
    COwnedBlock block(bytes);
    int rv = -1;
    rttest::CDecodedPdu decoded = rttest::DecodeWithFactory(block.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    // A cast to a reference throws if the factory made some other class, which ends the test
    // instead of reading a wrong object.
    auto& list = dynamic_cast<COrvoSvrUpdateRosterPdu&>(*decoded);
    ASSERT_EQ(list.m_wCount, 3u);
    EXPECT_NE(list.m_pRosters, g_rosters);
    EXPECT_EQ(list.m_pRosters[1].GetRecord().GetName(), "bob");
    // Releasing frees the three records and the array once (ASan reports a second free or a leak).
    decoded.reset();

    CUpdateRoster mine[] = {CUpdateRoster(RosterNamed("x"), UPDATE_TYPE_ADD),
                            CUpdateRoster(RosterNamed("y"), UPDATE_TYPE_DELETE)};
    {
        // In a scope of its own, so that its destructor has run before the array is looked at
        // again. The pointer check shows that no copy is made, which is why mine has to live
        // longer than the message.
        COrvoSvrUpdateRosterPdu built(kA, kB, 2, mine);
        EXPECT_EQ(built.m_pRosters, mine);
        int encoded = -1;
        rttest::EncodeToBytes(built, encoded);
        EXPECT_EQ(encoded, RT_OK);
    }
    // Reads the records after the message is gone; they must be neither released nor changed by
    // it.
    EXPECT_EQ(mine[0].GetRecord().GetName(), "x");
    EXPECT_EQ(mine[1].GetRecord().GetName(), "y");
}

// Covers the switch from a borrowed to an owned array within one object: the message must drop the
// old pointer without freeing it, and free only what it allocated itself.
TEST(OrvoSvrListUpdatePduTest, DecodingIntoABuiltMessageForgetsTheBorrowedArray) {
    CUpdateRoster mine[] = {CUpdateRoster(RosterNamed("x"), UPDATE_TYPE_ADD)};
    COrvoSvrUpdateRosterPdu message(kA, kB, 1, mine);

    // A failed decode leaves no array; the caller's stays untouched (freeing it would fail under ASan).
    COwnedBlock cut(Cases()[8].bytes.substr(0, 40));
    // The 40 bytes hold the header, a count of 3 and the first 6 bytes of a record. Pointer and
    // count must be reset together, otherwise a later reader would walk a null or foreign array.
    EXPECT_EQ(message.Decode(cut.Get()), RT_ERROR_FAILURE);
    EXPECT_EQ(message.m_pRosters, nullptr);
    EXPECT_EQ(message.m_wCount, 0u);

    // The same object can be decoded into again after a failure. The block starts at the type
    // field, so Decode reads the header too.
    COwnedBlock whole(Cases()[8].bytes);
    EXPECT_EQ(message.Decode(whole.Get()), RT_OK);
    EXPECT_EQ(message.m_wCount, 3u);
    EXPECT_NE(message.m_pRosters, mine);
    EXPECT_EQ(mine[0].GetRecord().GetName(), "x");
}

// A null array with a count above zero must be refused, not followed. The three messages come from
// three class families.
TEST(OrvoSvrListUpdatePduTest, ACountWithoutItsArrayIsNotEncoded) {
    COrvoSvrUpdateConfResourcePdu resources(kA, kB, 2, nullptr);
    COrvoSvrUpdateSessRosterPdu sessRosters(kA, kB, CSessionKey(RT_SESS_TYPE_CHAT, 1), 1, nullptr);
    COrvoSvrUpdateSubConferenceIndicationPdu subs(kA, kB, 3, nullptr);
    for (COrvoSvrPduBase* pdu : std::vector<COrvoSvrPduBase*>{&resources, &sessRosters, &subs}) {
        SCOPED_TRACE(pdu->GetType());
        // 256 bytes are more than a header, key and count need, so the failure cannot come from
        // lack of room.
        CRtMessageBlock block(256);
        EXPECT_EQ(pdu->Encode(block), RT_ERROR_FAILURE);
        // GetLength must not touch the null array either: the most it may answer is the fixed
        // part, 38 bytes with a session key and 34 without.
        EXPECT_LE(pdu->GetLength(), 38);
    }
}

}  // namespace
