/*
 * Writes, reads and sizes the bodies of the session control messages, numbered between 120 and
 * 216, behind the header that COrvoSvrPduBase handles. A sender fills a message through its
 * constructor, asks GetLength for the room and calls Encode; a receiver gets an object from the
 * factory, which finds the class in the table below and runs its Decode. No tags or field names
 * travel, so a body's layout is just the order of the stream operations. Encode, Decode and
 * GetLength of a class must therefore change together. Messages with equal bodies share one
 * implementation and differ by the type handed to a protected constructor.
 */
#include "OrvoSvrSessionPdu.h"

#include "OrvoPduStream.h"

namespace {
// What GetLength counts for an identifier where 12 bytes travel (202, 210, 211): the peer sizes
// these messages that way, and an overstatement only reserves room.
enum {
    // The three identifiers of 202 are counted as 48 bytes while 36 are written, which leaves 12
    // bytes of the reserved room unused. Using this value elsewhere is harmless to the layout, but
    // a value below 12 would understate the message.
    SID_ALLOWANCE = 16,
    SID_LENGTH = COrvoSID::WIRE_LENGTH,
    SESSION_KEY_LENGTH = CSessionKey::WIRE_LENGTH,
    U32_LENGTH = 4,
};

// The order is free, because the factory sorts the gathered entries by type. Each class must
// declare its own PDU_TYPE: 122 without one would inherit 121 from its base class, and the
// factory's assertion against duplicate types would fail. 216 is left out because it is only sent.
COrvoSvrPduEntry const kSessionTypes[] = {
    OrvoSvrPduEntry<COrvoSvrSessionCreateRqstPdu>(),     OrvoSvrPduEntry<COrvoSvrSessionCreateRspnPdu>(),
    OrvoSvrPduEntry<COrvoSvrSessionClosedRqstPdu>(),     OrvoSvrPduEntry<COrvoSvrSessionClosedIndicatePdu>(),
    OrvoSvrPduEntry<COrvoSvrSessionCreateIndicatePdu>(), OrvoSvrPduEntry<COrvoSvrEnrollSessionRqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrEnrollSessionRspnPdu>(),     OrvoSvrPduEntry<COrvoSvrUserDetachRqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateSessUserStatusPdu>(),  OrvoSvrPduEntry<COrvoSvrQueryUserIdRqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrQueryUserIdRspnPdu>(),       OrvoSvrPduEntry<COrvoSvrUpdateVideoPdu>(),
};
}  // namespace

// The count follows from the array, so a new message needs just its entry above. The pointer stays
// valid after the return because the table has static storage.
COrvoSvrPduTypeList OrvoSvrSessionPduTypes() {
    return COrvoSvrPduTypeList{kSessionTypes, sizeof(kSessionTypes) / sizeof(kSessionTypes[0])};
}

// 120

COrvoSvrSessionCreateRqstPdu::COrvoSvrSessionCreateRqstPdu()
    : COrvoSvrSessionCreateRqstPdu(COrvoSID(), COrvoSID(), CSessionKey(), 0, nullptr, CRtString()) {}

// Only the pointer to the resources is taken, not the records, so changes the caller makes before
// Encode are sent. The id 1 and the normal priority come from the base constructor's default
// arguments, here and in the other messages below.
COrvoSvrSessionCreateRqstPdu::COrvoSvrSessionCreateRqstPdu(COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           CSessionKey const& aSessionKey,
                                                           unsigned short aCount, COrvoResource* aResources,
                                                           CRtString const& aSessionName)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_sessionKey(aSessionKey),
      m_sessionName(aSessionName),
      m_wCount(aCount),
      m_pResources(aResources) {}

// The header is written while the writer's arguments are evaluated, so it is in the block before
// the first body field. The class name in front of Encode is needed: without it the method would
// call itself.
int COrvoSvrSessionCreateRqstPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    OrvoWriteSessionKey(os, m_sessionKey);
    os << m_sessionName;
    // The resources close the body, and the result of writing them is returned as the result of
    // the whole message.
    return m_OwnedResources.Write(os, m_pResources, m_wCount);
}

// Mirrors Encode: the base call consumes the header first, which leaves the block at the session
// key, and its result is handed to the reader.
int COrvoSvrSessionCreateRqstPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    OrvoReadSessionKey(is, m_sessionKey);
    is >> m_sessionName;
    // Sets both the pointer and the count. From here on the pointer refers to an array held by
    // m_OwnedResources, so it must not be used after the message is gone.
    return m_OwnedResources.Read(is, "m_pResources", m_pResources, m_wCount);
}

