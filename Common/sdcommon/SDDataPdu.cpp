/*
 * Builds and parses the block-transfer messages. Three body layouts, for a chunk, a result and an
 * abort, each live in one base class; the derived classes only hand their own type number to its
 * protected constructor and inherit the coding. Encode writes the header first and then the fields
 * through a writer, and Decode reads them back in the same order, so the two must change together.
 * The queued item holds its whole block plus a cursor into it: a sender calls ShareChunk, then
 * CommitChunk once the chunk has gone out.
 */
#include "SDDataPdu.h"

#include "OrvoPduStream.h"
#include "RtDebug.h"

namespace {

// Header length; no share-data type leaves a header field out.
int HeadLength() {
    // The header is 32 bytes, which with the 16 fixed bytes of a chunk message gives its 48.
    return COrvoSvrPduBase::FULL_HEADER_LENGTH;
}

}  // namespace

// 405, 401

CSDDataPullRspn::CSDDataPullRspn() : CSDDataPullRspn(PDU_TYPE) {}

// The empty state that Decode fills: blank addresses, zero fields and no chunk.
CSDDataPullRspn::CSDDataPullRspn(unsigned short aType)
    : CSDPduBase(aType, COrvoSID(), COrvoSID(), DEFAULT_ID),
      m_fileHandle(0),
      m_blockID(0),
      m_totalLen(0),
      m_position(0) {}

CSDDataPullRspn::CSDDataPullRspn(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                                 unsigned aBlockID, unsigned aTotalLen, unsigned aPosition,
                                 CRtMessageBlock const& aData)
    : CSDDataPullRspn(PDU_TYPE, aSource, aDestination, aFileHandle, aBlockID, aTotalLen, aPosition, aData) {}

// Leaves m_data empty so that ShareChunk can fill it through TakeData. The type is fixed at 405
// here, so a derived message cannot be built this way under its own number.
CSDDataPullRspn::CSDDataPullRspn(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                                 unsigned aBlockID, unsigned aTotalLen, unsigned aPosition)
    : CSDPduBase(PDU_TYPE, aSource, aDestination, DATA_WORD),
      m_fileHandle(aFileHandle),
      m_blockID(aBlockID),
      m_totalLen(aTotalLen),
      m_position(aPosition) {}

// Messages that carry block bytes are built with DATA_WORD, the small control messages below with
// COMMAND_WORD.
CSDDataPullRspn::CSDDataPullRspn(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                                 unsigned aFileHandle, unsigned aBlockID, unsigned aTotalLen, unsigned aPosition,
                                 CRtMessageBlock const& aData)
    : CSDPduBase(aType, aSource, aDestination, DATA_WORD),
      m_fileHandle(aFileHandle),
      m_blockID(aBlockID),
      m_totalLen(aTotalLen),
      m_position(aPosition),
      m_data(aData) {}

int CSDDataPullRspn::Encode(CRtMessageBlock& aMb) const {
    // Tested before the header is written, so a message whose chunk could not be duplicated leaves
    // aMb untouched.
    if (m_data.IsFailed()) return RT_ERROR_FAILURE;
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // Four fields of 4 bytes make up FIXED_BODY_LENGTH, 16. A new field must be added here, in
    // Decode and in that constant.
    os << m_fileHandle << m_blockID << m_totalLen << m_position;
    // The chunk is linked only behind a complete set of fixed fields; otherwise the reader would
    // take it from the wrong offset.
    return os.IsGood() ? m_data.AppendTo(aMb) : RT_ERROR_FAILURE;
}

int CSDDataPullRspn::Decode(CRtMessageBlock& aMb) {
    // The header has to be consumed first, because the fields start right after it.
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_fileHandle >> m_blockID >> m_totalLen >> m_position;
    // The chunk has no length field of its own: whatever remains after the fixed fields is the
    // chunk, so aMb must hold exactly one message.
    return is.IsGood() ? m_data.TakeRest(aMb) : is.GetResult();
}

int CSDDataPullRspn::GetLength() {
    return HeadLength() + FIXED_BODY_LENGTH;
}

// PDU_TYPE here is this class's own enumerator, which hides the base's, so the message is built as
// 401 while the coding stays that of 405.
CSDDataPush::CSDDataPush() : CSDDataPullRspn(PDU_TYPE) {}

CSDDataPush::CSDDataPush(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                         unsigned aBlockID, unsigned aTotalLen, unsigned aPosition, CRtMessageBlock const& aData)
    : CSDDataPullRspn(PDU_TYPE, aSource, aDestination, aFileHandle, aBlockID, aTotalLen, aPosition, aData) {}

// 406, 402, 412

CSDDataPullRspnFail::CSDDataPullRspnFail() : CSDDataPullRspnFail(PDU_TYPE) {}

CSDDataPullRspnFail::CSDDataPullRspnFail(unsigned short aType)
    : CSDPduBase(aType, COrvoSID(), COrvoSID(), DEFAULT_ID), m_fileHandle(0), m_blockID(0), m_result(0) {}

