/*
 * Turns the conference membership messages into bytes and back, and sizes them, on top of the
 * header that COrvoSvrPduBase handles. Each Encode here writes the header first and then the body
 * fields, and the matching Decode reads them in the same order. Nothing on the wire names a field,
 * so the two must change together. The base's result is handed to the stream that carries the
 * body, and that stream's GetResult ends a normal call. GetLength adds up the room a message takes
 * and may overstate it. The table at the top supplies the factory's entry for each message class.
 */
#include "OrvoSvrMembershipPdu.h"

#include <new>

#include "OrvoPduStream.h"
#include "RtDebug.h"

namespace {
// What GetLength counts for an identifier where 12 bytes travel: the peer sizes these messages
// that way, and an overstatement only reserves room.
enum { SID_ALLOWANCE = 16, U16_LENGTH = 2, U32_LENGTH = 4, CONF_STATUS_ALLOWANCE = 4 };

// One entry per message class of the header, including the leave response that has no body. A new
// class needs its own entry, or the list handed out below will not contain it.
COrvoSvrPduEntry const kMembershipTypes[] = {
    OrvoSvrPduEntry<COrvoSvrJoinConfRqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrJoinConfRspnPdu>(),
    OrvoSvrPduEntry<COrvoSvrLeaveConfRqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrLeaveConfRspnPdu>(),
    OrvoSvrPduEntry<COrvoSvrLeaveNotifyPdu>(),
    OrvoSvrPduEntry<COrvoSvrEnrollConfRqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrEnrollConfRspnPdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateRolePdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateConfStatusPdu>(),
    OrvoSvrPduEntry<COrvoSvrKickUserOutRqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrDelayTimeIndicationPdu>(),
    OrvoSvrPduEntry<COrvoSvrDelayTimeUpdatePdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateConfUserStatusPdu>(),
    OrvoSvrPduEntry<COrvoSvrNotifyUserDisconnectPdu>(),
    OrvoSvrPduEntry<COrvoSvrUserBindDataChannelRqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrUserBindDataChannelRspnPdu>(),
};
}  // namespace

// The list is built on the static table, which lasts as long as the program, so callers have
// nothing to free.
COrvoSvrPduTypeList OrvoSvrMembershipPduTypes() {
    // The count follows from the array's size, so adding an entry changes nothing here.
    return COrvoSvrPduTypeList{kMembershipTypes, sizeof(kMembershipTypes) / sizeof(kMembershipTypes[0])};
}

// 101

COrvoSvrJoinConfRqstPdu::COrvoSvrJoinConfRqstPdu() : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

// The conference info is copied into the message, so later changes to the caller's object do not
// reach the wire.
COrvoSvrJoinConfRqstPdu::COrvoSvrJoinConfRqstPdu(CConfDetailInfo const& aConfInfo)
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_ConfInfo(aConfInfo) {}

int COrvoSvrJoinConfRqstPdu::Encode(CRtMessageBlock& aMb) const {
    // The base call is an argument of the constructor, so it finishes before the writer exists.
    // That puts the header in the block ahead of the first body field. The other Encode methods
    // here rely on the same order.
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // CConfDetailInfo supplies its own stream format, so a change to it changes this message too.
    os << m_ConfInfo;
    return os.GetResult();
}

int COrvoSvrJoinConfRqstPdu::Decode(CRtMessageBlock& aMb) {
    // As in Encode, the base call runs first: it consumes the header and leaves the block at the
    // first body byte.
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_ConfInfo;
    return is.GetResult();
}

// The body is sized by the conference info itself, so the result depends on what it holds at the
// moment of the call.
int COrvoSvrJoinConfRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + m_ConfInfo.GetLength();
}

// 102

COrvoSvrJoinConfRspnPdu::COrvoSvrJoinConfRspnPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()),
      m_JoinResult(0),
      m_addrNum(0),
      m_pDataTransport(nullptr) {}

// aNodeId is used twice, as the header's destination and as a body field. The owning pointer stays
// empty here, so destroying the message leaves the caller's array alone. That array must stay
// alive for as long as Encode or GetLength may be called, and must hold at least aAddrNum entries.
COrvoSvrJoinConfRspnPdu::COrvoSvrJoinConfRspnPdu(CRtString const& aConfId, int aJoinResult,
                                                 COrvoSID const& aNodeId, COrvoSID const& aSrcServerId,
                                                 COrvoSID const& aTopServerId, unsigned short aAddrNum,
                                                 TransportAddress* aDataTransport)
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), aNodeId),
      m_confID(aConfId),
      m_JoinResult(aJoinResult),
      m_nodeID(aNodeId),
      m_src_serverID(aSrcServerId),
      m_top_serverID(aTopServerId),
      m_addrNum(aAddrNum),
      m_pDataTransport(aDataTransport) {}

