/*
 * Writes and reads the document, page and view synchronisation messages; all but type 22 carry a
 * depends-data blob. The two document types share the code for type and name, and the two page
 * types share their leading fields, while each class places its own words around them, so each
 * reader must mirror its own writer. Page records of an unexpected length are logged and still
 * processed. Clone gives a copy that owns its blob and so does not depend on a buffer the original
 * borrowed.
 */
#include "DsPduDocPage.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "RtLog.h"

namespace {

// The little-endian u32 at aOffset of a blob that holds at least aOffset + 4 bytes.
unsigned WordAt(unsigned char const* aData, unsigned aOffset) {
    unsigned word = 0;
    // Built byte by byte, so neither alignment nor the host's byte order matters: 05 01 00 00
    // gives 5 + 256 = 261.
    for (unsigned i = 0; i < 4; ++i) word |= static_cast<unsigned>(aData[aOffset + i]) << (8 * i);
    return word;
}

// Where the count of page records sits in a page's info record.
enum { PAGE_INFO_COUNT_OFFSET = 16, PAGE_INFO_COUNT_END = PAGE_INFO_COUNT_OFFSET + 4 };

// A copy of a PDU that owns its depends data; null when the data could not be copied with it.
template <class PduT>
PduT* CloneWithDepends(PduT const& aPdu) {
    PduT* copy = new (std::nothrow) PduT(aPdu);
    // The blob's copy constructor shows lack of memory only by staying empty, so a differing
    // length is the sign of failure; an empty original gives 0 on both sides and passes.
    if (copy && copy->GetDependsDataLength() != aPdu.GetDependsDataLength()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

}  // namespace

// 22 and 40

CDsPduDocumentBase::CDsPduDocumentBase(unsigned short aType, unsigned char aAction, unsigned aHeaderWord,
                                       unsigned aDocumentID, unsigned aPageWord, int aDocumentType,
                                       CRtString const& aName)
    : CDsPduBase(aType, DS_PDU_VERSION),
      m_byAction(aAction),
      m_dwDocumentID(aDocumentID),
      m_dwPageWord(aPageWord),
      m_nDocumentType(aDocumentType),
      m_strName(aName) {
    SetHeaderWord(aHeaderWord);
}

void CDsPduDocumentBase::WriteNamed(CEMArchive& aArchive) const {
    if (!CarriesName()) return;
    // The length travels as a signed int, so it is capped where the cast below would turn
    // negative.
    unsigned length = static_cast<unsigned>(std::min<size_t>(m_strName.size(), INT32_MAX));
    aArchive << m_nDocumentType << static_cast<int>(length);
    if (length) aArchive.Write(reinterpret_cast<unsigned char const*>(m_strName.data()), length);
}

void CDsPduDocumentBase::ReadNamed(CEMArchive& aArchive) {
    // The reader asks the same question as the writer; when the answer is no, the earlier type and
    // name stay as they were.
    if (!CarriesName()) return;
    int announced = 0;
    aArchive >> m_nDocumentType >> announced;
    // A negative length counts as 0, since the cast alone would make it a huge one; 100 announced
    // with 20 bytes left gives 20.
    unsigned length = std::min(static_cast<unsigned>(std::max(announced, 0)), aArchive.GetRemainSize());
    CRtString name(length, '\0');
    if (length) name.resize(aArchive.Read(reinterpret_cast<unsigned char*>(&name[0]), length));
    // The name is a C string: it ends at its first zero byte.
    name.resize(strnlen(name.c_str(), name.size()));
    m_strName.swap(name);
}

bool CDsPduPDDocument::SerializeToArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeToArchive(aArchive);
    aArchive << m_byAction << m_dwDocumentID << m_dwPageWord;
    WriteNamed(aArchive);
    return true;
}

bool CDsPduPDDocument::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    aArchive >> m_byAction >> m_dwDocumentID >> m_dwPageWord;
    ReadNamed(aArchive);
    return true;
}

bool CDsPduPDDocumentV25::SerializeToArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeToArchive(aArchive);
    aArchive << m_byAction << m_dwDocumentID << m_dwPageWord << m_dwPageCount << m_dwReserved;
    m_Depends.Write(aArchive);
    WriteNamed(aArchive);
    return true;
}

bool CDsPduPDDocumentV25::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    aArchive >> m_byAction >> m_dwDocumentID >> m_dwPageWord >> m_dwPageCount >> m_dwReserved;
    // Read skips the blob's bytes when it has no memory for them, so the name behind it is still
    // found at its place.
    m_Depends.Read(aArchive);
    ReadNamed(aArchive);
    return true;
}

CDsPduPDDocumentV25* CDsPduPDDocumentV25::Clone() const {
    return CloneWithDepends(*this);
}

// 23 and 41

