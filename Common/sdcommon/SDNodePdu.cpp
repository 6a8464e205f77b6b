/*
 * Turns the node and group messages into bytes and back. Each Encode writes the common header
 * first, hands that result to a writer and then streams the body; Decode reads the same fields in
 * the same order, and GetLength adds up their sizes by hand. A field added to one of the three
 * therefore has to be added to the other two. Default constructors make empty objects to decode
 * into, the others build messages to send, and messages with the same layout share one
 * implementation that is told the type.
 */
#include "SDNodePdu.h"

#include "SDPduStream.h"

namespace {

enum { HEAD_LENGTH = COrvoSvrPduBase::FULL_HEADER_LENGTH, SID_LENGTH = COrvoSID::WIRE_LENGTH };

}  // namespace

// 411

CSDNodeInfoUpdate::CSDNodeInfoUpdate()
    : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID), m_kind(UPDATE_P2P_STATUS), m_p2pStatus(0) {}

// Takes no payload: the status is 0 and the flows string empty until SetP2PStatus or SetFlows is
// called, and neither setter changes the kind. A status set on an UPDATE_FLOWS message is stored
// but not encoded.
CSDNodeInfoUpdate::CSDNodeInfoUpdate(COrvoSID const& aSource, COrvoSID const& aDestination,
                                     COrvoSID const& aUpdateID, Update_Type aKind)
    : CSDPduBase(PDU_TYPE, aSource, aDestination, COMMAND_WORD),
      m_updateID(aUpdateID),
      m_kind(aKind),
      m_p2pStatus(0) {}

int CSDNodeInfoUpdate::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_updateID << static_cast<unsigned char>(m_kind);
    if (m_kind == UPDATE_P2P_STATUS)
        os << m_p2pStatus;
    else if (m_kind == UPDATE_FLOWS)
        os << m_flows;
    return os.GetResult();
}

int CSDNodeInfoUpdate::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    // Read into a plain byte first, so that m_kind changes only once the read is known to be good.
    unsigned char kind = 0;
    is >> m_updateID >> kind;
    if (!is.IsGood()) return is.GetResult();
    // Values beyond the enum are not refused: a kind byte of 3 is stored, no payload is read and
    // Decode can still succeed, so callers have to test GetKind. The payload member of a kind that
    // did not arrive keeps its earlier value.
    m_kind = static_cast<Update_Type>(kind);
    if (m_kind == UPDATE_P2P_STATUS)
        is >> m_p2pStatus;
    else if (m_kind == UPDATE_FLOWS)
        is >> m_flows;
    return is.GetResult();
}

int CSDNodeInfoUpdate::GetLength() {
    int length = HEAD_LENGTH + SID_LENGTH + 1;
    if (m_kind == UPDATE_P2P_STATUS) length += 4;
    if (m_kind == UPDATE_FLOWS) length += COrvoPduWriter::StringLength(m_flows);
    return length;
}

// Runs the record through its own Encode into a scratch block and keeps the flattened bytes. If
// that fails, m_flows keeps what it held before and the error is returned.
int CSDNodeInfoUpdate::SetFlows(CFlowsStatistics const& aFlows) {
    CRtMessageBlock block(CFlowsStatistics::WIRE_LENGTH);
    int rv = aFlows.Encode(block);
    if (RT_SUCCEEDED(rv)) m_flows = block.FlattenChained();
    return rv;
}

// Wraps the stored bytes in a block for the record's own Decode, whatever the kind is. On a new
// message that received a P2P status the string is empty, 0 bytes against the 40 needed, so the
// call fails.
int CSDNodeInfoUpdate::GetFlows(CFlowsStatistics& aFlows) const {
    CRtMessageBlock block(static_cast<unsigned>(m_flows.size()), m_flows.data(), 0,
                          static_cast<unsigned>(m_flows.size()));
    return aFlows.Decode(block);
}

// 413, 416

CSDJoinPduBase::CSDJoinPduBase(unsigned short aType) : CSDPduBase(aType, COrvoSID(), COrvoSID(), DEFAULT_ID) {}

CSDJoinPduBase::CSDJoinPduBase(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                               CSDGroupInfo const& aGroup, TransportAddress const& aAddress, unsigned aCapability)
    : CSDPduBase(aType, aSource, aDestination, COMMAND_WORD), m_body{aGroup, aAddress, aCapability} {}

int CSDJoinPduBase::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The short form of the group has to be matched by DecodeShort and GetShortLength; the long
    // form belongs to 421.
    m_body.group.EncodeShort(os);
    WriteHostPortProtocol(os, m_body.address) << m_body.capability;
    return os.GetResult();
}