int COrvoSvrJoinConfRspnPdu::Encode(CRtMessageBlock& aMb) const {
    // The header encode has already run when the check below fails, so a failed call can leave
    // header bytes in aMb.
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // A count without its array cannot be written.
    if (m_addrNum && !m_pDataTransport) return RT_ERROR_FAILURE;
    // The count is the last fixed field, directly before the addresses, because Decode must know
    // it before it can make the array.
    os << m_confID << m_JoinResult << m_nodeID << m_src_serverID << m_top_serverID << m_addrNum;
    // With a count of zero the loop does not run, so a null array is fine in that case.
    for (unsigned i = 0; i < m_addrNum; ++i) {
        // Port comes before IP on the wire. A protocol value of 0x10002 would be sent as 2.
        TransportAddress const& address = m_pDataTransport[i];
        // The protocol travels in 16 bits; its high half is lost.
        os << address.port << address.ip << static_cast<unsigned short>(address.protocol);
    }
    return os.GetResult();
}

// Reads the fixed fields, drops any earlier address array, and then builds a new one that the
// message owns. The same object can therefore be decoded repeatedly, and one built around a
// borrowed array can be decoded into without freeing that array.
int COrvoSvrJoinConfRspnPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    // The count goes into a local first, so m_addrNum does not promise addresses before there is
    // an array to hold them.
    unsigned short count = 0;
    is >> m_confID >> m_JoinResult >> m_nodeID >> m_src_serverID >> m_top_serverID >> count;
    // The count never outlives its array: no addresses unless all of them could be made.
    m_OwnedDataTransport.reset();
    // The raw pointer must be cleared along with the owner: after an earlier decode it points into
    // the array just freed.
    m_pDataTransport = nullptr;
    m_addrNum = 0;
    // Each address is judged at its smallest size of 6 bytes: 2 for the port, 2 for the protocol
    // and 2 left for the string. A count of 65535 thus stands for at least 393210 bytes. The test
    // comes before the allocation, so a count that does not fit allocates nothing and leaves the
    // message without addresses.
    if (!count || !is.CountFits(count, MIN_ADDRESS_LENGTH)) return is.GetResult();
    // The nothrow form gives null when there is no memory, which the check below turns into an
    // error code instead of an exception.
    m_OwnedDataTransport.reset(new (std::nothrow) TransportAddress[count]);
    // The public pointer is only a view of the owned array, so code that uses m_pDataTransport
    // need not know whether the array is borrowed or owned.
    m_pDataTransport = m_OwnedDataTransport.get();
    RT_ASSERTE_RETURN(m_pDataTransport, RT_ERROR_OUT_OF_MEMORY);
    // Set only once the array exists, so the out-of-memory return above leaves a count of zero
    // with a null pointer.
    m_addrNum = count;
    // Stops at the first failed read, but m_addrNum keeps the full count. If the second of 3
    // addresses fails, the third is never filled although the count says 3, so check the result
    // before using the array.
    for (unsigned i = 0; i < m_addrNum && is.IsGood(); ++i) {
        TransportAddress& address = m_pDataTransport[i];
        // Read through a 16-bit local because that is the width on the wire; reading straight into
        // the enum field would not match it.
        unsigned short protocol = 0;
        is >> address.port >> address.ip >> protocol;
        address.protocol = static_cast<Net_Protocol_Type>(protocol);
    }
    return is.GetResult();
}

// The fixed part counts 4 bytes for the result, 48 for the three identifiers and 2 for the address
// count. Only 36 identifier bytes travel, so this total is 12 bytes high.
int COrvoSvrJoinConfRspnPdu::GetLength() {
    int length = COrvoSvrPduBase::GetLength() + COrvoPduWriter::StringLength(m_confID) + U32_LENGTH +
                 3 * SID_ALLOWANCE + U16_LENGTH;
    // Port and protocol take 4 bytes per address on top of the IP string. The pointer test lets a
    // message with a count but no array be sized without touching null, although Encode refuses
    // it.
    for (unsigned i = 0; m_pDataTransport && i < m_addrNum; ++i)
        length += COrvoPduWriter::StringLength(m_pDataTransport[i].ip) + 2 * U16_LENGTH;
    return length;
}

