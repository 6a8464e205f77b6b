/*
 * Encodes and decodes the file description list and the request and answer for a single
 * description. Each message writes its header, then its fields, and reads them in the same order.
 * The answer builds on the request: it runs the request's Encode or Decode and adds its result
 * behind, so a change to the request body changes both messages.
 */
#include "SDFilePdu.h"

#include "SDPduStream.h"

namespace {

enum { HEAD_LENGTH = COrvoSvrPduBase::FULL_HEADER_LENGTH };

}  // namespace

// 410

CSDFileInfoUpdate::CSDFileInfoUpdate() : CSDPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), DEFAULT_ID) {}

CSDFileInfoUpdate::CSDFileInfoUpdate(COrvoSID const& aSource, COrvoSID const& aDestination,
                                     std::vector<tagFileInfo> const& aFiles)
    : CSDPduBase(PDU_TYPE, aSource, aDestination, COMMAND_WORD), m_files(aFiles) {}

int CSDFileInfoUpdate::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The count goes first because the records vary in length and Decode needs to know how many to
    // read.
    os << static_cast<unsigned>(m_files.size());
    for (tagFileInfo const& file : m_files) os << file;
    return os.GetResult();
}

int CSDFileInfoUpdate::Decode(CRtMessageBlock& aMb) {
    // Cleared before anything is read, so a reused message does not keep its old list when
    // decoding fails.
    m_files.clear();
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    unsigned count = 0;
    is >> count;
    // Must come before reserve, which would otherwise allocate for whatever number arrived. A
    // count of 3 needs at least 3 * 34 = 102 bytes left.
    if (!is.CountFits(count, tagFileInfo::FIXED_WIRE_LENGTH)) return is.GetResult();
    m_files.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        // A fresh record each time round, so nothing carries over from the one before.
        tagFileInfo file;
        is >> file;
        if (!is.IsGood()) return RT_ERROR_FAILURE;
        m_files.push_back(file);
    }
    return RT_OK;
}

int CSDFileInfoUpdate::GetLength() {
    // An empty list still takes 32 + 4 = 36 bytes; each record adds its own length.
    int length = HEAD_LENGTH + COUNT_LENGTH;
    for (tagFileInfo const& file : m_files) length += static_cast<int>(file.GetLength());
    return length;
}

// 418, 423

CSDFileInfoRqst::CSDFileInfoRqst() : CSDFileInfoRqst(PDU_TYPE) {}

CSDFileInfoRqst::CSDFileInfoRqst(unsigned short aType)
    : CSDPduBase(aType, COrvoSID(), COrvoSID(), DEFAULT_ID), m_fileHandle(0), m_fileID(FMFileID_None) {}

CSDFileInfoRqst::CSDFileInfoRqst(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                                 GUID const& aFileID)
    : CSDFileInfoRqst(PDU_TYPE, aSource, aDestination, aFileHandle, aFileID) {}

CSDFileInfoRqst::CSDFileInfoRqst(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                                 unsigned aFileHandle, GUID const& aFileID)
    : CSDPduBase(aType, aSource, aDestination, COMMAND_WORD), m_fileHandle(aFileHandle), m_fileID(aFileID) {}

int CSDFileInfoRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // 4 bytes of handle and 16 of identifier give BODY_LENGTH, 20.
    os << m_fileHandle << CSDFileIDOut(m_fileID);
    return os.GetResult();
}

int CSDFileInfoRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    CSDFileIDIn fileID(m_fileID);
    is >> m_fileHandle >> fileID;
    return is.GetResult();
}

int CSDFileInfoRqst::GetLength() {
    return HEAD_LENGTH + BODY_LENGTH;
}

// The local PDU_TYPE makes the inherited header carry 423 instead of 418.
CSDFileInfoRspn::CSDFileInfoRspn() : CSDFileInfoRqst(PDU_TYPE), m_result(0) {}

CSDFileInfoRspn::CSDFileInfoRspn(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                                 GUID const& aFileID, int aResult)
    : CSDFileInfoRqst(PDU_TYPE, aSource, aDestination, aFileHandle, aFileID), m_result(aResult) {}

int CSDFileInfoRspn::Encode(CRtMessageBlock& aMb) const {
    // The base call writes both header and request body, so the header must not be written again
    // here.
    COrvoPduWriter os(aMb, CSDFileInfoRqst::Encode(aMb));
    os << m_result;
    return os.GetResult();
}

int CSDFileInfoRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CSDFileInfoRqst::Decode(aMb));
    is >> m_result;
    return is.GetResult();
}

int CSDFileInfoRspn::GetLength() {
    // The 4 is the result: 32 + 20 + 4 = 56 bytes in all.
    return CSDFileInfoRqst::GetLength() + 4;
}