// Fields are not checked one by one, because the reader stays failed after a bad read and
// GetResult reports it. A failed Decode can leave the body partly overwritten, so the result has
// to be tested before GetBody is used.
int CSDJoinPduBase::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    m_body.group.DecodeShort(is);
    ReadHostPortProtocol(is, m_body.address) >> m_body.capability;
    return is.GetResult();
}

int CSDJoinPduBase::GetLength() {
    return HEAD_LENGTH + m_body.group.GetShortLength() + AddressLength(m_body.address) + 4;
}

CSDNodeJoinGroupRqst::CSDNodeJoinGroupRqst() : CSDJoinPduBase(PDU_TYPE) {}

CSDNodeJoinGroupRqst::CSDNodeJoinGroupRqst(CSDGroupInfo const& aGroup, TransportAddress const& aAddress,
                                           unsigned aCapability)
    : CSDJoinPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), aGroup, aAddress, aCapability) {}

CSDNodeAuthRqst::CSDNodeAuthRqst() : CSDJoinPduBase(PDU_TYPE) {}

CSDNodeAuthRqst::CSDNodeAuthRqst(COrvoSID const& aSource, COrvoSID const& aDestination, CSDGroupInfo const& aGroup,
                                 TransportAddress const& aAddress, unsigned aCapability)
    : CSDJoinPduBase(PDU_TYPE, aSource, aDestination, aGroup, aAddress, aCapability) {}

// 414, 420

CSDNodeJoinGroupRspn::CSDNodeJoinGroupRspn() : CSDNodeJoinGroupRspn(PDU_TYPE) {}

// Lets 420 reuse the whole class under its own type. The result starts at 0 before anything is
// decoded, so a 0 means something only after Decode has succeeded.
CSDNodeJoinGroupRspn::CSDNodeJoinGroupRspn(unsigned short aType)
    : CSDPduBase(aType, COrvoSID(), COrvoSID(), DEFAULT_ID), m_result(0) {}

// Hands on to the protected constructor with the 414 type. The five IDs share one type, so two
// swapped arguments still compile and land in the wrong fields.
CSDNodeJoinGroupRspn::CSDNodeJoinGroupRspn(COrvoSID const& aSource, COrvoSID const& aDestination,
                                           COrvoSID const& aLocalID, COrvoSID const& aServerID,
                                           COrvoSID const& aThirdID, COrvoSID const& aPushAbortID,
                                           COrvoSID const& aFileInfoID, CRtString const& aText, int aResult,
                                           TransportAddress const& aAddress)
    : CSDNodeJoinGroupRspn(PDU_TYPE, aSource, aDestination, aLocalID, aServerID, aThirdID, aPushAbortID,
                           aFileInfoID, aText, aResult, aAddress) {}

CSDNodeJoinGroupRspn::CSDNodeJoinGroupRspn(unsigned short aType, COrvoSID const& aSource,
                                           COrvoSID const& aDestination, COrvoSID const& aLocalID,
                                           COrvoSID const& aServerID, COrvoSID const& aThirdID,
                                           COrvoSID const& aPushAbortID, COrvoSID const& aFileInfoID,
                                           CRtString const& aText, int aResult, TransportAddress const& aAddress)
    : CSDPduBase(aType, aSource, aDestination, COMMAND_WORD),
      m_localID(aLocalID),
      m_serverID(aServerID),
      m_thirdID(aThirdID),
      m_pushAbortID(aPushAbortID),
      m_fileInfoID(aFileInfoID),
      m_text(aText),
      m_result(aResult),
      m_address(aAddress) {}

int CSDNodeJoinGroupRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_localID << m_serverID << m_thirdID << m_pushAbortID << m_fileInfoID << m_text << m_result;
    WriteHostPortProtocol(os, m_address);
    return os.GetResult();
}

int CSDNodeJoinGroupRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_localID >> m_serverID >> m_thirdID >> m_pushAbortID >> m_fileInfoID >> m_text >> m_result;
    // Sets the protocol only if every read so far was good, so an address cut short keeps its
    // earlier protocol.
    ReadHostPortProtocol(is, m_address);
    return is.GetResult();
}

int CSDNodeJoinGroupRspn::GetLength() {
    return HEAD_LENGTH + 5 * SID_LENGTH + COrvoPduWriter::StringLength(m_text) + 4 + AddressLength(m_address);
}

CSDSlaveServerConnectGroupResp::CSDSlaveServerConnectGroupResp() : CSDNodeJoinGroupRspn(PDU_TYPE) {}

