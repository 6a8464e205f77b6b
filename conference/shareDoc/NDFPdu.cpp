/*
 * Writes and reads NDF messages layer by layer: each class lets its base handle the leading
 * fields, then adds its own in the same order both ways. Fixed fields may be read past a cut,
 * because the archive's failure flag stays set and ReadComplete reports it at the end. Variable
 * data goes through CNDFPduData, which checks the length against the remaining bytes before
 * allocating.
 */
#include "NDFPdu.h"

#include <string.h>

#include <new>

int CNDFPduData::Set(unsigned char const* aBytes) {
    m_pBytes.reset();
    // SetLength must come first, as m_nLength decides how many bytes are copied. A failed call
    // leaves the length as set but holds no bytes.
    if (!m_nLength || !aBytes) return 0;
    m_pBytes.reset(new (std::nothrow) unsigned char[m_nLength]);
    if (!m_pBytes) return 0;
    memcpy(m_pBytes.get(), aBytes, m_nLength);
    return 1;
}

void CNDFPduData::Write(CNDFArchive& aArchive) const {
    // The held bytes decide, not m_nLength alone: a length of 12 whose Set failed goes out as a
    // zero length with nothing after it.
    unsigned int length = m_pBytes ? m_nLength : 0;
    aArchive << length;
    if (length) aArchive.Write(m_pBytes.get(), length);
}

int CNDFPduData::Read(CNDFArchive& aArchive) {
    // Old content goes first, so a failed read leaves an empty field rather than the previous
    // message's bytes.
    m_pBytes.reset();
    m_nLength = 0;
    unsigned int length = 0;
    aArchive >> length;
    if (aArchive.IsReadFailed()) return 0;
    if (!length) return 1;
    // The length comes from the wire: nothing is allocated for bytes that are not there.
    if (length > aArchive.GetRemainSize()) {
        // A length of 500 with 20 bytes left ends here, and the mark makes enclosing readers fail
        // too.
        aArchive.SetReadFailed();
        return 0;
    }
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[length]);
    // Lack of memory returns 0 without marking the archive, since the bytes themselves were there.
    if (!bytes) return 0;
    if (aArchive.Read(bytes.get(), length) != length) {
        aArchive.SetReadFailed();
        return 0;
    }
    m_pBytes = std::move(bytes);
    m_nLength = length;
    return 1;
}

int CNDFPduBase::SerializeToArchive(CNDFArchive& aArchive) {
    // Three bytes lead each message: version 1 and type 100 go out as 01 64 00.
    aArchive << m_byVersion << m_wType;
    return 1;
}

int CNDFPduBase::SerializeFromArchive(CNDFArchive& aArchive) {
    // The type read replaces the one the constructor set; the two are not compared here.
    aArchive >> m_byVersion >> m_wType;
    return ReadComplete(aArchive);
}

int CNDFPduDocBase::SerializeToArchive(CNDFArchive& aArchive) {
    CNDFPduBase::SerializeToArchive(aArchive);
    aArchive << m_dwDocID;
    return 1;
}

int CNDFPduDocBase::SerializeFromArchive(CNDFArchive& aArchive) {
    // The base's result can be ignored: a failure there is still flagged when ReadComplete runs
    // below.
    CNDFPduBase::SerializeFromArchive(aArchive);
    aArchive >> m_dwDocID;
    return ReadComplete(aArchive);
}

int CNDFPduPageBase::SerializeToArchive(CNDFArchive& aArchive) {
    CNDFPduDocBase::SerializeToArchive(aArchive);
    aArchive << m_wPageID;
    return 1;
}

int CNDFPduPageBase::SerializeFromArchive(CNDFArchive& aArchive) {
    CNDFPduDocBase::SerializeFromArchive(aArchive);
    aArchive >> m_wPageID;
    return ReadComplete(aArchive);
}

CNDFPduNewDoc::CNDFPduNewDoc(unsigned int aDocumentID, char const* aName, unsigned int aLength)
    : CNDFPduDocBase(NDF_PDU_TYPE_NEW_DOC, aDocumentID) {
    // The length goes before the name because Set copies exactly that many bytes. No terminator is
    // added, so GetFileName has to be used with GetFileNameLength unless the length counted one.
    SetFileNameLength(aLength);
    SetFileName(aName);
}

int CNDFPduPageDataBase::SerializeToArchive(CNDFArchive& aArchive) {
    CNDFPduPageBase::SerializeToArchive(aArchive);
    m_Data.Write(aArchive);
    return 1;
}

