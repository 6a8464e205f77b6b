/*
 * Checks the byte layout of the share-data messages and how they fail. Cases() holds one entry for
 * each message form, made of a function that builds the message, its bytes written by hand and its
 * length; four table tests run every entry through encoding, decoding at every split, truncation
 * and too little room. Decoded messages are compared field by field through the ExpectSameBody
 * overloads. The tests after the table deal with what it cannot express: types the factory
 * refuses, counts larger than the data, allocations that fail, and blocks shared between messages.
 */
#include "sdpdu.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "AllocationHook.h"
#include "FlowsStatistics.h"
#include "ListsPduCases.h"
#include "LogCapture.h"
#include "PduSamples.h"
#include "PduWire.h"
#include "SDDataPdu.h"
#include "SDFilePdu.h"
#include "SDNodePdu.h"
#include "SDOwnerPdu.h"

namespace {

using rttest::COwnedBlock;
using rttest::CPduCase;
using rttest::CWireBytes;

// The sample identifiers A, B and C, their headers and the identifier comparison.
using namespace rttest;
using rttest::ExpectSame;

// Every part has a different value, so fields that are swapped or written in the wrong byte order
// show up in the comparison.
GUID const kFileID = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Appends the 16 bytes of kFileID to aBytes itself and returns it, so calls can be chained and the
// caller's object grows. The escapes are octal, so \10 is the byte 8.
CWireBytes& FileID(CWireBytes& aBytes) {
    return aBytes.U32(0x12345678).U16(0x9ABC).U16(0xDEF0).Raw(std::string("\1\2\3\4\5\6\7\10", 8));
}

// Byte i is i * 7 + 3 modulo 256, so neighbouring bytes differ and data taken from a shifted
// position is noticed.
std::string Pattern(size_t aLength) {
    std::string bytes(aLength, '\0');
    for (size_t i = 0; i < aLength; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// The using declaration above brings in the node ID overload from rttest. Without it, the
// overloads declared here would hide that one from the calls below.
void ExpectSame(TransportAddress const& aMade, TransportAddress const& aDecoded) {
    EXPECT_TRUE(aMade == aDecoded) << aDecoded.ip << ":" << aDecoded.port << "/" << aDecoded.protocol;
}
void ExpectSame(GUID const& aMade, GUID const& aDecoded) {
    EXPECT_TRUE(aMade == aDecoded);
}
void ExpectSame(tagFileInfo const& a, tagFileInfo const& b) {
    EXPECT_EQ(a.fileHandle, b.fileHandle);
    ExpectSame(a.fileID, b.fileID);
    EXPECT_EQ(a.fileName, b.fileName);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.blockBeg, b.blockBeg);
    EXPECT_EQ(a.num, b.num);
}
// aMade comes first and is reduced to what the chosen form can carry: 16 bits of the type in the
// long form, 8 in the short one, so 0x1234 is expected back as 0x34. Area and reserved2 must come
// back empty from the short form. reserved1 is not compared, because neither form writes it.
void ExpectSame(CSDGroupInfo const& a, CSDGroupInfo const& b, bool aLong) {
    EXPECT_EQ(a.groupID, b.groupID);
    EXPECT_EQ(aLong ? a.type & 0xFFFF : a.type & 0xFF, b.type);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.p2p, b.p2p);
    EXPECT_EQ(aLong ? a.area : CRtString(), b.area);
    EXPECT_EQ(aLong ? a.reserved2 : CRtString(), b.reserved2);
}

// Joins the chain into one string, so two messages compare equal however their data is split into
// blocks. A null chain counts as no bytes.
std::string Bytes(CRtMessageBlock const* aChain) {
    return aChain ? std::string(aChain->FlattenChained()) : std::string();
}

// A message without an overload of its own is compared through that of its base class, as
// CSDDataPush is through this one. A new message that adds fields to its base needs its own
// overload, or those fields go unchecked.
void ExpectSameBody(CSDDataPullRspn const& a, CSDDataPullRspn const& b) {
    EXPECT_EQ(a.GetFileHandle(), b.GetFileHandle());
    EXPECT_EQ(a.GetBlockID(), b.GetBlockID());
    EXPECT_EQ(a.GetTotalLen(), b.GetTotalLen());
    EXPECT_EQ(a.GetPosition(), b.GetPosition());
    EXPECT_EQ(Bytes(a.GetData()), Bytes(b.GetData()));
}
void ExpectSameBody(CSDDataPullRspnFail const& a, CSDDataPullRspnFail const& b) {
    EXPECT_EQ(a.GetFileHandle(), b.GetFileHandle());
    EXPECT_EQ(a.GetBlockID(), b.GetBlockID());
    EXPECT_EQ(a.GetResult(), b.GetResult());
}
void ExpectSameBody(CSDDataPullAbort const& a, CSDDataPullAbort const& b) {
    EXPECT_EQ(a.GetFileHandle(), b.GetFileHandle());
    EXPECT_EQ(a.GetBlockID(), b.GetBlockID());
    EXPECT_EQ(a.GetFileAbort(), b.GetFileAbort());
}
void ExpectSameBody(CSDDataPullRqst const& a, CSDDataPullRqst const& b) {
    EXPECT_EQ(a.GetFileHandle(), b.GetFileHandle());
    EXPECT_EQ(a.GetBlockID(), b.GetBlockID());
    EXPECT_EQ(a.GetBlockPriority(), b.GetBlockPriority());
}
void ExpectSameBody(CSDDataInfoNotify const& a, CSDDataInfoNotify const& b) {
    EXPECT_EQ(a.GetFileHandle(), b.GetFileHandle());
    EXPECT_EQ(a.GetBlockID(), b.GetBlockID());
    // A fatal check, because the loop below indexes both arrays with the count of the first.
    ASSERT_EQ(a.GetCount(), b.GetCount());
    // The owner array must be null exactly when the count is 0.
    EXPECT_EQ(b.GetOwners() == nullptr, b.GetCount() == 0);
    for (unsigned i = 0; i < a.GetCount(); ++i) {
        ExpectSame(a.GetOwners()[i].nodeID, b.GetOwners()[i].nodeID);
        EXPECT_EQ(a.GetOwners()[i].authorized, b.GetOwners()[i].authorized);
        ExpectSame(a.GetOwners()[i].address, b.GetOwners()[i].address);
    }
}
void ExpectSameBody(CSDDataOwnnNotify const& a, CSDDataOwnnNotify const& b) {
    EXPECT_EQ(a.GetFileHandle(), b.GetFileHandle());
    EXPECT_EQ(a.GetOwn(), b.GetOwn());
    ASSERT_EQ(a.GetCount(), b.GetCount());
    for (unsigned i = 0; i < a.GetCount(); ++i) {
        unsigned made = 0, decoded = 0;
        // GetBlockID returns a result code and hands the ID out through the pointer, so both are
        // checked. The IDs are compared by position: the order in which they were added is part of
        // the message.
        EXPECT_EQ(a.GetBlockID(i, &made), RT_OK);
        EXPECT_EQ(b.GetBlockID(i, &decoded), RT_OK);
        EXPECT_EQ(made, decoded);
    }
}
void ExpectSameBody(CSDFileInfoUpdate const& a, CSDFileInfoUpdate const& b) {
    ASSERT_EQ(a.GetFiles().size(), b.GetFiles().size());
    for (size_t i = 0; i < a.GetFiles().size(); ++i) ExpectSame(a.GetFiles()[i], b.GetFiles()[i]);
}
// Status and flow bytes are compared whatever the kind is. For a kind that does not carry one of
// them, the decoded message must therefore hold the same default as the one that was built.
void ExpectSameBody(CSDNodeInfoUpdate const& a, CSDNodeInfoUpdate const& b) {
    ExpectSame(a.GetUpdateID(), b.GetUpdateID());
    EXPECT_EQ(a.GetKind(), b.GetKind());
    EXPECT_EQ(a.GetP2PStatus(), b.GetP2PStatus());
    EXPECT_EQ(a.GetFlowsBytes(), b.GetFlowsBytes());
}
void ExpectSameBody(CSDJoinPduBase const& a, CSDJoinPduBase const& b) {
    // Join and authentication requests use the short group form, so only the low byte of the type
    // is expected back.
    ExpectSame(a.GetBody().group, b.GetBody().group, false);
    ExpectSame(a.GetBody().address, b.GetBody().address);
    EXPECT_EQ(a.GetBody().capability, b.GetBody().capability);
}
void ExpectSameBody(CSDNodeJoinGroupRspn const& a, CSDNodeJoinGroupRspn const& b) {
    ExpectSame(a.GetLocalID(), b.GetLocalID());
    ExpectSame(a.GetServerID(), b.GetServerID());
    ExpectSame(a.GetThirdID(), b.GetThirdID());
    ExpectSame(a.GetPushAbortID(), b.GetPushAbortID());
    ExpectSame(a.GetFileInfoID(), b.GetFileInfoID());
    EXPECT_EQ(a.GetText(), b.GetText());
    EXPECT_EQ(a.GetResult(), b.GetResult());
    ExpectSame(a.GetAddress(), b.GetAddress());
}
void ExpectSameBody(CSDNodeAuthRspn const& a, CSDNodeAuthRspn const& b) {
    EXPECT_EQ(a.GetGroupID(), b.GetGroupID());
    EXPECT_EQ(a.GetResult(), b.GetResult());
    ExpectSame(a.GetAddress(), b.GetAddress());
}
void ExpectSameBody(CSDFileInfoRqst const& a, CSDFileInfoRqst const& b) {
    EXPECT_EQ(a.GetFileHandle(), b.GetFileHandle());
    ExpectSame(a.GetFileID(), b.GetFileID());
}
void ExpectSameBody(CSDFileInfoRspn const& a, CSDFileInfoRspn const& b) {
    // The casts select the overload for the base class. Without them this function would call
    // itself without end.
    ExpectSameBody(static_cast<CSDFileInfoRqst const&>(a), static_cast<CSDFileInfoRqst const&>(b));
    EXPECT_EQ(a.GetResult(), b.GetResult());
}
void ExpectSameBody(CSDSlaveServerConnectGroupRqst const& a, CSDSlaveServerConnectGroupRqst const& b) {
    ExpectSame(a.GetFirstID(), b.GetFirstID());
    ExpectSame(a.GetSecondID(), b.GetSecondID());
    EXPECT_EQ(a.GetText(), b.GetText());
}
void ExpectSameBody(CSDSlaveServerJoinGroupRqst const& a, CSDSlaveServerJoinGroupRqst const& b) {
    // The one message in the table that uses the long group form, hence true.
    ExpectSame(a.GetGroup(), b.GetGroup(), true);
}
void ExpectSameBody(CSDSlaveServerJoinGroupResp const& a, CSDSlaveServerJoinGroupResp const& b) {
    EXPECT_EQ(a.GetText(), b.GetText());
    EXPECT_EQ(a.GetResult(), b.GetResult());
}
void ExpectSameBody(CSDDataSendItem const& a, CSDDataSendItem const& b) {
    EXPECT_EQ(a.GetFileHandle(), b.GetFileHandle());
    EXPECT_EQ(a.GetBlockID(), b.GetBlockID());
    EXPECT_EQ(a.GetTotalLen(), b.GetTotalLen());
    EXPECT_EQ(a.GetBlockPriority(), b.GetBlockPriority());
    EXPECT_EQ(a.GetSendPos(), b.GetSendPos());
    EXPECT_EQ(a.GetSendLen(), b.GetSendLen());
    EXPECT_EQ(Bytes(a.GetData()), Bytes(b.GetData()));
}

// Cases decode through the share-data factory, which answers 10001 for a block too short to name a type.
template <class PduT, class MakeT>
CPduCase Case(std::string const& aName, MakeT aMake, std::string const& aBytes, int aLength,
              bool aViaFactory = true) {
    // aLength covers the fixed fields only when a message carries data: 48 for a 405 with 4096
    // bytes behind it. aViaFactory is false for types that DecodePdu refuses, such as 418 or 431;
    // those have to be decoded by their own class.
    CPduCase c = rttest::MakePduCase<PduT>(
        aName, aMake, aBytes, aLength,
        [](PduT const& aMade, PduT const& aDecoded) { ExpectSameBody(aMade, aDecoded); }, aViaFactory);
    c.Factory(&rttest::DecodeAs<CSDPduBase, &CSDPduBase::DecodePdu>, RT_ERROR_FAILURE);
    return c;
}

// PduT may be a base class of the message: the push case reads its data as CSDDataPullRspn. The
// cast is to a reference, so a message of another type throws instead of giving empty data.
template <class PduT>
std::string DataOf(COrvoSvrPduBase const& aPdu) {
    return Bytes(dynamic_cast<PduT const&>(aPdu).GetData());
}

// Strings borrowed by the messages below.
std::string const kChunk4096 = Pattern(4096);
std::string const kBlock = Pattern(40);

SDDataAddressItem Owner(uint32_t aWord, unsigned aAuthorized, char const* aHost, unsigned short aPort,
                        Net_Protocol_Type aProtocol) {
    SDDataAddressItem item;
    item.nodeID = Sid(aWord);
    item.authorized = aAuthorized;
    item.address.ip = aHost;
    item.address.port = aPort;
    item.address.protocol = aProtocol;
    return item;
}
// The two owners differ in every field, and the second has no host, so its string is just a length
// of 0.
SDDataAddressItem const g_owners[] = {Owner(0x05000201, 1, "10.1.2.3", 0x1F90, NET_PROTOCOL_TCP),
                                      Owner(0x05000301, 0, "", 7, NET_PROTOCOL_UDP)};

tagFileInfo FileInfo(unsigned aHandle, char const* aName, unsigned aFlag, unsigned aBeg, unsigned aNum) {
    tagFileInfo info;
    info.fileHandle = aHandle;
    info.fileID = kFileID;
    info.fileName = aName;
    info.flag = aFlag;
    info.blockBeg = aBeg;
    info.num = aNum;
    return info;
}

// Fills each field with a different value, so one written in another's place is noticed. reserved1
// is set although no layout below has room for it, which shows that it stays behind.
CSDGroupInfo Group() {
    CSDGroupInfo group(CRtString("conf-1"));
    group.type = 0x1234;  // above 255: the short form keeps 0x34
    group.name = "Weekly";
    group.p2p = 1;
    group.reserved1 = "local only";
    group.area = "north";
    group.reserved2 = "r2";
    return group;
}

TransportAddress Address(char const* aHost, unsigned short aPort, Net_Protocol_Type aProtocol) {
    TransportAddress address;
    address.ip = aHost;
    address.port = aPort;
    address.protocol = aProtocol;
    return address;
}

std::vector<CPduCase> const& Cases() {
    // Built once, on the first call, and shared by the four table tests. By then the constants of
    // this file that the entries use have been constructed.
    static std::vector<CPduCase> const cases = [] {
        CRtString const flowsBytes = [] {
            CFlowsStatistics flows;
            flows.p2pSendBytes = 0x0102030405060708ULL;
            flows.dataPackets = 9;
            CSDNodeInfoUpdate update(kA, kB, kA, CSDNodeInfoUpdate::UPDATE_FLOWS);
            update.SetFlows(flows);
            return update.GetFlowsBytes();
        }();
        CWireBytes flowsWire;
        // The flow record is 40 bytes: four 64-bit byte counters and then two 32-bit packet
        // counters, with the command packets ahead of the data packets.
        flowsWire.U64(0x0102030405060708ULL).U64(0).U64(0).U64(0).U32(0).U32(9);
        // Only the part behind the 32-byte header is used below. The case replaces the header with
        // one addressed to C, because the destination in the body wins.
        CWireBytes owners = Head(408).Sid(kWordC).U32(11).U32(12).U16(2);
        // Port comes before host in an owner record. Protocols are written as numbers: 2 for TCP,
        // 1 for UDP and 0 for none.
        owners.Sid(0x05000201).U32(1).U16(0x1F90).Str("10.1.2.3").U8(2);
        owners.Sid(0x05000301).U32(0).U16(7).Str("").U8(1);
        // A record is 4 bytes of handle, 16 of file ID, the name with a 2-byte length, and three
        // 4-byte numbers. That makes 39 bytes for a.txt and 34 for the unnamed file, after a
        // 4-byte count.
        CWireBytes files = Head(410).U32(2);
        FileID(files.U32(7)).Str("a.txt").U32(1).U32(1).U32(64);
        FileID(files.U32(8)).Str("").U32(4).U32(0).U32(0);
        CWireBytes rqst418 = Head(418).U32(7);
        FileID(rqst418);
        CWireBytes rspn423 = Head(423).U32(7);
        FileID(rspn423).I32(-4);
        // The type takes a single byte in this form, so only 0x34 of 0x1234 is written.
        CWireBytes join = EmptyHead(413).Str("conf-1").U8(0x34).Str("Weekly").U32(1);
        // Here the host comes before the port, the other way round from an owner record.
        join.Str("192.168.0.9").U16(4443).U8(2).U32(100);
        CWireBytes auth = Head(416).Str("conf-1").U8(0x34).Str("Weekly").U32(1);
        auth.Str("192.168.0.9").U16(4443).U8(2).U32(100);
        // The five node IDs stand on the wire in the order in which the constructor takes them,
        // followed by text, result and address.
        CWireBytes joinRspn = Head(414).Sid(0x02000101, 5).Sid(kWordC).Sid(0x05000102).Sid(0x05000103);
        joinRspn.Sid(0x05000104).Str("ok").I32(0).Str("203.0.113.4").U16(51000).U8(2);
        // Same layout as the 414, but this constructor takes neither the first ID nor an address,
        // so these are written as a zero ID and an empty address.
        CWireBytes slaveRspn = Head(420).Sid(0).Sid(kWordC).Sid(0x05000102).Sid(0x05000103);
        slaveRspn.Sid(0x05000104).Str("slave").I32(3).Str("").U16(0).U8(0);
        return std::vector<CPduCase>{
            // Block transfer. A chunk is every byte behind the fixed fields.
            Case<CSDDataPullRspn>(
                "405_4096_bytes",
                [] {
                    // This block ends with the function while the message is returned, so the
                    // message must hold its own reference to the data.
                    COwnedBlock data(kChunk4096);
                    // A chunk from the middle of a block: 10240 bytes in total, this one starting
                    // at 4096. The fixed part is the 32-byte header plus four 4-byte fields, which
                    // gives 48.
                    return new CSDDataPullRspn(kA, kB, 7, 3, 10240, 4096, data.Get());
                },
                Head(405, 5).U32(7).U32(3).U32(10240).U32(4096).Raw(kChunk4096), 48)
                .Payload(48, &DataOf<CSDDataPullRspn>),
            Case<CSDDataPush>(
                "401_push",
                [] {
                    COwnedBlock data("xyz");
                    return new CSDDataPush(kA, kB, 1, 2, 3, 0, data.Get());
                },
                Head(401, 5).U32(1).U32(2).U32(3).U32(0).Raw("xyz"), 48)
                .Payload(48, &DataOf<CSDDataPullRspn>),
            // The body repeats the destination: C here, and the decoded destination is C.
            Case<CSDDataPullRspnFail>(
                "406_body_destination", [] { return new CSDDataPullRspnFail(kA, kC, 7, 3, 10011); },
                CWireBytes().U16(406).Sid(kWordC).Sid(kWordA, kVipA).U32(1).U16(1).Sid(kWordC).U32(7).U32(3).I32(
                    10011),
                56),
            Case<CSDDataPushConfirm>("402_confirm", [] { return new CSDDataPushConfirm(kA, kB, 1, 2, -1); },
                                     Head(402).Sid(kWordB, kVipB).U32(1).U32(2).I32(-1), 56),
            Case<CSDDataP2pConfirm>("412_p2p_confirm", [] { return new CSDDataP2pConfirm(kA, kB, 4, 5, 0); },
                                    Head(412).Sid(kWordB, kVipB).U32(4).U32(5).I32(0), 56),
            Case<CSDDataPullAbort>("407_file_abort", [] { return new CSDDataPullAbort(kA, kB, 7, 3, 1); },
                                   Head(407).U32(7).U32(3).I32(1), 44),
            Case<CSDDataPushAbort>("403_push_abort", [] { return new CSDDataPushAbort(kA, kB, 7, 0, 0); },
                                   Head(403).U32(7).U32(0).I32(0), 44),
            Case<CSDDataPullRqst>("404_request", [] { return new CSDDataPullRqst(kA, kB, 7, 3, 2); },
                                  Head(404).U32(7).U32(3).U8(2), 41),
            // Owners: the body destination (C) wins; each owner is node ID, authorized, port, host, protocol.
            Case<CSDDataInfoNotify>(
                "408_two_owners", [] { return new CSDDataInfoNotify(kA, kC, 11, 12, 2, g_owners); },
                CWireBytes().U16(408).Sid(kWordC).Sid(kWordA, kVipA).U32(1).U16(1).Raw(owners.Get().substr(32)),
                32 + 22 + (12 + 4 + 2 + 10 + 1) + (12 + 4 + 2 + 2 + 1)),
            Case<CSDDataInfoNotify>("408_no_owners", [] { return new CSDDataInfoNotify(kA, kB, 11, 12, 0, nullptr); },
                                    Head(408).Sid(kWordB, kVipB).U32(11).U32(12).U16(0), 54),
            Case<CSDDataOwnnNotify>(
                "409_three_blocks",
                [] {
                    CSDDataOwnnNotify* pdu = new CSDDataOwnnNotify(kA, kB, 7, 1);
                    // Added out of order on purpose: the layout expects 30, 10, 20, so the message
                    // must not sort them.
                    pdu->AddBlock(30);
                    pdu->AddBlock(10);
                    pdu->AddBlock(20);
                    return pdu;
                },
                Head(409).U32(7).I32(1).I32(0).U32(3).U32(30).U32(10).U32(20), 32 + 16 + 12),
            // Files, nodes and groups.
            Case<CSDFileInfoUpdate>(
                "410_two_files_one_unnamed",
                [] {
                    // 32 bytes of header, 4 of count, then records of 39 and 34 bytes.
                    return new CSDFileInfoUpdate(kA, kB, {FileInfo(7, "a.txt", 1, 1, 64), FileInfo(8, "", 4, 0, 0)});
                },
                files, 32 + 4 + 39 + 34),
            Case<CSDFileInfoUpdate>("410_no_files", [] { return new CSDFileInfoUpdate(kA, kB, {}); },
                                    Head(410).U32(0), 36),
            Case<CSDNodeInfoUpdate>(
                "411_kind2_node_id",
                [] { return new CSDNodeInfoUpdate(kA, kB, kC, CSDNodeInfoUpdate::UPDATE_NODE_ID); },
                Head(411).Sid(kWordC).U8(2), 32 + 13),
            Case<CSDNodeInfoUpdate>(
                "411_kind0_p2p_status",
                [] {
                    // Kind 0 adds a 4-byte status to the 13 bytes of node ID and kind, which makes
                    // 17. Kind 2 adds nothing and stays at 13.
                    CSDNodeInfoUpdate* pdu = new CSDNodeInfoUpdate(kA, kB, kC, CSDNodeInfoUpdate::UPDATE_P2P_STATUS);
                    pdu->SetP2PStatus(20005);
                    return pdu;
                },
                Head(411).Sid(kWordC).U8(0).U32(20005), 32 + 17),
            Case<CSDNodeInfoUpdate>(
                "411_kind1_flows",
                [flowsBytes] {
                    CSDNodeInfoUpdate* pdu = new CSDNodeInfoUpdate(kA, kB, kA, CSDNodeInfoUpdate::UPDATE_FLOWS);
                    CFlowsStatistics flows;
                    flows.p2pSendBytes = 0x0102030405060708ULL;
                    flows.dataPackets = 9;
                    // The 40-byte record travels as a string with a 2-byte length, so the body is
                    // 12 + 1 + 2 + 40 = 55 bytes.
                    pdu->SetFlows(flows);
                    return pdu;
                },
                Head(411).Sid(kWordA, kVipA).U8(1).Str(flowsWire), 32 + 55),
            Case<CSDNodeJoinGroupRqst>(
                "413_empty_header_ids_short_type",
                [] {
                    return new CSDNodeJoinGroupRqst(Group(), Address("192.168.0.9", 4443, NET_PROTOCOL_TCP), 100);
                },
                join, static_cast<int>(join.Get().size())),
            Case<CSDNodeAuthRqst>(
                "416_auth_short_type",
                [] {
                    return new CSDNodeAuthRqst(kA, kB, Group(), Address("192.168.0.9", 4443, NET_PROTOCOL_TCP),
                                               100);
                },
                auth, static_cast<int>(auth.Get().size())),
            Case<CSDNodeJoinGroupRspn>(
                "414_join_answer",
                [] {
                    return new CSDNodeJoinGroupRspn(kA, kB, Sid(0x02000101, 5), kC, Sid(0x05000102),
                                                    Sid(0x05000103), Sid(0x05000104), "ok", 0,
                                                    Address("203.0.113.4", 51000, NET_PROTOCOL_TCP));
                },
                joinRspn, static_cast<int>(joinRspn.Get().size())),
            Case<CSDSlaveServerConnectGroupResp>(
                "420_slave_answer",
                [] {
                    return new CSDSlaveServerConnectGroupResp(kA, kB, kC, Sid(0x05000102), Sid(0x05000103),
                                                              Sid(0x05000104), "slave", 3);
                },
                slaveRspn, static_cast<int>(slaveRspn.Get().size()), false),
            Case<CSDNodeAuthRspn>(
                "417_auth_answer",
                [] { return new CSDNodeAuthRspn(kA, kB, "conf-1", 0, Address("", 0, NET_PROTOCOL_NONE)); },
                Head(417).Str("conf-1").I32(0).Str("").U16(0).U8(0), 32 + 8 + 4 + 5),
            Case<CSDFileInfoRqst>("418_file_request", [] { return new CSDFileInfoRqst(kA, kB, 7, kFileID); },
                                  rqst418, 52, false),
            Case<CSDFileInfoRspn>("423_file_answer", [] { return new CSDFileInfoRspn(kA, kB, 7, kFileID, -4); },
                                  rspn423, 56, false),
            // Opaque node IDs travel as they are, even one a validity check would refuse.
            Case<CSDSlaveServerConnectGroupRqst>(
                "419_slave_connect",
                [] { return new CSDSlaveServerConnectGroupRqst(Sid(0x00100203), kC, "x"); },
                EmptyHead(419).Sid(0x00100203).Sid(kWordC).Str("x"), 32 + 24 + 3, false),
            // The long form keeps the whole group type and adds area and reserved2.
            Case<CSDSlaveServerJoinGroupRqst>(
                "421_long_group_form", [] { return new CSDSlaveServerJoinGroupRqst(kA, kB, Group()); },
                Head(421).Str("conf-1").U16(0x1234).Str("Weekly").U32(1).Str("north").Str("r2"),
                32 + 8 + 2 + 8 + 4 + 7 + 4),
            Case<CSDSlaveServerJoinGroupResp>(
                "422_slave_join_answer", [] { return new CSDSlaveServerJoinGroupResp(kA, kB, "t", -2); },
                Head(422).Str("t").I32(-2), 32 + 3 + 4, false),
            // A whole block, 10 bytes already sent: the decoded data starts at sendPos.
            Case<CSDDataSendItem>(
                "431_send_item",
                [] {
                    COwnedBlock data(kBlock);
                    // All 40 bytes are written although sendPos is 10; the 10 already sent are
                    // skipped when decoding. The fixed part is 32 + 22 = 54 bytes. A cut behind it
                    // leaves the fields readable but the data too short, which is a state error
                    // and not a plain failure.
                    return new CSDDataSendItem(kA, kB, 7, 3, 40, 0, 10, 30, data.Get());
                },
                Head(431, 5).U32(7).U32(3).U32(40).U16(0).U32(10).U32(30).Raw(kBlock), 54, false)
                .CutResult(54, [](size_t) { return RT_ERROR_INVALID_STATE; }),
        };
    }();
    return cases;
}

TEST(SDPduTableTest, EncodesTheLayout) {
    rttest::ExpectEncodesTheLayout(Cases());
}

TEST(SDPduTableTest, DecodesAtEverySplit) {
    rttest::ExpectDecodesAtEverySplit(Cases());
}

TEST(SDPduTableTest, EveryTruncationFails) {
    // Failing decodes write assert lines to the log, so a capture is kept around them.
    rttest::CLogCapture log;
    rttest::ExpectEveryTruncationFails(Cases());
}

TEST(SDPduTableTest, TooLittleRoomFails) {
    rttest::CLogCapture log;
    rttest::ExpectTooLittleRoomFails(Cases());
}

CSDPduBase* Decode(std::string const& aBytes, int& aResult) {
    COwnedBlock block(aBytes);
    // Starts as a pointer that is neither null nor valid, so the tests can tell that DecodePdu
    // itself sets it to null on failure. It must never be followed.
    CSDPduBase* pdu = reinterpret_cast<CSDPduBase*>(1);
    aResult = CSDPduBase::DecodePdu(block.Get(), pdu);
    return pdu;
}

// Types a link never receives (415, 418-420, 422 and up, 431 included) are refused with a log line.
TEST(SDPduFactoryTest, RefusesTypesItDoesNotBuild) {
    rttest::CLogCapture log;
    // These are the types whose table cases pass false for the factory, together with numbers that
    // no case uses.
    unsigned const types[] = {400u, 415u, 418u, 419u, 420u, 422u, 423u, 424u, 430u, 431u, 432u};
    for (unsigned type : types) {
        SCOPED_TRACE(type);
        int rv = -1;
        // The body has all the fixed fields of a 431, so the refusal comes from the type and not
        // from missing bytes.
        EXPECT_EQ(Decode(Head(type).U32(7).U32(3).U32(40).U16(0).U32(0).U32(0), rv), nullptr);
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
    }
    // The line break at the end of the searched text closes the number, so a longer number
    // starting with the same digits cannot match.
    std::string const text = log.Text();
    for (unsigned type : types)
        EXPECT_NE(text.find("CSDPduBase::DecodePdu, no such pdu, type=" + std::to_string(type) + "\n"),
                  std::string::npos)
            << type;
}

TEST(SDPduFactoryTest, CountsMessagesAndTellsDataFromCommands) {
    // The counters belong to the whole process and other tests raise them too, so only the
    // differences from here on are compared.
    int created = CSDPduBase::s_pdu_createcount;
    int destroyed = CSDPduBase::s_pdu_destoycount;
    {
        // The inner scope destroys all five messages before the destroy counter is read. The data
        // block is not a message and is not counted.
        COwnedBlock data("d");
        CSDDataPullRspn chunk(kA, kB, 1, 1, 1, 0, data.Get());
        CSDDataPush push(kA, kB, 1, 1, 1, 0, data.Get());
        CSDDataSendItem item(kA, kB, 1, 1, 1, 0, 0, 1, data.Get());
        CSDDataPullRqst request(kA, kB, 1, 1, 0);
        CSDFileInfoUpdate files;
        EXPECT_TRUE(chunk.IsDataPdu());
        EXPECT_TRUE(push.IsDataPdu());
        EXPECT_TRUE(item.IsDataPdu());
        EXPECT_FALSE(request.IsDataPdu());
        EXPECT_FALSE(files.IsDataPdu());
        EXPECT_EQ(CSDPduBase::s_pdu_createcount - created, 5);
    }
    EXPECT_EQ(CSDPduBase::s_pdu_destoycount - destroyed, 5);
    char expected[64];
    // The trace text shows the totals of the process, so the expected string is built from the
    // current counters.
    snprintf(expected, sizeof(expected), " [sd pdu c-%d d-%d]", CSDPduBase::s_pdu_createcount.load(),
             CSDPduBase::s_pdu_destoycount.load());
    EXPECT_EQ(CSDPduBase::GetStatisticsTraceInfo(), expected);
}

TEST(SDPduFactoryTest, PeekTypeLeavesTheBlockUnread) {
    COwnedBlock block(Head(404).U32(1).U32(2).U8(0));
    unsigned short type = 0;
    EXPECT_EQ(CSDPduBase::PeekType(block.Get(), type), RT_OK);
    EXPECT_EQ(type, 404);
    // All 41 bytes are still there, 32 of header and 9 of body, so the block can be decoded after
    // its type is known.
    EXPECT_EQ(block.Get().GetChainedLength(), 41u);
    // Half of the 2-byte type is not enough to name one.
    COwnedBlock oneByte(std::string(1, '\x94'));
    EXPECT_NE(CSDPduBase::PeekType(oneByte.Get(), type), RT_OK);
}

// Counts from the wire are held against the bytes left before anything is allocated for them.
TEST(SDPduCountTest, OversizedCountsFailWithoutALargeAllocation) {
    struct Row {
        char const* name;
        std::string bytes;
    };
    // The second row announces 3 block IDs, 12 bytes, and has 8. The last one announces 2 files:
    // the smallest record is 34 bytes, so 68 are required, and 35 + 33 = 68 are there. It passes
    // that test and then fails while reading, since 33 bytes cannot hold a record.
    std::vector<Row> const rows = {
        {"409_count_max", Head(409).U32(7).I32(1).I32(0).U32(0xFFFFFFFF).U32(1).U32(2)},
        {"409_count_one_too_many", Head(409).U32(7).I32(1).I32(0).U32(3).U32(1).U32(2)},
        {"408_count_max", Head(408).Sid(kWordB, kVipB).U32(1).U32(2).U16(0xFFFF).Raw(std::string(40, '\0'))},
        {"410_count_max", Head(410).U32(0xFFFFFFFF).Raw(std::string(60, '\0'))},
        // Two records announced; the bytes left pass the bound, but the second record is cut.
        {"410_count_beyond_records",
         FileID(Head(410).U32(2).U32(7)).Str("n").U32(1).U32(1).U32(1).Raw(std::string(33, '\0'))},
    };
    rttest::CLogCapture log;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // The allocation hook keeps the largest size seen so far, so it is reset before each row.
        rttest::g_largestAllocation = 0;
        int rv = -1;
        EXPECT_EQ(Decode(row.bytes, rv), nullptr);
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
        // The log writer may take a few hundred KiB; an array sized by the count would take megabytes.
        EXPECT_LT(rttest::g_largestAllocation.load(), size_t(1024 * 1024));
    }
}

