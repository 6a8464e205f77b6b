/*
 * Checks how client messages travel as bytes, in both directions, against layouts written out by
 * hand. One table pairs a function that builds a message with the bytes expected for it; the main
 * tests walk that table, encoding the built message, or decoding the bytes and comparing the
 * result field by field with a freshly built one. The same bytes are then split, cut short or
 * extended to probe the edges. Further tests feed in malformed input, failed allocations and
 * blocks whose owners are already gone. A new message type needs a table entry, and an
 * ExpectSameBody overload unless the one for its base class compares all its fields.
 */
#include "GcPdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "AllocationHook.h"
#include "LogCapture.h"
#include "PduWire.h"

namespace {

using rttest::COwnedBlock;
using rttest::CSplitBlock;
using rttest::CWireBytes;

// Site id first, user id second. The bytes of 10103 spell this user out as 42 and then 1001, so a
// swap of the two in the encoder shows.
CCmUserID const kUser(42, 1001);

TransportAddress Address(char const* aIp, unsigned short aPort, Net_Protocol_Type aProtocol) {
    TransportAddress address;
    address.ip = aIp;
    address.port = aPort;
    address.protocol = aProtocol;
    return address;
}

// The three addresses differ in IP, port and protocol at once, so an answer that swaps two of
// them, or mixes fields between them, cannot compare equal. One uses a host name instead of a
// dotted address, because the field is a plain string on the wire.
TransportAddress const kSrcA = Address("10.0.0.1", 443, NET_PROTOCOL_TCP);
TransportAddress const kSrcB = Address("srv.example", 8080, NET_PROTOCOL_SSL);
TransportAddress const kTop = Address("10.9.9.9", 1270, NET_PROTOCOL_UDP);
// Sent without a protocol, so one reads back as NET_PROTOCOL_NONE.
TransportAddress const kImFirst = Address("0.0.0.0", 5222, NET_PROTOCOL_NONE);
TransportAddress const kImSecond = Address("10.1.1.1", 5223, NET_PROTOCOL_NONE);

// An address as the answers carry it: u16 port, IP string, then the u32 protocol when it travels.
std::string Addr(TransportAddress const& aAddress) {
    // The protocol goes out as 32 bits whatever the width of the enum in memory. With an empty IP
    // an address still takes eight bytes: two for the port, two for the string length and four for
    // the protocol.
    return CWireBytes().U16(aAddress.port).Str(aAddress.ip).U32(aAddress.protocol);
}
std::string AddrNoProtocol(TransportAddress const& aAddress) {
    // The layout of 10104 and 10106, which leave the protocol out. The addresses expected back
    // from them must therefore hold NET_PROTOCOL_NONE, or the comparison after decoding fails.
    return CWireBytes().U16(aAddress.port).Str(aAddress.ip);
}
std::string User(CCmUserID const& aUser) {
    return CWireBytes().U32(aUser.GetSiteId()).U32(aUser.GetUserId());
}

std::string Flatten(CRtMessageBlock const* aChain) {
    // A missing block and an empty one both give an empty string, so comparisons made through this
    // helper treat them as equal. That lets a message built without a block match its decoded
    // form.
    return aChain ? aChain->FlattenChained() : std::string();
}

CGcCpRqstBody SampleBody() {
    // Almost every field gets its own value, so two neighbours of the same width read in the wrong
    // order are noticed. 0x0102 and 0x0304 show the byte order, -2 and 0xFFFFFFFF the signed and
    // unsigned extremes, and the empty third text a string of length zero in the middle. Any
    // change here must be repeated in SampleBodyBytes.
    CGcCpRqstBody body;
    body.m_wWord1 = 0x0102;
    body.m_strText1 = "t1";
    body.m_strText2 = "t2";
    body.m_strText3 = "";
    body.m_strText4 = "t4";
    body.m_userID = kUser;
    body.m_strText5 = "t5";
    body.m_nWord2 = -2;
    body.m_wWord3 = 0x0304;
    body.m_dwWord4 = 5;
    body.m_dwWord5 = 6;
    body.m_dwWord6 = 0xA0B0C0D0;
    body.m_strText6 = "t6";
    body.m_strText7 = "t7";
    body.m_dwWord7 = 7;
    body.m_wWord8 = 8;
    body.m_dwWord9 = 0xFFFFFFFF;
    return body;
}

// The body of 10101 in wire order.
std::string SampleBodyBytes() {
    // The values are typed in again instead of being read from SampleBody, so the order and width
    // of each field are stated independently of the message class. 10107 and 10109 carry the same
    // body, and the latter puts its own fields behind it.
    return CWireBytes()
        .U16(0x0102)
        .Str("t1")
        .Str("t2")
        .Str("")
        .Str("t4")
        .Raw(User(kUser))
        .Str("t5")
        .I32(-2)
        .U16(0x0304)
        .U32(5)
        .U32(6)
        .U32(0xA0B0C0D0)
        .Str("t6")
        .Str("t7")
        .U32(7)
        .U16(8)
        .U32(0xFFFFFFFF);
}

CConfDetailInfo SampleDetail() {
    CConfDetailInfo detail;
    detail.ID = "123456789";
    detail.cluster = "cl";
    detail.name = "weekly";
    detail.pass = "pw";
    // Travels as the full 32 bits 0x80000000, the value SampleDetailBytes spells out, so the top
    // bit has to survive the trip.
    detail.flag = CONF_OPTION_JOIN;
    detail.attendee = 7;
    detail.start = 100;
    detail.duration = 3600;
    detail.type = 2;
    detail.license = "lic";
    detail.area = "a1";
    // The extend field is not set here. It still travels, as the empty string between the area and
    // this one, so leaving it out would shift whatever follows.
    detail.mainID = "m";
    detail.siteId = 42;
    return detail;
}

std::string SampleDetailBytes() {
    // Mirrors SampleDetail field by field. The list of resources comes last as a count, and with a
    // count of zero nothing follows it before the user id of 10111.
    return CWireBytes()
        .Str("123456789")
        .Str("cl")
        .Str("weekly")
        .Str("pw")
        .U32(0x80000000)
        .U16(7)
        .U32(100)
        .U32(3600)
        .U32(2)
        .Str("lic")
        .Str("a1")
        .Str("")
        .Str("m")
        .U32(42)
        .U32(0);  // no resources
}

IspPingServersInfo Isp(char const* aName, std::vector<PingServerInfo> aServers) {
    IspPingServersInfo info;
    info.isp = aName;
    info.servers = aServers;
    return info;
}

// EXPECT rather than ASSERT, so one run reports all the fields that differ. When a read slips, the
// first one reported usually marks where it went wrong.
void ExpectSame(CGcCpRqstBody const& a, CGcCpRqstBody const& b) {
    EXPECT_EQ(a.m_wWord1, b.m_wWord1);
    EXPECT_EQ(a.m_strText1, b.m_strText1);
    EXPECT_EQ(a.m_strText2, b.m_strText2);
    EXPECT_EQ(a.m_strText3, b.m_strText3);
    EXPECT_EQ(a.m_strText4, b.m_strText4);
    EXPECT_EQ(a.m_userID, b.m_userID);
    EXPECT_EQ(a.m_strText5, b.m_strText5);
    EXPECT_EQ(a.m_nWord2, b.m_nWord2);
    EXPECT_EQ(a.m_wWord3, b.m_wWord3);
    EXPECT_EQ(a.m_dwWord4, b.m_dwWord4);
    EXPECT_EQ(a.m_dwWord5, b.m_dwWord5);
    EXPECT_EQ(a.m_dwWord6, b.m_dwWord6);
    EXPECT_EQ(a.m_strText6, b.m_strText6);
    EXPECT_EQ(a.m_strText7, b.m_strText7);
    EXPECT_EQ(a.m_dwWord7, b.m_dwWord7);
    EXPECT_EQ(a.m_wWord8, b.m_wWord8);
    EXPECT_EQ(a.m_dwWord9, b.m_dwWord9);
}

// Case picks one of these overloads at compile time from the message type. Types without their
// own, such as CGcClientPduQyPingRqst or CGcClientPduSDGroupPingRspn, bind to the overload of a
// base class. A field added to such a type stays uncompared until it gets an overload.
void ExpectSameBody(CGcClientPduCpRqst const& a, CGcClientPduCpRqst const& b) {
    ExpectSame(a.m_body, b.m_body);
}
void ExpectSameBody(CGcClientPduCpRqst_BoxVersion const& a, CGcClientPduCpRqst_BoxVersion const& b) {
    ExpectSame(a.m_body, b.m_body);
    EXPECT_EQ(a.m_strText8, b.m_strText8);
    EXPECT_EQ(a.m_strText9, b.m_strText9);
    EXPECT_EQ(a.m_strText10, b.m_strText10);
    EXPECT_EQ(a.m_dwWord10, b.m_dwWord10);
    // Compared by content, not by pointer: the decoded message holds a block of its own, which may
    // also be divided into segments differently.
    EXPECT_EQ(Flatten(a.GetBlock()), Flatten(b.GetBlock()));
}
void ExpectSameBody(CGcClientPduCpRspn const& a, CGcClientPduCpRspn const& b) {
    EXPECT_EQ(a.m_strText1, b.m_strText1);
    EXPECT_EQ(a.m_strText2, b.m_strText2);
    EXPECT_EQ(a.m_firstAddress, b.m_firstAddress);
    EXPECT_EQ(a.m_secondAddress, b.m_secondAddress);
    EXPECT_EQ(a.m_result, b.m_result);
}
void ExpectSameBody(CGcClientPduImPingRqst const& a, CGcClientPduImPingRqst const& b) {
    EXPECT_EQ(a.m_clusterID, b.m_clusterID);
    EXPECT_EQ(a.m_userID, b.m_userID);
}
void ExpectSameBody(CGcClientPduImPingRspn const& a, CGcClientPduImPingRspn const& b) {
    EXPECT_EQ(a.m_result, b.m_result);
    EXPECT_EQ(a.m_userID, b.m_userID);
    EXPECT_EQ(a.m_firstAddress, b.m_firstAddress);
    EXPECT_EQ(a.m_secondAddress, b.m_secondAddress);
}
void ExpectSameBody(CGcClientPduCpRspn_MultiAddress const& a, CGcClientPduCpRspn_MultiAddress const& b) {
    EXPECT_EQ(a.m_strText1, b.m_strText1);
    EXPECT_EQ(a.m_strText2, b.m_strText2);
    EXPECT_EQ(a.m_srcServers, b.m_srcServers);
    EXPECT_EQ(a.m_topServer, b.m_topServer);
    EXPECT_EQ(a.m_result, b.m_result);
}
void ExpectSameBody(CGcClientPduConfPingRspn const& a, CGcClientPduConfPingRspn const& b) {
    // The cast selects the base overload for the shared fields. Without it both arguments would
    // match this very function best, and it would call itself without end.
    ExpectSameBody(static_cast<CGcClientPduCpRspn_MultiAddress const&>(a), b);
    EXPECT_EQ(a.m_serverID, b.m_serverID);
}
void ExpectSameBody(CGcClientPduConfPingRqst const& a, CGcClientPduConfPingRqst const& b) {
    CConfDetailInfo const& x = a.GetConfDetailInfo();
    CConfDetailInfo const& y = b.GetConfDetailInfo();
    EXPECT_EQ(x.ID, y.ID);
    EXPECT_EQ(x.cluster, y.cluster);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.pass, y.pass);
    EXPECT_EQ(x.flag, y.flag);
    EXPECT_EQ(x.attendee, y.attendee);
    EXPECT_EQ(x.start, y.start);
    EXPECT_EQ(x.duration, y.duration);
    EXPECT_EQ(x.type, y.type);
    EXPECT_EQ(x.license, y.license);
    EXPECT_EQ(x.area, y.area);
    EXPECT_EQ(x.extend, y.extend);
    EXPECT_EQ(x.mainID, y.mainID);
    EXPECT_EQ(x.siteId, y.siteId);
    // Just the number of entries is compared. The sample detail has none, so for it a count of
    // zero says everything.
    EXPECT_EQ(x.resources.size(), y.resources.size());
    EXPECT_EQ(a.GetUserID(), b.GetUserID());
    EXPECT_EQ(a.GetUserArea(), b.GetUserArea());
    EXPECT_EQ(a.GetRole(), b.GetRole());
    EXPECT_EQ(a.GetServerType(), b.GetServerType());
    EXPECT_EQ(a.GetMainConferenceServerID(), b.GetMainConferenceServerID());
}
void ExpectSameBody(CGcClientPduSDGroupPingRqst const& a, CGcClientPduSDGroupPingRqst const& b) {
    EXPECT_EQ(a.m_strText1, b.m_strText1);
    EXPECT_EQ(a.m_strText2, b.m_strText2);
    EXPECT_EQ(a.m_userID, b.m_userID);
    EXPECT_EQ(a.m_strText3, b.m_strText3);
    EXPECT_EQ(a.m_strText4, b.m_strText4);
    EXPECT_EQ(a.m_strText5, b.m_strText5);
    EXPECT_EQ(Flatten(a.GetGroupBlock()), Flatten(b.GetGroupBlock()));
}
// This request consists of its type alone. The overload must exist all the same, because Case
// calls one for whichever message type it is given; the type itself is checked by the decoding
// test.
void ExpectSameBody(CGcClientPduGetClientPublicAddressRqst const&,
                    CGcClientPduGetClientPublicAddressRqst const&) {}
