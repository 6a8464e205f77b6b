/*
 * Writes and reads a roster entry as identity, status word and text; Encode, Decode and GetLength
 * must keep to the same fields and order.
 */
#include "SessRosterInfo.h"

#include "OrvoPduStream.h"

int CSessRosterInfo::GetLength() const {
    return COrvoSID::WIRE_LENGTH + 4 + COrvoPduWriter::StringLength(m_text);
}

int CSessRosterInfo::Encode(CRtMessageBlock& aBlock) const {
    COrvoPduWriter writer(aBlock);
    writer << m_nodeId << m_status << m_text;
    return writer.GetResult();
}

int CSessRosterInfo::Decode(CRtMessageBlock& aBlock) {
    COrvoPduReader reader(aBlock);
    reader >> m_nodeId >> m_status >> m_text;
    return reader.GetResult();
}
