/*
 * Writes and reads a privilege change as identity, old word and new word, an order both directions
 * must share.
 */
#include "UpdatePriviledge.h"

#include "OrvoPduStream.h"

int CUpdatePriviledge::Encode(CRtMessageBlock& aBlock) const {
    COrvoPduWriter writer(aBlock);
    writer << m_nodeId << m_oldPrivilege << m_newPrivilege;
    return writer.GetResult();
}

int CUpdatePriviledge::Decode(CRtMessageBlock& aBlock) {
    COrvoPduReader reader(aBlock);
    reader >> m_nodeId >> m_oldPrivilege >> m_newPrivilege;
    return reader.GetResult();
}