void ExpectSameBody(CGcClientPduGetClientPublicAddressRspn const& a,
                    CGcClientPduGetClientPublicAddressRspn const& b) {
    EXPECT_EQ(a.m_publicAddress, b.m_publicAddress);
}
void ExpectSameBody(CGcClientPduGetPingServerAddressRqst const& a,
                    CGcClientPduGetPingServerAddressRqst const& b) {
    EXPECT_EQ(a.m_dwWord, b.m_dwWord);
}
void ExpectSameBody(CGcClientPduGetPingServerAddressRspn const& a,
                    CGcClientPduGetPingServerAddressRspn const& b) {
    EXPECT_EQ(a.m_first.isp, b.m_first.isp);
    EXPECT_EQ(a.m_first.servers, b.m_first.servers);
    EXPECT_EQ(a.m_second.isp, b.m_second.isp);
    EXPECT_EQ(a.m_second.servers, b.m_second.servers);
    EXPECT_EQ(a.m_nWord, b.m_nWord);
}

using PduPtr = std::unique_ptr<CGcPduBase, void (*)(CGcPduBase*)>;

// Runs the decoder and wraps what it hands out, so that the caller's reference is released when
// the pointer goes. The pointer starts as null and stays so in the failure tests, which check
// exactly that. The result code comes back through aResult, since a null pointer alone does not
// tell an unknown type from a damaged message.
PduPtr Decoded(CRtMessageBlock& aBlock, int& aResult) {
    CGcPduBase* pdu = nullptr;
    aResult = CGcClientPduDecoder::DecodePdu(aBlock, pdu);
    return PduPtr(pdu, [](CGcPduBase* aHeld) {
        if (aHeld) aHeld->ReleaseReference();
    });
}

