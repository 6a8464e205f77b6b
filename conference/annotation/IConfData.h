// IConfData: the meeting's roster as conference control and the media components read and change
// it, and its user-list XML for the application.
#pragma once

#include "OrvoRosterInfo.h"

enum UpdateRosterInfoType : int {
    UPDATE_ROSTER_INFO_ADD = 0,
    UPDATE_ROSTER_INFO_REMOVE = 1,
    UPDATE_ROSTER_INFO_CHANGE = 2,
};

class IConfData {
public:
    virtual void ClearAllRosterInfo() = 0;
    // Index of the entry (by node word or by user id) or -1; copies it to aOut when found.
    virtual int GetRosterInfo(unsigned long aId, COrvoRosterInfo& aOut, bool aByNode) = 0;
    virtual void UpdateCOrvoRosterInfo(COrvoRosterInfo const& aEntry, UpdateRosterInfoType aAction) = 0;
    // The user-list XML; the text stays valid until the next call.
    virtual char const* GetUserInfoXml() = 0;
    // 1 and the first host's entry, else 0.
    virtual int GetHostInfo(COrvoRosterInfo& aOut) = 0;
    virtual int HaveH323() { return 0; }
    virtual bool GetCloudRecordRosterInfo(COrvoRosterInfo& aOut) = 0;
    virtual bool GetGGWRosterInfo(COrvoRosterInfo& aOut) = 0;
    virtual ~IConfData() = default;
};
