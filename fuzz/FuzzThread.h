// The one user task thread of a fuzz program whose code needs a thread with event and timer queues;
// each input's work is sent there and waited for.
#pragma once

#include <stdlib.h>

#include "RtEvent.h"
#include "RtThread.h"
#include "RtThreadManager.h"

inline void RunOnFuzzThread(IRtEvent* aWork) {
    static CRtThread* s_thread = [] {
        CRtThread* thread = nullptr;
        CRtThreadManager::Instance()->CreateUserTaskThread(thread);
        return thread;
    }();
    if (!s_thread) abort();
    s_thread->GetEventQueue()->SendEvent(aWork);
}
