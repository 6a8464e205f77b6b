/*
 * Writes, reads and sizes the telephone meeting messages, numbered between 501 and 516, behind the
 * header of COrvoSvrPduBase. The factory finds the classes through the table below, creates an
 * object and runs its Decode; a sender uses GetLength to reserve room and then Encode. Phone
 * records, phone lists and identifier lists go through shared helpers, so one change there alters
 * several messages at once. Lists travel as a 16-bit count followed by the records. Encode refuses
 * a list too long for that count before it writes anything, and the read helpers compare the count
 * with the block before they build the list.
 */
#include "OrvoTelPdu.h"

#include "OrvoPduStream.h"

namespace {

// These are sizes on the wire, not sizes of the C++ types. An empty string still takes 2 bytes, so
// the smallest phone record is 12 + 2 * 2 + 3 * 4 = 28 bytes.
enum { U8_LENGTH = 1, U16_LENGTH = 2, U32_LENGTH = 4, SID_LENGTH = COrvoSID::WIRE_LENGTH };
// A list's count travels in 16 bits: a longer list cannot be sent.
enum { MAX_LIST_COUNT = 0xFFFF };
// The smallest phone record: identifier, two empty strings, three words.
enum { MIN_PHONE_LENGTH = SID_LENGTH + 2 * U16_LENGTH + 3 * U32_LENGTH };

// Covers 501 to 512, 514 and 515. A type without an entry here, such as 516, is answered 1236 by
// DecodePdu. The order is free, since the factory sorts the entries by type.
COrvoSvrPduEntry const kTelTypes[] = {
    OrvoSvrPduEntry<CRegisterToCTIServerPdu>(),
    OrvoSvrPduEntry<CRegisterToCTIServerRespPdu>(),
    OrvoSvrPduEntry<CCreateTelMeetingPdu>(),
    OrvoSvrPduEntry<CCreateTelMeetingRespPdu>(),
    OrvoSvrPduEntry<CTelMeetingAttachConferencePdu>(),
    OrvoSvrPduEntry<CTelMeetingAttachConferenceRespPdu>(),
    OrvoSvrPduEntry<CCloseTelMeetingPdu>(),
    OrvoSvrPduEntry<CNetworkUserUpdateNotifyPdu>(),
    OrvoSvrPduEntry<CInviteTelUserRequestPdu>(),
    OrvoSvrPduEntry<CInviteTelUserResponsePdu>(),
    OrvoSvrPduEntry<CCancelInviteTelUserPdu>(),
    OrvoSvrPduEntry<CTelUserUpdateIndication>(),
    OrvoSvrPduEntry<CAppDataBetweenClientAndTCS>(),
    OrvoSvrPduEntry<CSubscribeAudioDataUpdatePdu>(),
};

// A one-byte enumeration.
template <class EnumT>
void ReadByteEnum(COrvoPduReader& aIs, EnumT& aValue) {
    // Read as a byte first, because the enumeration itself may be wider than the one byte on the
    // wire.
    unsigned char value = 0;
    aIs >> value;
    // When the byte is missing, aValue keeps what it had instead of turning into the 0 set above.
    if (aIs.IsGood()) aValue = static_cast<EnumT>(value);
}

// Field by field rather than through the record's stream operator, so that its strings are held
// to the block before they are made.
void ReadPhone(COrvoPduReader& aIs, CPhoneInfo& aPhone) {
    // Everything is read into locals, which start at zero or empty, so a record that breaks off
    // half-way never mixes with the old contents of aPhone.
    COrvoSID id;
    CRtString number;
    CRtString name;
    unsigned first = 0;
    unsigned second = 0;
    unsigned third = 0;
    aIs >> OrvoPlainSid(id) >> number >> name >> first >> second >> third;
    // The record is replaced as a whole or not at all; a caller that needs to know which must ask
    // the reader.
    if (aIs.IsGood()) aPhone = CPhoneInfo(id, number, name, first, second, third);
}

// Field by field like ReadPhone, in the layout of the record's stream operator (identifier plain).
void WritePhone(COrvoPduWriter& aOs, CPhoneInfo const& aPhone) {
    // ReadPhone has to follow this order exactly, and CPhoneInfo::GetLength has to cover it, since
    // the messages take their length from there.
    aOs << OrvoPlainSid(aPhone.GetPhoneId()) << aPhone.GetPhoneNumber() << aPhone.GetName()
        << aPhone.GetFirstWord() << aPhone.GetSecondWord() << aPhone.GetThirdWord();
}

// An empty list still counts 2 bytes, because its count of 0 is sent.
int PhonesLength(CPhoneInfoList const& aPhones) {
    int length = U16_LENGTH;
    for (CPhoneInfo const& phone : aPhones) length += phone.GetLength();
    return length;
}

void WritePhones(COrvoPduWriter& aOs, CPhoneInfoList const& aPhones) {
    // Relies on the caller having refused more than 65535 records. The cast would turn 65536 into
    // 0, and the records that follow would then be read as other data.
    aOs << static_cast<unsigned short>(aPhones.size());
    for (CPhoneInfo const& phone : aPhones) WritePhone(aOs, phone);
}

void ReadPhones(COrvoPduReader& aIs, CPhoneInfoList& aPhones) {
    // Emptied before the first read, so decoding into a used message does not append to its old
    // list, and a failed read leaves no old records behind.
    aPhones.clear();
    unsigned short count = 0;
    aIs >> count;
    // Tested with the smallest record size before any record is made: a count of 1000 asks for at
    // least 28000 bytes. A count that does not fit ends the reading with an empty list.
    if (!aIs.CountFits(count, MIN_PHONE_LENGTH)) return;
    // The fit is only a lower limit, as strings can make records longer than 28 bytes. The block
    // can therefore still run out inside the loop, which stops at the first record that fails.
    for (unsigned i = 0; i < count && aIs.IsGood(); ++i) {
        CPhoneInfo phone;
        ReadPhone(aIs, phone);
        // A record cut short is not added; the complete ones before it stay in the list.
        if (aIs.IsGood()) aPhones.push_back(phone);
    }
}

// Has the same limit as WritePhones: the caller must have checked the size before. The identifiers
// are sent plain, without the validity check.
void WriteIds(COrvoPduWriter& aOs, COrvoSIDList const& aIds) {
    aOs << static_cast<unsigned short>(aIds.size());
    for (COrvoSID const& id : aIds) aOs << OrvoPlainSid(id);
}

// A complete identifier that is not valid is logged by its Decode and kept.
void ReadIds(COrvoPduReader& aIs, COrvoSIDList& aIds) {
    aIds.clear();
    unsigned short count = 0;
    aIs >> count;
    // Identifiers have a fixed size, so here the test covers the whole list: 3 identifiers need
    // exactly 36 bytes.
    if (!aIs.CountFits(count, SID_LENGTH)) return;
    for (unsigned i = 0; i < count && aIs.IsGood(); ++i) {
        COrvoSID id;
        aIs >> id;
        if (aIs.IsGood()) aIds.push_back(id);
    }
}

}  // namespace

