/*
 * Writes, reads and sizes the header that opens each message, and can read it ahead without
 * consuming the block. The type comes first because its bits say which of the other fields are
 * left out. Encode, ReadHeader and GetLength test the same bits and must stay in step.
 */
#include "OrvoSvrPduBase.h"

#include "OrvoPduStream.h"
#include "RtDebug.h"
#include "RtLog.h"

std::atomic<int> COrvoSvrPduBase::s_pdu_createcount(0);
std::atomic<int> COrvoSvrPduBase::s_pdu_destoycount(0);

// The destination ReadHeader fills in for audio data that arrives without one.
COrvoSID const COrvoSvrPduBase::s_AudioDataDestID(static_cast<COrvoSID::IType>(6), 0, 3, 0,
                                                  0xFE00000000000000ULL);

namespace {
// A header with nothing left out takes 2 + 12 + 12 + 4 + 2 = 32 bytes.
enum { SID_LENGTH = COrvoSID::WIRE_LENGTH, TYPE_LENGTH = 2, ID_LENGTH = 4, PRIORITY_LENGTH = 2 };
}  // namespace

// Delegates, so the object is counted once.
COrvoSvrPduBase::COrvoSvrPduBase()
    : COrvoSvrPduBase(DEFAULT_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID, DATA_PRIORITY_NORMAL) {}

COrvoSvrPduBase::COrvoSvrPduBase(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                                 unsigned aId, DATA_Priority aPriority)
    : CPduBaseEx<unsigned short>(aType),
      m_Source(aSource),
      m_Destination(aDestination),
      m_dwId(aId),
      m_Priority(aPriority) {
    // Relaxed order is enough: the counters guard no other data.
    s_pdu_createcount.fetch_add(1, std::memory_order_relaxed);
}

COrvoSvrPduBase::~COrvoSvrPduBase() {
    s_pdu_destoycount.fetch_add(1, std::memory_order_relaxed);
}

int COrvoSvrPduBase::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb);
    os << m_Type;
    // A set bit means the field is absent. Destination precedes source here, the reverse of the
    // constructor's arguments.
    if (!(m_Type & NO_DESTINATION)) os << m_Destination;
    if (!(m_Type & NO_SOURCE)) os << m_Source;
    if (!(m_Type & NO_ID)) os << m_dwId;
    if (!(m_Type & NO_PRIORITY)) os << static_cast<unsigned short>(m_Priority);
    return os.GetResult();
}

// Moves aMb past the header, so a derived Decode continues at the body.
int COrvoSvrPduBase::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    ReadHeader(is);
    return is.GetResult();
}

void COrvoSvrPduBase::ReadHeader(COrvoPduReader& aReader) {
    aReader >> m_Type;
    // Without a valid type, its bits cannot say what follows.
    if (!aReader.IsGood()) return;
    if (!(m_Type & NO_DESTINATION))
        aReader >> m_Destination;
    else if (m_Type == PDU_TYPE_AUDIO_DATA)
        m_Destination = s_AudioDataDestID;
    // When the source is left out, m_Source keeps its earlier value.
    if (!(m_Type & NO_SOURCE)) aReader >> m_Source;
    if (!(m_Type & NO_ID))
        aReader >> m_dwId;
    else
        SetImpliedId();
    if (!(m_Type & NO_PRIORITY)) {
        // Starts from the present priority, so a read that stores nothing does not change it.
        unsigned short priority = m_Priority;
        aReader >> priority;
        m_Priority = static_cast<DATA_Priority>(priority);
    }
}

// Called only when the type's bits leave out the id.
void COrvoSvrPduBase::SetImpliedId() {
    switch (m_Type) {
        case PDU_TYPE_AUDIO_COMBINE_DATA:
            m_dwId = 4;
            break;
        case PDU_TYPE_AUDIO_DATA:
            m_dwId = 3;
            break;
        case PDU_TYPE_SHARE_DATA:
            m_dwId = 2;
            break;
        default:  // any other type keeps the id it had
            break;
    }
}

// Leaving out only the destination gives 32 - 12 = 20.
int COrvoSvrPduBase::GetLength() {
    int length = TYPE_LENGTH;
    if (!(m_Type & NO_DESTINATION)) length += SID_LENGTH;
    if (!(m_Type & NO_SOURCE)) length += SID_LENGTH;
    if (!(m_Type & NO_ID)) length += ID_LENGTH;
    if (!(m_Type & NO_PRIORITY)) length += PRIORITY_LENGTH;
    return length;
}

int COrvoSvrPduBase::PeekPduHead(CRtMessageBlock const& aMb, COrvoSvrPduBase& aHead) {
    // The header is decoded from a copy of its first bytes, so the caller's block never moves.
    char head[FULL_HEADER_LENGTH];
    unsigned copied = 0;
    aMb.Peek(head, sizeof(head), 0, &copied);
    // Fewer than 32 bytes may be fine, but the type's 2 are required.
    if (copied < TYPE_LENGTH) {
        RT_WARNING_TRACE("COrvoSvrPduBase::PeekPduHead, peektype failed. ");
        return RT_ERROR_FAILURE;
    }
    // Holds only the bytes really copied, not the unset rest of head.
    CRtMessageBlock copy(copied, head, 0, copied);
    COrvoPduReader bsStream(copy);
    aHead.ReadHeader(bsStream);
    // Fails on a cut-off header; aHead may already be partly overwritten.
    RT_ASSERTE_RETURN(bsStream.IsGood(), RT_ERROR_FAILURE);
    return RT_OK;
}
