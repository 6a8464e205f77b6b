// CConfProvider: the process-wide list of conference objects, one per (conference ID, user), and the
// door to the network thread for the conference core.
#pragma once

#include <list>

#include "IConference.h"
#include "RtAutoPtr.h"
#include "RtFunctor.h"
#include "RtSingleton.h"
#include "RtTimerWrapper.h"

class CConference;
class CRtThread;

class CConfProvider : public CRtTimerWrapperSink {
public:
    static CConfProvider* Instance() { return CRtSingletonT<CConfProvider>::Instance(); }

    // As IConference::CreateInstance.
    int CreateConference(CRtString const& aConfId, CCmUserID const& aUserId, unsigned int aSpeedThreshold,
                         IConferenceSink const* aSink, IConference*& aConference);
    // Unlists the conference, tears it down and drops the caller's reference.
    void DestoryConference(IConference* conference);
    // The first listed conference of the pair, no reference added; with aRemove set the entry is
    // unlisted instead and null returned.
    CConference* GetConference(CRtString const& aConfId, CCmUserID const& aUserId, int aRemove);
    // Runs the functor on the network thread: posted (aPost non-zero) or sent, returning once it ran.
    int Switch2NetThread(Function::Functor* aFunctor, int aPost);

    size_t GetConferenceCount() const { return m_conferences.size(); }

    // Never scheduled.
    void OnTimer(CRtTimerWrapper* aId) override;
    ~CConfProvider() override;

private:
    friend class CRtSingletonT<CConfProvider>;
    CConfProvider();

    typedef std::list<CRtAutoPtr<CConference> > ConferenceList;

    ConferenceList m_conferences;
    CRtThread* m_pNetID;
    CRtTimerWrapper m_timer;
};
