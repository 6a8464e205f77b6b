/*
 * Codes a roster entry in one fixed field order and renders it as text for the log. Encode, Decode
 * and GetLength each spell out the same layout, so a change to one must be made in the other two.
 */
#include "OrvoRosterInfo.h"

#include <stdio.h>

#include "OrvoPduStream.h"

COrvoRosterInfo::COrvoRosterInfo() : m_role(0), m_privilege(0), m_status(0), m_further(0) {}

COrvoRosterInfo::COrvoRosterInfo(COrvoSID const& aNodeId, CCmUserID const& aUserId, CRtString const& aName,
                                 unsigned aRole, unsigned aPrivilege, CRtString const& aExtend)
    : m_nodeId(aNodeId),
      m_name(aName),
      m_role(aRole),
      m_userId(aUserId),
      m_privilege(aPrivilege),
      m_extend(aExtend),
      m_status(0),
      m_further(0) {}

// With three empty strings this is 12 + 16 + 6 + 8 = 42 bytes; the name "Ann" makes it 45.
int COrvoRosterInfo::GetLength() const {
    return COrvoSID::WIRE_LENGTH + 4 * 4 + COrvoPduWriter::StringLength(m_name) +
           COrvoPduWriter::StringLength(m_area) + COrvoPduWriter::StringLength(m_extend) + 4 * 2;
}

int COrvoRosterInfo::Encode(CRtMessageBlock& aBlock) const {
    COrvoPduWriter writer(aBlock);
    writer << m_nodeId << m_userId.GetSiteId() << m_userId.GetUserId() << m_role << m_privilege << m_name
           << m_area << m_extend << m_status << m_further;
    return writer.GetResult();
}

int COrvoRosterInfo::Decode(CRtMessageBlock& aBlock) {
    COrvoPduReader reader(aBlock);
    // Starting from the present ids means that a reader which fails before reaching them puts the
    // old identity back.
    unsigned siteId = m_userId.GetSiteId();
    unsigned userId = m_userId.GetUserId();
    reader >> m_nodeId >> siteId >> userId >> m_role >> m_privilege >> m_name >> m_area >> m_extend >>
        m_status >> m_further;
    m_userId = CCmUserID(siteId, userId);
    return reader.GetResult();
}

CRtString COrvoRosterInfo::ToString() const {
    // Longer text is cut at 511 characters, so a long name or area can push the later fields out
    // of the line.
    char text[512];
    snprintf(text, sizeof(text),
             "\n UserInfo: ID=%d,name=%s,role=%d,privilege=%d,area=%s,extend=%s,status=%d",
             static_cast<int>(m_userId.GetUserId()), m_name.c_str(), static_cast<int>(m_role),
             static_cast<int>(m_privilege), m_area.c_str(), m_extend.c_str(), static_cast<int>(m_status));
    return CRtString(text);
}

CRtLog::CRtLogRecorder& operator<<(CRtLog::CRtLogRecorder& aRecorder, COrvoRosterInfo const& aInfo) {
    return aRecorder << aInfo.ToString();
}
