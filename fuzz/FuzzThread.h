// The one user task thread of a fuzz program whose code needs a thread with event and timer queues;
// each input's work is sent there and waited for, and the network thread is then let finish what
// the work handed to it (cancelled connects are released there), so nothing is left at exit.
#pragma once

#include <stdlib.h>

#include "RtEvent.h"
#include "RtThread.h"
#include "RtThreadManager.h"

class CFuzzNoOp : public IRtEvent {
public:
    int OnEventFire() override { return 0; }
};

// Passes of the network thread's loop for the posted cancels and the deletions they defer.
inline void DrainNetworkThread() {
    IRtEventQueue* pQueue = CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK);
    if (!pQueue) return;
    for (int pass = 0; pass < 3; ++pass) pQueue->SendEvent(new CFuzzNoOp);
}

inline void RunOnFuzzThread(IRtEvent* aWork) {
    static CRtThread* s_thread = [] {
        CRtThread* thread = nullptr;
        CRtThreadManager::Instance()->CreateUserTaskThread(thread);
        return thread;
    }();
    if (!s_thread) abort();
    s_thread->GetEventQueue()->SendEvent(aWork);
    DrainNetworkThread();
}