CSDDataPullRspnFail::CSDDataPullRspnFail(COrvoSID const& aSource, COrvoSID const& aDestination,
                                         unsigned aFileHandle, unsigned aBlockID, int aResult)
    : CSDDataPullRspnFail(PDU_TYPE, aSource, aDestination, aFileHandle, aBlockID, aResult) {}

CSDDataPullRspnFail::CSDDataPullRspnFail(unsigned short aType, COrvoSID const& aSource,
                                         COrvoSID const& aDestination, unsigned aFileHandle, unsigned aBlockID,
                                         int aResult)
    : CSDPduBase(aType, aSource, aDestination, COMMAND_WORD),
      m_fileHandle(aFileHandle),
      m_blockID(aBlockID),
      m_result(aResult) {}

int CSDDataPullRspnFail::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // Of the 24 body bytes the destination takes 12 and the handle, block and result 4 each.
    os << m_Destination << m_fileHandle << m_blockID << m_result;
    return os.GetResult();
}

int CSDDataPullRspnFail::Decode(CRtMessageBlock& aMb) {
    // The destination is read again from the body after the header, so the body's value is the one
    // that remains.
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_Destination >> m_fileHandle >> m_blockID >> m_result;
    return is.GetResult();
}

int CSDDataPullRspnFail::GetLength() {
    return HeadLength() + BODY_LENGTH;
}

// As with CSDDataPush, the local PDU_TYPE selects the number, here 402, and in the next class 412.
CSDDataPushConfirm::CSDDataPushConfirm() : CSDDataPullRspnFail(PDU_TYPE) {}

CSDDataPushConfirm::CSDDataPushConfirm(COrvoSID const& aSource, COrvoSID const& aDestination,
                                       unsigned aFileHandle, unsigned aBlockID, int aResult)
    : CSDDataPullRspnFail(PDU_TYPE, aSource, aDestination, aFileHandle, aBlockID, aResult) {}

CSDDataP2pConfirm::CSDDataP2pConfirm() : CSDDataPullRspnFail(PDU_TYPE) {}

CSDDataP2pConfirm::CSDDataP2pConfirm(COrvoSID const& aSource, COrvoSID const& aDestination,
                                     unsigned aFileHandle, unsigned aBlockID, int aResult)
    : CSDDataPullRspnFail(PDU_TYPE, aSource, aDestination, aFileHandle, aBlockID, aResult) {}

// 407, 403

CSDDataPullAbort::CSDDataPullAbort() : CSDDataPullAbort(PDU_TYPE) {}

CSDDataPullAbort::CSDDataPullAbort(unsigned short aType)
    : CSDPduBase(aType, COrvoSID(), COrvoSID(), DEFAULT_ID), m_fileHandle(0), m_blockID(0), m_fileAbort(0) {}

CSDDataPullAbort::CSDDataPullAbort(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                                   unsigned aBlockID, int aFileAbort)
    : CSDDataPullAbort(PDU_TYPE, aSource, aDestination, aFileHandle, aBlockID, aFileAbort) {}

CSDDataPullAbort::CSDDataPullAbort(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                                   unsigned aFileHandle, unsigned aBlockID, int aFileAbort)
    : CSDPduBase(aType, aSource, aDestination, COMMAND_WORD),
      m_fileHandle(aFileHandle),
      m_blockID(aBlockID),
      m_fileAbort(aFileAbort) {}

int CSDDataPullAbort::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // Three 4-byte fields give BODY_LENGTH, 12.
    os << m_fileHandle << m_blockID << m_fileAbort;
    return os.GetResult();
}

int CSDDataPullAbort::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_fileHandle >> m_blockID >> m_fileAbort;
    return is.GetResult();
}

int CSDDataPullAbort::GetLength() {
    return HeadLength() + BODY_LENGTH;
}

// Passes 403 in place of 407; the abort body is the same.
CSDDataPushAbort::CSDDataPushAbort() : CSDDataPullAbort(PDU_TYPE) {}

CSDDataPushAbort::CSDDataPushAbort(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                                   unsigned aBlockID, int aFileAbort)
    : CSDDataPullAbort(PDU_TYPE, aSource, aDestination, aFileHandle, aBlockID, aFileAbort) {}

// 404

CSDDataPullRqst::CSDDataPullRqst()
    : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID), m_fileHandle(0), m_blockID(0), m_priority(0) {}

CSDDataPullRqst::CSDDataPullRqst(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                                 unsigned aBlockID, unsigned char aPriority)
    : CSDPduBase(PDU_TYPE, aSource, aDestination, COMMAND_WORD),
      m_fileHandle(aFileHandle),
      m_blockID(aBlockID),
      m_priority(aPriority) {}

int CSDDataPullRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The priority is a single byte, so the body is 4 + 4 + 1 = 9. The queued item below keeps its
    // priority in two bytes, and the two are not interchangeable on the wire.
    os << m_fileHandle << m_blockID << m_priority;
    return os.GetResult();
}

int CSDDataPullRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_fileHandle >> m_blockID >> m_priority;
    return is.GetResult();
}