// One message as its sender builds it and the bytes its layout prescribes; behind the first
// `fields` bytes comes the appended block, if the member has one.
struct MessageCase {
    std::string name;
    // Builds a new message on each call. The unique_ptr deletes it directly and does not go
    // through ReleaseReference, unlike the messages that come from Decoded, so no further
    // reference to it should be left behind.
    std::function<std::unique_ptr<CGcPduBase>()> make;
    std::string bytes;
    size_t fields;
    // Takes the built message first and the decoded one second. Both are cast by reference to the
    // concrete type, so a message of another class throws std::bad_cast instead of being compared.
    std::function<void(CGcPduBase const&, CGcPduBase const&)> sameBody;
    // The appended block of a decoded message; null for members without one.
    std::function<std::string(CGcPduBase const&)> appended;
};

// For messages without an appended block: the fields make up all the bytes, and the empty appended
// function is what the tests look at to tell the two sorts apart.
template <class PduT>
MessageCase Case(std::string aName, std::function<PduT*()> aMake, std::string const& aBytes) {
    return MessageCase{aName,
                       [aMake] { return std::unique_ptr<CGcPduBase>(aMake()); },
                       aBytes,
                       aBytes.size(),
                       [](CGcPduBase const& aMade, CGcPduBase const& aDecoded) {
                           ExpectSameBody(dynamic_cast<PduT const&>(aMade),
                                          dynamic_cast<PduT const&>(aDecoded));
                       },
                       nullptr};
}

