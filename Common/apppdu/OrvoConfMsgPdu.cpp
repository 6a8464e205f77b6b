/*
 * Turns the conference control messages into bytes and back. Encode has the base class write the
 * type byte, then streams the fields through a writer; Decode reads those fields in the same order
 * but not the type byte, so that must be consumed before it is called. The two stream lines of a
 * message therefore have to change together, along with its GetLength. Channel lists and
 * transparent data differ: the first manage an array, the second links its payload instead of
 * streaming it.
 */
#include "OrvoConfMsgPdu.h"

#include <new>

#include "OrvoPduStream.h"
#include "RtDebug.h"

namespace {
enum { U16_LENGTH = 2, U32_LENGTH = 4 };
}  // namespace

// Channel entries

int COrvoChannInfo::Encode(CRtMessageBlock& aMb) const {
    // Writes no type byte, because an entry is only a piece of the message that carries the list.
    COrvoPduWriter os(aMb);
    os << m_ChannId << m_ChannType;
    return os.GetResult();
}

int COrvoChannInfo::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_ChannId >> m_ChannType;
    return is.GetResult();
}

int COrvoChannInfoList::Encode(CRtMessageBlock& aMb) const {
    // Checked before the count is written, so a refused list adds nothing to the block.
    if (m_wInfoNum && !m_ChannInfo) return RT_ERROR_FAILURE;
    COrvoPduWriter os(aMb);
    os << m_wInfoNum;
    for (unsigned i = 0; i < m_wInfoNum; ++i) os << m_ChannInfo[i];
    return os.GetResult();
}

int COrvoChannInfoList::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    unsigned short count = 0;
    is >> count;
    // The count never outlives its array: no entries unless all of them could be made.
    m_OwnedChannInfo.reset();
    // May have pointed into the array just released, or at a borrowed one, which is dropped here
    // without being freed.
    m_ChannInfo = nullptr;
    m_wInfoNum = 0;
    // The count comes from the sender, so it is held against the bytes left before it sizes an
    // allocation: 500 entries announced with 20 bytes remaining stop here, leaving the list empty.
    if (!count || !is.CountFits(count, COrvoChannInfo::WIRE_LENGTH)) return is.GetResult();
    // The nothrow form yields null instead of an exception, which the check below turns into an
    // error code.
    m_OwnedChannInfo.reset(new (std::nothrow) COrvoChannInfo[count]);
    m_ChannInfo = m_OwnedChannInfo.get();
    RT_ASSERTE_RETURN(m_ChannInfo, RT_ERROR_OUT_OF_MEMORY);
    m_wInfoNum = count;
    // An entry that fails, say on its identifier check, does not shrink the list: the count stays
    // as announced, so callers must look at the result before using the entries.
    for (unsigned i = 0; i < m_wInfoNum; ++i) is >> m_OwnedChannInfo[i];
    return is.GetResult();
}

int COrvoChannInfoList::GetChannInfo(unsigned aIndex, COrvoChannInfo& aInfo) const {
    if (aIndex >= m_wInfoNum || !m_ChannInfo) return RT_ERROR_FAILURE;
    // Copies the entry out, so it stays usable after the list is decoded again or destroyed; on
    // failure aInfo is left untouched.
    aInfo = m_ChannInfo[aIndex];
    return RT_OK;
}

// 11

int COrvoConfChannRqst::Encode(CRtMessageBlock& aMb) const {
    // The base call is a constructor argument, so the type byte is in the block before the first
    // field is streamed.
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_ChanType << m_PriType << m_List;
    return os.GetResult();
}

int COrvoConfChannRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_ChanType >> m_PriType >> m_List;
    return is.GetResult();
}

// 12

int COrvoConfChannRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_ChanType << m_List;
    return os.GetResult();
}

int COrvoConfChannRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_ChanType >> m_List;
    return is.GetResult();
}

// 13

int COrvoConfOptRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_OptType;
    return os.GetResult();
}

int COrvoConfOptRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_OptType;
    return is.GetResult();
}

// 14

int COrvoConfOptRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_OptType << m_nOptResult;
    return os.GetResult();
}

int COrvoConfOptRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_OptType >> m_nOptResult;
    return is.GetResult();
}

// 15

int COrvoconfRostNum::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_wTotalNum;
    return os.GetResult();
}

int COrvoconfRostNum::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_wTotalNum;
    return is.GetResult();
}

// 16

int COrvoConfTipsInfo::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_strTipsInfo << m_TipsType;
    return os.GetResult();
}

int COrvoConfTipsInfo::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_strTipsInfo >> m_TipsType;
    return is.GetResult();
}

int COrvoConfTipsInfo::GetLength() const {
    return TYPE_LENGTH + COrvoPduWriter::StringLength(m_strTipsInfo) + 1;
}

// 18

int COrvoConfMsg::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    // Wire order is text, value, type, the reverse of the constructor's arguments.
    os << m_strMsg << m_dwValue << m_MsgType;
    return os.GetResult();
}

int COrvoConfMsg::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_strMsg >> m_dwValue >> m_MsgType;
    return is.GetResult();
}

int COrvoConfMsg::GetLength() const {
    // The closing 1 is the u8 message type.
    return TYPE_LENGTH + COrvoPduWriter::StringLength(m_strMsg) + U32_LENGTH + 1;
}

// 19

int COrvoConfUTPhone::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    // The plain wrapper must be used in Decode as well, unlike the channel identifiers, which are
    // checked.
    os << OrvoPlainSid(m_NodeId) << m_wUTType << m_strUTPhone << m_strUTName << m_dwUTError;
    return os.GetResult();
}

int COrvoConfUTPhone::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> OrvoPlainSid(m_NodeId) >> m_wUTType >> m_strUTPhone >> m_strUTName >> m_dwUTError;
    return is.GetResult();
}

int COrvoConfUTPhone::GetLength() const {
    return TYPE_LENGTH + COrvoSID::WIRE_LENGTH + U16_LENGTH + COrvoPduWriter::StringLength(m_strUTPhone) +
           COrvoPduWriter::StringLength(m_strUTName) + U32_LENGTH;
}

// 20

int COrvoTransparentData::Encode(CRtMessageBlock& aMb) const {
    int rv = COrvoConfPduBase::Encode(aMb);
    // The payload is linked only once the type byte has been written.
    return RT_FAILED(rv) ? rv : m_Payload.AppendTo(aMb);
}

int COrvoTransparentData::Decode(CRtMessageBlock& aMb) {
    // Takes everything that is left, so no field could follow the payload.
    return m_Payload.TakeRest(aMb);
}

// 30

int COrvoConfLiveRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_strText << m_dwLiveStatus;
    return os.GetResult();
}

int COrvoConfLiveRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_strText >> m_dwLiveStatus;
    return is.GetResult();
}

int COrvoConfLiveRqst::GetLength() const {
    return TYPE_LENGTH + COrvoPduWriter::StringLength(m_strText) + U32_LENGTH;
}

// 31

int COrvoConfLiveRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoConfPduBase::Encode(aMb));
    os << m_dwLiveStatus;
    return os.GetResult();
}

int COrvoConfLiveRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_dwLiveStatus;
    return is.GetResult();
}
