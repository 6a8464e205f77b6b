/*
 * Checks the wire form of the server messages about joining, leaving, enrolling, roles, status and
 * binding a data channel. Cases() holds for each message a factory, the bytes written out by hand,
 * the length GetLength must answer and a comparison; the table tests encode, decode at every
 * split, cut short and overfill from it. Other tests cover narrowed fields, oversized lengths,
 * failed allocations and what reaches the log. The program's operator new is replaced here, and
 * the tests steer it through shared flags that must be set after the input blocks are made and
 * cleared right after the decode.
 */
#include "OrvoSvrMembershipPdu.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "LogCapture.h"
#include "PduWire.h"

// Every allocation of this program goes through malloc here, so that a test can see the largest
// one a decode asked for, and make the nothrow ones (the factory's and the address array's) fail.
namespace {
// These are initialized with constants before any code runs, so operator new can use them even
// while other global objects are still being constructed. They are atomic because any thread of
// the program may allocate.
std::atomic<bool> g_failNothrowObjects{false};
std::atomic<bool> g_failNothrowArrays{false};
std::atomic<size_t> g_largestAllocation{0};

// Notes the size and then allocates. If another thread changes the maximum first, the failed
// exchange reloads it into largest and the loop tests again: with 100 stored and 300 requested, a
// concurrent 500 ends the loop and stays. The size is noted even if malloc then fails.
void* Allocate(std::size_t aSize) noexcept {
    size_t largest = g_largestAllocation.load();
    while (aSize > largest && !g_largestAllocation.compare_exchange_weak(largest, aSize)) {
    }
    // malloc(0) may return null, which the callers would take for a failure, so at least one byte
    // is requested.
    return malloc(aSize ? aSize : 1);
}

// Serves the ordinary forms of new, which may not return null. It ignores the failure flags, so
// strings, containers and the test framework go on working while a flag is set.
void* AllocateOrThrow(std::size_t aSize) {
    void* p = Allocate(aSize);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

// Replacements for the whole program, not just for this file, so a program can hold only one such
// set. They must stay outside a namespace to take effect.
void* operator new(std::size_t aSize) {
    return AllocateOrThrow(aSize);
}
void* operator new[](std::size_t aSize) {
    return AllocateOrThrow(aSize);
}
// Objects and arrays have separate flags so that a test can let the message itself be created and
// fail only its array. A null result makes the new expression yield null without running a
// constructor.
void* operator new(std::size_t aSize, std::nothrow_t const&) noexcept {
    return g_failNothrowObjects ? nullptr : Allocate(aSize);
}
// A refused request does not reach Allocate and so leaves the recorded maximum alone.
void* operator new[](std::size_t aSize, std::nothrow_t const&) noexcept {
    return g_failNothrowArrays ? nullptr : Allocate(aSize);
}
// The memory comes from malloc in all the forms above, so it must go back through free. The forms
// with a size are replaced too, because the compiler may choose them.
void operator delete(void* aPtr) noexcept {
    free(aPtr);
}
void operator delete[](void* aPtr) noexcept {
    free(aPtr);
}
void operator delete(void* aPtr, std::size_t) noexcept {
    free(aPtr);
}
void operator delete[](void* aPtr, std::size_t) noexcept {
    free(aPtr);
}

namespace {

using rttest::COwnedBlock;
using rttest::CSplitBlock;
using rttest::CWireBytes;

uint32_t const kWordA = 0x01234567;  // type 2
uint64_t const kVipA = 0x1122334455667788ULL;
uint32_t const kWordB = 0x02345678;  // type 3: needs its virtual IP
uint64_t const kVipB = 0x8877665544332211ULL;
// Has no virtual IP in these tests, but still takes 12 bytes on the wire.
uint32_t const kWordC = 0x05000101;

COrvoSID Sid(uint32_t aWord, uint64_t aVip = 0) {
    COrvoSID id(aWord);
    id.SetVirtualIP(aVip);
    return id;
}
// Must stay above g_addresses and the functions that use them at start-up; the same constants
// serve as sender, receiver and payload identifiers.
COrvoSID const kA = Sid(kWordA, kVipA);
COrvoSID const kB = Sid(kWordB, kVipB);
COrvoSID const kC = Sid(kWordC);

// The full header of a message sent from A to B with id 1 and priority 1.
CWireBytes Head(unsigned aType) {
    // 32 bytes, with B's identifier before A's although the constructors take A first. The two
    // join messages do not use this, as their headers hold zero identifiers.
    return CWireBytes().U16(aType).Sid(kWordB, kVipB).Sid(kWordA, kVipA).U32(1).U16(1);
}

// The constructor takes identifier, user id, name, role, privilege and extend text; area, status
// and the further word have to be set afterwards. RosterBytes repeats these values, so the two
// must change together.
COrvoRosterInfo Roster(CRtString const& aName) {
    COrvoRosterInfo info(kA, CCmUserID(42, 1001), aName, 2, 0xFF, "x=1");
    info.SetArea("eu");
    info.SetStatus(5);
    info.SetFurtherWord(6);
    return info;
}

// The roster entry's layout: identifier, site id, user id, role, privilege, name, area, extend,
// status, further word.
CWireBytes& RosterBytes(CWireBytes& aBytes, std::string const& aName) {
    // 47 bytes plus the length of the name, so 50 for a name of three letters.
    return aBytes.Sid(kWordA, kVipA)
        .U32(42)
        .U32(1001)
        .U32(2)
        .U32(0xFF)
        .Str(aName)
        .Str("eu")
        .Str("x=1")
        .U32(5)
        .U32(6);
}

// A constant shared by the description, its bytes and the log test, which searches for exactly
// this text.
char const kPassword[] = "s3cr3t-pw";

// Leaves mainID at its default, which DetailBytes writes as an empty string between the extend
// text and the site id.
CConfDetailInfo Detail() {
    CConfDetailInfo detail;
    detail.ID = "8812345";
    detail.cluster = "c1";
    detail.name = "Weekly";
    detail.pass = kPassword;
    detail.flag = 0x82000000;
    detail.attendee = 300;
    detail.start = 1700000000;
    detail.duration = 3600;
    detail.type = 5;
    detail.license = "lic";
    detail.area = "eu";
    detail.extend = "ud";
    detail.siteId = 42;
    // The vector has to be sized before its element can be filled. Its size is what goes out as
    // the resource count, 1.
    detail.resources.resize(1);
    detail.resources[0].Reset(2, "bw", 512, 7, 9);
    return detail;
}

// The description's layout, then its one number resource: u8 type, name, value, two words.
CWireBytes& DetailBytes(CWireBytes& aBytes) {
    // 90 bytes in all. The attendee number is the only 16-bit field, the other numbers before the
    // resource being 32-bit ones; the word 1 after the site id is the resource count.
    return aBytes.Str("8812345")
        .Str("c1")
        .Str("Weekly")
        .Str(kPassword)
        .U32(0x82000000)
        .U16(300)
        .U32(1700000000)
        .U32(3600)
        .U32(5)
        .Str("lic")
        .Str("eu")
        .Str("ud")
        .Str("")
        .U32(42)
        .U32(1)
        .U8(2)
        .Str("bw")
        .U32(512)
        .U32(7)
        .U32(9);
}

// The protocol is given as a plain number and cast, so a test can use values that have no
// enumerator, such as 0x12345.
TransportAddress Address(char const* aIp, unsigned short aPort, unsigned aProtocol) {
    TransportAddress address;
    address.ip = aIp;
    address.port = aPort;
    address.protocol = static_cast<Net_Protocol_Type>(aProtocol);
    return address;
}

// Borrowed by the join responses built below; a message that freed it would fail under ASan.
TransportAddress g_addresses[] = {Address("10.0.0.1", 8080, NET_PROTOCOL_TCP),
                                  Address("relay.example", 443, NET_PROTOCOL_RUDP)};

// Word and virtual IP are compared one by one, so a failure shows which part was lost.
void ExpectSame(COrvoSID const& aMade, COrvoSID const& aDecoded) {
    EXPECT_EQ(aMade.GetBuffer(), aDecoded.GetBuffer());
    EXPECT_EQ(aMade.GetVirtualIP(), aDecoded.GetVirtualIP());
}

// Must name each field that is sent: one that is missing here could be decoded wrongly without a
// test failing.
void ExpectSame(COrvoRosterInfo const& aMade, COrvoRosterInfo const& aDecoded) {
    ExpectSame(aMade.GetNodeId(), aDecoded.GetNodeId());
    EXPECT_EQ(aMade.GetUserID(), aDecoded.GetUserID());
    EXPECT_EQ(aMade.GetName(), aDecoded.GetName());
    EXPECT_EQ(aMade.GetRole(), aDecoded.GetRole());
    EXPECT_EQ(aMade.GetPrivilege(), aDecoded.GetPrivilege());
    EXPECT_EQ(aMade.GetArea(), aDecoded.GetArea());
    EXPECT_EQ(aMade.GetExtend(), aDecoded.GetExtend());
    EXPECT_EQ(aMade.GetStatus(), aDecoded.GetStatus());
    EXPECT_EQ(aMade.GetFurtherWord(), aDecoded.GetFurtherWord());
}

void ExpectSame(CConfDetailInfo const& aMade, CConfDetailInfo const& aDecoded) {
    EXPECT_EQ(aMade.ID, aDecoded.ID);
    EXPECT_EQ(aMade.cluster, aDecoded.cluster);
    EXPECT_EQ(aMade.name, aDecoded.name);
    EXPECT_EQ(aMade.pass, aDecoded.pass);
    EXPECT_EQ(aMade.flag, aDecoded.flag);
    EXPECT_EQ(aMade.attendee, aDecoded.attendee);
    EXPECT_EQ(aMade.start, aDecoded.start);
    EXPECT_EQ(aMade.duration, aDecoded.duration);
    EXPECT_EQ(aMade.type, aDecoded.type);
    EXPECT_EQ(aMade.license, aDecoded.license);
    EXPECT_EQ(aMade.area, aDecoded.area);
    EXPECT_EQ(aMade.extend, aDecoded.extend);
    EXPECT_EQ(aMade.mainID, aDecoded.mainID);
    EXPECT_EQ(aMade.siteId, aDecoded.siteId);
    // An ASSERT, because the loop below would otherwise index past the end of the shorter vector.
    ASSERT_EQ(aMade.resources.size(), aDecoded.resources.size());
    for (size_t i = 0; i < aMade.resources.size(); ++i) {
        EXPECT_EQ(aMade.resources[i].GetType(), aDecoded.resources[i].GetType());
        EXPECT_EQ(aMade.resources[i].GetName(), aDecoded.resources[i].GetName());
        EXPECT_EQ(aMade.resources[i].GetValue(), aDecoded.resources[i].GetValue());
        EXPECT_EQ(aMade.resources[i].GetSecondWord(), aDecoded.resources[i].GetSecondWord());
        EXPECT_EQ(aMade.resources[i].GetThirdWord(), aDecoded.resources[i].GetThirdWord());
    }
}

void ExpectSameBody(COrvoSvrJoinConfRqstPdu const& a, COrvoSvrJoinConfRqstPdu const& b) {
    ExpectSame(a.m_ConfInfo, b.m_ConfInfo);
}
// Besides the fields it checks the rule for the address array: the pointer is null exactly when
// the count is 0.
void ExpectSameBody(COrvoSvrJoinConfRspnPdu const& a, COrvoSvrJoinConfRspnPdu const& b) {
    EXPECT_EQ(a.m_confID, b.m_confID);
    EXPECT_EQ(a.m_JoinResult, b.m_JoinResult);
    ExpectSame(a.m_nodeID, b.m_nodeID);
    ExpectSame(a.m_src_serverID, b.m_src_serverID);
    ExpectSame(a.m_top_serverID, b.m_top_serverID);
    // Leaves the function on a mismatch, before the loop reads addresses that one side does not
    // have.
    ASSERT_EQ(a.m_addrNum, b.m_addrNum);
    EXPECT_EQ(b.m_pDataTransport == nullptr, b.m_addrNum == 0);
    for (unsigned i = 0; i < a.m_addrNum; ++i)
        EXPECT_TRUE(a.m_pDataTransport[i] == b.m_pDataTransport[i]) << i;
}
void ExpectSameBody(COrvoSvrLeaveConfRqstPdu const& a, COrvoSvrLeaveConfRqstPdu const& b) {
    EXPECT_EQ(a.m_confClose, b.m_confClose);
    EXPECT_EQ(a.m_reason, b.m_reason);
}
// This message is a header only. The empty overload is still needed, as the Case template calls
// ExpectSameBody for each message type.
void ExpectSameBody(COrvoSvrLeaveConfRspnPdu const&, COrvoSvrLeaveConfRspnPdu const&) {}
void ExpectSameBody(COrvoSvrLeaveNotifyPdu const& a, COrvoSvrLeaveNotifyPdu const& b) {
    ExpectSame(a.m_rqstID, b.m_rqstID);
    EXPECT_EQ(a.m_reason, b.m_reason);
}
void ExpectSameBody(COrvoSvrEnrollConfRqstPdu const& a, COrvoSvrEnrollConfRqstPdu const& b) {
    ExpectSame(a.m_RosterInfo, b.m_RosterInfo);
    EXPECT_EQ(a.m_dwEnrollFlag, b.m_dwEnrollFlag);
}
void ExpectSameBody(COrvoSvrEnrollConfRspnPdu const& a, COrvoSvrEnrollConfRspnPdu const& b) {
    EXPECT_EQ(a.m_EnrollResult, b.m_EnrollResult);
    EXPECT_EQ(a.m_dwIndication, b.m_dwIndication);
}
void ExpectSameBody(COrvoSvrUpdateRolePdu const& a, COrvoSvrUpdateRolePdu const& b) {
    ExpectSame(a.m_updatedID, b.m_updatedID);
    EXPECT_EQ(a.m_oldRole, b.m_oldRole);
    EXPECT_EQ(a.m_newRole, b.m_newRole);
}
void ExpectSameBody(COrvoSvrUpdateConfStatusPdu const& a, COrvoSvrUpdateConfStatusPdu const& b) {
    EXPECT_EQ(a.m_confstatus, b.m_confstatus);
}
void ExpectSameBody(COrvoSvrKickUserOutRqstPdu const& a, COrvoSvrKickUserOutRqstPdu const& b) {
    ExpectSame(a.m_kickedID, b.m_kickedID);
}
void ExpectSameBody(COrvoSvrDelayTimeIndicationPdu const& a, COrvoSvrDelayTimeIndicationPdu const& b) {
    EXPECT_EQ(a.m_delayCount, b.m_delayCount);
    EXPECT_EQ(a.m_delaySecond, b.m_delaySecond);
}
void ExpectSameBody(COrvoSvrDelayTimeUpdatePdu const& a, COrvoSvrDelayTimeUpdatePdu const& b) {
    EXPECT_EQ(a.m_dwValue, b.m_dwValue);
}
void ExpectSameBody(COrvoSvrUpdateConfUserStatusPdu const& a, COrvoSvrUpdateConfUserStatusPdu const& b) {
    ExpectSame(a.m_updateID, b.m_updateID);
    EXPECT_EQ(a.m_oldStatus, b.m_oldStatus);
    EXPECT_EQ(a.m_newStatus, b.m_newStatus);
}
void ExpectSameBody(COrvoSvrNotifyUserDisconnectPdu const& a, COrvoSvrNotifyUserDisconnectPdu const& b) {
    ExpectSame(a.m_userInfo, b.m_userInfo);
    EXPECT_EQ(a.m_userRole, b.m_userRole);
}
void ExpectSameBody(COrvoSvrUserBindDataChannelRqstPdu const& a,
                    COrvoSvrUserBindDataChannelRqstPdu const& b) {
    EXPECT_EQ(a.m_confID, b.m_confID);
}
void ExpectSameBody(COrvoSvrUserBindDataChannelRspnPdu const& a,
                    COrvoSvrUserBindDataChannelRspnPdu const& b) {
    EXPECT_EQ(a.m_strText, b.m_strText);
    EXPECT_EQ(a.m_result, b.m_result);
}

// One message as the conference core builds it, the bytes its layout prescribes, and what
// GetLength must answer (the layout's sizes plus the stated allowances).
struct MessageCase {
    // Shown in the trace of a failing check together with the split or length.
    std::string name;
    // A function and not a finished message, so each test gets a fresh object that it can use and
    // destroy on its own.
    std::function<std::unique_ptr<COrvoSvrPduBase>()> make;
    std::string bytes;
    int length;
    // Takes base references, so that messages of different classes fit in one table; the cast back
    // happens inside.
    std::function<void(COrvoSvrPduBase const&, COrvoSvrPduBase const&)> sameBody;
};

// Wraps a typed factory and a typed comparison into the untyped ones of MessageCase. Made messages
// are later deleted through the base pointer, which needs a virtual destructor in COrvoSvrPduBase.
template <class PduT>
MessageCase Case(std::string aName, std::function<PduT*()> aMake, std::string const& aBytes, int aLength) {
    // The factory is copied into the closure, because the table outlives this call.
    return MessageCase{aName, [aMake] { return std::unique_ptr<COrvoSvrPduBase>(aMake()); }, aBytes, aLength,
                       [](COrvoSvrPduBase const& aMade, COrvoSvrPduBase const& aDecoded) {
                           // The cast throws if either message has another class, so callers
                           // compare the types first.
                           ExpectSameBody(dynamic_cast<PduT const&>(aMade),
                                          dynamic_cast<PduT const&>(aDecoded));
                       }};
}

// Built on first use. The order matters: the password test takes entry 0, the join request, and
// the allocation test takes entry 1, the join response with two addresses. The lengths are what
// GetLength must answer and may exceed the bytes: several messages count 16 for an identifier that
// takes 12. The first join response therefore answers 125 for 113 bytes, three identifiers with 4
// bytes to spare each, and the conference status answers 36 for 34.
std::vector<MessageCase> const& Cases() {
    static std::vector<MessageCase> const cases = [] {
        CWireBytes entry;
        // Measured with "Ann" and used for the "Bob" message as well, so the two names must keep
        // the same length.
        int const roster = static_cast<int>(RosterBytes(entry, "Ann").Get().size());
        CWireBytes detail;
        // Returned by reference, so the layout is written into detail, which supplies both the
        // bytes and the length of the join request.
        DetailBytes(detail);
        CWireBytes enroll = Head(106);
        // The roster goes before the flag on the wire, while the constructor takes the flag first.
        RosterBytes(enroll, "Ann").U32(0x11);
        CWireBytes disconnect = Head(135);
        // The user's role follows the roster as a 32-bit word and is separate from the role inside
        // it.
        RosterBytes(disconnect, "Bob").U32(2);
        return std::vector<MessageCase>{
            Case<COrvoSvrJoinConfRqstPdu>(
                "join_request", [] { return new COrvoSvrJoinConfRqstPdu(Detail()); },
                CWireBytes().U16(101).Sid(0).Sid(0).U32(1).U16(1).Raw(detail), 32 + int(detail.Get().size())),
            Case<COrvoSvrJoinConfRspnPdu>(
                "join_response",
                [] { return new COrvoSvrJoinConfRspnPdu("c-77", -5, kB, kA, kC, 2, g_addresses); },
                CWireBytes()
                    .U16(102)
                    .Sid(kWordB, kVipB)
                    .Sid(0)
                    .U32(1)
                    .U16(1)
                    .Str("c-77")
                    .I32(-5)
                    .Sid(kWordB, kVipB)
                    .Sid(kWordA, kVipA)
                    .Sid(kWordC)
                    .U16(2)
                    .U16(8080)
                    .Str("10.0.0.1")
                    .U16(2)
                    .U16(443)
                    .Str("relay.example")
                    .U16(0x20),
                32 + 6 + 4 + 3 * 16 + 2 + (8 + 6) + (13 + 6)),
            Case<COrvoSvrJoinConfRspnPdu>(
                "join_response_no_addresses",
                [] {
                    // Empty id, zero identifiers and no addresses: the smallest join response.
                    // With a count of 0 the array pointer may be null. GetLength answers 32 + 2 +
                    // 4 + 48 + 2 = 88.
                    return new COrvoSvrJoinConfRspnPdu("", 40205, COrvoSID(), COrvoSID(), COrvoSID(), 0,
                                                       nullptr);
                },
                CWireBytes().U16(102).Sid(0).Sid(0).U32(1).U16(1).Str("").I32(40205).Sid(0).Sid(0).Sid(0).U16(
                    0),
                32 + 2 + 4 + 3 * 16 + 2),
            Case<COrvoSvrLeaveConfRqstPdu>(
                "leave_request", [] { return new COrvoSvrLeaveConfRqstPdu(kA, kB, 1, 40501); },
                Head(103).I32(1).I32(40501), 40),
            Case<COrvoSvrLeaveConfRspnPdu>(
                "leave_response", [] { return new COrvoSvrLeaveConfRspnPdu(kA, kB); }, Head(104), 32),
            Case<COrvoSvrLeaveNotifyPdu>(
                "leave_notify", [] { return new COrvoSvrLeaveNotifyPdu(kA, kB, kC, -2); },
                Head(105).Sid(kWordC).I32(-2), 32 + 16 + 4),
            Case<COrvoSvrEnrollConfRqstPdu>(
                "enroll_request", [] { return new COrvoSvrEnrollConfRqstPdu(kA, kB, 0x11, Roster("Ann")); },
                enroll, 32 + roster + 4),
            Case<COrvoSvrEnrollConfRspnPdu>(
                "enroll_response", [] { return new COrvoSvrEnrollConfRspnPdu(kA, kB, -7, 0xDEADBEEF); },
                Head(107).I32(-7).U32(0xDEADBEEF), 40),
            Case<COrvoSvrUpdateRolePdu>(
                "update_role", [] { return new COrvoSvrUpdateRolePdu(kA, kB, kC, 1, 4); },
                Head(112).Sid(kWordC).U32(1).U32(4), 32 + 16 + 8),
            Case<COrvoSvrUpdateConfStatusPdu>(
                "update_conf_status",
                [] { return new COrvoSvrUpdateConfStatusPdu(kA, kB, static_cast<CONF_STATUS_TYPE>(0xBEEF)); },
                Head(113).U16(0xBEEF), 32 + 4),
            Case<COrvoSvrKickUserOutRqstPdu>(
                "kick_user_out", [] { return new COrvoSvrKickUserOutRqstPdu(kA, kB, kB); },
                Head(114).Sid(kWordB, kVipB), 32 + 16),
            Case<COrvoSvrDelayTimeIndicationPdu>(
                "delay_time_indication", [] { return new COrvoSvrDelayTimeIndicationPdu(kA, kB, 3, 60); },
                Head(116).U32(3).U32(60), 40),
            Case<COrvoSvrDelayTimeUpdatePdu>(
                "delay_time_update", [] { return new COrvoSvrDelayTimeUpdatePdu(kA, kB, 9); },
                Head(117).U32(9), 36),
            Case<COrvoSvrUpdateConfUserStatusPdu>(
                "update_conf_user_status",
                [] { return new COrvoSvrUpdateConfUserStatusPdu(kA, kB, kA, 0, 2); },
                Head(127).Sid(kWordA, kVipA).U32(0).U32(2), 32 + 12 + 8),
            Case<COrvoSvrNotifyUserDisconnectPdu>(
                "notify_user_disconnect",
                [] { return new COrvoSvrNotifyUserDisconnectPdu(kA, kB, Roster("Bob"), 2); }, disconnect,
                32 + roster + 4),
            Case<COrvoSvrUserBindDataChannelRqstPdu>(
                "bind_data_channel_request",
                [] { return new COrvoSvrUserBindDataChannelRqstPdu(kA, kB, "c-77"); }, Head(203).Str("c-77"),
                32 + 6),
            Case<COrvoSvrUserBindDataChannelRspnPdu>(
                "bind_data_channel_response",
                [] { return new COrvoSvrUserBindDataChannelRspnPdu(kA, kB, "ok", -1); },
                Head(204).Str("ok").I32(-1), 32 + 4 + 4),
        };
    }();
    return cases;
}

// Decodes through the factory; null when it fails.
std::unique_ptr<COrvoSvrPduBase, void (*)(COrvoSvrPduBase*)> Decoded(CRtMessageBlock& aBlock, int& aResult) {
    // Starts as null, so a decode that sets nothing yields an empty pointer.
    COrvoSvrPduBase* pdu = nullptr;
    aResult = COrvoSvrPduBase::DecodePdu(aBlock, pdu);
    // Decoded messages are reference counted and are given back with ReleaseReference, unlike the
    // made ones, which are deleted. The deleter captures nothing, so it converts to the plain
    // function pointer in the return type.
    return {pdu, [](COrvoSvrPduBase* aPdu) {
                if (aPdu) aPdu->ReleaseReference();
            }};
}

TEST(OrvoSvrMembershipPduTest, EncodesTheLayoutAndSizesItWithTheAllowances) {
    for (MessageCase const& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<COrvoSvrPduBase> pdu = c.make();
        int rv = -1;
        // The helper stores the result of Encode in rv, so this check has to come before the one
        // on rv.
        EXPECT_EQ(rttest::EncodeToBytes(*pdu, rv), c.bytes);
        EXPECT_EQ(rv, RT_OK);
        // Compared with the stated length and not with the size of the bytes, as the two differ
        // where a message has allowances.
        EXPECT_EQ(pdu->GetLength(), c.length);
    }
}

// Moves the border between two segments through the whole message, ends included, so that it falls
// inside each number, string and identifier in turn.
TEST(OrvoSvrMembershipPduTest, FactoryDecodesEveryFieldAcrossAnySegmentSplit) {
    for (MessageCase const& c : Cases()) {
        // One made message serves all splits of a case; only the decode is repeated.
        std::unique_ptr<COrvoSvrPduBase> made = c.make();
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(c.name + " split " + std::to_string(split));
            CSplitBlock block(c.bytes, split);
            int rv = -1;
            auto decoded = Decoded(block.Get(), rv);
            ASSERT_EQ(rv, RT_OK);
            // Checks the exact class, as the comparison below casts both messages to it. The check
            // before it has already ruled out a null pointer.
            ASSERT_EQ(typeid(*decoded), typeid(*made));
            // The decode must consume the message to its last byte wherever the segments meet.
            EXPECT_EQ(block.Get().GetChainedLength(), 0u);
            EXPECT_EQ(decoded->GetType(), made->GetType());
            ExpectSame(decoded->GetSource(), made->GetSource());
            ExpectSame(decoded->GetDestination(), made->GetDestination());
            EXPECT_EQ(decoded->GetId(), made->GetId());
            EXPECT_EQ(decoded->GetPriority(), made->GetPriority());
            c.sameBody(*made, *decoded);
        }
    }
}

// The loop stops one byte short of the full message, so each length tried must fail. No
// half-filled message may come back.
TEST(OrvoSvrMembershipPduTest, EveryTruncationFailsWithoutAMessage) {
    for (MessageCase const& c : Cases()) {
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " length " + std::to_string(n));
            COwnedBlock block(c.bytes.substr(0, n));
            int rv = -1;
            auto decoded = Decoded(block.Get(), rv);
            // With 0 or 1 byte the 16-bit type cannot be read and the answer is that no such
            // message exists. From 2 bytes on the type is known and the failure lies in the
            // message itself.
            EXPECT_EQ(rv, n < 2 ? RT_ERROR_NO_SUCH_PDU : RT_ERROR_FAILURE);
            EXPECT_EQ(decoded, nullptr);
        }
    }
}