// Called by the factory when it builds its table on first use.
COrvoSvrPduTypeList OrvoSvrTelPduTypes() {
    return COrvoSvrPduTypeList{kTelTypes, sizeof(kTelTypes) / sizeof(kTelTypes[0])};
}

// 501

CRegisterToCTIServerPdu::CRegisterToCTIServerPdu() : CRegisterToCTIServerPdu(CTI_Server_Type()) {}

// The source and destination stay default-constructed in the messages 501 to 505. Their 12 bytes
// each are still sent, because these types leave no header field out.
CRegisterToCTIServerPdu::CRegisterToCTIServerPdu(CTI_Server_Type aServerType)
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_serverType(aServerType) {}

int CRegisterToCTIServerPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The cast fixes the width at the one byte that ReadByteEnum expects; only enumeration values
    // up to 255 come through unchanged.
    os << static_cast<unsigned char>(m_serverType);
    return os.GetResult();
}

int CRegisterToCTIServerPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    ReadByteEnum(is, m_serverType);
    return is.GetResult();
}

// 32 + 1 = 33 bytes.
int CRegisterToCTIServerPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + U8_LENGTH;
}

// 502

CRegisterToCTIServerRespPdu::CRegisterToCTIServerRespPdu() : CRegisterToCTIServerRespPdu(0) {}

CRegisterToCTIServerRespPdu::CRegisterToCTIServerRespPdu(int aResult)
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_result(aResult) {}

// The result is a signed int carried in 4 bytes, which is why GetLength counts it as U32_LENGTH.
int CRegisterToCTIServerRespPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_result;
    return os.GetResult();
}

int CRegisterToCTIServerRespPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_result;
    return is.GetResult();
}

int CRegisterToCTIServerRespPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + U32_LENGTH;
}

// 503

CCreateTelMeetingPdu::CCreateTelMeetingPdu() : CCreateTelMeetingPdu(0, 0, 0) {}

// The meeting type is not an argument: a message built here always starts with MEETING_TYPE, while
// Decode replaces it with the received byte.
CCreateTelMeetingPdu::CCreateTelMeetingPdu(unsigned aSiteId, CRtString const& aConferenceId,
                                           CRtString const& aDisplayPhoneNo, unsigned aTelMeetingId,
                                           CRtString const& aTopServerIP, unsigned short aTopServerPort,
                                           unsigned aPassword, COrvoSID const& aCreatorId)
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()),
      m_telMeetingId(aTelMeetingId),
      m_meetingType(MEETING_TYPE),
      m_topServerIP(aTopServerIP),
      m_topServerPort(aTopServerPort),
      m_siteId(aSiteId),
      m_conferenceId(aConferenceId),
      m_displayPhoneNo(aDisplayPhoneNo),
      m_password(aPassword),
      m_creatorId(aCreatorId) {}

// The short form leaves the three strings empty, the port 0 and the creator default-constructed.
// The default constructor comes through here too, with three zeros.
CCreateTelMeetingPdu::CCreateTelMeetingPdu(unsigned aSiteId, unsigned aTelMeetingId, unsigned aPassword)
    : CCreateTelMeetingPdu(aSiteId, CRtString(), CRtString(), aTelMeetingId, CRtString(), 0, aPassword,
                           COrvoSID()) {}

int CCreateTelMeetingPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The wire order differs from the order of the constructor's arguments: the meeting id goes
    // first and the site id only after the server's address and port.
    os << m_telMeetingId << m_meetingType << m_topServerIP << m_topServerPort << m_siteId << m_conferenceId
       << m_displayPhoneNo << m_password << OrvoPlainSid(m_creatorId);
    return os.GetResult();
}

// The creator is read through the identifier's own operator, though it was written plain. Both
// forms take 12 bytes; the difference is that an invalid identifier is logged here and still kept.
int CCreateTelMeetingPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_telMeetingId >> m_meetingType >> m_topServerIP >> m_topServerPort >> m_siteId >> m_conferenceId >>
        m_displayPhoneNo >> m_password >> m_creatorId;
    return is.GetResult();
}

// The fixed part is 32 + 3 * 4 + 1 + 2 + 12 = 59 bytes. Three empty strings add 2 bytes each, so
// the shortest message has 65.
int CCreateTelMeetingPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + 3 * U32_LENGTH + U8_LENGTH + U16_LENGTH + SID_LENGTH +
           COrvoPduWriter::StringLength(m_topServerIP) + COrvoPduWriter::StringLength(m_conferenceId) +
           COrvoPduWriter::StringLength(m_displayPhoneNo);
}

// 504

CCreateTelMeetingRespPdu::CCreateTelMeetingRespPdu()
    : CCreateTelMeetingRespPdu(0, CRtString(), 0, COrvoSID(), 0) {}

// The result is the first argument but the last field on the wire.
CCreateTelMeetingRespPdu::CCreateTelMeetingRespPdu(int aResult, CRtString const& aConferenceId,
                                                   unsigned aTelMeetingId, COrvoSID const& aCreatorId,
                                                   unsigned aSiteId)
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()),
      m_telMeetingId(aTelMeetingId),
      m_siteId(aSiteId),
      m_creatorId(aCreatorId),
      m_conferenceId(aConferenceId),
      m_result(aResult) {}

int CCreateTelMeetingRespPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The conference id has a variable length and stands before the result, so the result cannot
    // be picked out at a fixed offset.
    os << m_telMeetingId << m_siteId << OrvoPlainSid(m_creatorId) << m_conferenceId << m_result;
    return os.GetResult();
}

int CCreateTelMeetingRespPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_telMeetingId >> m_siteId >> m_creatorId >> m_conferenceId >> m_result;
    return is.GetResult();
}

// The three 4-byte fields are the meeting id, the site id and the result.
int CCreateTelMeetingRespPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + 3 * U32_LENGTH + SID_LENGTH +
           COrvoPduWriter::StringLength(m_conferenceId);
}