// PDU_TYPE is this class's own enumerator here, hiding the inherited 414 value. The local ID and
// the address are passed empty but are still encoded, so the layout and length rule of 414 hold
// unchanged.
CSDSlaveServerConnectGroupResp::CSDSlaveServerConnectGroupResp(COrvoSID const& aSource,
                                                               COrvoSID const& aDestination,
                                                               COrvoSID const& aServerID, COrvoSID const& aThirdID,
                                                               COrvoSID const& aPushAbortID,
                                                               COrvoSID const& aFileInfoID,
                                                               CRtString const& aText, int aResult)
    : CSDNodeJoinGroupRspn(PDU_TYPE, aSource, aDestination, COrvoSID(), aServerID, aThirdID, aPushAbortID,
                           aFileInfoID, aText, aResult, TransportAddress()) {}

// 417

CSDNodeAuthRspn::CSDNodeAuthRspn() : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID), m_result(0) {}

CSDNodeAuthRspn::CSDNodeAuthRspn(COrvoSID const& aSource, COrvoSID const& aDestination, CRtString const& aGroupID,
                                 int aResult, TransportAddress const& aAddress)
    : CSDPduBase(PDU_TYPE, aSource, aDestination, COMMAND_WORD),
      m_groupID(aGroupID),
      m_result(aResult),
      m_address(aAddress) {}

// Unlike 416 this names the group by its ID string alone, so Decode gives back no group
// description.
int CSDNodeAuthRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_groupID << m_result;
    WriteHostPortProtocol(os, m_address);
    return os.GetResult();
}

int CSDNodeAuthRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_groupID >> m_result;
    ReadHostPortProtocol(is, m_address);
    return is.GetResult();
}

int CSDNodeAuthRspn::GetLength() {
    return HEAD_LENGTH + COrvoPduWriter::StringLength(m_groupID) + 4 + AddressLength(m_address);
}

// 419: its node IDs are opaque here and travel as they are.

CSDSlaveServerConnectGroupRqst::CSDSlaveServerConnectGroupRqst()
    : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID) {}

// The two IDs go into the body while both header IDs stay empty, so a receiver learns them from
// GetFirstID and GetSecondID alone.
CSDSlaveServerConnectGroupRqst::CSDSlaveServerConnectGroupRqst(COrvoSID const& aFirstID,
                                                               COrvoSID const& aSecondID, CRtString const& aText)
    : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), COMMAND_WORD),
      m_firstID(aFirstID),
      m_secondID(aSecondID),
      m_text(aText) {}

int CSDSlaveServerConnectGroupRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // OrvoPlainSid has to wrap the same fields here and in Decode, so that both directions code
    // the IDs the same way.
    os << OrvoPlainSid(m_firstID) << OrvoPlainSid(m_secondID) << m_text;
    return os.GetResult();
}

int CSDSlaveServerConnectGroupRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> OrvoPlainSid(m_firstID) >> OrvoPlainSid(m_secondID) >> m_text;
    return is.GetResult();
}

int CSDSlaveServerConnectGroupRqst::GetLength() {
    return HEAD_LENGTH + 2 * SID_LENGTH + COrvoPduWriter::StringLength(m_text);
}

// 421

CSDSlaveServerJoinGroupRqst::CSDSlaveServerJoinGroupRqst()
    : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID) {}

CSDSlaveServerJoinGroupRqst::CSDSlaveServerJoinGroupRqst(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                         CSDGroupInfo const& aGroup)
    : CSDPduBase(PDU_TYPE, aSource, aDestination, COMMAND_WORD), m_group(aGroup) {}

int CSDSlaveServerJoinGroupRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // Long form, unlike the join body of 413 and 416; DecodeLong and GetLongLength have to go with
    // it.
    m_group.EncodeLong(os);
    return os.GetResult();
}

int CSDSlaveServerJoinGroupRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    m_group.DecodeLong(is);
    return is.GetResult();
}

int CSDSlaveServerJoinGroupRqst::GetLength() {
    return HEAD_LENGTH + m_group.GetLongLength();
}

// 422

CSDSlaveServerJoinGroupResp::CSDSlaveServerJoinGroupResp()
    : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID), m_result(0) {}

CSDSlaveServerJoinGroupResp::CSDSlaveServerJoinGroupResp(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                         CRtString const& aText, int aResult)
    : CSDPduBase(PDU_TYPE, aSource, aDestination, COMMAND_WORD), m_text(aText), m_result(aResult) {}

int CSDSlaveServerJoinGroupResp::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_text << m_result;
    return os.GetResult();
}

int CSDSlaveServerJoinGroupResp::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_text >> m_result;
    return is.GetResult();
}

// With an empty text this is the header, the StringLength of an empty string and 4 bytes of
// result.
int CSDSlaveServerJoinGroupResp::GetLength() {
    return HEAD_LENGTH + COrvoPduWriter::StringLength(m_text) + 4;
}
