/*
 * Builds and parses the bodies of the H.323 invitation, application-sharing and recording
 * messages, and reports their lengths. An Encode runs the base class's Encode first, so the header
 * lies in front, and gives its result to a writer that appends the fields; Decode mirrors this
 * with a reader over the same block. The field order exists only in those paired stream
 * expressions, so both sides and GetLength have to change together. The 118 request also carries a
 * payload chain, linked behind its strings. The last class stands apart: it has no header and
 * turns an identifier and a string into a byte string and back.
 */
#include "OrvoSvrInvitePdu.h"

#include "OrvoPduStream.h"

namespace {
// Wire size of one int or unsigned field. The GetLength methods add it by hand for each such
// field, so a new number in a body needs another one there.
enum { U32_LENGTH = 4 };

// One row per message type offered through OrvoSvrInvitePduTypes; a type without a row can still
// be built and encoded directly.
COrvoSvrPduEntry const kInviteTypes[] = {
    OrvoSvrPduEntry<COrvoSvrInviteH323UserRqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrInviteH323UserRspnPdu>(),
    OrvoSvrPduEntry<COrvoSvrActivateAsToH323RqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrActivateAsToH323RspnPdu>(),
    OrvoSvrPduEntry<COrvoSvrInactivateAsToH323RqstPdu>(),
    OrvoSvrPduEntry<COrvoSvrInactivateAsToH323RspnPdu>(),
    OrvoSvrPduEntry<COrvoStartRecordPdu>(),
    OrvoSvrPduEntry<COrvoStopRecordPdu>(),
    OrvoSvrPduEntry<COrvoRecordStateResponsePdu>(),
    OrvoSvrPduEntry<COrvoSvrPduUserBeginRecordRspn>(),
    OrvoSvrPduEntry<COrvoSvrPduUserEndRecordRspn>(),
};

// Covers the three strings that open both 118 and 119. With a u16 length before each string, texts
// of 9, 8 and 4 bytes take 11 + 10 + 6 = 27 bytes.
int StringsLength(CRtString const& aFirst, CRtString const& aSecond, CRtString const& aThird) {
    return COrvoPduWriter::StringLength(aFirst) + COrvoPduWriter::StringLength(aSecond) +
           COrvoPduWriter::StringLength(aThird);
}
}  // namespace

COrvoSvrPduTypeList OrvoSvrInvitePduTypes() {
    // The count comes from the array itself, 11 rows at present, so a new row needs no second
    // edit. The table has static storage and outlives the returned list.
    return COrvoSvrPduTypeList{kInviteTypes, sizeof(kInviteTypes) / sizeof(kInviteTypes[0])};
}

// 118

COrvoSvrInviteH323UserRqstPdu::COrvoSvrInviteH323UserRqstPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

// A payload that cannot be duplicated for lack of memory is not reported here; it shows up later,
// when Encode returns 10007 from AppendTo.
COrvoSvrInviteH323UserRqstPdu::COrvoSvrInviteH323UserRqstPdu(
    COrvoSID const& aSource, COrvoSID const& aDestination, CRtString const& aGatewayIP,
    CRtString const& aMcuIP, CRtString const& aH323UserName, CRtMessageBlock const& aPayload)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_gatewayIP(aGatewayIP),
      m_mcuIP(aMcuIP),
      m_H323UserName(aH323UserName),
      m_Payload(aPayload) {}

int COrvoSvrInviteH323UserRqstPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_gatewayIP << m_mcuIP << m_H323UserName;
    // The payload is linked only once header and strings are written without error, because it has
    // to follow the third string directly. From there on AppendTo's result decides the outcome.
    return os.IsGood() ? m_Payload.AppendTo(aMb) : os.GetResult();
}

int COrvoSvrInviteH323UserRqstPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_gatewayIP >> m_mcuIP >> m_H323UserName;
    // Cleared before the reader's result is looked at, so an object decoded a second time does not
    // keep the previous payload when the new message is malformed. The length passed below is
    // measured after the strings have been consumed, so it is exactly what remains.
    m_Payload.Clear();
    // The received block is not cut: the payload shares the rest of it.
    return is.IsGood() ? m_Payload.TakeShared(aMb, aMb.GetChainedLength()) : is.GetResult();
}

int COrvoSvrInviteH323UserRqstPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + StringsLength(m_gatewayIP, m_mcuIP, m_H323UserName);
}

// 119

COrvoSvrInviteH323UserRspnPdu::COrvoSvrInviteH323UserRspnPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_retcode(0) {}

COrvoSvrInviteH323UserRspnPdu::COrvoSvrInviteH323UserRspnPdu(COrvoSID const& aSource,
                                                             COrvoSID const& aDestination,
                                                             CRtString const& aGatewayIP,
                                                             CRtString const& aMcuIP,
                                                             CRtString const& aH323UserName, int aRetcode)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_gatewayIP(aGatewayIP),
      m_mcuIP(aMcuIP),
      m_H323UserName(aH323UserName),
      m_retcode(aRetcode) {}

int COrvoSvrInviteH323UserRspnPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_gatewayIP << m_mcuIP << m_H323UserName << m_retcode;
    return os.GetResult();
}

int COrvoSvrInviteH323UserRspnPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_gatewayIP >> m_mcuIP >> m_H323UserName >> m_retcode;
    return is.GetResult();
}

int COrvoSvrInviteH323UserRspnPdu::GetLength() {
    // The three strings plus 4 bytes for the result code.
    return COrvoSvrPduBase::GetLength() + StringsLength(m_gatewayIP, m_mcuIP, m_H323UserName) + U32_LENGTH;
}

// 141, 143, 221, 223

