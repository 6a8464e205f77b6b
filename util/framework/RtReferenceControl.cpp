#include "RtReferenceControl.h"

#include "RtThreadManager.h"

CRtMutexThread& RtGetReferenceControlMutex() {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    if (pManager) return pManager->GetReferenceControlMutex();
    // Without a registry (its creation failed) counts still need one lock.
    static CRtMutexThread s_Fallback;
    return s_Fallback;
}