// 103

COrvoSvrLeaveConfRqstPdu::COrvoSvrLeaveConfRqstPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_confClose(0), m_reason(0) {}

// Both identifiers go into the header; only the flag and the reason make up the body.
COrvoSvrLeaveConfRqstPdu::COrvoSvrLeaveConfRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                   int aConfClose, int aReason)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_confClose(aConfClose), m_reason(aReason) {}

int COrvoSvrLeaveConfRqstPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // Two integers of the same width follow each other, so swapping them here or in Decode alone
    // would still decode without an error, with the values exchanged.
    os << m_confClose << m_reason;
    return os.GetResult();
}

int COrvoSvrLeaveConfRqstPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_confClose >> m_reason;
    return is.GetResult();
}

// Exact for the body: two 32-bit values, 8 bytes.
int COrvoSvrLeaveConfRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + 2 * U32_LENGTH;
}

// 104

COrvoSvrLeaveConfRspnPdu::COrvoSvrLeaveConfRspnPdu() : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

// The class overrides none of the three methods, so the base's Encode, Decode and GetLength handle
// the whole message.
COrvoSvrLeaveConfRspnPdu::COrvoSvrLeaveConfRspnPdu(COrvoSID const& aSource, COrvoSID const& aDestination)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination) {}

// 105

COrvoSvrLeaveNotifyPdu::COrvoSvrLeaveNotifyPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_reason(0) {}

// aRqstId travels in the body and is independent of the header's source and destination.
COrvoSvrLeaveNotifyPdu::COrvoSvrLeaveNotifyPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                               COrvoSID const& aRqstId, int aReason)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_rqstID(aRqstId), m_reason(aReason) {}

int COrvoSvrLeaveNotifyPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The identifier comes first, then the 32-bit reason.
    os << m_rqstID << m_reason;
    return os.GetResult();
}

int COrvoSvrLeaveNotifyPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_rqstID >> m_reason;
    return is.GetResult();
}

// Counts 20 body bytes where 16 travel, because of the identifier allowance.
int COrvoSvrLeaveNotifyPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SID_ALLOWANCE + U32_LENGTH;
}

// 106

COrvoSvrEnrollConfRqstPdu::COrvoSvrEnrollConfRqstPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_dwEnrollFlag(0) {}

// The arguments come in a different order from the wire: the flag is passed before the roster
// entry but sent after it.
COrvoSvrEnrollConfRqstPdu::COrvoSvrEnrollConfRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                     unsigned aEnrollFlag, COrvoRosterInfo const& aRosterInfo)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_RosterInfo(aRosterInfo),
      m_dwEnrollFlag(aEnrollFlag) {}

int COrvoSvrEnrollConfRqstPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The flag has no fixed offset. It sits wherever the roster entry ends, so Decode has to read
    // the entry completely to find it.
    os << m_RosterInfo << m_dwEnrollFlag;
    return os.GetResult();
}

int COrvoSvrEnrollConfRqstPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_RosterInfo >> m_dwEnrollFlag;
    return is.GetResult();
}

// The roster entry reports its own size; the 4 bytes added are the flag.
int COrvoSvrEnrollConfRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + m_RosterInfo.GetLength() + U32_LENGTH;
}

// 107

COrvoSvrEnrollConfRspnPdu::COrvoSvrEnrollConfRspnPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_EnrollResult(0), m_dwIndication(0) {}

// The result is signed and the indication unsigned, yet both take 32 bits on the wire.
COrvoSvrEnrollConfRspnPdu::COrvoSvrEnrollConfRspnPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                     int aEnrollResult, unsigned aIndication)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_EnrollResult(aEnrollResult),
      m_dwIndication(aIndication) {}

int COrvoSvrEnrollConfRspnPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The result precedes the indication; Decode depends on that order, since the widths are
    // equal.
    os << m_EnrollResult << m_dwIndication;
    return os.GetResult();
}

int COrvoSvrEnrollConfRspnPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_EnrollResult >> m_dwIndication;
    return is.GetResult();
}

// Nothing here varies in length, so the body is 8 bytes for any values.
int COrvoSvrEnrollConfRspnPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + 2 * U32_LENGTH;
}

// 112

COrvoSvrUpdateRolePdu::COrvoSvrUpdateRolePdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_oldRole(0), m_newRole(0) {}