// Tries each size from 0 up to one byte less than needed, so the encoder runs out of room at each
// possible point.
TEST(OrvoSvrMembershipPduTest, EncodeIntoTooLittleRoomFails) {
    for (MessageCase const& c : Cases()) {
        std::unique_ptr<COrvoSvrPduBase> pdu = c.make();
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " room " + std::to_string(n));
            CRtMessageBlock room(static_cast<unsigned>(n));
            EXPECT_EQ(pdu->Encode(room), RT_ERROR_FAILURE);
            // What was written before the failure may stay in the block, but it must not exceed
            // the room.
            EXPECT_LE(room.GetTopLevelLength(), n);
        }
    }
}

// The decoder stops after its own last field and does not demand an empty block, so the caller has
// to look at what remains.
TEST(OrvoSvrMembershipPduTest, BytesAfterTheLastFieldAreLeftUnread) {
    for (MessageCase const& c : Cases()) {
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes + "zz");
        int rv = -1;
        auto decoded = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, RT_OK);
        EXPECT_EQ(block.Get().GetChainedLength(), 2u);
    }
}

TEST(OrvoSvrMembershipPduTest, SixteenBitFieldsLoseTheHighHalf) {
    // The value needs 17 bits, one more than the field has: 0x12345 is sent as 0x2345.
    TransportAddress wide = Address("h", 1, 0x12345);
    COrvoSvrJoinConfRspnPdu join("c", 0, kB, kA, kC, 1, &wide);
    int rv = -1;
    std::string bytes = rttest::EncodeToBytes(join, rv);
    ASSERT_EQ(rv, RT_OK);
    // The protocol is the last field of the last address, so it is found in the final two bytes.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), CWireBytes().U16(0x2345).Get());
    COwnedBlock joinBlock(bytes);
    auto decodedJoin = Decoded(joinBlock.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    // The decoded value is the shortened one; the lost bit cannot be restored, so such a message
    // does not compare equal to the one sent.
    EXPECT_EQ(static_cast<COrvoSvrJoinConfRspnPdu&>(*decodedJoin).m_pDataTransport[0].protocol, 0x2345u);

    // The same for the status: 0x10007 goes out as 7, in two bytes.
    COrvoSvrUpdateConfStatusPdu status(kA, kB, static_cast<CONF_STATUS_TYPE>(0x10007));
    bytes = rttest::EncodeToBytes(status, rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(bytes, Head(113).U16(7).Get());
    COwnedBlock statusBlock(bytes);
    auto decodedStatus = Decoded(statusBlock.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(static_cast<COrvoSvrUpdateConfStatusPdu&>(*decodedStatus).m_confstatus, 7u);
}

TEST(OrvoSvrMembershipPduTest, LengthsAndCountsBeyondTheBlockFailBeforeAllocating) {
    // Each announces far more than the few bytes that follow.
    struct Case {
        char const* name;
        // The announced lengths, from 0x6000 to 0x7FFE, are all above 4096, so a buffer allocated
        // on trust of the field would exceed the limit checked below. The two address cases
        // separate a count that is too large (65535 with one address present) from a right count
        // whose single address has a string length that is too large.
        std::string bytes;
    } const cases[] = {
        {"bind_request_string", Head(203).U16(0x7000).Raw("abc")},
        {"bind_response_string", Head(204).U16(0x7FFE).Raw("ok").I32(0)},
        {"join_response_conf_id", CWireBytes().U16(102).Sid(0).Sid(0).U32(1).U16(1).U16(0x6000).Raw("c")},
        {"join_response_addresses", CWireBytes()
                                        .U16(102)
                                        .Sid(0)
                                        .Sid(0)
                                        .U32(1)
                                        .U16(1)
                                        .Str("c")
                                        .I32(0)
                                        .Sid(0)
                                        .Sid(0)
                                        .Sid(0)
                                        .U16(0xFFFF)
                                        .U16(80)
                                        .Str("h")
                                        .U16(2)},
        {"join_response_address_ip", CWireBytes()
                                         .U16(102)
                                         .Sid(0)
                                         .Sid(0)
                                         .U32(1)
                                         .U16(1)
                                         .Str("c")
                                         .I32(0)
                                         .Sid(0)
                                         .Sid(0)
                                         .Sid(0)
                                         .U16(1)
                                         .U16(80)
                                         .U16(0x7000)
                                         .Raw("h")
                                         .U16(2)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes);
        // Reset after the block is made, as its allocations would otherwise count.
        g_largestAllocation = 0;
        int rv = -1;
        auto decoded = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
        EXPECT_EQ(decoded, nullptr);
        // The length must be compared with what is left in the block before memory is requested,
        // so the few allocations that remain are small.
        EXPECT_LT(g_largestAllocation.load(), 4096u);
    }
}

TEST(OrvoSvrMembershipPduTest, AllocationFailuresAnswer10007) {
    rttest::CLogCapture log;
    // The join response with two addresses, since an empty list would not need the array whose
    // allocation is to fail.
    std::string const join = Cases()[1].bytes;

    // Data blocks come from nothrow allocations too: both are made beforehand.
    COwnedBlock first(join);
    // A second block, so that the second attempt starts at the type field whatever the first one
    // has read.
    COwnedBlock second(join);
    // Fails the creation of the message object, the first of the two steps; the log must then name
    // pdu.
    g_failNothrowObjects = true;
    int rv = -1;
    auto none = Decoded(first.Get(), rv);
    // Cleared before the checks, which may allocate themselves.
    g_failNothrowObjects = false;
    EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(none, nullptr);

    // Now the object is created and the array fails. The half-built message must not be returned.
    g_failNothrowArrays = true;
    auto noArray = Decoded(second.Get(), rv);
    g_failNothrowArrays = false;
    EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(noArray, nullptr);

    // Both attempts wrote to the same capture, so one look at the text covers them.
    std::string const text = log.Text();
    EXPECT_NE(text.find("Assert failed: pdu\n"), std::string::npos);
    EXPECT_NE(text.find("Assert failed: m_pDataTransport\n"), std::string::npos);
}

// Decodes the join request cut at each length, the full one included, so that failures before,
// inside and after the password field all get a chance to write to the log.
TEST(OrvoSvrMembershipPduTest, PasswordNeverReachesTheLog) {
    rttest::CLogCapture log;
    std::string const join = Cases()[0].bytes;
    // Makes sure the bytes really contain the password; otherwise its absence from the log would
    // prove nothing.
    ASSERT_NE(join.find(kPassword), std::string::npos);
    for (size_t n = 0; n <= join.size(); ++n) {
        COwnedBlock block(join.substr(0, n));
        int rv = -1;
        auto decoded = Decoded(block.Get(), rv);
        // The full message decodes and the shorter ones fail, which confirms that the error paths
        // were taken.
        EXPECT_EQ(rv == RT_OK, n == join.size());
    }
    std::string const text = log.Text();
    // Shows that the failures were logged and captured, so the next check is not made on an empty
    // text.
    EXPECT_NE(text.find("COrvoSvrPduBase::DecodePdu, decode pdu failed, pduType=101"), std::string::npos);
    EXPECT_EQ(text.find(kPassword), std::string::npos);
}

}  // namespace