template <class PduT>
MessageCase CaseWithBlock(std::string aName, std::function<PduT*()> aMake, std::string const& aFields,
                          std::string const& aBlock, CRtMessageBlock* (PduT::*aGet)() const) {
    // Case first sets fields to the length of everything, block included. It is then lowered to
    // the part in front of the block, which is what GetLength and the first encoded segment are
    // compared with.
    MessageCase c = Case<PduT>(aName, aMake, aFields + aBlock);
    c.fields = aFields.size();
    // Holds the member pointer by value, so the entry can read the block long after this function
    // has returned.
    c.appended = [aGet](CGcPduBase const& aPdu) {
        return Flatten((dynamic_cast<PduT const&>(aPdu).*aGet)());
    };
    return c;
}

std::vector<PingServerInfo> const kServers = {{"1.1.1.1", "east"}, {"", "x"}};
// The zero byte in the middle shows that the block is handled by length and not as a C string,
// which would end after "opaque".
char const kBoxBlock[] = "opaque\x00tail";
char const kGroupBlock[] = "group-list";

std::string BoxBlock() {
    // The array has 12 bytes: six, the embedded zero, four, and the closing zero. Leaving out the
    // last gives 11. This needs the array itself; a pointer would make sizeof return the size of
    // the pointer.
    return std::string(kBoxBlock, sizeof(kBoxBlock) - 1);
}