// 505

CTelMeetingAttachConferencePdu::CTelMeetingAttachConferencePdu()
    : CTelMeetingAttachConferencePdu(0, CRtString(), 0, 0, CPhoneInfoList()) {}

// The phone list is copied into the message, so the caller may change or drop its own list before
// the message is encoded.
CTelMeetingAttachConferencePdu::CTelMeetingAttachConferencePdu(unsigned aWord1, CRtString const& aText,
                                                               unsigned aWord2, unsigned aWord3,
                                                               CPhoneInfoList const& aPhones)
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()),
      m_dwWord1(aWord1),
      m_text(aText),
      m_dwWord2(aWord2),
      m_dwWord3(aWord3),
      m_phones(aPhones) {}

int CTelMeetingAttachConferencePdu::Encode(CRtMessageBlock& aMb) const {
    // Tested before the header is written, so a refused message leaves nothing in the block. 65535
    // records are still accepted, one more is not.
    if (m_phones.size() > MAX_LIST_COUNT) return RT_ERROR_FAILURE;
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_dwWord1 << m_text << m_dwWord2 << m_dwWord3;
    WritePhones(os, m_phones);
    return os.GetResult();
}

// The list is read even if an earlier field failed; ReadPhones then at least empties it, and the
// result returned comes from the reader.
int CTelMeetingAttachConferencePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_dwWord1 >> m_text >> m_dwWord2 >> m_dwWord3;
    ReadPhones(is, m_phones);
    return is.GetResult();
}

// Grows with the text and with every phone record; with both empty it is 32 + 12 + 2 + 2 = 48
// bytes.
int CTelMeetingAttachConferencePdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + 3 * U32_LENGTH + COrvoPduWriter::StringLength(m_text) +
           PhonesLength(m_phones);
}

// 506

CTelMeetingAttachConferenceRespPdu::CTelMeetingAttachConferenceRespPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_result(0) {}

CTelMeetingAttachConferenceRespPdu::CTelMeetingAttachConferenceRespPdu(COrvoSID const& aSource,
                                                                       COrvoSID const& aDestination,
                                                                       COrvoSID const& aFirstId,
                                                                       COrvoSID const& aSecondId, int aResult)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_firstId(aFirstId),
      m_secondId(aSecondId),
      m_result(aResult) {}

int CTelMeetingAttachConferenceRespPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // Both identifiers are plain and of equal size, so only their order tells the first from the
    // second. Decode uses the plain form too, and so does not check their validity.
    os << OrvoPlainSid(m_firstId) << OrvoPlainSid(m_secondId) << m_result;
    return os.GetResult();
}

int CTelMeetingAttachConferenceRespPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> OrvoPlainSid(m_firstId) >> OrvoPlainSid(m_secondId) >> m_result;
    return is.GetResult();
}

// 32 + 2 * 12 + 4 = 60 bytes.
int CTelMeetingAttachConferenceRespPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + 2 * SID_LENGTH + U32_LENGTH;
}

// 507

CCloseTelMeetingPdu::CCloseTelMeetingPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_dwWord(0), m_value(0) {}

CCloseTelMeetingPdu::CCloseTelMeetingPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                         unsigned aWord, int aValue)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_dwWord(aWord), m_value(aValue) {}

// Two 4-byte fields, the unsigned word before the signed value; GetLength counts them together as
// 2 * 4, which makes 40 bytes with the header.
int CCloseTelMeetingPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_dwWord << m_value;
    return os.GetResult();
}

int CCloseTelMeetingPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_dwWord >> m_value;
    return is.GetResult();
}

int CCloseTelMeetingPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + 2 * U32_LENGTH;
}

// 508

CNetworkUserUpdateNotifyPdu::CNetworkUserUpdateNotifyPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_opType(OpType()) {}

// The identifiers are copied, so the message does not depend on the caller's list.
CNetworkUserUpdateNotifyPdu::CNetworkUserUpdateNotifyPdu(COrvoSID const& aSource,
                                                         COrvoSID const& aDestination, OpType aOpType,
                                                         COrvoSIDList const& aIds)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_opType(aOpType), m_ids(aIds) {}