TEST(SDPduCountTest, FileUpdateKeepsTheRecordsReadBeforeAFailure) {
    // The first record takes 39 bytes and the cut one 4 + 16 + 3 + 6 = 29, together the 68 that
    // two smallest records need. The count is therefore accepted and the failure comes only in the
    // second record.
    CWireBytes bytes = Head(410).U32(2);
    FileID(bytes.U32(7)).Str("a.txt").U32(1).U32(1).U32(64);
    // The second record stops 6 bytes after its name: 68 bytes left pass the bound of two records.
    FileID(bytes.U32(8)).Str("b").Raw(std::string(6, '\0'));
    COwnedBlock block(bytes);
    CSDFileInfoUpdate update;
    // Decoded on the object itself, since DecodePdu gives no message back on failure and the
    // records read so far could not be looked at.
    EXPECT_EQ(update.Decode(block.Get()), RT_ERROR_FAILURE);
    ASSERT_EQ(update.GetFiles().size(), 1u);
    ExpectSame(FileInfo(7, "a.txt", 1, 1, 64), update.GetFiles()[0]);
}

TEST(SDPduCountTest, ArraysThatCannotBeMadeFailWith10007) {
    // Both messages are well formed and hold one entry, so the allocation is the only thing that
    // can fail.
    std::string const owners = Head(408).Sid(kWordB, kVipB).U32(1).U32(2).U16(1).Sid(0x05000201).U32(1).U16(
        80).Str("h").U8(2);
    std::string const blocks = Head(409).U32(7).I32(1).I32(0).U32(1).U32(5);
    rttest::CLogCapture log;
    for (std::string const& bytes : {owners, blocks}) {
        // The switch is on just for the decode, so the checks and the log reading below can
        // allocate as usual. The code from the failed allocation must come through the factory
        // unchanged.
        rttest::g_failNothrowArrays = true;
        int rv = -1;
        CSDPduBase* pdu = Decode(bytes, rv);
        rttest::g_failNothrowArrays = false;
        EXPECT_EQ(pdu, nullptr);
        EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
    }
    std::string const text = log.Text();
    EXPECT_NE(text.find("Assert failed: m_pDataAddress\n"), std::string::npos);
    EXPECT_NE(text.find("Assert failed: m_decBlockIDs\n"), std::string::npos);
}