int CSDDataPullRqst::GetLength() {
    return HeadLength() + BODY_LENGTH;
}

// 431

CSDDataSendItem::CSDDataSendItem()
    : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID),
      m_fileHandle(0),
      m_blockID(0),
      m_totalLen(0),
      m_priority(0),
      m_sendPos(0),
      m_sendLen(0),
      m_blockData(nullptr) {}

// m_blockData must be null before the body runs, because MakeCursor begins by freeing the old
// cursor.
CSDDataSendItem::CSDDataSendItem(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                                 unsigned aBlockID, unsigned aTotalLen, unsigned short aPriority,
                                 unsigned aSendPos, unsigned aSendLen, CRtMessageBlock const& aData)
    : CSDPduBase(PDU_TYPE, aSource, aDestination, DATA_WORD),
      m_fileHandle(aFileHandle),
      m_blockID(aBlockID),
      m_totalLen(aTotalLen),
      m_priority(aPriority),
      m_sendPos(aSendPos),
      m_sendLen(aSendLen),
      m_wholeData(aData),
      m_blockData(nullptr) {
    // The result cannot be returned from here. On failure m_blockData stays null, GetData returns
    // null and ShareChunk answers RT_ERROR_FAILURE.
    MakeCursor();
}

CSDDataSendItem::~CSDDataSendItem() {
    FreeCursor();
}

// Releases the whole duplicated chain and clears the pointer, so a second call does nothing.
void CSDDataSendItem::FreeCursor() {
    if (m_blockData) m_blockData->DestroyChained();
    m_blockData = nullptr;
}

// Rebuilds the cursor from m_wholeData and m_sendPos, so both must be set before the call.
int CSDDataSendItem::MakeCursor() {
    FreeCursor();
    CRtMessageBlock* data = m_wholeData.Get();
    // A position equal to the length is accepted: with 100 bytes, sendPos 100 gives a cursor with
    // nothing left to read, while 101 is refused.
    if (!data || data->GetChainedLength() < m_sendPos) return RT_ERROR_INVALID_STATE;
    // The cursor is a separate duplicate so that moving it leaves m_wholeData at the block's
    // start, which Encode needs.
    m_blockData = data->DuplicateChained();
    if (!m_blockData) return RT_ERROR_OUT_OF_MEMORY;
    m_blockData->AdvanceChainedReadPtr(m_sendPos);
    return RT_OK;
}

int CSDDataSendItem::Encode(CRtMessageBlock& aMb) const {
    if (m_wholeData.IsFailed()) return RT_ERROR_FAILURE;
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The fixed part is 4 + 4 + 4 + 2 + 4 + 4 = 22 bytes. sendPos and sendLen go out as they stand
    // now, and since the data follows from its start, Decode can place the cursor at the same
    // point.
    os << m_fileHandle << m_blockID << m_totalLen << m_priority << m_sendPos << m_sendLen;
    return os.IsGood() ? m_wholeData.AppendTo(aMb) : RT_ERROR_FAILURE;
}

int CSDDataSendItem::Decode(CRtMessageBlock& aMb) {
    // Dropped first, so that a failed read does not leave a cursor over the previous block.
    FreeCursor();
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_fileHandle >> m_blockID >> m_totalLen >> m_priority >> m_sendPos >> m_sendLen;
    if (!is.IsGood()) return is.GetResult();
    int rv = m_wholeData.TakeRest(aMb);
    if (RT_FAILED(rv)) return rv;
    rv = MakeCursor();
    // Only lack of memory is passed on as such; a missing block or a sendPos beyond its end leaves
    // the cursor null and is caught by the next check.
    if (rv == RT_ERROR_OUT_OF_MEMORY) return rv;
    // With 100 bytes and sendPos 40 the cursor has 60 unread: sendLen 60 passes, 61 is refused.
    RT_ASSERTE_RETURN(m_blockData && m_blockData->GetChainedLength() >=m_sendLen, RT_ERROR_INVALID_STATE);
    return RT_OK;
}

int CSDDataSendItem::GetLength() {
    return HeadLength() + FIXED_BODY_LENGTH;
}

// Taking a chunk advances the cursor, so its read position is saved before and restored after,
// also when the take fails. A blocked send can then ask for the same bytes again.
int CSDDataSendItem::ShareChunk(unsigned aLength, CSDDataPullRspn& aChunk) {
    if (!m_blockData) return RT_ERROR_FAILURE;
    m_blockData->SaveChainedReadPtr();
    int rv = aChunk.TakeData(*m_blockData, aLength);
    m_blockData->RewindChained(1);
    return rv;
}

// Call it with the length just shared, and no more than m_sendLen, as the counters are unsigned.
// From sendPos 40 and sendLen 60, committing 16 gives 56 and 44, with the cursor moved by the same
// 16 so that it keeps matching sendPos.
void CSDDataSendItem::CommitChunk(unsigned aLength) {
    if (m_blockData) m_blockData->AdvanceChainedReadPtr(aLength);
    m_sendPos += aLength;
    m_sendLen -= aLength;
}
