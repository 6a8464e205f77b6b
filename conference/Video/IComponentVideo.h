// IComponentVideo: the session-bound face of the video component, with its mixed-video flag and its
// copy of a roster entry.
#pragma once

#include "ComponentBase.h"

class IComponentVideo : public IComponentBaseEx {
public:
    virtual int SetMixVideoFlag(bool aMix) = 0;
    virtual int UpdateUserInfo(COrvoRosterInfo const& aEntry, bool aRemoved) = 0;
};
