// IConferenceMaker: how conference control makes and releases its conference object; the core's
// provider unless a test puts another in its place.
#pragma once

#include "IConference.h"

class IConferenceMaker {
public:
    virtual int CreateInstance(CRtString const& aConfId, CCmUserID const& aUserId, unsigned int aSpeedThreshold,
                               IConferenceSink const* aSink, IConference*& aConference) = 0;
    virtual void DestoryInstance(IConference* aConference) = 0;

    // The maker in use.
    static IConferenceMaker* Get();
    // Null puts the core's provider back.
    static void Set(IConferenceMaker* aMaker);

protected:
    ~IConferenceMaker() = default;
};
