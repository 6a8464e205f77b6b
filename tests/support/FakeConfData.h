// CFakeConfData: the roster-data store as the media components read it: records set by the test,
// found by node id word. Header only: the test support library does not see the component headers.
#pragma once

#include <map>

#include "IConfData.h"

namespace rttest {

class CFakeConfData : public IConfData {
public:
    void Put(COrvoRosterInfo const& aEntry) { m_entries[aEntry.GetNodeId().GetBuffer()] = aEntry; }

    void ClearAllRosterInfo() override { m_entries.clear(); }
    // By node word only; the index is the entry's place in the store.
    int GetRosterInfo(unsigned long aId, COrvoRosterInfo& aOut, bool aByNode) override {
        if (!aByNode) return -1;
        int index = 0;
        for (auto const& entry : m_entries) {
            if (entry.first == aId) {
                aOut = entry.second;
                return index;
            }
            ++index;
        }
        return -1;
    }
    void UpdateCOrvoRosterInfo(COrvoRosterInfo const& aEntry, UpdateRosterInfoType aAction) override {
        if (aAction == UPDATE_ROSTER_INFO_REMOVE) {
            m_entries.erase(aEntry.GetNodeId().GetBuffer());
        } else {
            Put(aEntry);
        }
    }
    char const* GetUserInfoXml() override { return ""; }
    int GetHostInfo(COrvoRosterInfo&) override { return 0; }
    bool GetCloudRecordRosterInfo(COrvoRosterInfo&) override { return false; }
    bool GetGGWRosterInfo(COrvoRosterInfo&) override { return false; }

private:
    std::map<unsigned long, COrvoRosterInfo> m_entries;
};

}  // namespace rttest