// A data duplicate that ran out of memory must not let the message encode as if it had no data.
TEST(SDPduDataTest, AFailedDataDuplicateFailsTheEncode) {
    COwnedBlock data(kChunk4096);
    // Allocation fails only while the three messages are built. A constructor cannot return an
    // error, so each message has to remember the failure until Encode reports it.
    rttest::g_failNothrowObjects = true;
    CSDDataPullRspn chunk(kA, kB, 7, 3, 4096, 0, data.Get());
    CSDDataPush push(kA, kB, 7, 3, 4096, 0, data.Get());
    CSDDataSendItem item(kA, kB, 7, 3, 4096, 2, 0, 4096, data.Get());
    rttest::g_failNothrowObjects = false;
    for (CSDPduBase* pdu : std::vector<CSDPduBase*>{&chunk, &push, &item}) {
        SCOPED_TRACE(pdu->GetType());
        // Has the room the message asks for, so a lack of space cannot be what makes Encode fail.
        CRtMessageBlock out(static_cast<unsigned>(pdu->GetLength()));
        EXPECT_EQ(pdu->Encode(out), RT_ERROR_FAILURE);
        out.DestroyChained();
    }
}

// sendPos and sendLen must both lie within the data: one byte short fails with 10015.
TEST(SDPduDataTest, SendItemDataMustHoldTheRestToSend) {
    struct Row {
        char const* name;
        unsigned sendPos;
        unsigned sendLen;
        size_t dataLength;
        int result;
    };
    // In the second row 10 + 31 is 41, one more than the 40 bytes there are. In the third even a
    // length of 0 does not excuse a position behind the end, while position 40 with nothing left
    // to send is accepted.
    Row const rows[] = {
        {"exact", 10, 30, 40, RT_OK},
        {"one_short", 10, 31, 40, RT_ERROR_INVALID_STATE},
        {"pos_past_data", 41, 0, 40, RT_ERROR_INVALID_STATE},
        {"no_data", 0, 1, 0, RT_ERROR_INVALID_STATE},
        {"nothing_to_send", 40, 0, 40, RT_OK},
    };
    rttest::CLogCapture log;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        COwnedBlock block(Head(431, 5).U32(7).U32(3).U32(40).U16(1).U32(row.sendPos).U32(row.sendLen).Raw(
            kBlock.substr(0, row.dataLength)));
        CSDDataSendItem item;
        EXPECT_EQ(item.Decode(block.Get()), row.result);
        if (row.result == RT_OK) {
            // Decoding drops the bytes before sendPos. For position 40 the expected string is
            // empty; position 41 would make substr throw, but that row fails to decode and does
            // not get here.
            EXPECT_EQ(Bytes(item.GetData()), kBlock.substr(row.sendPos));
        }
    }
    EXPECT_NE(log.Text().find("Assert failed: m_blockData && m_blockData->GetChainedLength() >=m_sendLen\n"),
              std::string::npos);
}

