/*
 * Encodes and decodes the binary messages of the IM connection. A message class first lets its
 * base class write or read its part and then adds its own fields, so a message is the u16 type,
 * the eight-byte user identity and the fields of the class. For incoming data a factory peeks at
 * the type, looks it up in its table, creates the object and has it decode the block from the type
 * onwards. Encode, Decode and GetLength of a class describe one layout and must change together.
 * The chat message and the raw wrapper also carry a payload behind their fields.
 */
#include "ZQImPdu.h"

#include <stddef.h>

#include <algorithm>
#include <new>

#include "OrvoPduStream.h"
#include "RtLog.h"
#include "RtTimeValue.h"

namespace {

enum { U8_LENGTH = 1, U16_LENGTH = 2, U32_LENGTH = 4, USER_LENGTH = 8 };

// An enumeration that travels in one byte; reading zero-extends it.
template <class EnumT>
void ReadByteEnum(COrvoPduReader& aIs, EnumT& aValue) {
    // The enumerations are wider than a byte, so the value is read into a byte first and stored
    // only if the read worked; otherwise aValue stays as it was. A value of 0x101 was sent as 1
    // and comes back as 1.
    unsigned char value = 0;
    aIs >> value;
    if (aIs.IsGood()) aValue = static_cast<EnumT>(value);
}

// The factories' tables, keyed by each class's PDU_TYPE.
template <class RootT>
struct CZQPduEntry {
    unsigned short m_wType;
    RootT* (*m_pfnCreate)();  // null when out of memory
};

template <class PduT, class RootT>
RootT* CreatePdu() {
    // The nothrow form reports a failed allocation as null instead of throwing, which is what the
    // table's creator promises.
    return new (std::nothrow) PduT;
}

template <class PduT, class RootT = CZQBasePdu>
constexpr CZQPduEntry<RootT> Entry() {
    // Takes the type number from the class itself, so a table row cannot pair a type with the
    // wrong creator.
    return CZQPduEntry<RootT>{PduT::PDU_TYPE, &CreatePdu<PduT, RootT>};
}

// A type can be decoded through CZQBasePdu::DecodePdu only if it has a row here. The search is
// linear and takes the first match, so types must be unique while their order does not matter.
CZQPduEntry<CZQBasePdu> const kBaseTypes[] = {
    Entry<CZQBaseLoginResponsePdu>(),
    Entry<CZQBaseLogoffPdu>(),
    Entry<CZQBaseKeepLivePdu>(),
    Entry<CIMBaseUserStatusPdu>(),
    Entry<CZQBaseUpdateUserStatusListPdu>(),
    Entry<CZQBaseLoginRequestPdu_BoxVersion>(),
};

CZQPduEntry<CZQImPdu> const kImTypes[] = {
    Entry<CZQImSendMessagePdu, CZQImPdu>(),
};

template <class RootT, size_t N>
int DecodeFromTable(CZQPduEntry<RootT> const (&aTable)[N], char const* aUnknownText, CRtMessageBlock& aMb,
                    RootT*& aPdu) {
    // Cleared first, so the caller finds null rather than an old pointer when the type is unknown.
    aPdu = nullptr;
    // Only peeks, because the created message reads the type again as the start of its own head. A
    // block too short for a type gives 0, which no table holds, so it ends in the unknown-type
    // branch.
    unsigned short type = CZQCommonPdu::DecodePduType(aMb);
    auto entry = std::find_if(aTable, aTable + N,
                              [type](CZQPduEntry<RootT> const& aEntry) { return aEntry.m_wType == type; });
    if (entry == aTable + N) {
        RT_WARNING_TRACE(aUnknownText << type);
        return RT_ERROR_FAILURE;
    }
    return CreateAndDecodePdu(entry->m_pfnCreate, aMb, aPdu);
}

}  // namespace

// Roots

unsigned short CZQCommonPdu::DecodePduType(CRtMessageBlock const& aMb) {
    unsigned short type = 0;
    PeekType(aMb, type);
    return type;
}