// aUpdatedId is a body field of its own, separate from the sender and receiver named in the
// header.
COrvoSvrUpdateRolePdu::COrvoSvrUpdateRolePdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                             COrvoSID const& aUpdatedId, unsigned aOldRole, unsigned aNewRole)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_updatedID(aUpdatedId),
      m_oldRole(aOldRole),
      m_newRole(aNewRole) {}

int COrvoSvrUpdateRolePdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // Old role before new role: both are plain 32-bit words, so only their position tells them
    // apart.
    os << m_updatedID << m_oldRole << m_newRole;
    return os.GetResult();
}

int COrvoSvrUpdateRolePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_updatedID >> m_oldRole >> m_newRole;
    return is.GetResult();
}

// Counts 24 body bytes, 16 for the identifier and 8 for the roles, where 20 travel.
int COrvoSvrUpdateRolePdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SID_ALLOWANCE + 2 * U32_LENGTH;
}

// 113

COrvoSvrUpdateConfStatusPdu::COrvoSvrUpdateConfStatusPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_confstatus() {}

// The full enum value is kept in the object; it is narrowed only when encoded.
COrvoSvrUpdateConfStatusPdu::COrvoSvrUpdateConfStatusPdu(COrvoSID const& aSource,
                                                         COrvoSID const& aDestination,
                                                         CONF_STATUS_TYPE aConfStatus)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_confstatus(aConfStatus) {}

int COrvoSvrUpdateConfStatusPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The cast selects the 16-bit form on the wire and drops the high half: 0x10001 is sent as 1.
    os << static_cast<unsigned short>(m_confstatus);
    return os.GetResult();
}

int COrvoSvrUpdateConfStatusPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    // The local has the width of the wire field, which is half that of the enum.
    unsigned short status = 0;
    is >> status;
    // A failed read leaves the earlier status in place instead of replacing it with the local's
    // zero.
    if (is.IsGood()) m_confstatus = static_cast<CONF_STATUS_TYPE>(status);
    return is.GetResult();
}

// Reserves 4 bytes although the status is written in 2.
int COrvoSvrUpdateConfStatusPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + CONF_STATUS_ALLOWANCE;
}

// 114

COrvoSvrKickUserOutRqstPdu::COrvoSvrKickUserOutRqstPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

// The header says who sends and who receives; the user to eject is named only in the body.
COrvoSvrKickUserOutRqstPdu::COrvoSvrKickUserOutRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                       COrvoSID const& aKickedId)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_kickedID(aKickedId) {}

int COrvoSvrKickUserOutRqstPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The identifier is the entire body.
    os << m_kickedID;
    return os.GetResult();
}

int COrvoSvrKickUserOutRqstPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_kickedID;
    return is.GetResult();
}

// The lone identifier is counted at 16 bytes, 4 more than it takes.
int COrvoSvrKickUserOutRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SID_ALLOWANCE;
}

// 116

COrvoSvrDelayTimeIndicationPdu::COrvoSvrDelayTimeIndicationPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_delayCount(0), m_delaySecond(0) {}

// Neither number is checked or converted; both are stored and sent as given.
COrvoSvrDelayTimeIndicationPdu::COrvoSvrDelayTimeIndicationPdu(COrvoSID const& aSource,
                                                               COrvoSID const& aDestination,
                                                               unsigned aDelayCount, unsigned aDelaySecond)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_delayCount(aDelayCount),
      m_delaySecond(aDelaySecond) {}

int COrvoSvrDelayTimeIndicationPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The count goes first, then the seconds, as two 32-bit words.
    os << m_delayCount << m_delaySecond;
    return os.GetResult();
}

int COrvoSvrDelayTimeIndicationPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_delayCount >> m_delaySecond;
    return is.GetResult();
}

// Always 8 bytes more than the header.
int COrvoSvrDelayTimeIndicationPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + 2 * U32_LENGTH;
}

// 117

COrvoSvrDelayTimeUpdatePdu::COrvoSvrDelayTimeUpdatePdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_dwValue(0) {}

// The word is carried as given; nothing in this class interprets it.
COrvoSvrDelayTimeUpdatePdu::COrvoSvrDelayTimeUpdatePdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                       unsigned aValue)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_dwValue(aValue) {}

int COrvoSvrDelayTimeUpdatePdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_dwValue;
    return os.GetResult();
}

int COrvoSvrDelayTimeUpdatePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_dwValue;
    return is.GetResult();
}