CDsPduPageBase::CDsPduPageBase(unsigned short aType, unsigned char aAction, unsigned aPageID,
                               unsigned aBlockID, unsigned aDocumentID, unsigned aPageWidth,
                               unsigned aPageHeight, unsigned aSeventhWord)
    : CDsPduBase(aType, DS_PDU_VERSION),
      m_byAction(aAction),
      m_dwPageID(aPageID),
      m_dwBlockID(aBlockID),
      m_dwDocumentID(aDocumentID),
      m_dwPageWidth(aPageWidth),
      m_dwPageHeight(aPageHeight),
      m_dwSeventhWord(aSeventhWord) {}

void CDsPduPageBase::WriteLeading(CEMArchive& aArchive) const {
    // The seventh word is left to the callers, because type 41 puts two more words in front of it.
    aArchive << m_byAction << m_dwPageID << m_dwBlockID << m_dwDocumentID << m_dwPageWidth << m_dwPageHeight
             << m_dwPageDataSize;
}

void CDsPduPageBase::ReadLeading(CEMArchive& aArchive) {
    aArchive >> m_byAction >> m_dwPageID >> m_dwBlockID >> m_dwDocumentID >> m_dwPageWidth >>
        m_dwPageHeight >> m_dwPageDataSize;
}

bool CDsPduPDPage::SerializeToArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeToArchive(aArchive);
    WriteLeading(aArchive);
    aArchive << m_dwSeventhWord;
    m_Depends.Write(aArchive);
    return true;
}

bool CDsPduPDPage::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    ReadLeading(aArchive);
    aArchive >> m_dwSeventhWord;
    m_Depends.Read(aArchive);
    return true;
}

bool CDsPduPDPageV25::SerializeToArchive(CEMArchive& aArchive) {
    unsigned length = m_Depends.GetLength();
    // Only logged: a new page with a record of another size is still written, with its true
    // length.
    if (m_byAction == PageM_New && length != DS_PAGE_INFO_LENGTH)
        RT_ERROR_TRACE("CDsPduPDPageV25::SerializeToArchive, lenght: " << length);
    CDsPduBase::SerializeToArchive(aArchive);
    WriteLeading(aArchive);
    aArchive << m_dwPptBlockID << m_dwReserved << m_dwSeventhWord;
    unsigned written = m_Depends.Write(aArchive);
    if (written < length) RT_ERROR_TRACE("CDsPduPDPageV25::SerializeToArchive, Write Error: " << written);
    return true;
}

bool CDsPduPDPageV25::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    ReadLeading(aArchive);
    aArchive >> m_dwPptBlockID >> m_dwReserved >> m_dwSeventhWord;
    unsigned announced = m_Depends.Read(aArchive);
    // Tests the announced length, not the stored one: a 24-byte record is logged but kept, while
    // 28 announced with 10 bytes left passes here and is reported below.
    if (m_byAction == PageM_New && announced != DS_PAGE_INFO_LENGTH)
        RT_ERROR_TRACE("CDsPduPDPageV25::SerializeFromArchive, lenght: " << announced);
    if (m_Depends.GetLength() < announced)
        RT_ERROR_TRACE("CDsPduPDPageV25::SerializeFromArchive, Read error: " << m_Depends.GetLength());
    return true;
}

CDsPduPDPageV25* CDsPduPDPageV25::Clone() const {
    return CloneWithDepends(*this);
}

void CDsPduPDPageV25::SetDependsDataInfo(unsigned char* aData, unsigned aLength, int aOwned) {
    // The count takes bytes 16 to 19, so 20 bytes must be there before WordAt may read it; the
    // test guards the trace alone, and the blob is set in any case.
    if (m_byAction == PageM_New && aData && aLength >= PAGE_INFO_COUNT_END)
        RT_INFO_TRACE("SetDependsDataInfo, Length = " << aLength << ", Count = "
                                                      << WordAt(aData, PAGE_INFO_COUNT_OFFSET));
    // With aOwned zero just the pointer is kept, so the bytes must outlive their use by this PDU.
    m_Depends.Set(aData, aLength, aOwned);
}

// 43

bool CDsPduSyncV25::SerializeToArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeToArchive(aArchive);
    aArchive << m_byAction << m_dwDocumentID << m_dwPageID << m_nRotation << m_nZoom << m_dwX << m_dwY
             << m_dwSyncFlag << m_dwWord1 << m_dwWord2 << m_dwWord3;
    m_Depends.Write(aArchive);
    return true;
}

bool CDsPduSyncV25::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    aArchive >> m_byAction >> m_dwDocumentID >> m_dwPageID >> m_nRotation >> m_nZoom >> m_dwX >> m_dwY >>
        m_dwSyncFlag >> m_dwWord1 >> m_dwWord2 >> m_dwWord3;
    // Read clears the blob even when the message ends before its length, so no earlier bytes
    // survive a cut message.
    m_Depends.Read(aArchive);
    return true;
}