int CZQCommonPdu::EncodeHead(CRtMessageBlock& aMb, CCmUserID const& aUser) const {
    // The base call is an argument of the writer's constructor, so it finishes before the writer
    // exists: the type is in the block before the identity. Its result is handed to the writer.
    // The Encode methods of the derived messages chain in the same way.
    COrvoPduWriter os(aMb, CPduBaseEx::Encode(aMb));
    os << aUser;
    return os.GetResult();
}

int CZQCommonPdu::DecodeHead(CRtMessageBlock& aMb, CCmUserID& aUser) {
    // The type is consumed first, which leaves the read position at the identity.
    COrvoPduReader is(aMb, CPduBaseEx::Decode(aMb));
    is >> aUser;
    return is.GetResult();
}

int CZQBasePdu::DecodePdu(CRtMessageBlock& aMb, CZQBasePdu*& aPdu) {
    return DecodeFromTable(kBaseTypes, "CZQBasePdu::DecodePdu, unknown pdu type! type=", aMb, aPdu);
}

int CZQImPdu::DecodePdu(CRtMessageBlock& aMb, CZQImPdu*& aPdu) {
    return DecodeFromTable(kImTypes, "CZQImPdu::DecodePdu, unknown pdu type! type=", aMb, aPdu);
}

// 257

CZQBaseLoginRequestPdu::CZQBaseLoginRequestPdu()
    : CZQBaseLoginRequestPdu(PDU_TYPE, CCmUserID(), CRtString(), CRtString(), RT_ZQ_AUTH_TYPE_DEFAULT,
                             CRtString()) {}

// Fixes the type to 257 and leaves the rest to the protected constructor, which a derived login
// calls with its own type.
CZQBaseLoginRequestPdu::CZQBaseLoginRequestPdu(CCmUserID const& aUser, CRtString const& aFirst,
                                               CRtString const& aSecond, RT_ZQ_AUTH_TYPE aAuthType,
                                               CRtString const& aThird)
    : CZQBaseLoginRequestPdu(PDU_TYPE, aUser, aFirst, aSecond, aAuthType, aThird) {}

CZQBaseLoginRequestPdu::CZQBaseLoginRequestPdu(unsigned short aType, CCmUserID const& aUser,
                                               CRtString const& aFirst, CRtString const& aSecond,
                                               RT_ZQ_AUTH_TYPE aAuthType, CRtString const& aThird)
    : CZQBasePdu(aType, aUser),
      m_strFirst(aFirst),
      m_strSecond(aSecond),
      m_strThird(aThird),
      m_authType(aAuthType) {}

int CZQBaseLoginRequestPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CZQBasePdu::Encode(aMb));
    // The cast sends the low byte alone, in step with the single byte GetLength adds and
    // ReadByteEnum reads.
    os << m_strFirst << m_strSecond << m_strThird << static_cast<unsigned char>(m_authType);
    return os.GetResult();
}

int CZQBaseLoginRequestPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CZQBasePdu::Decode(aMb));
    is >> m_strFirst >> m_strSecond >> m_strThird;
    // The authentication type comes after all three texts, though the constructor takes it before
    // the third.
    ReadByteEnum(is, m_authType);
    return is.GetResult();
}

int CZQBaseLoginRequestPdu::GetLength() const {
    return CZQBasePdu::GetLength() + COrvoPduWriter::StringLength(m_strFirst) +
           COrvoPduWriter::StringLength(m_strSecond) + COrvoPduWriter::StringLength(m_strThird) + U8_LENGTH;
}

// 287

CZQBaseLoginRequestPdu_BoxVersion::CZQBaseLoginRequestPdu_BoxVersion()
    : CZQBaseLoginRequestPdu(PDU_TYPE, CCmUserID(), CRtString(), CRtString(), RT_ZQ_AUTH_TYPE_DEFAULT,
                             CRtString()) {}