// One 32-bit word, so the body is counted exactly.
int COrvoSvrDelayTimeUpdatePdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + U32_LENGTH;
}

// 127

COrvoSvrUpdateConfUserStatusPdu::COrvoSvrUpdateConfUserStatusPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_oldStatus(0), m_newStatus(0) {}

// Old and new status are both supplied by the caller and are not compared, so equal values are
// accepted.
COrvoSvrUpdateConfUserStatusPdu::COrvoSvrUpdateConfUserStatusPdu(COrvoSID const& aSource,
                                                                 COrvoSID const& aDestination,
                                                                 COrvoSID const& aUpdateId,
                                                                 unsigned aOldStatus, unsigned aNewStatus)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_updateID(aUpdateId),
      m_oldStatus(aOldStatus),
      m_newStatus(aNewStatus) {}

int COrvoSvrUpdateConfUserStatusPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The layout is the same as in the role message: an identifier, then the old and the new
    // value.
    os << m_updateID << m_oldStatus << m_newStatus;
    return os.GetResult();
}

int COrvoSvrUpdateConfUserStatusPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_updateID >> m_oldStatus >> m_newStatus;
    return is.GetResult();
}

// Uses the identifier's real wire length, so the body counts as 12 + 8 = 20 bytes, exactly what
// travels. The role message, with the same layout, counts 24.
int COrvoSvrUpdateConfUserStatusPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + COrvoSID::WIRE_LENGTH + 2 * U32_LENGTH;
}

// 135

COrvoSvrNotifyUserDisconnectPdu::COrvoSvrNotifyUserDisconnectPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_userRole(0) {}

// The roster entry is copied, so the message does not depend on the caller's entry after
// construction.
COrvoSvrNotifyUserDisconnectPdu::COrvoSvrNotifyUserDisconnectPdu(COrvoSID const& aSource,
                                                                 COrvoSID const& aDestination,
                                                                 COrvoRosterInfo const& aUserInfo,
                                                                 unsigned aUserRole)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_userInfo(aUserInfo), m_userRole(aUserRole) {}

int COrvoSvrNotifyUserDisconnectPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The role is written separately after the roster entry, so a reader has to get through the
    // entry first.
    os << m_userInfo << m_userRole;
    return os.GetResult();
}

int COrvoSvrNotifyUserDisconnectPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_userInfo >> m_userRole;
    return is.GetResult();
}

// Varies with the roster entry; only the 4 bytes for the role are fixed.
int COrvoSvrNotifyUserDisconnectPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + m_userInfo.GetLength() + U32_LENGTH;
}

// 203

COrvoSvrUserBindDataChannelRqstPdu::COrvoSvrUserBindDataChannelRqstPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

// The conference is identified by a string here, not by an identifier in the COrvoSID form.
COrvoSvrUserBindDataChannelRqstPdu::COrvoSvrUserBindDataChannelRqstPdu(COrvoSID const& aSource,
                                                                       COrvoSID const& aDestination,
                                                                       CRtString const& aConfId)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_confID(aConfId) {}

int COrvoSvrUserBindDataChannelRqstPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The string is the whole body, and Decode takes it from directly behind the header.
    os << m_confID;
    return os.GetResult();
}

int COrvoSvrUserBindDataChannelRqstPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_confID;
    return is.GetResult();
}

// The writer's own StringLength is used, so the size follows the way the writer stores strings.
int COrvoSvrUserBindDataChannelRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + COrvoPduWriter::StringLength(m_confID);
}

// 204

COrvoSvrUserBindDataChannelRspnPdu::COrvoSvrUserBindDataChannelRspnPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_result(0) {}

// The text precedes the result both in the arguments and on the wire.
COrvoSvrUserBindDataChannelRspnPdu::COrvoSvrUserBindDataChannelRspnPdu(COrvoSID const& aSource,
                                                                       COrvoSID const& aDestination,
                                                                       CRtString const& aText, int aResult)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_strText(aText), m_result(aResult) {}

int COrvoSvrUserBindDataChannelRspnPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The result's offset depends on the length of the text, so the order cannot be changed on one
    // side only.
    os << m_strText << m_result;
    return os.GetResult();
}

int COrvoSvrUserBindDataChannelRspnPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_strText >> m_result;
    return is.GetResult();
}

// The string as the writer stores it, plus 4 bytes for the result.
int COrvoSvrUserBindDataChannelRspnPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + COrvoPduWriter::StringLength(m_strText) + U32_LENGTH;
}
