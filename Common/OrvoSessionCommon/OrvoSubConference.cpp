/*
 * Codes a sub-conference as node id, user identity, two words and then the nested description,
 * which codes itself on the same block.
 */
#include "OrvoSubConference.h"

#include "OrvoPduStream.h"

// 12 bytes of node id and four words make 28 ahead of the description.
int COrvoSubConference::GetLength() const {
    return COrvoSID::WIRE_LENGTH + 4 * 4 + m_detail.GetLength();
}

int COrvoSubConference::Encode(CRtMessageBlock& aBlock) const {
    COrvoPduWriter writer(aBlock);
    writer << m_nodeId << m_userId.GetSiteId() << m_userId.GetUserId() << m_first << m_second << m_detail;
    return writer.GetResult();
}

int COrvoSubConference::Decode(CRtMessageBlock& aBlock) {
    COrvoPduReader reader(aBlock);
    unsigned siteId = m_userId.GetSiteId();
    unsigned userId = m_userId.GetUserId();
    reader >> m_nodeId >> siteId >> userId >> m_first >> m_second;
    m_userId = CCmUserID(siteId, userId);
    reader >> m_detail;
    return reader.GetResult();
}
