/*
 * Turns a stop request into an event: Launch posts the static object to the network thread's
 * queue, and OnEventFire then calls Stop on the main thread from there.
 */
#include "RtSignalStop.h"

#include "RtDefines.h"
#include "RtThread.h"
#include "RtThreadManager.h"

CRtSignalStop CRtSignalStop::s_SignalStop;

int CRtSignalStop::Launch(int) {
    if (m_pThreadNetwork.load()) return RT_OK;
    CRtThread* pNetwork = CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK);
    if (!pNetwork) return RT_ERROR_FAILURE;
    CRtThread* pNone = nullptr;
    // Two callers can both pass the check above; the exchange lets just one of them post.
    if (!m_pThreadNetwork.compare_exchange_strong(pNone, pNetwork)) return RT_OK;

    IRtEventQueue* pQueue = pNetwork->GetEventQueue();
    if (!pQueue) return RT_ERROR_FAILURE;
    return pQueue->PostEvent(this);
}

int CRtSignalStop::OnEventFire() {
    CRtThread* pMain = CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_MAIN);
    if (!pMain) return RT_ERROR_NULL_POINTER;
    return pMain->Stop(nullptr);
}