int CNetworkUserUpdateNotifyPdu::Encode(CRtMessageBlock& aMb) const {
    // An oversized list must be stopped here, since WriteIds casts the size to 16 bits without a
    // test of its own.
    if (m_ids.size() > MAX_LIST_COUNT) return RT_ERROR_FAILURE;
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << static_cast<unsigned char>(m_opType);
    WriteIds(os, m_ids);
    return os.GetResult();
}

// The operation byte comes before the list, so it may already hold the new value when reading the
// identifiers fails. The object is to be used only if the result is a success.
int CNetworkUserUpdateNotifyPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    ReadByteEnum(is, m_opType);
    ReadIds(is, m_ids);
    return is.GetResult();
}

// Identifiers have a fixed size, so no loop is needed: three of them give 32 + 1 + 2 + 3 * 12 = 71
// bytes.
int CNetworkUserUpdateNotifyPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + U8_LENGTH + U16_LENGTH +
           SID_LENGTH * static_cast<int>(m_ids.size());
}

// 509

CInviteTelUserRequestPdu::CInviteTelUserRequestPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()),
      m_inviteType(OpType()),
      m_siteId(0),
      m_telMeetingId(0) {}

CInviteTelUserRequestPdu::CInviteTelUserRequestPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                   OpType aInviteType, unsigned aSiteId,
                                                   COrvoSID const& aInviterNodeId, unsigned aTelMeetingId,
                                                   CPhoneInfoList const& aPhones)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_inviteType(aInviteType),
      m_siteId(aSiteId),
      m_inviterNodeId(aInviterNodeId),
      m_telMeetingId(aTelMeetingId),
      m_phones(aPhones) {}

// The operation byte, site, inviter and meeting apply to all phones in the list; they are sent
// once, in front of it.
int CInviteTelUserRequestPdu::Encode(CRtMessageBlock& aMb) const {
    if (m_phones.size() > MAX_LIST_COUNT) return RT_ERROR_FAILURE;
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << static_cast<unsigned char>(m_inviteType) << m_siteId << OrvoPlainSid(m_inviterNodeId)
       << m_telMeetingId;
    WritePhones(os, m_phones);
    return os.GetResult();
}

// The inviter is read through the checking operator, so an invalid one is logged and kept, while
// the identifiers inside the phone records are read plain.
int CInviteTelUserRequestPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    ReadByteEnum(is, m_inviteType);
    is >> m_siteId >> m_inviterNodeId >> m_telMeetingId;
    ReadPhones(is, m_phones);
    return is.GetResult();
}

// Without phones this is 32 + 1 + 2 * 4 + 12 + 2 = 55 bytes.
int CInviteTelUserRequestPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + U8_LENGTH + 2 * U32_LENGTH + SID_LENGTH + PhonesLength(m_phones);
}

// 510

CInviteTelUserResponsePdu::CInviteTelUserResponsePdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_result(0), m_inviteState(0) {}

CInviteTelUserResponsePdu::CInviteTelUserResponsePdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                     int aResult, unsigned short aInviteState,
                                                     CPhoneInfo const& aPhone)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_phone(aPhone),
      m_result(aResult),
      m_inviteState(aInviteState) {}

// A single phone record without a count, unlike the request, which carries a list. It precedes the
// result, although the constructor takes it last.
int CInviteTelUserResponsePdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    WritePhone(os, m_phone);
    os << m_result << m_inviteState;
    return os.GetResult();
}

// If the record is cut short, m_phone keeps its earlier contents, and the returned result is the
// only sign of it.
int CInviteTelUserResponsePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    ReadPhone(is, m_phone);
    is >> m_result >> m_inviteState;
    return is.GetResult();
}

// The invitation state takes 2 bytes, not 4 like the result.
int CInviteTelUserResponsePdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + m_phone.GetLength() + U32_LENGTH + U16_LENGTH;
}

// 511

CCancelInviteTelUserPdu::CCancelInviteTelUserPdu() : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

CCancelInviteTelUserPdu::CCancelInviteTelUserPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                 CRtString const& aPhoneNo)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_phoneNo(aPhoneNo) {}

// The phone number is the whole body, so the invitation to cancel is named by that text and not by
// a meeting or phone identifier.
int CCancelInviteTelUserPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_phoneNo;
    return os.GetResult();
}

int CCancelInviteTelUserPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_phoneNo;
    return is.GetResult();
}

int CCancelInviteTelUserPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + COrvoPduWriter::StringLength(m_phoneNo);
}

// 512