// PDU_TYPE here is this class's own 287, which hides the inherited 257, so the shared login fields
// go out under the newer type.
CZQBaseLoginRequestPdu_BoxVersion::CZQBaseLoginRequestPdu_BoxVersion(
    CCmUserID const& aUser, CRtString const& aFirst, CRtString const& aSecond, RT_ZQ_AUTH_TYPE aAuthType,
    CRtString const& aThird, CRtString const& aVersion)
    : CZQBaseLoginRequestPdu(PDU_TYPE, aUser, aFirst, aSecond, aAuthType, aThird), m_strVersion(aVersion) {}

int CZQBaseLoginRequestPdu_BoxVersion::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CZQBaseLoginRequestPdu::Encode(aMb));
    // The version follows the complete field list of 257, so a field added to the base login would
    // move it.
    os << m_strVersion;
    return os.GetResult();
}

int CZQBaseLoginRequestPdu_BoxVersion::Decode(CRtMessageBlock& aMb) {
    // The base Decode does not compare the type it reads with 257, so it can read the common
    // fields of 287 too.
    COrvoPduReader is(aMb, CZQBaseLoginRequestPdu::Decode(aMb));
    is >> m_strVersion;
    return is.GetResult();
}

int CZQBaseLoginRequestPdu_BoxVersion::GetLength() const {
    return CZQBaseLoginRequestPdu::GetLength() + COrvoPduWriter::StringLength(m_strVersion);
}

// 258

CZQBaseLoginResponsePdu::CZQBaseLoginResponsePdu() : CZQBaseLoginResponsePdu(CCmUserID(), 0) {}

CZQBaseLoginResponsePdu::CZQBaseLoginResponsePdu(CCmUserID const& aUser, int aResult)
    : CZQBasePdu(PDU_TYPE, aUser), m_result(aResult) {}

int CZQBaseLoginResponsePdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CZQBasePdu::Encode(aMb));
    // The result travels as a full four-byte word, giving a message of 10 + 4 = 14 bytes.
    os << m_result;
    return os.GetResult();
}

int CZQBaseLoginResponsePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CZQBasePdu::Decode(aMb));
    is >> m_result;
    return is.GetResult();
}

int CZQBaseLoginResponsePdu::GetLength() const {
    return CZQBasePdu::GetLength() + U32_LENGTH;
}

// 259

CZQBaseLogoffPdu::CZQBaseLogoffPdu() : CZQBaseLogoffPdu(CCmUserID(), 0) {}

// The same layout as the login response, the head and one word; only the type tells the two apart
// on the wire.
CZQBaseLogoffPdu::CZQBaseLogoffPdu(CCmUserID const& aUser, int aReason)
    : CZQBasePdu(PDU_TYPE, aUser), m_reason(aReason) {}

int CZQBaseLogoffPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CZQBasePdu::Encode(aMb));
    os << m_reason;
    return os.GetResult();
}

int CZQBaseLogoffPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CZQBasePdu::Decode(aMb));
    is >> m_reason;
    return is.GetResult();
}

int CZQBaseLogoffPdu::GetLength() const {
    return CZQBasePdu::GetLength() + U32_LENGTH;
}

// 260

CZQBaseKeepLivePdu::CZQBaseKeepLivePdu() : CZQBasePdu(PDU_TYPE, CCmUserID()) {}

// Adds no fields, so Encode, Decode and GetLength are inherited and the message is the ten-byte
// head.
CZQBaseKeepLivePdu::CZQBaseKeepLivePdu(CCmUserID const& aUser) : CZQBasePdu(PDU_TYPE, aUser) {}

// 261

CZQBaseSubscribeStatusPdu::CZQBaseSubscribeStatusPdu() : CZQBasePdu(PDU_TYPE, CCmUserID()), m_nWord(0) {}

CZQBaseSubscribeStatusPdu::CZQBaseSubscribeStatusPdu(CCmUserID const& aUser,
                                                     std::vector<CCmUserID> const& aUsers, int aWord)
    : CZQBasePdu(PDU_TYPE, aUser), m_nWord(aWord), m_users(aUsers) {}

