/*
 * Answers roster queries by walking one vector of owned entries, and turns that roster into XML on
 * request. Node id is the identity that changes go by: an update first looks up the entry's node
 * word, then adds, erases or overwrites. Lookups copy the match into the caller's object, so no
 * reference into the vector leaves the class. Role queries test bits of the role word, and the XML
 * path runs each entry through UserInfo2XMLNode before printing the tree.
 */
#include "ConfData.h"

#include <stdio.h>

#include <tinyxml.h>

#include "UnicodeText.h"

namespace {

// The roles are single bits tested with a mask, so one entry can be host and gateway at once.
const unsigned ROLE_HOST = 0x80000000u;
const unsigned ROLE_H323 = 0x4u;
const unsigned ROLE_GATEWAY = 0x4000u;
const unsigned ROLE_CLOUD_RECORD = 0x20000u;

// InsertEndChild stores a clone of the node it is given, so stack objects will do here. The text
// must go into the child before the child goes into the parent, because later changes to the local
// would not reach the tree.
void AddTextChild(TiXmlElement& aParent, char const* aName, std::string const& aText) {
    TiXmlElement child(aName);
    child.InsertEndChild(TiXmlText(aText.c_str()));
    aParent.InsertEndChild(child);
}

}  // namespace

void CConfData::ClearAllRosterInfo() { m_VectorRosterList.clear(); }

int CConfData::FindCOrvoRosterInfoIndex(COrvoSID const& aId, bool aByNode) const {
    RT_INFO_TRACE("CConfDataMgr::FindCOrvoRosterInfoIndex m_VectorRosterList.size():"
                  << static_cast<unsigned>(m_VectorRosterList.size()));
    // The searched number sits in the node word of aId in both modes; aByNode only picks which
    // field of the entries it is compared with. The first match wins.
    unsigned key = aId.GetNodeId().GetBuffer();
    for (size_t i = 0; i < m_VectorRosterList.size(); ++i) {
        COrvoRosterInfo const& entry = *m_VectorRosterList[i];
        unsigned word = aByNode ? entry.GetNodeId().GetBuffer() : entry.GetUserID().GetUserId();
        if (word == key) return static_cast<int>(i);
    }
    return -1;
}

int CConfData::GetRosterInfo(unsigned long aId, COrvoRosterInfo& aOut, bool aByNode) {
    RT_INFO_TRACE("CConfDataMgr::GetRosterInfo  userId :" << aId);
    int index = FindCOrvoRosterInfoIndex(COrvoSID(static_cast<unsigned>(aId)), aByNode);
    RT_INFO_TRACE("CConfDataMgr::GetRosterInfo  nIndex :" << index);
    // Without a match aOut keeps what the caller had in it, so the index must be checked first.
    if (index >= 0) aOut = *m_VectorRosterList[index];
    return index;
}

void CConfData::UpdateCOrvoRosterInfo(COrvoRosterInfo const& aEntry, UpdateRosterInfoType aAction) {
    RT_INFO_TRACE("CConfDataMgr::GetRosterInfo userInfo.GetNodeId() :" << aEntry.GetNodeId() << ", nType :"
                                                                       << static_cast<int>(aAction));
    int index = FindCOrvoRosterInfoIndex(aEntry.GetNodeId(), true);
    switch (aAction) {
        case UPDATE_ROSTER_INFO_ADD:
            // A second add for the same node is dropped and the stored entry stays as it was; new
            // data for a known node needs the change action.
            if (index < 0) m_VectorRosterList.push_back(std::make_unique<COrvoRosterInfo>(aEntry));
            break;
        case UPDATE_ROSTER_INFO_REMOVE:
            // Erasing moves later entries down one place, so an index obtained earlier may then
            // name another entry.
            if (index >= 0) m_VectorRosterList.erase(m_VectorRosterList.begin() + index);
            break;
        case UPDATE_ROSTER_INFO_CHANGE:
            if (index >= 0) *m_VectorRosterList[index] = aEntry;
            break;
    }
}

void CConfData::UserInfo2XMLNode(COrvoRosterInfo const& aEntry, TiXmlElement& aParent) {
    char id[16];
    // The node word is printed as signed: 0x80000001 becomes -2147483647. The longest result has
    // 11 characters and fits with its closing zero.
    snprintf(id, sizeof(id), "%d", static_cast<int>(aEntry.GetNodeId().GetBuffer()));
    TiXmlElement user("user");
    AddTextChild(user, "id", id);
    AddTextChild(user, "name", Utf16LeToXmlUtf8(aEntry.GetName(), MAX_XML_NAME_BYTES));
    AddTextChild(user, "role", (aEntry.GetRole() & ROLE_HOST) ? "host" : "attendee");
    aParent.InsertEndChild(user);
}

char const* CConfData::GetUserInfoXml() {
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", "yes"));
    TiXmlElement root("userInfo");
    for (auto const& entry : m_VectorRosterList) UserInfo2XMLNode(*entry, root);
    document.InsertEndChild(root);

    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    // The printer's buffer dies with this call, so the text is kept in the member that the
    // returned pointer refers to.
    m_userInfoXml = printer.Str();
    return m_userInfoXml.c_str();
}

int CConfData::GetHostInfo(COrvoRosterInfo& aOut) {
    RT_INFO_TRACE("CConfData::GetHostInfo");
    for (auto const& entry : m_VectorRosterList) {
        RT_INFO_TRACE("CConfDataMgr::FindCOrvoRosterInfoIndex m_VectorRosterList[i]->GetNodeId().GetBuffer():"
                      << entry->GetNodeId().GetBuffer());
        if (entry->GetRole() & ROLE_HOST) {
            aOut = *entry;
            return 1;
        }
    }
    return 0;
}

int CConfData::HaveH323() {
    RT_INFO_TRACE("CConfData::HaveH323");
    for (auto const& entry : m_VectorRosterList) {
        if (entry->GetRole() & ROLE_H323) return 1;
    }
    return 0;
}

// The scan goes on after a match and each later one overwrites aOut: with the bit set in entries 0
// and 2, entry 2 is returned. GetHostInfo, in contrast, stops at its first match.
bool CConfData::FindLastWithRole(unsigned aRoleBits, COrvoRosterInfo& aOut) const {
    bool found = false;
    for (auto const& entry : m_VectorRosterList) {
        if (entry->GetRole() & aRoleBits) {
            aOut = *entry;
            found = true;
        }
    }
    return found;
}

bool CConfData::GetCloudRecordRosterInfo(COrvoRosterInfo& aOut) {
    RT_INFO_TRACE("CConfDataMgr::GetCloudRecordRosterInfo m_VectorRosterList.size():"
                  << static_cast<unsigned>(m_VectorRosterList.size()));
    return FindLastWithRole(ROLE_CLOUD_RECORD, aOut);
}

bool CConfData::GetGGWRosterInfo(COrvoRosterInfo& aOut) {
    RT_INFO_TRACE("CConfDataMgr::GetGGWRosterInfo m_VectorRosterList.size():"
                  << static_cast<unsigned>(m_VectorRosterList.size()));
    return FindLastWithRole(ROLE_GATEWAY, aOut);
}