// The base call has to be made from a non-const method. In a const one it would pick the inherited
// const form, which answers the 2 bytes of the type instead of the header's length.
int COrvoSvrSessionCreateRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SESSION_KEY_LENGTH + COrvoPduWriter::StringLength(m_sessionName) +
           m_OwnedResources.Length(m_pResources, m_wCount);
}

// 121, and 122, 123 with its layout

COrvoSvrSessionCreateRspnPdu::COrvoSvrSessionCreateRspnPdu()
    : COrvoSvrSessionCreateRspnPdu(PDU_TYPE, COrvoSID(), COrvoSID(), CSessionKey(), 0) {}

// Delegates with 121 as the type. The derived messages cannot use this public form, since it would
// send them as 121.
COrvoSvrSessionCreateRspnPdu::COrvoSvrSessionCreateRspnPdu(COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           CSessionKey const& aSessionKey, int aResult)
    : COrvoSvrSessionCreateRspnPdu(PDU_TYPE, aSource, aDestination, aSessionKey, aResult) {}

// The one constructor that sets the fields; 121, 122 and 123 all end up here, each with its own
// type. It is protected so that outside callers cannot pair this layout with an arbitrary type.
COrvoSvrSessionCreateRspnPdu::COrvoSvrSessionCreateRspnPdu(unsigned short aType, COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           CSessionKey const& aSessionKey, int aResult)
    : COrvoSvrPduBase(aType, aSource, aDestination), m_sessionKey(aSessionKey), m_result(aResult) {}

// Also runs for 122 and 123, which do not override it. A field added here changes all three
// messages on the wire.
int COrvoSvrSessionCreateRspnPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    OrvoWriteSessionKey(os, m_sessionKey);
    os << m_result;
    return os.GetResult();
}

// The same bytes mean a result in 121 and a reason in 122 and 123; nothing in the body tells them
// apart, only the type in the header does.
int COrvoSvrSessionCreateRspnPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    OrvoReadSessionKey(is, m_sessionKey);
    is >> m_result;
    return is.GetResult();
}

// Fixed for all three types: the 32 header bytes, the session key and 4 bytes for the result or
// reason.
int COrvoSvrSessionCreateRspnPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SESSION_KEY_LENGTH + U32_LENGTH;
}

// PDU_TYPE is looked up in this class first, so it is 122 here although the base class has a
// PDU_TYPE of 121. The factory creates the object this way before decoding into it.
COrvoSvrSessionClosedRqstPdu::COrvoSvrSessionClosedRqstPdu()
    : COrvoSvrSessionCreateRspnPdu(PDU_TYPE, COrvoSID(), COrvoSID(), CSessionKey(), 0) {}

// The reason is stored in the inherited m_result; there is no separate field for it.
COrvoSvrSessionClosedRqstPdu::COrvoSvrSessionClosedRqstPdu(COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           CSessionKey const& aSessionKey, int aReason)
    : COrvoSvrSessionCreateRspnPdu(PDU_TYPE, aSource, aDestination, aSessionKey, aReason) {}

// As with 122, the own PDU_TYPE hides the inherited one, so the header says 123.
COrvoSvrSessionClosedIndicatePdu::COrvoSvrSessionClosedIndicatePdu()
    : COrvoSvrSessionCreateRspnPdu(PDU_TYPE, COrvoSID(), COrvoSID(), CSessionKey(), 0) {}

COrvoSvrSessionClosedIndicatePdu::COrvoSvrSessionClosedIndicatePdu(COrvoSID const& aSource,
                                                                   COrvoSID const& aDestination,
                                                                   CSessionKey const& aSessionKey,
                                                                   int aReason)
    : COrvoSvrSessionCreateRspnPdu(PDU_TYPE, aSource, aDestination, aSessionKey, aReason) {}

// 124

COrvoSvrSessionCreateIndicatePdu::COrvoSvrSessionCreateIndicatePdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

// The last three identifiers are stored in argument order, which is also their order on the wire.
COrvoSvrSessionCreateIndicatePdu::COrvoSvrSessionCreateIndicatePdu(
    COrvoSID const& aSource, COrvoSID const& aDestination, CSessionKey const& aSessionKey,
    COrvoSID const& aSessSvrId, COrvoSID const& aCreatorId, CRtString const& aSessionName,
    COrvoSID const& aFirstId, COrvoSID const& aSecondId, COrvoSID const& aThirdId)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_sessionKey(aSessionKey),
      m_sessSvrID(aSessSvrId),
      m_CreatorID(aCreatorId),
      m_sessionName(aSessionName),
      m_furtherIDs{aFirstId, aSecondId, aThirdId} {}

int COrvoSvrSessionCreateIndicatePdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    OrvoWriteSessionKey(os, m_sessionKey);
    os << m_sessSvrID << m_CreatorID << m_sessionName;
    // No count is written: exactly three identifiers follow the name. The wrapper sends each as
    // its bare 12 bytes, unlike the server and creator identifiers, which go through the
    // identifier's own operator.
    for (COrvoSID const& id : m_furtherIDs) os << OrvoPlainSid(id);
    return os.GetResult();
}

int COrvoSvrSessionCreateIndicatePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    OrvoReadSessionKey(is, m_sessionKey);
    is >> m_sessSvrID >> m_CreatorID >> m_sessionName;
    // Must use the same plain form as Encode, and the same fixed number. Raising FURTHER_ID_COUNT
    // would make this side expect 12 more bytes for each added identifier than an unchanged peer
    // sends.
    for (COrvoSID& id : m_furtherIDs) is >> OrvoPlainSid(id);
    return is.GetResult();
}

// The five identifiers are counted exactly, 2 * 12 + 3 * 12 = 60 bytes; only the session name
// makes the length vary.
int COrvoSvrSessionCreateIndicatePdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SESSION_KEY_LENGTH + 2 * SID_LENGTH +
           COrvoPduWriter::StringLength(m_sessionName) + FURTHER_ID_COUNT * SID_LENGTH;
}

// 201

COrvoSvrEnrollSessionRqstPdu::COrvoSvrEnrollSessionRqstPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_dwWord(0) {}

COrvoSvrEnrollSessionRqstPdu::COrvoSvrEnrollSessionRqstPdu(COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           CSessionKey const& aSessionKey,
                                                           CSessRosterInfo const& aRosterInfo, unsigned aWord)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_sessionKey(aSessionKey),
      m_RosterInfo(aRosterInfo),
      m_dwWord(aWord) {}

// The roster entry has a variable length, so the closing word has no fixed position and can be
// found only by reading the entry completely.
int COrvoSvrEnrollSessionRqstPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    OrvoWriteSessionKey(os, m_sessionKey);
    os << m_RosterInfo << m_dwWord;
    return os.GetResult();
}

int COrvoSvrEnrollSessionRqstPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    OrvoReadSessionKey(is, m_sessionKey);
    is >> m_RosterInfo >> m_dwWord;
    return is.GetResult();
}

// The roster record reports its own length, so this sum follows it when the record's layout grows.
int COrvoSvrEnrollSessionRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SESSION_KEY_LENGTH + m_RosterInfo.GetLength() + U32_LENGTH;
}

// 202

COrvoSvrEnrollSessionRspnPdu::COrvoSvrEnrollSessionRspnPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_result(0) {}

COrvoSvrEnrollSessionRspnPdu::COrvoSvrEnrollSessionRspnPdu(COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           CSessionKey const& aSessionKey,
                                                           COrvoSID const& aUserId, COrvoSID const& aSvrId,
                                                           COrvoSID const& aTopId, int aResult)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_sessionKey(aSessionKey),
      m_userID(aUserId),
      m_svrID(aSvrId),
      m_topID(aTopId),
      m_result(aResult) {}

int COrvoSvrEnrollSessionRspnPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    OrvoWriteSessionKey(os, m_sessionKey);
    // The three identifiers have the same type and size. Swapping two of them here but not in
    // Decode would raise no error and simply deliver them in the wrong fields.
    os << m_userID << m_svrID << m_topID << m_result;
    return os.GetResult();
}

int COrvoSvrEnrollSessionRspnPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    OrvoReadSessionKey(is, m_sessionKey);
    is >> m_userID >> m_svrID >> m_topID >> m_result;
    return is.GetResult();
}

// Counts 16 bytes for each identifier, 12 more in total than Encode writes. The sum is therefore
// no measure of the encoded size, only an upper limit.
int COrvoSvrEnrollSessionRspnPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SESSION_KEY_LENGTH + 3 * SID_ALLOWANCE + U32_LENGTH;
}

// 205

COrvoSvrUserDetachRqstPdu::COrvoSvrUserDetachRqstPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_reason(0) {}

COrvoSvrUserDetachRqstPdu::COrvoSvrUserDetachRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                     int aReason)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_reason(aReason) {}

// The body is the reason alone. No session key is sent, so the session has to follow from the
// header's source and destination.
int COrvoSvrUserDetachRqstPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_reason;
    return os.GetResult();
}

int COrvoSvrUserDetachRqstPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_reason;
    return is.GetResult();
}

int COrvoSvrUserDetachRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + U32_LENGTH;
}

// 208

COrvoSvrUpdateSessUserStatusPdu::COrvoSvrUpdateSessUserStatusPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_oldStatus(0), m_newStatus(0) {}