// ShareChunk only lends bytes from the current position, and CommitChunk moves on. Keeping the
// steps apart means a chunk that could not be sent can be shared again with the same content.
TEST(SDPduDataTest, SendItemSharesChunksWithoutMovingUntilCommitted) {
    COwnedBlock data(kBlock);
    CSDDataSendItem item(kA, kB, 7, 3, 40, 2, 0, 40, data.Get());
    CSDDataPullRspn first;
    EXPECT_EQ(item.ShareChunk(16, first), RT_OK);
    EXPECT_EQ(Bytes(first.GetData()), kBlock.substr(0, 16));
    CSDDataPullRspn again;
    EXPECT_EQ(item.ShareChunk(16, again), RT_OK);
    EXPECT_EQ(Bytes(again.GetData()), kBlock.substr(0, 16));
    // Position and remaining length move together: 0 and 40 become 16 and 24.
    item.CommitChunk(16);
    EXPECT_EQ(item.GetSendPos(), 16u);
    EXPECT_EQ(item.GetSendLen(), 24u);
    CSDDataPullRspn rest;
    // One byte more than the remaining 24 is refused and not shortened, and the message passed in
    // can still be used for the next try.
    EXPECT_EQ(item.ShareChunk(25, rest), RT_ERROR_FAILURE);
    EXPECT_EQ(item.ShareChunk(24, rest), RT_OK);
    EXPECT_EQ(Bytes(rest.GetData()), kBlock.substr(16));
    // The data is shared with the caller's block, not copied.
    EXPECT_EQ(rest.GetData()->GetDataBlock(), data.Get().GetDataBlock());
}