int COrvoSvrResultPdu::Encode(CRtMessageBlock& aMb) const {
    // Serves every COrvoSvrResultPduT instance: the type number given to the constructor is all
    // that differs, and the body is the same single word.
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_result;
    return os.GetResult();
}

int COrvoSvrResultPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_result;
    return is.GetResult();
}

int COrvoSvrResultPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + U32_LENGTH;
}

// 155

COrvoStartRecordPdu::COrvoStartRecordPdu() : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_numbers() {}

// Sets the four numbers to zero and leaves the five strings empty; the caller fills in both arrays
// before encoding, and whatever is not set travels as zero or as an empty string.
COrvoStartRecordPdu::COrvoStartRecordPdu(COrvoSID const& aSource, COrvoSID const& aDestination)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_numbers() {}

int COrvoStartRecordPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // No count goes on the wire, so all five strings and all four numbers are written even when
    // empty or zero. Changing TEXT_COUNT or NUMBER_COUNT therefore changes the message layout for
    // both ends.
    for (CRtString const& text : m_texts) os << text;
    for (unsigned number : m_numbers) os << number;
    return os.GetResult();
}

int COrvoStartRecordPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    // The loops run over the arrays' fixed sizes, strings before numbers as in Encode; a message
    // with fewer fields does not decode.
    for (CRtString& text : m_texts) is >> text;
    for (unsigned& number : m_numbers) is >> number;
    return is.GetResult();
}

int COrvoStartRecordPdu::GetLength() {
    // The numbers contribute a fixed 4 * 4 = 16 bytes; only the strings vary.
    int length = COrvoSvrPduBase::GetLength() + NUMBER_COUNT * U32_LENGTH;
    for (CRtString const& text : m_texts) length += COrvoPduWriter::StringLength(text);
    return length;
}

// 156

COrvoStopRecordPdu::COrvoStopRecordPdu() : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()) {}

// Nothing is overridden for this type, so the base class's header handling is the whole message.
COrvoStopRecordPdu::COrvoStopRecordPdu(COrvoSID const& aSource, COrvoSID const& aDestination)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination) {}

// 157

COrvoRecordStateResponsePdu::COrvoRecordStateResponsePdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_state(0), m_IsRecording(0) {}

int COrvoRecordStateResponsePdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_state << m_IsRecording;
    return os.GetResult();
}

int COrvoRecordStateResponsePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_state >> m_IsRecording;
    return is.GetResult();
}

int COrvoRecordStateResponsePdu::GetLength() {
    // Both state words are 32 bits wide, giving 8 bytes behind the header.
    return COrvoSvrPduBase::GetLength() + 2 * U32_LENGTH;
}

// 220

COrvoSvrPduUserBeginRecordRqst::COrvoSvrPduUserBeginRecordRqst()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_dwWord(0) {}

COrvoSvrPduUserBeginRecordRqst::COrvoSvrPduUserBeginRecordRqst(COrvoSID const& aSource,
                                                               COrvoSID const& aDestination,
                                                               CRtString const& aConfId,
                                                               COrvoSID const& aNodeId, unsigned aWord)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_confID(aConfId),
      m_nodeID(aNodeId),
      m_dwWord(aWord) {}

int COrvoSvrPduUserBeginRecordRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The identifier sits between the string and the word, so its position depends on the length
    // of m_confID and it can only be reached by reading in order.
    os << m_confID << m_nodeID << m_dwWord;
    return os.GetResult();
}

int COrvoSvrPduUserBeginRecordRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_confID >> m_nodeID >> m_dwWord;
    return is.GetResult();
}

int COrvoSvrPduUserBeginRecordRqst::GetLength() {
    // Only the string varies in size; the identifier and the word are fixed.
    return COrvoSvrPduBase::GetLength() + COrvoPduWriter::StringLength(m_confID) + COrvoSID::WIRE_LENGTH +
           U32_LENGTH;
}

// 222

COrvoSvrPduUserEndRecordRqst::COrvoSvrPduUserEndRecordRqst()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID()), m_dwWord(0) {}

COrvoSvrPduUserEndRecordRqst::COrvoSvrPduUserEndRecordRqst(COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           CRtString const& aConfId, unsigned aWord)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_confID(aConfId), m_dwWord(aWord) {}

int COrvoSvrPduUserEndRecordRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // Same body as 220 but without the node identifier.
    os << m_confID << m_dwWord;
    return os.GetResult();
}

int COrvoSvrPduUserEndRecordRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_confID >> m_dwWord;
    return is.GetResult();
}

int COrvoSvrPduUserEndRecordRqst::GetLength() {
    return COrvoSvrPduBase::GetLength() + COrvoPduWriter::StringLength(m_confID) + U32_LENGTH;
}

// The byte-string record

int COrvoSvrInviteH323UserData::Encode(CRtString& aBytes) const {
    // Sized for exactly the two fields, with no room for a message header because none is written
    // here.
    CRtMessageBlock block(
        static_cast<unsigned>(COrvoSID::WIRE_LENGTH + COrvoPduWriter::StringLength(m_text)));
    COrvoPduWriter os(block);
    os << m_id << m_text;
    // Every writer error becomes the one failure code, and returning before the assignment keeps
    // the caller's string as it was.
    if (!os.IsGood()) return RT_ERROR_FAILURE;
    aBytes = block.FlattenChained();
    return RT_OK;
}

// The fields are read straight into the members, so after a failure they may be partly overwritten
// and should be used only when the result is RT_OK.
int COrvoSvrInviteH323UserData::Decode(CRtString const& aBytes) {
    unsigned size = static_cast<unsigned>(aBytes.size());
    // Read in place: the block only borrows the string's bytes.
    CRtMessageBlock block(size, aBytes.data(), 0, size);
    COrvoPduReader is(block);
    is >> m_id >> m_text;
    return is.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}