COrvoSvrUpdateSessUserStatusPdu::COrvoSvrUpdateSessUserStatusPdu(COrvoSID const& aSource,
                                                                 COrvoSID const& aDestination,
                                                                 COrvoSID const& aUpdatedId,
                                                                 unsigned aOldStatus, unsigned aNewStatus)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_UpdatedID(aUpdatedId),
      m_oldStatus(aOldStatus),
      m_newStatus(aNewStatus) {}

int COrvoSvrUpdateSessUserStatusPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The old status goes before the new one. Both are plain 32-bit words, so a changed order
    // would go unnoticed when decoding.
    os << m_UpdatedID << m_oldStatus << m_newStatus;
    return os.GetResult();
}

int COrvoSvrUpdateSessUserStatusPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_UpdatedID >> m_oldStatus >> m_newStatus;
    return is.GetResult();
}

// Uses the exact identifier size: 32 + 12 + 2 * 4 = 52 bytes.
int COrvoSvrUpdateSessUserStatusPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SID_LENGTH + 2 * U32_LENGTH;
}

// 210, and 211 with its layout

COrvoSvrQueryUserIdRqstPdu::COrvoSvrQueryUserIdRqstPdu()
    : COrvoSvrQueryUserIdRqstPdu(PDU_TYPE, COrvoSID(), COrvoSID(), COrvoSID()) {}

COrvoSvrQueryUserIdRqstPdu::COrvoSvrQueryUserIdRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                       COrvoSID const& aNodeId)
    : COrvoSvrQueryUserIdRqstPdu(PDU_TYPE, aSource, aDestination, aNodeId) {}

// Shared by 210 and 211, which differ in the header's type only.
COrvoSvrQueryUserIdRqstPdu::COrvoSvrQueryUserIdRqstPdu(unsigned short aType, COrvoSID const& aSource,
                                                       COrvoSID const& aDestination, COrvoSID const& aNodeId)
    : COrvoSvrPduBase(aType, aSource, aDestination), m_queryNodeID(aNodeId) {}

// Serves 211 as well, where the same field carries the answer instead of the question.
int COrvoSvrQueryUserIdRqstPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_queryNodeID;
    return os.GetResult();
}

int COrvoSvrQueryUserIdRqstPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_queryNodeID;
    return is.GetResult();
}

// Answers 32 + 16 = 48 for a message of 44 bytes, for 210 and 211 alike.
int COrvoSvrQueryUserIdRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SID_ALLOWANCE;
}

COrvoSvrQueryUserIdRspnPdu::COrvoSvrQueryUserIdRspnPdu()
    : COrvoSvrQueryUserIdRqstPdu(PDU_TYPE, COrvoSID(), COrvoSID(), COrvoSID()) {}

// The looked-up identifier lands in the inherited m_queryNodeID.
COrvoSvrQueryUserIdRspnPdu::COrvoSvrQueryUserIdRspnPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                       COrvoSID const& aNodeId)
    : COrvoSvrQueryUserIdRqstPdu(PDU_TYPE, aSource, aDestination, aNodeId) {}

// 215

COrvoSvrUpdateVideoPdu::COrvoSvrUpdateVideoPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_dwVideoWord(0) {}

COrvoSvrUpdateVideoPdu::COrvoSvrUpdateVideoPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                               unsigned aVideoWord)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_dwVideoWord(aVideoWord) {}

int COrvoSvrUpdateVideoPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_dwVideoWord;
    return os.GetResult();
}

int COrvoSvrUpdateVideoPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_dwVideoWord;
    return is.GetResult();
}

// 32 + 4 = 36 bytes, whatever the word holds.
int COrvoSvrUpdateVideoPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + U32_LENGTH;
}

// 216

COrvoSvrSessionNotifyRqstPdu::COrvoSvrSessionNotifyRqstPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

COrvoSvrSessionNotifyRqstPdu::COrvoSvrSessionNotifyRqstPdu(COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           CSessionKey const& aSessionKey,
                                                           CSessRosterInfo const& aRosterInfo)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_sessionKey(aSessionKey),
      m_RosterInfo(aRosterInfo) {}

// The body is that of 201 without the closing word, so it is 4 bytes shorter for the same key and
// roster entry.
int COrvoSvrSessionNotifyRqstPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    OrvoWriteSessionKey(os, m_sessionKey);
    os << m_RosterInfo;
    return os.GetResult();
}

// The factory has no entry for 216, so this runs only when a caller decodes into an object it made
// itself. It keeps the field order of Encode.
int COrvoSvrSessionNotifyRqstPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    OrvoReadSessionKey(is, m_sessionKey);
    is >> m_RosterInfo;
    return is.GetResult();
}

int COrvoSvrSessionNotifyRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + SESSION_KEY_LENGTH + m_RosterInfo.GetLength();
}