std::vector<MessageCase> const& Cases() {
    // Built on the first call, which comes from a running test, so the constants above are ready
    // by then. Names should stay unique, since Find returns the first match and the traces show
    // little else to tell the entries apart.
    static std::vector<MessageCase> const cases = {
        Case<CGcClientPduCpRqst>(
            "cp_rqst_10101", [] { return new CGcClientPduCpRqst(SampleBody()); },
            CWireBytes().U16(10101).Raw(SampleBodyBytes())),
        Case<CGcClientPduCpRspn>(
            "cp_rspn_10102", [] { return new CGcClientPduCpRspn("a", "bc", kSrcA, kTop, -7); },
            CWireBytes().U16(10102).Str("a").Str("bc").Raw(Addr(kSrcA)).Raw(Addr(kTop)).I32(-7)),
        Case<CGcClientPduImPingRqst>(
            "im_ping_rqst_10103", [] { return new CGcClientPduImPingRqst("cluster-1", kUser); },
            CWireBytes().U16(10103).Str("cluster-1").U32(42).U32(1001)),
        Case<CGcClientPduImPingRspn>(
            "im_ping_rspn_10104",
            [] {
                // This redirect code is 8005 on the wire, while the constant of the same name in
                // the conference answer 10112 is 40101. The expected bytes use the plain numbers,
                // so a changed constant is noticed.
                return new CGcClientPduImPingRspn(CGcClientPduImPingRspn::RESULT_REDIRECT, kUser, kImFirst,
                                                  kImSecond);
            },
            CWireBytes()
                .U16(10104)
                .I32(8005)
                .Raw(User(kUser))
                .Raw(AddrNoProtocol(kImFirst))
                .Raw(AddrNoProtocol(kImSecond))),
        Case<CGcClientPduQyPingRqst>(
            "qy_ping_rqst_10105", [] { return new CGcClientPduQyPingRqst("", CCmUserID(1, 2)); },
            CWireBytes().U16(10105).Str("").U32(1).U32(2)),
        Case<CGcClientPduQyPingRspn>(
            "qy_ping_rspn_10106",
            [] { return new CGcClientPduQyPingRspn(0, kUser, kImSecond, TransportAddress()); },
            CWireBytes().U16(10106).I32(0).Raw(User(kUser)).Raw(AddrNoProtocol(kImSecond)).U16(0).Str("")),
        Case<CGcClientPduCpRqst_MultiAddress>(
            "cp_rqst_multi_10107", [] { return new CGcClientPduCpRqst_MultiAddress(SampleBody()); },
            CWireBytes().U16(10107).Raw(SampleBodyBytes())),
        Case<CGcClientPduCpRspn_MultiAddress>(
            "cp_rspn_multi_10108",
            [] {
                return new CGcClientPduCpRspn_MultiAddress("x", "", {kSrcA, kSrcB}, kTop, 3);
            },
            CWireBytes()
                .U16(10108)
                .Str("x")
                .Str("")
                .U32(2)
                .Raw(Addr(kSrcA))
                .Raw(Addr(kSrcB))
                .Raw(Addr(kTop))
                .I32(3)),
        Case<CGcClientPduCpRspn_MultiAddress>(
            "cp_rspn_multi_empty", [] { return new CGcClientPduCpRspn_MultiAddress; },
            CWireBytes().U16(10108).Str("").Str("").U32(0).U16(0).Str("").U32(0).I32(0)),
        CaseWithBlock<CGcClientPduCpRqst_BoxVersion>(
            "cp_rqst_box_10109",
            [] {
                // Goes out of scope as soon as the message is built, well before it is encoded.
                // The message must therefore keep hold of the block's contents by itself.
                COwnedBlock block(BoxBlock());
                return new CGcClientPduCpRqst_BoxVersion(SampleBody(), "t8", "", "t10", 10, block.Get());
            },
            CWireBytes().U16(10109).Raw(SampleBodyBytes()).Str("t8").Str("").Str("t10").U32(10), BoxBlock(),
            &CGcClientPduCpRqst_BoxVersion::GetBlock),
        CaseWithBlock<CGcClientPduCpRqst_BoxVersion>(
            "cp_rqst_box_no_block", [] { return new CGcClientPduCpRqst_BoxVersion; },
            CWireBytes()
                .U16(10109)
                .U16(0)
                .Str("")
                .Str("")
                .Str("")
                .Str("")
                .U32(0)
                .U32(0)
                .Str("")
                .I32(0)
                .U16(0)
                .U32(0)
                .U32(0)
                .U32(0)
                .Str("")
                .Str("")
                .U32(0)
                .U16(0)
                .U32(0)
                .Str("")
                .Str("")
                .Str("")
                .U32(0),
            "", &CGcClientPduCpRqst_BoxVersion::GetBlock),
        Case<CGcClientPduConfPingRqst>(
            "conf_ping_rqst_10111",
            [] {
                // The role has its top and its lowest bit set, so losing either end shows. The
                // server type takes 16 bits and is 1 here, and the conference server id behind it
                // takes 32.
                return new CGcClientPduConfPingRqst(SampleDetail(), kUser, "area-51", 0x80000001,
                                                    CGcClientPduConfPingRqst::SERVER_TYPE_CONFERENCE, 77);
            },
            CWireBytes()
                .U16(10111)
                .Raw(SampleDetailBytes())
                .Raw(User(kUser))
                .Str("area-51")
                .U32(0x80000001)
                .U16(1)
                .U32(77)),
        Case<CGcClientPduConfPingRspn>(
            "conf_ping_rspn_10112",
            [] {
                return new CGcClientPduConfPingRspn("", "z", {kSrcB}, kTop,
                                                    CGcClientPduConfPingRspn::RESULT_REDIRECT, 0xDEADBEEF);
            },
            CWireBytes()
                .U16(10112)
                .Str("")
                .Str("z")
                .U32(1)
                .Raw(Addr(kSrcB))
                .Raw(Addr(kTop))
                .I32(40101)
                .U32(0xDEADBEEF)),
        CaseWithBlock<CGcClientPduSDGroupPingRqst>(
            "sd_group_ping_rqst_10113",
            [] {
                COwnedBlock group(kGroupBlock);
                return new CGcClientPduSDGroupPingRqst("s1", "s2", kUser, "s3", "", "s5", group.Get());
            },
            CWireBytes().U16(10113).Str("s1").Str("s2").Raw(User(kUser)).Str("s3").Str("").Str("s5"),
            kGroupBlock, &CGcClientPduSDGroupPingRqst::GetGroupBlock),
        Case<CGcClientPduSDGroupPingRspn>(
            "sd_group_ping_rspn_10114",
            [] {
                return new CGcClientPduSDGroupPingRspn("p", "q", {kSrcA, kTop}, kSrcB, 40208, 9);
            },
            CWireBytes()
                .U16(10114)
                .Str("p")
                .Str("q")
                .U32(2)
                .Raw(Addr(kSrcA))
                .Raw(Addr(kTop))
                .Raw(Addr(kSrcB))
                .I32(40208)
                .U32(9)),
        Case<CGcClientPduGetClientPublicAddressRqst>(
            "public_address_rqst_10115", [] { return new CGcClientPduGetClientPublicAddressRqst; },
            std::string("\x83\x27", 2)),
        Case<CGcClientPduGetClientPublicAddressRspn>(
            "public_address_rspn_10116",
            [] { return new CGcClientPduGetClientPublicAddressRspn("203.0.113.5"); },
            CWireBytes().U16(10116).Str("203.0.113.5")),
        Case<CGcClientPduGetPingServerAddressRqst>(
            "ping_server_rqst_10117", [] { return new CGcClientPduGetPingServerAddressRqst; },
            std::string("\x85\x27\x01\x00\x00\x00", 6)),
        Case<CGcClientPduGetPingServerAddressRspn>(
            "ping_server_rspn_10118",
            [] { return new CGcClientPduGetPingServerAddressRspn(Isp("isp-a", kServers), Isp("", {}), -1); },
            CWireBytes()
                .U16(10118)
                .Str("isp-a")
                .U32(2)
                .Str("1.1.1.1")
                .Str("east")
                .Str("")
                .Str("x")
                .Str("")
                .U32(0)
                .I32(-1)),
    };
    return cases;
}

