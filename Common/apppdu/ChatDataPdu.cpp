/*
 * Writes a chat message to a block and reads it back in one field order, which both directions and
 * the length share.
 */
#include "ChatDataPdu.h"

#include "OrvoPduStream.h"

int CChatDataPdu::GetLength() const {
    // The flag and code bytes, then three strings with their 2-byte lengths.
    return 2 + COrvoPduWriter::StringLength(m_strText) + COrvoPduWriter::StringLength(m_strExtra) +
           COrvoPduWriter::StringLength(m_strReserved);
}

int CChatDataPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb);
    os << static_cast<unsigned char>(m_bPublic ? 1 : 0) << m_strText << m_strExtra << m_cCode
       << m_strReserved;
    return os.GetResult();
}

int CChatDataPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    unsigned char isPublic = 0;
    is >> isPublic >> m_strText >> m_strExtra >> m_cCode >> m_strReserved;
    // Set even after a failed read, so the result must be checked before the members are used.
    m_bPublic = isPublic != 0;
    return is.GetResult();
}
