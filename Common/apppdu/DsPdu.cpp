/*
 * Turns document-sharing messages into archive bytes and back. Each class writes the common header
 * first and then its own fields, and its reading method takes them in the same order, so a change
 * to one must be made in the other. Reading carries on through a cut message, except in the NDF
 * carrier, which answers false. The blob length and the list count are held to the bytes that
 * remain before memory is taken for them. CDsPduData also tracks whether its bytes are its own to
 * free.
 */
#include "DsPdu.h"

#include <string.h>

#include <algorithm>
#include <new>

namespace {

// An owned copy of the bytes, or null when memory cannot be had.
unsigned char* CopyBytes(unsigned char const* aData, unsigned aLength) {
    unsigned char* copy = new (std::nothrow) unsigned char[aLength];
    if (copy) memcpy(copy, aData, aLength);
    return copy;
}

// Bytes of one entry of the list of type 42: the bound on its count.
enum { LIST_ENTRY_LENGTH = 4 };

}  // namespace

// Depends data

CDsPduData::CDsPduData(CDsPduData const& aOther) {
    // The members' initialisers have already made this blob empty, so both early returns leave a
    // valid empty one.
    if (!aOther.m_nLength) return;
    m_pData = CopyBytes(aOther.m_pData, aOther.m_nLength);
    if (!m_pData) return;
    m_nLength = aOther.m_nLength;
    m_bOwned = true;
}

void CDsPduData::Clear() {
    // A borrowed blob belongs to whoever passed it to Set and is only forgotten here.
    if (m_bOwned) delete[] m_pData;
    m_pData = nullptr;
    m_nLength = 0;
    m_bOwned = false;
}

void CDsPduData::Set(unsigned char* aData, unsigned aLength, int aOwned) {
    // Copied before the old blob goes, in case the new bytes lie inside it.
    unsigned char* data = aData && aLength && aOwned ? CopyBytes(aData, aLength) : aData;
    Clear();
    // A copy that failed also ends here: the old blob is gone and the new one is empty.
    if (!data || !aLength) return;
    m_pData = data;
    m_nLength = aLength;
    m_bOwned = aOwned != 0;
}

unsigned CDsPduData::Write(CEMArchive& aArchive) const {
    aArchive << m_nLength;
    // An empty blob is just its zero length; otherwise a result below m_nLength tells the caller
    // that the archive did not take all the bytes.
    return m_nLength ? aArchive.Write(m_pData, m_nLength) : 0;
}

unsigned CDsPduData::Read(CEMArchive& aArchive) {
    unsigned announced = 0;
    aArchive >> announced;
    Clear();
    // Never more than the message holds.
    unsigned length = std::min(announced, aArchive.GetRemainSize());
    // With 100 announced and 30 bytes left, length is 30 and 100 is returned; comparing that with
    // GetLength shows the cut.
    if (!length) return announced;
    unsigned char* data = new (std::nothrow) unsigned char[length];
    if (!data) {
        // Skipped, so that the fields behind it are still read from their place.
        aArchive.Seek(CEMArchive::ILSeekCurrent, static_cast<int>(length));
        return announced;
    }
    m_pData = data;
    // The count the archive delivered, so that GetLength does not cover bytes that were not
    // filled.
    m_nLength = aArchive.Read(data, length);
    m_bOwned = true;
    return announced;
}

// Header

bool CDsPduBase::SerializeToArchive(CEMArchive& aArchive) {
    aArchive << m_byVersion << m_wType << m_dwHeaderWord;
    return true;
}

bool CDsPduBase::SerializeFromArchive(CEMArchive& aArchive) {
    // The received type replaces the constructor's, so choosing the class that fits the message is
    // up to the caller.
    aArchive >> m_byVersion >> m_wType >> m_dwHeaderWord;
    return true;
}

// 21

bool CDsPduEnrollServerInfo::SerializeToArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeToArchive(aArchive);
    aArchive << m_byDataKind << m_byFlag << m_dwWord1 << m_dwWord2;
    m_Data.Write(aArchive);
    return true;
}

bool CDsPduEnrollServerInfo::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    aArchive >> m_byDataKind >> m_byFlag >> m_dwWord1 >> m_dwWord2;
    m_Data.Read(aArchive);
    return true;
}

// 24

bool CDsPduAnnotation::SerializeToArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeToArchive(aArchive);
    aArchive << m_byAction << m_dwPageID << m_dwDocumentID << m_dwAnnotationID << m_dwUserID
             << m_dwAnnotationType << m_dwFlag;
    return true;
}

bool CDsPduAnnotation::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    aArchive >> m_byAction >> m_dwPageID >> m_dwDocumentID >> m_dwAnnotationID >> m_dwUserID >>
        m_dwAnnotationType >> m_dwFlag;
    return true;
}

// 25 and 27

bool CDsPduActionWords::SerializeToArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeToArchive(aArchive);
    aArchive << m_byAction << m_dwWord1 << m_dwWord2 << m_dwWord3;
    return true;
}

bool CDsPduActionWords::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    aArchive >> m_byAction >> m_dwWord1 >> m_dwWord2 >> m_dwWord3;
    return true;
}

// 26 and 39

bool CDsPduSyncWords::SerializeToArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeToArchive(aArchive);
    aArchive << m_byAction << m_dwWord1 << m_dwWord2 << m_nWord3 << m_dwWord4 << m_dwWord5 << m_dwWord6;
    return true;
}

bool CDsPduSyncWords::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    aArchive >> m_byAction >> m_dwWord1 >> m_dwWord2 >> m_nWord3 >> m_dwWord4 >> m_dwWord5 >> m_dwWord6;
    return true;
}

// 42

bool CDsPduSubConfTransferV25::SerializeToArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeToArchive(aArchive);
    aArchive << m_byFlag << m_dwWord1 << m_dwWord2 << static_cast<unsigned>(m_List.size());
    for (unsigned entry : m_List) aArchive << entry;
    aArchive << m_strText1 << m_wValue1 << m_wValue2 << m_strText2 << m_wValue3 << m_wValue4;
    return true;
}

bool CDsPduSubConfTransferV25::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    unsigned count = 0;
    aArchive >> m_byFlag >> m_dwWord1 >> m_dwWord2 >> count;
    // Sized before an entry is read, so a false count cannot make it huge: 1000 announced with 42
    // bytes left gives 42 / 4 = 10 entries.
    m_List.assign(std::min(count, aArchive.GetRemainSize() / LIST_ENTRY_LENGTH), 0);
    for (unsigned& entry : m_List) aArchive >> entry;
    aArchive >> m_strText1 >> m_wValue1 >> m_wValue2 >> m_strText2 >> m_wValue3 >> m_wValue4;
    return true;
}

bool CDsNdfPduAnnotation::SerializeToArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeToArchive(aArchive);
    aArchive << m_dwNdfLength;
    return true;
}

bool CDsNdfPduAnnotation::SerializeFromArchive(CEMArchive& aArchive) {
    CDsPduBase::SerializeFromArchive(aArchive);
    // The header read answers true even when cut, so a message that ends inside the header is also
    // caught here, by the fewer than 4 bytes left.
    if (aArchive.GetRemainSize() < sizeof(m_dwNdfLength)) return false;
    aArchive >> m_dwNdfLength;
    return true;
}
