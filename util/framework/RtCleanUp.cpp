#include "RtCleanUp.h"

#include "RtLog.h"
#include "RtMutex.h"
#include "RtThreadManager.h"

CRtCleanUpBase* CRtCleanUpBase::s_pHeader = nullptr;
int CRtCleanUpBase::s_nCount = 0;

CRtCleanUpBase::CRtCleanUpBase() {
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(GetSingletonMutex());
    m_pNext = s_pHeader;
    s_pHeader = this;
    ++s_nCount;
    RT_INFO_TRACE("CRtCleanUpBase::CRtCleanUpBase, Item: " << s_nCount << ", this: " << this);
}

void CRtCleanUpBase::CleanupAll() {
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(GetSingletonMutex());
    // The head is re-read each turn: a clean-up that creates a singleton puts it there.
    while (s_pHeader) {
        RT_INFO_TRACE("CRtCleanUpBase::CleanupAll, Item: " << s_nCount << ", this: " << s_pHeader);
        --s_nCount;
        CRtCleanUpBase* pItem = s_pHeader;
        s_pHeader = pItem->m_pNext;
        pItem->CleanUp();
    }
}

CRtMutexThreadRecursive& CRtCleanUpBase::GetSingletonMutex() {
    CRtMutexThreadRecursive* pMutex = nullptr;
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    if (pManager) pManager->GetSingletonMutex(pMutex);
    if (pMutex) return *pMutex;
    // Without a registry (its creation failed) singletons still need one lock.
    static CRtMutexThreadRecursive s_Fallback;
    return s_Fallback;
}
