/*
 * Turns a received message block into the matching file-transfer PDU, and holds the constructors
 * that fill PDUs for sending. The block's leading u16 picks a maker from a table, and the new
 * object then reads its own fields from the same stream. Success is judged by the stream's state
 * after that read, so a partly filled object is deleted rather than handed out. The wire order is
 * set by the Fields templates of the PDU classes, not by the constructors here.
 */
#include "FTPdu.h"

#include <new>

#include "RtLog.h"

namespace {

// One plain function per PDU class lets a single table of pointers cover them all. The nothrow
// form gives null when memory is short, which StreamFrom tests for.
template <class PduT>
CFTPdu* NewPdu() {
    return new (std::nothrow) PduT;
}

// By type, from FT_PDU_TYPE_FIRST on.
CFTPdu* (*const kPduMakers[])() = {
    NewPdu<CFTPduShareFileRequest>,   NewPdu<CFTPduShareFileResponse>, NewPdu<CFTPduFileStatus>,
    NewPdu<CFTPduFileBlock>,          NewPdu<CFTPduSearchFileRequest>, NewPdu<CFTPduSearchFileResponse>,
    NewPdu<CFTPduShareFileRequestEx>,
};
// Only the count is checked: a maker in the wrong slot still compiles and builds the wrong class
// for its type.
static_assert(sizeof(kPduMakers) / sizeof(kPduMakers[0]) == FT_PDU_TYPE_LAST - FT_PDU_TYPE_FIRST + 1,
              "one maker per type");

}  // namespace

CFTPdu* CFTPdu::StreamFrom(CRtMessageBlock& aBlock) {
    CRtByteStreamIntel stream(aBlock);
    // A block too short for the type leaves 0, which no PDU has.
    unsigned short type = 0;
    stream >> type;
    if (type < FT_PDU_TYPE_FIRST || type > FT_PDU_TYPE_LAST) {
        RT_WARNING_TRACE("CFTPdu::StreamFrom, error pdu type=" << type);
        return nullptr;
    }
    // The range test above keeps the index inside the table: 4097 gives slot 0 and 4103 gives slot
    // 6.
    CFTPdu* pdu = kPduMakers[type - FT_PDU_TYPE_FIRST]();
    if (!pdu) {
        RT_WARNING_TRACE("CFTPdu::StreamFrom, can't allocate the pdu, type=" << type);
        return nullptr;
    }
    // The type is already consumed, so this overload starts at the first field. It returns true
    // even for a short block, hence the stream check that follows.
    pdu->StreamFrom(stream);
    if (!stream.IsGood()) {
        RT_WARNING_TRACE("CFTPdu::StreamFrom, get wrong data format, type=" << type);
        delete pdu;
        return nullptr;
    }
    return pdu;
}

// Consumes the two type bytes, leaving the stream at the first field. The value is not
// range-checked: 5000 comes back as 5000.
unsigned short CFTPdu::GetPduType(CRtByteStreamIntel& aStream) {
    unsigned short type = 0;
    aStream >> type;
    if (aStream.IsGood()) return type;
    RT_WARNING_TRACE("CFTPdu::GetPduType, can't get correct pdu type");
    return FT_PDU_TYPE_NONE;
}

CFTPduShareFileRequest::CFTPduShareFileRequest(CRtString const& aFilePath, CRtString const& aSecondText,
                                               unsigned aFileSize, unsigned aFileHandle, unsigned aBlockSize,
                                               unsigned aWord1, unsigned aWord2, COrvoSID const& aOwnerNodeId,
                                               CRtString const& aOwnerName, unsigned aLastWord)
    : CFTShareFileInfo(aFileSize, aFileHandle, aBlockSize, aWord1, aWord2, aOwnerNodeId, aOwnerName,
                       aLastWord),
      m_strFilePath(aFilePath),
      m_strSecondText(aSecondText) {}

CFTPduShareFileResponse::CFTPduShareFileResponse(CRtString const& aFile, unsigned aFileHandle, int aResult,
                                                 CRtString const& aText)
    : m_strFile(aFile), m_dwFileHandle(aFileHandle), m_nResult(aResult), m_strText(aText) {}

CFTPduFileStatus::CFTPduFileStatus(CRtString const& aFile, unsigned aFileHandle, int aStatus)
    : m_strFile(aFile), m_dwFileHandle(aFileHandle), m_nStatus(aStatus) {}

CFTPduFileBlock::CFTPduFileBlock(CRtString const& aFile, unsigned aWord, unsigned aBlockNumber)
    : m_strFile(aFile), m_dwWord(aWord), m_dwBlockNumber(aBlockNumber) {}

CFTPduSearchFileRequest::CFTPduSearchFileRequest(CRtString const& aFile, unsigned aFileHandle,
                                                 unsigned short aSearchKind)
    : m_strFile(aFile), m_dwFileHandle(aFileHandle), m_wSearchKind(aSearchKind) {}

CFTPduSearchFileResponse::CFTPduSearchFileResponse(CRtString const& aFile, unsigned aFileHandle,
                                                   unsigned short aValue1, unsigned short aValue2)
    : m_strFile(aFile), m_dwFileHandle(aFileHandle), m_wValue1(aValue1), m_wValue2(aValue2) {}

// Three texts lead here, against two in type 4097, so the path is the second text on the wire
// instead of the first.
CFTPduShareFileRequestEx::CFTPduShareFileRequestEx(CRtString const& aFirstText, CRtString const& aFilePath,
                                                   CRtString const& aThirdText, unsigned aFileSize,
                                                   unsigned aFileHandle, unsigned aBlockSize, unsigned aWord1,
                                                   unsigned aWord2, COrvoSID const& aOwnerNodeId,
                                                   CRtString const& aOwnerName, unsigned aLastWord)
    : CFTShareFileInfo(aFileSize, aFileHandle, aBlockSize, aWord1, aWord2, aOwnerNodeId, aOwnerName,
                       aLastWord),
      m_strFirstText(aFirstText),
      m_strFilePath(aFilePath),
      m_strThirdText(aThirdText) {}