MessageCase const& Find(std::string const& aName) {
    // A linear search is enough for a table this short. An unknown name throws, which fails the
    // test that asked instead of letting it run on the wrong message.
    for (MessageCase const& c : Cases())
        if (c.name == aName) return c;
    throw std::invalid_argument(aName);
}

TEST(GcPduTest, EncodesTheLayoutWithItsExactLength) {
    for (MessageCase const& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CGcPduBase> pdu = c.make();
        int rv = -1;
        unsigned first = 0;
        // The chain is joined for the comparison, while first receives the length of the leading
        // segment alone. For cp_rqst_box_10109 that is the total less the 11 bytes of the block.
        EXPECT_EQ(rttest::EncodeChainToBytes(*pdu, rv, &first), c.bytes);
        EXPECT_EQ(rv, RT_OK);
        // The appended block rides behind the fields, not copied into the block.
        EXPECT_EQ(first, c.fields);
        EXPECT_EQ(static_cast<size_t>(pdu->GetLength()), c.fields);
    }
}

TEST(GcPduTest, DecodesEveryFieldAcrossAnySegmentSplit) {
    for (MessageCase const& c : Cases()) {
        std::unique_ptr<CGcPduBase> made = c.make();
        // Both ends are included, so a message of N bytes is decoded N + 1 times. Somewhere in
        // between, each number and each string length is torn across two segments.
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(c.name + " split " + std::to_string(split));
            // A null deleter does no harm while the pointer is null, because unique_ptr then never
            // calls it. The assignment below brings in the real deleter together with the message.
            PduPtr decoded(nullptr, nullptr);
            int rv = -1;
            {
                CSplitBlock block(c.bytes, split);
                decoded = Decoded(block.Get(), rv);
                ASSERT_EQ(rv, RT_OK);
                // Nothing may be left over, and that includes an appended block, which the message
                // has to take in completely.
                EXPECT_EQ(block.Get().GetChainedLength(), 0u);
            }
            // The received block is gone: whatever the message kept is its own.
            ASSERT_EQ(typeid(*decoded), typeid(*made));
            EXPECT_EQ(decoded->GetType(), made->GetType());
            // Exactly one reference, the one PduPtr gives back. A second would leak the message.
            EXPECT_EQ(decoded->GetReference(), 1u);
            c.sameBody(*made, *decoded);
        }
    }
}

TEST(GcPduTest, EveryCutFailsCleanlyAndACutBlockCarriesWhatIsLeft) {
    for (MessageCase const& c : Cases()) {
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " length " + std::to_string(n));
            COwnedBlock block(c.bytes.substr(0, n));
            int rv = -1;
            PduPtr decoded = Decoded(block.Get(), rv);
            // Reached just by messages with an appended block, since for the others fields equals
            // the full length and n stays below it. The block has no length of its own, so a
            // shorter one is still valid: "group-list" cut after three bytes decodes as "gro", and
            // cut after none as an empty block.
            if (n >= c.fields) {
                ASSERT_EQ(rv, RT_OK);
                EXPECT_EQ(c.appended(*decoded), c.bytes.substr(c.fields, n - c.fields));
                continue;
            }
            // With fewer than two bytes there is no type to read, so the decoder finds no message
            // class at all. From two bytes on the type is known and it is the body that fails.
            EXPECT_EQ(rv, n < 2 ? RT_ERROR_NO_SUCH_PDU : RT_ERROR_FAILURE);
            EXPECT_EQ(decoded, nullptr);
        }
    }
}

