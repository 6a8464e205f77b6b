/*
 * Codes two messages that each end in a counted list. A list lives either in what the sender
 * supplied or in an array that Decode made, and the encoders write from whichever is in use.
 * Decode clears the old list first, holds the count against the bytes left before allocating, and
 * publishes the count only after the whole list was read, so a failed Decode leaves a count of 0.
 */
#include "SDOwnerPdu.h"

#include <new>

#include "OrvoPduStream.h"
#include "RtDebug.h"

namespace {

enum { HEAD_LENGTH = COrvoSvrPduBase::FULL_HEADER_LENGTH };

}  // namespace

// 408

CSDDataInfoNotify::CSDDataInfoNotify()
    : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID),
      m_fileHandle(0),
      m_blockID(0),
      m_addrNum(0),
      m_pOwners(nullptr) {}

CSDDataInfoNotify::CSDDataInfoNotify(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                                     unsigned aBlockID, unsigned short aCount, SDDataAddressItem const* aOwners)
    : CSDPduBase(PDU_TYPE, aSource, aDestination, COMMAND_WORD),
      m_fileHandle(aFileHandle),
      m_blockID(aBlockID),
      m_addrNum(aCount),
      m_pOwners(aOwners) {}

int CSDDataInfoNotify::Encode(CRtMessageBlock& aMb) const {
    // Refused before the header is written, so aMb is left untouched.
    if (m_addrNum && !m_pOwners) return RT_ERROR_FAILURE;
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_Destination << m_fileHandle << m_blockID << m_addrNum;
    for (unsigned i = 0; i < m_addrNum; ++i) os << m_pOwners[i];
    return os.GetResult();
}

int CSDDataInfoNotify::Decode(CRtMessageBlock& aMb) {
    m_pDataAddress.reset();
    // It may point into the array just freed, so it is cleared together with it.
    m_pOwners = nullptr;
    m_addrNum = 0;
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    unsigned short count = 0;
    is >> m_Destination >> m_fileHandle >> m_blockID >> count;
    // An empty list ends here with success if the fixed fields were read; a count of 3 with fewer
    // than 63 bytes left (3 times 21) ends here with a failure.
    if (!count || !is.CountFits(count, MIN_OWNER_LENGTH)) return is.GetResult();
    m_pDataAddress.reset(new (std::nothrow) SDDataAddressItem[count]);
    RT_ASSERTE_RETURN(m_pDataAddress, RT_ERROR_OUT_OF_MEMORY);
    for (unsigned i = 0; i < count; ++i) is >> m_pDataAddress[i];
    // Owner records vary in length, so the bytes can still run out after the count has passed its
    // minimum check.
    if (!is.IsGood()) {
        m_pDataAddress.reset();
        return RT_ERROR_FAILURE;
    }
    m_addrNum = count;
    m_pOwners = m_pDataAddress.get();
    return RT_OK;
}

// The 22 fixed bytes are the repeated destination (12), file handle and block ID (4 each) and the
// u16 count.
int CSDDataInfoNotify::GetLength() {
    int length = HEAD_LENGTH + FIXED_BODY_LENGTH;
    for (unsigned i = 0; m_pOwners && i < m_addrNum; ++i) length += static_cast<int>(m_pOwners[i].GetLength());
    return length;
}

// 409

CSDDataOwnnNotify::CSDDataOwnnNotify()
    : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID), m_fileHandle(0), m_own(0), m_reserved(0), m_count(0) {}

CSDDataOwnnNotify::CSDDataOwnnNotify(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                                     int aOwn)
    : CSDPduBase(PDU_TYPE, aSource, aDestination, COMMAND_WORD),
      m_fileHandle(aFileHandle),
      m_own(aOwn),
      m_reserved(0),
      m_count(0) {}

void CSDDataOwnnNotify::AddBlock(unsigned aBlockID) {
    // GetBlockID prefers the received array, so it has to go before m_blockIDs can count. Decode
    // emptied m_blockIDs, so adding one block to a received message of five gives a count of 1,
    // not 6.
    m_decBlockIDs.reset();
    m_blockIDs.push_back(aBlockID);
    m_count = static_cast<unsigned>(m_blockIDs.size());
}

void CSDDataOwnnNotify::SetBlocks(std::vector<unsigned> const& aBlockIDs) {
    m_decBlockIDs.reset();
    m_blockIDs = aBlockIDs;
    m_count = static_cast<unsigned>(m_blockIDs.size());
}

int CSDDataOwnnNotify::GetBlockID(unsigned aIndex, unsigned* aBlockID) const {
    if (aIndex >= m_count || !aBlockID) return RT_ERROR_FAILURE;
    *aBlockID = m_decBlockIDs ? m_decBlockIDs[aIndex] : m_blockIDs[aIndex];
    return RT_OK;
}

int CSDDataOwnnNotify::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_fileHandle << m_own << m_reserved << m_count;
    for (unsigned i = 0; i < m_count && os.IsGood(); ++i) {
        unsigned blockID = 0;
        GetBlockID(i, &blockID);
        os << blockID;
    }
    return os.GetResult();
}

int CSDDataOwnnNotify::Decode(CRtMessageBlock& aMb) {
    m_blockIDs.clear();
    m_decBlockIDs.reset();
    m_count = 0;
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    unsigned count = 0;
    is >> m_fileHandle >> m_own >> m_reserved >> count;
    if (!count || !is.CountFits(count, BLOCK_ID_LENGTH)) return is.GetResult();
    m_decBlockIDs.reset(new (std::nothrow) unsigned[count]);
    RT_ASSERTE_RETURN(m_decBlockIDs, RT_ERROR_OUT_OF_MEMORY);
    for (unsigned i = 0; i < count; ++i) is >> m_decBlockIDs[i];
    if (is.IsGood()) m_count = count;
    return is.GetResult();
}

// Three blocks give 16 + 3 * 4 = 28 bytes after the header.
int CSDDataOwnnNotify::GetLength() {
    return HEAD_LENGTH + FIXED_BODY_LENGTH + static_cast<int>(m_count) * BLOCK_ID_LENGTH;
}
