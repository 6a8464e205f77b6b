// The process's main worker loop moved onto a thread of its own, as the SDK start does, so that
// the test body calls the bridge as a Java thread would. Made once per program.
#pragma once

#include "RtConditionVariable.h"
#include "RtFunctor.h"
#include "RtThread.h"
#include "RtThreadManager.h"

namespace rttest {

inline CRtThread* MovedMainThread() {
    static CRtThread* s_pMain = [] {
        CRtThread* pMain = CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_MAIN);
        pMain->CreateIndirection(CRtThreadManager::TT_MAIN, CRtThreadManager::TF_JOINABLE);
        // Until the moved loop has taken its queue, a send would run on the caller.
        CRtEventThread running;
        pMain->GetEventQueue()->PostEvent(Bind::bind(&running, &CRtEventThread::Signal));
        CRtTimeValue limit(10, 0);
        running.Wait(&limit);
        return pMain;
    }();
    return s_pMain;
}

}  // namespace rttest
