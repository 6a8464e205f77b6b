// CIMProvider: the process-wide list of IM sessions, one per (conference id, user), and the door to
// the network thread for the IM client. Its list is used on the main worker thread only.
#pragma once

#include <list>

#include "IIM.h"
#include "RtAutoPtr.h"
#include "RtFunctor.h"
#include "RtSingleton.h"
#include "RtTimerWrapper.h"

class CIM;
class CRtThread;

class CIMProvider : public CRtTimerWrapperSink {
public:
    static CIMProvider* Instance() { return CRtSingletonT<CIMProvider>::Instance(); }

    // As IIM::CreateInstance.
    int CreateIM(CRtString const& aConfId, CCmUserID const& aUser, unsigned int aSpeedThreshold,
                 IIMSink const* aSink, IIM*& aOut);
    // Unlists the session, tears it down and drops the caller's reference.
    void DestoryIM(IIM* im);
    // The listed session of the pair, no reference added; with aRemove set it is unlisted instead
    // and null returned.
    CIM* GetIM(CRtString const& aConfId, CCmUserID const& aUser, int aRemove);
    // Runs the functor on the network thread: posted (aPost non-zero) or sent, returning once it ran.
    int Switch2NetThread(Function::Functor* aFunctor, int aPost);

    size_t GetIMCount() const { return m_sessions.size(); }

    // Never scheduled.
    void OnTimer(CRtTimerWrapper* aId) override;
    ~CIMProvider() override;

private:
    friend class CRtSingletonT<CIMProvider>;
    CIMProvider();

    std::list<CRtAutoPtr<CIM> > m_sessions;
    CRtThread* m_pNetID;
    CRtTimerWrapper m_timer;
};