TEST(GcPduTest, EncodeIntoTooLittleRoomFails) {
    for (MessageCase const& c : Cases()) {
        std::unique_ptr<CGcPduBase> pdu = c.make();
        // Stops one short of the fields, the first size that would fit. An appended block plays no
        // part here, since it needs no room in this segment.
        for (size_t n = 0; n < c.fields; ++n) {
            SCOPED_TRACE(c.name + " room " + std::to_string(n));
            CRtMessageBlock room(static_cast<unsigned>(n));
            EXPECT_EQ(pdu->Encode(room), RT_ERROR_FAILURE);
            // The appended block must not be linked behind fields that were not completely
            // written, or the caller would be left with half a message.
            EXPECT_EQ(room.GetNext(), nullptr);
            room.DestroyChained();
        }
    }
}

TEST(GcPduTest, BytesAfterTheLastFieldAreLeftUnread) {
    for (MessageCase const& c : Cases()) {
        if (c.appended) continue;  // the appended block runs to the end
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes + "zz");
        int rv = -1;
        PduPtr decoded = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, RT_OK);
        // The two added bytes are still there, so the decoder stops at its last field and does not
        // treat a longer message as an error.
        EXPECT_EQ(block.Get().GetChainedLength(), 2u);
    }
}

TEST(GcPduTest, TypeTenThousandOneHundredTenDecodesAsTheMultiAddressAnswerAndKeepsItsType) {
    MessageCase const& multi = Find("cp_rspn_multi_10108");
    std::string bytes = multi.bytes;
    // The type is the first two bytes, low byte first, so 10110 becomes 7E 27. The body stays that
    // of 10108.
    bytes.replace(0, 2, CWireBytes().U16(10110).Get());
    COwnedBlock block(bytes);
    int rv = -1;
    PduPtr decoded = Decoded(block.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    ASSERT_EQ(typeid(*decoded), typeid(CGcClientPduCpRspn_MultiAddress));
    EXPECT_EQ(decoded->GetType(), 10110);
    // The freshly built message has type 10108 and the decoded one 10110. That does not matter
    // here, because sameBody compares the fields and leaves the type out.
    multi.sameBody(*multi.make(), *decoded);
}

TEST(GcPduTest, TheDecoderRefusesOtherTypesWithoutConsumingThem) {
    // Has to exist before the first decode, since the warnings are looked up after the loop.
    rttest::CLogCapture log;
    // Inside this test the name hides the Case template above. The rows sit on both sides of the
    // known range, and the single byte 0x75 is the low half of 10101: a lone byte must count as no
    // type rather than as part of one.
    struct Case {
        char const* name;
        std::string bytes;
        char const* line;
    } const cases[] = {
        {"empty", "", "type=0\n"},
        {"one_byte", "\x75", "type=0\n"},
        {"type_0", CWireBytes().U16(0).U32(1), "type=0\n"},
        {"below_10099", std::string("\x73\x27", 2), "type=10099\n"},
        {"base_10100", CWireBytes().U16(10100).U32(1), "type=10100\n"},
        {"above_10119", CWireBytes().U16(10119).U32(1), "type=10119\n"},
        {"type_65535", CWireBytes().U16(65535), "type=65535\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes);
        int rv = -1;
        PduPtr decoded = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_NO_SUCH_PDU);
        EXPECT_EQ(decoded, nullptr);
        // The length is unchanged, so the type was looked at without being taken, and a caller
        // could still hand the block to another decoder.
        EXPECT_EQ(block.Get().GetChainedLength(), c.bytes.size());
    }
    std::string const text = log.Text();
    // Each expected line ends with its newline, so a longer number that merely starts with the
    // same digits does not match.
    for (Case const& c : cases)
        EXPECT_NE(
            text.find(std::string(" WARN: CGcClientPduDecoder::DecodePdu, unknown pdu type! ") + c.line),
            std::string::npos)
            << c.line;
}

// The counts aim at different mistakes. 0x20000000 times the eight bytes of the smallest address
// is 2^32, which wraps to 0 in 32 bits, and 0x40000000 times the four bytes of two empty strings
// does the same. With a count of 3 and two addresses sent, the four zero bytes of the result could
// pass for a third port and an empty IP, but no protocol follows.
TEST(GcPduTest, CountsAndLengthsBeyondTheBlockFailBeforeAllocating) {
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"multi_count_max",
         CWireBytes().U16(10108).Str("").Str("").U32(0xFFFFFFFF).Raw(Addr(kSrcA)).Raw(Addr(kTop)).I32(0)},
        {"multi_count_over_by_one",
         CWireBytes().U16(10108).Str("").Str("").U32(3).Raw(Addr(kSrcA)).Raw(Addr(kTop)).I32(0)},
        {"conf_answer_count",
         CWireBytes().U16(10112).Str("").Str("").U32(0x20000000).Raw(Addr(kTop)).I32(0).U32(1)},
        {"group_answer_count", CWireBytes().U16(10114).Str("").Str("").U32(0x10000000).U32(0).U32(0)},
        {"first_isp_count", CWireBytes().U16(10118).Str("isp").U32(0x40000000).Str("a").Str("b").I32(0)},
        {"second_isp_count",
         CWireBytes().U16(10118).Str("isp").U32(0).Str("").U32(0xFFFFFFFF).Str("").Str("").I32(0)},
        {"public_address_length", CWireBytes().U16(10116).U16(0x7000).Raw("203.0.113.5")},
        {"cluster_length", CWireBytes().U16(10103).U16(0xFFFF).U32(1).U32(2)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes);
        // Reset after the input block is built, so that its own memory does not count towards the
        // peak.
        rttest::g_largestAllocation = 0;
        int rv = -1;
        PduPtr decoded = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
        EXPECT_EQ(decoded, nullptr);
        // Leaves room for the message object and small strings. Reserving by the claimed size
        // would go past it: even the smallest false string length, 0x7000, is 28672 bytes.
        EXPECT_LT(rttest::g_largestAllocation.load(), 4096u);
    }
    // Refused before the first entry is read: the lists never grow.
    CGcClientPduCpRspn_MultiAddress multi;
    // Decode is called directly here, because after a failure DecodePdu hands out no message whose
    // list could be inspected. The rows are picked by position, 0 for multi_count_max and 4 for
    // first_isp_count, so new rows belong at the end of the table.
    COwnedBlock multiBlock(cases[0].bytes);
    EXPECT_EQ(multi.Decode(multiBlock.Get()), RT_ERROR_FAILURE);
    EXPECT_TRUE(multi.m_srcServers.empty());
    CGcClientPduGetPingServerAddressRspn servers;
    COwnedBlock serversBlock(cases[4].bytes);
    EXPECT_EQ(servers.Decode(serversBlock.Get()), RT_ERROR_FAILURE);
    EXPECT_TRUE(servers.m_first.servers.empty());
}