CTelUserUpdateIndication::CTelUserUpdateIndication()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_updateType(0) {}

CTelUserUpdateIndication::CTelUserUpdateIndication(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                   unsigned char aUpdateType, CPhoneInfoList const& aPhones)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_updateType(aUpdateType), m_phones(aPhones) {}

// The update type is a plain byte member and needs no cast, unlike the enumerations in 508 and
// 509. One type covers all phones in the list.
int CTelUserUpdateIndication::Encode(CRtMessageBlock& aMb) const {
    if (m_phones.size() > MAX_LIST_COUNT) return RT_ERROR_FAILURE;
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_updateType;
    WritePhones(os, m_phones);
    return os.GetResult();
}

int CTelUserUpdateIndication::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_updateType;
    ReadPhones(is, m_phones);
    return is.GetResult();
}

// 32 + 1 + 2 = 35 bytes for an empty list.
int CTelUserUpdateIndication::GetLength() {
    return COrvoSvrPduBase::GetLength() + U8_LENGTH + PhonesLength(m_phones);
}

// 514

CAppDataBetweenClientAndTCS::CAppDataBetweenClientAndTCS()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

CAppDataBetweenClientAndTCS::CAppDataBetweenClientAndTCS(COrvoSID const& aSource,
                                                         COrvoSID const& aDestination,
                                                         CRtMessageBlock const& aPayload)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_payload(aPayload) {}

// The payload is appended as a block of its own rather than through a writer, and no length is put
// in front of it. If the header fails, the payload is not touched.
int CAppDataBetweenClientAndTCS::Encode(CRtMessageBlock& aMb) const {
    int rv = COrvoSvrPduBase::Encode(aMb);
    return RT_FAILED(rv) ? rv : m_payload.AppendTo(aMb);
}

// The old payload is dropped before the header is read, so a failed decode cannot leave data of an
// earlier message. What remains after the header becomes the payload, so no further field can be
// placed behind it.
int CAppDataBetweenClientAndTCS::Decode(CRtMessageBlock& aMb) {
    m_payload.Clear();
    int rv = COrvoSvrPduBase::Decode(aMb);
    return RT_FAILED(rv) ? rv : m_payload.TakeRest(aMb);
}

// The payload is left out on purpose of the rule for GetLength, which covers what Encode writes
// into the block's first segment. A field added to the body ahead of the payload would have to be
// counted here.
int CAppDataBetweenClientAndTCS::GetLength() {
    return COrvoSvrPduBase::GetLength();
}

// 515

CSubscribeAudioDataUpdatePdu::CSubscribeAudioDataUpdatePdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_opType(OpType()) {}

CSubscribeAudioDataUpdatePdu::CSubscribeAudioDataUpdatePdu(COrvoSID const& aSource,
                                                           COrvoSID const& aDestination, COrvoSID const& aId,
                                                           OpType aOpType)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_opType(aOpType), m_id(aId) {}

// The identifier is plain in both directions, so no validity check takes place for it.
int CSubscribeAudioDataUpdatePdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << static_cast<unsigned char>(m_opType) << OrvoPlainSid(m_id);
    return os.GetResult();
}

int CSubscribeAudioDataUpdatePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    ReadByteEnum(is, m_opType);
    is >> OrvoPlainSid(m_id);
    return is.GetResult();
}

// 32 + 1 + 12 = 45 bytes.
int CSubscribeAudioDataUpdatePdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + U8_LENGTH + SID_LENGTH;
}

// 516

CTCSTelUserLeaveNotify::CTCSTelUserLeaveNotify() : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

CTCSTelUserLeaveNotify::CTCSTelUserLeaveNotify(COrvoSID const& aSource, COrvoSID const& aDestination,
                                               CPhoneInfo const& aPhone)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_phone(aPhone) {}

// The body is one phone record in the layout of 510, without the result and state that follow it
// there.
int CTCSTelUserLeaveNotify::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    WritePhone(os, m_phone);
    return os.GetResult();
}

// DecodePdu does not lead here, because 516 has no entry in the table; the caller must supply the
// object. A record cut short leaves m_phone unchanged.
int CTCSTelUserLeaveNotify::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    ReadPhone(is, m_phone);
    return is.GetResult();
}

int CTCSTelUserLeaveNotify::GetLength() {
    return COrvoSvrPduBase::GetLength() + m_phone.GetLength();
}
