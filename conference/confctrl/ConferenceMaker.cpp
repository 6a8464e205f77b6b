/*
 * Conference objects are made and released through one process-wide maker pointer, which starts at
 * a static default that forwards to IConference.
 */
#include "ConferenceMaker.h"

#include <atomic>

namespace {

class CCoreConferenceMaker : public IConferenceMaker {
public:
    int CreateInstance(CRtString const& aConfId, CCmUserID const& aUserId, unsigned int aSpeedThreshold,
                       IConferenceSink const* aSink, IConference*& aConference) override {
        return IConference::CreateInstance(aConfId, aUserId, aSpeedThreshold, aSink, aConference);
    }
    void DestoryInstance(IConference* aConference) override { IConference::DestoryInstance(aConference); }
};

CCoreConferenceMaker s_coreMaker;
std::atomic<IConferenceMaker*> s_maker{&s_coreMaker};

}  // namespace

IConferenceMaker* IConferenceMaker::Get() { return s_maker.load(); }

// Only the address is kept, so a maker set here must outlive its use; the swap is atomic, but
// objects already made are not tracked.
void IConferenceMaker::Set(IConferenceMaker* aMaker) { s_maker.store(aMaker ? aMaker : &s_coreMaker); }