int CZQBaseSubscribeStatusPdu::Encode(CRtMessageBlock& aMb) const {
    // A count cut to 16 bits would send a list the peer reads wrong.
    if (m_users.size() > MAX_USERS) return RT_ERROR_FAILURE;
    // The size check comes before this first write, so a refused list leaves aMb untouched. 65,535
    // users still fit; 65,536 would be cast to a count of 0.
    COrvoPduWriter os(aMb, CZQBasePdu::Encode(aMb));
    os << m_nWord << static_cast<unsigned short>(m_users.size());
    for (CCmUserID const& user : m_users) os << user;
    return os.GetResult();
}

int CZQBaseSubscribeStatusPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CZQBasePdu::Decode(aMb));
    unsigned short count = 0;
    is >> m_nWord >> count;
    // Cleared before the count is checked, so users from an earlier decode do not survive a
    // refused count.
    m_users.clear();
    if (!is.CountFits(count, USER_LENGTH)) return is.GetResult();
    // Reserves only after CountFits has accepted the count at eight bytes a user, so a large count
    // in a short message does not drive the allocation.
    m_users.reserve(count);
    for (unsigned i = 0; i < count && is.IsGood(); ++i) {
        CCmUserID user;
        is >> user;
        m_users.push_back(user);
    }
    return is.GetResult();
}

int CZQBaseSubscribeStatusPdu::GetLength() const {
    // Three users give 10 + 4 + 2 + 24 = 40 bytes.
    return CZQBasePdu::GetLength() + U32_LENGTH + U16_LENGTH + USER_LENGTH * static_cast<int>(m_users.size());
}

// 262

CIMBaseUserStatusPdu::CIMBaseUserStatusPdu()
    : CZQBasePdu(PDU_TYPE, CCmUserID()), m_status(RT_ZQ_STATUS()), m_time(0) {}

// Only this constructor reads the clock. The default one, which the factory uses, leaves the time
// at 0 for Decode to fill with the sender's stamp.
CIMBaseUserStatusPdu::CIMBaseUserStatusPdu(CCmUserID const& aUser, RT_ZQ_STATUS aStatus)
    : CZQBasePdu(PDU_TYPE, aUser),
      m_status(aStatus),
      m_time(static_cast<unsigned>(CRtTimeValue::GetTimeOfDay().GetSec())) {}

int CIMBaseUserStatusPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CZQBasePdu::Encode(aMb));
    os << static_cast<unsigned char>(m_status) << m_time;
    return os.GetResult();
}

int CIMBaseUserStatusPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CZQBasePdu::Decode(aMb));
    // The status is one byte in front of the time; reading it as a four-byte value would swallow
    // three bytes of the time.
    ReadByteEnum(is, m_status);
    is >> m_time;
    return is.GetResult();
}

int CIMBaseUserStatusPdu::GetLength() const {
    return CZQBasePdu::GetLength() + U8_LENGTH + U32_LENGTH;
}

// 267

CZQBaseUpdateUserStatusListPdu::CZQBaseUpdateUserStatusListPdu() : CZQBasePdu(PDU_TYPE, CCmUserID()) {}

CZQBaseUpdateUserStatusListPdu::CZQBaseUpdateUserStatusListPdu(CCmUserID const& aUser,
                                                               std::vector<CUserStatus> const& aEntries)
    : CZQBasePdu(PDU_TYPE, aUser), m_entries(aEntries) {}

int CZQBaseUpdateUserStatusListPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CZQBasePdu::Encode(aMb));
    // This count takes four bytes, unlike the two bytes of the subscription list, and Decode has
    // to read it in the same width.
    os << static_cast<unsigned>(m_entries.size());
    for (CUserStatus const& entry : m_entries)
        os << entry.m_userID << static_cast<unsigned char>(entry.m_status) << entry.m_dwWord;
    return os.GetResult();
}

int CZQBaseUpdateUserStatusListPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CZQBasePdu::Decode(aMb));
    unsigned count = 0;
    is >> count;
    m_entries.clear();
    // ENTRY_LENGTH is 8 + 1 + 4 = 13 bytes. It serves both this check and GetLength, so it must
    // follow any change to the entry's fields.
    if (!is.CountFits(count, ENTRY_LENGTH)) return is.GetResult();
    m_entries.reserve(count);
    for (unsigned i = 0; i < count && is.IsGood(); ++i) {
        CUserStatus entry;
        is >> entry.m_userID;
        // Status sits between identity and word, so the entry is read in three steps to pass it
        // through the one-byte helper.
        ReadByteEnum(is, entry.m_status);
        is >> entry.m_dwWord;
        m_entries.push_back(entry);
    }
    return is.GetResult();
}

int CZQBaseUpdateUserStatusListPdu::GetLength() const {
    // Two entries give 10 + 4 + 26 = 40 bytes.
    return CZQBasePdu::GetLength() + U32_LENGTH + ENTRY_LENGTH * static_cast<int>(m_entries.size());
}

// 529

CZQImSendMessagePdu::CZQImSendMessagePdu()
    : CZQImPdu(PDU_TYPE, CCmUserID()),
      m_dwFirst(0),
      m_dwSecond(1),
      m_dwThird(0),
      m_messageType(RT_ZQ_MESSAGE_TYPE()),
      m_dwLast(0) {}

// The user goes into the head as in the other messages, while aPeer is a second identity written
// among the message's own fields.
CZQImSendMessagePdu::CZQImSendMessagePdu(CCmUserID const& aUser, CRtString const& aText, unsigned aFirst,
                                         unsigned aSecond, unsigned aThird, RT_ZQ_MESSAGE_TYPE aMessageType,
                                         CCmUserID const& aPeer, unsigned aLast,
                                         CRtMessageBlock const& aPayload)
    : CZQImPdu(PDU_TYPE, aUser),
      m_strText(aText),
      m_dwFirst(aFirst),
      m_dwSecond(aSecond),
      m_dwThird(aThird),
      m_messageType(aMessageType),
      m_peerID(aPeer),
      m_dwLast(aLast),
      m_payload(aPayload) {}

int CZQImSendMessagePdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CZQImPdu::Encode(aMb));
    os << m_strText << m_dwFirst << m_dwSecond << m_dwThird << static_cast<unsigned char>(m_messageType)
       << m_peerID << m_dwLast;
    // Stops before the payload is linked, so it is not put behind an incomplete set of fields.
    if (!os.IsGood()) return os.GetResult();
    return m_payload.AppendTo(aMb);
}

int CZQImSendMessagePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CZQImPdu::Decode(aMb));
    is >> m_strText >> m_dwFirst >> m_dwSecond >> m_dwThird;
    ReadByteEnum(is, m_messageType);
    is >> m_peerID >> m_dwLast;
    // Without this check a short message would have its leftover bytes taken as payload.
    if (!is.IsGood()) return is.GetResult();
    // Has to stay the last step: it takes everything up to the end, so a field read after it would
    // find nothing.
    return m_payload.TakeRest(aMb);
}

int CZQImSendMessagePdu::GetLength() const {
    // Besides the text this is 10 + 12 + 1 + 8 + 4 = 35 bytes. The payload is left out because it
    // is linked behind the block and needs no room in it.
    return CZQImPdu::GetLength() + COrvoPduWriter::StringLength(m_strText) + 3 * U32_LENGTH + U8_LENGTH +
           USER_LENGTH + U32_LENGTH;
}

// Raw wrapper

int CZQPdu::Encode(CRtMessageBlock& aMb) const {
    // There is no base Encode to run first: the wrapper has no user identity, and its type is the
    // only field it writes itself.
    COrvoPduWriter os(aMb);
    os << m_wType;
    if (!os.IsGood()) return os.GetResult();
    return m_payload.AppendTo(aMb);
}

int CZQPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_wType;
    if (!is.IsGood()) return is.GetResult();
    // What follows the type is kept as raw bytes: a ten-byte block gives the type and an
    // eight-byte payload.
    return m_payload.TakeRest(aMb);
}