TEST(GcPduTest, AMessageThatCannotBeMadeIsReported) {
    rttest::CLogCapture log;
    // The shortest message, nothing but its two type bytes. The length check below thus shows that
    // even the type stays in the block when the object cannot be created.
    COwnedBlock block(Find("public_address_rqst_10115").bytes);
    int rv = -1;
    rttest::g_failNothrowObjects = true;
    PduPtr decoded = Decoded(block.Get(), rv);
    // Switched off before the first check, so that the test framework and the log can allocate
    // normally again.
    rttest::g_failNothrowObjects = false;
    EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(decoded, nullptr);
    EXPECT_EQ(block.Get().GetChainedLength(), 2u);
    EXPECT_NE(log.Text().find(" ERROR: "), std::string::npos);
    EXPECT_NE(log.Text().find("Assert failed: pdu\n"), std::string::npos);
}

TEST(GcPduTest, TheGroupPingOwnsItsBlockAndTheEncodedChainOwnsItsCopy) {
    // The sender's block goes before the request is encoded, the request before the chain is sent.
    auto sender = std::make_unique<COwnedBlock>(kGroupBlock);
    auto request =
        std::make_unique<CGcClientPduSDGroupPingRqst>("s1", "s2", kUser, "s3", "s4", "s5", sender->Get());
    sender.reset();
    // Room for the fields alone, as GetLength does not count the group block. Encoding can succeed
    // only if the block is linked behind as a further segment.
    CRtMessageBlock out(static_cast<unsigned>(request->GetLength()));
    ASSERT_EQ(request->Encode(out), RT_OK);
    ASSERT_NE(out.GetNext(), nullptr);
    // Encoding leaves the request's own block in place, so the same request could be encoded
    // again.
    EXPECT_EQ(Flatten(request->GetGroupBlock()), kGroupBlock);
    request.reset();
    // The request is gone by now, so the linked segment cannot depend on memory the request held.
    EXPECT_EQ(Flatten(out.GetNext()), kGroupBlock);
    // Copied out before the chain is destroyed, because the second half of the test decodes these
    // bytes.
    std::string const bytes = out.FlattenChained();
    out.DestroyChained();

    PduPtr decoded(nullptr, nullptr);
    {
        COwnedBlock received(bytes);
        int rv = -1;
        decoded = Decoded(received.Get(), rv);
        ASSERT_EQ(rv, RT_OK);
    }
    // Read after the received block has gone out of scope, which checks the decoding side for the
    // same independence.
    EXPECT_EQ(Flatten(dynamic_cast<CGcClientPduSDGroupPingRqst&>(*decoded).GetGroupBlock()), kGroupBlock);
}

TEST(GcPduTest, TheConferencePingTellsAHostByTheRoleBit) {
    // Only bit 31 decides. 0xFFFFFFFF is a host and 0x7FFFFFFF is not, though they differ in that
    // bit alone, so comparing the whole role with 0x80000000 would fail on the second row.
    struct Case {
        unsigned role;
        bool host;
    } const cases[] = {{0x80000000u, true}, {0xFFFFFFFFu, true}, {0x7FFFFFFFu, false}, {0, false}};
    for (Case const& c : cases) {
        CGcClientPduConfPingRqst ping(CConfDetailInfo(), kUser, "", c.role, 1, 0);
        EXPECT_EQ(ping.IsHost(), c.host) << c.role;
    }
}

}  // namespace