TEST(SDPduNodeTest, FlowsRecordRoundTripsThroughTheNodeUpdate) {
    CFlowsStatistics flows;
    // Needs more than 32 bits: the sum is 0x100000001, which would come back as 1 if the counter
    // were cut to 32 bits.
    flows.svrRecvBytes = 0xFFFFFFFFull + 2;
    flows.cmdPackets = 3;
    CSDNodeInfoUpdate update(kA, kB, kA, CSDNodeInfoUpdate::UPDATE_FLOWS);
    EXPECT_EQ(update.SetFlows(flows), RT_OK);
    CFlowsStatistics read;
    EXPECT_EQ(update.GetFlows(read), RT_OK);
    EXPECT_EQ(read.svrRecvBytes, flows.svrRecvBytes);
    EXPECT_EQ(read.cmdPackets, 3u);
    CSDNodeInfoUpdate empty(kA, kB, kA, CSDNodeInfoUpdate::UPDATE_FLOWS);
    // No flows were set, so there are no bytes to read a record from.
    EXPECT_EQ(empty.GetFlows(read), RT_ERROR_FAILURE);
}

// A kind the table does not name carries no payload.
TEST(SDPduNodeTest, UnknownKindCarriesNothing) {
    COwnedBlock block(Head(411).Sid(kWordC).U8(9));
    int rv = -1;
    CSDPduBase* pdu = nullptr;
    rv = CSDPduBase::DecodePdu(block.Get(), pdu);
    // A fatal check, because the message is used from here on and would be null after a failed
    // decode.
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(dynamic_cast<CSDNodeInfoUpdate*>(pdu)->GetKind(), 9);
    EXPECT_EQ(pdu->GetLength(), 32 + 13);
    // A successful DecodePdu leaves the caller with a reference to give back.
    pdu->ReleaseReference();
}