int CNDFPduPageDataBase::SerializeFromArchive(CNDFArchive& aArchive) {
    // A cut header stops the read before the data field, leaving m_Data as it was.
    return CNDFPduPageBase::SerializeFromArchive(aArchive) && m_Data.Read(aArchive);
}

int CNDFPduNewDoc::SerializeToArchive(CNDFArchive& aArchive) {
    CNDFPduDocBase::SerializeToArchive(aArchive);
    aArchive << static_cast<unsigned short>(0);
    m_Name.Write(aArchive);
    return 1;
}

int CNDFPduNewDoc::SerializeFromArchive(CNDFArchive& aArchive) {
    if (!CNDFPduDocBase::SerializeFromArchive(aArchive)) return 0;
    unsigned short reserved = 0;
    // The value is dropped, but its two bytes must be consumed or the name length would be read
    // from the wrong place.
    aArchive >> reserved;
    return ReadComplete(aArchive) && m_Name.Read(aArchive);
}

int CNDFPduTypeDocument::SerializeToArchive(CNDFArchive& aArchive) {
    CNDFPduDocBase::SerializeToArchive(aArchive);
    aArchive << m_byDocType;
    return 1;
}

int CNDFPduTypeDocument::SerializeFromArchive(CNDFArchive& aArchive) {
    CNDFPduDocBase::SerializeFromArchive(aArchive);
    aArchive >> m_byDocType;
    return ReadComplete(aArchive);
}

int CNDFPduCurrentDocViewInfo::SerializeToArchive(CNDFArchive& aArchive) {
    CNDFPduDocBase::SerializeToArchive(aArchive);
    aArchive << m_nZoom << m_nX << m_nY << m_dwValue;
    return 1;
}

int CNDFPduCurrentDocViewInfo::SerializeFromArchive(CNDFArchive& aArchive) {
    CNDFPduDocBase::SerializeFromArchive(aArchive);
    aArchive >> m_nZoom >> m_nX >> m_nY >> m_dwValue;
    return ReadComplete(aArchive);
}

int CNDFPduCurrentPageInfo::SerializeToArchive(CNDFArchive& aArchive) {
    CNDFPduPageBase::SerializeToArchive(aArchive);
    aArchive << m_dwValue;
    m_Data.Write(aArchive);
    return 1;
}

int CNDFPduCurrentPageInfo::SerializeFromArchive(CNDFArchive& aArchive) {
    CNDFPduPageBase::SerializeFromArchive(aArchive);
    aArchive >> m_dwValue;
    // The fixed part is checked first, so that m_Data is read only from a complete header and
    // value.
    return ReadComplete(aArchive) && m_Data.Read(aArchive);
}

int CNDFPduAnnotation::SerializeToArchive(CNDFArchive& aArchive) {
    CNDFPduPageBase::SerializeToArchive(aArchive);
    aArchive << m_byAction;
    // With a 36-byte embed an add takes 50 bytes: 10 up to the action, 4 for the length, 36 of
    // data. A delete takes 19, its tail being 4 + 4 + 1. Other actions end after the action byte.
    if (IsAdd())
        m_Data.Write(aArchive);
    else if (m_byAction == NDF_PDU_ANNO_TYPE_DELETE)
        aArchive << m_dwUserID << m_dwObjectID << m_byPointerFlag;
    return 1;
}

int CNDFPduAnnotation::SerializeFromArchive(CNDFArchive& aArchive) {
    CNDFPduPageBase::SerializeFromArchive(aArchive);
    aArchive >> m_byAction;
    // The action selects the layout of what follows, so it must have arrived before the branch.
    if (!ReadComplete(aArchive)) return 0;
    if (IsAdd()) return m_Data.Read(aArchive);
    if (m_byAction == NDF_PDU_ANNO_TYPE_DELETE) aArchive >> m_dwUserID >> m_dwObjectID >> m_byPointerFlag;
    return ReadComplete(aArchive);
}

int CNDFPduWordBase::SerializeToArchive(CNDFArchive& aArchive) {
    CNDFPduBase::SerializeToArchive(aArchive);
    // The word follows the three-byte header directly, without a document id, for 7 bytes in
    // total.
    aArchive << m_dwWord;
    return 1;
}

int CNDFPduWordBase::SerializeFromArchive(CNDFArchive& aArchive) {
    CNDFPduBase::SerializeFromArchive(aArchive);
    aArchive >> m_dwWord;
    return ReadComplete(aArchive);
}