TEST(FlowsStatisticsTest, FreshRecordIsFortyZeroBytesAndSumsCarry) {
    CFlowsStatistics fresh;
    CRtMessageBlock block(64);
    // 64 bytes are more than enough; the flattened result is exactly 40 because only what was
    // written counts.
    EXPECT_EQ(fresh.Encode(block), RT_OK);
    EXPECT_EQ(std::string(block.FlattenChained()), std::string(40, '\0'));
    // One byte less than the record needs, so encoding must fail.
    CRtMessageBlock small(39);
    EXPECT_EQ(fresh.Encode(small), RT_ERROR_FAILURE);
    CFlowsStatistics a;
    a.p2pSendBytes = 0xFFFFFFFFull;
    a.dataPackets = 1;
    CFlowsStatistics b;
    b.p2pSendBytes = 1;
    b.dataPackets = 2;
    a += b;
    // 0xFFFFFFFF + 1 must carry into the upper half, giving 4294967296 and not 0. The dump below
    // prints the same number in decimal.
    EXPECT_EQ(a.p2pSendBytes, 0x100000000ull);
    EXPECT_EQ(a.dataPackets, 3u);
    EXPECT_EQ(a.GetDumpInfo(),
              " [p2p send=4294967296, recv=0] [svr send=0, recv=0; pkg cmd=0, dat=3] ");
}

}  // namespace
