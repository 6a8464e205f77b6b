/*
 * Runs a thread on the event loop of one reactor, which Init hands over and the destructor
 * deletes. Init has to succeed before the thread starts, since opening, running and stopping all
 * use that pointer. The reactor is opened in Create for TT_MAIN and in OnThreadInit for other
 * types; OnThreadRun then stays in its loop until the loop returns.
 */
#include "RtThreadReactor.h"

#include "RtDebug.h"
#include "RtLog.h"
#include "RtReactor.h"

CRtThreadReactor::CRtThreadReactor() : m_pReactor(nullptr) {}

CRtThreadReactor::~CRtThreadReactor() {
    delete m_pReactor;
}

int CRtThreadReactor::Init(IRtReactor* aReactor) {
    // On either failure the pointer is not stored, so ownership stays with the caller.
    RT_ASSERTE_RETURN(!m_pReactor, RT_ERROR_ALREADY_INITIALIZED);
    RT_ASSERTE_RETURN(aReactor, RT_ERROR_INVALID_ARG);
    m_pReactor = aReactor;
    return RT_OK;
}

int CRtThreadReactor::Create(int aType, CRtThreadManager::TFlag aFlag) {
    int rv = CRtThread::Create(aType, aFlag);
    if (RT_SUCCEEDED(rv) && aType == CRtThreadManager::TT_MAIN) {
        RT_ASSERTE_RETURN(m_pReactor, RT_ERROR_NULL_POINTER);
        rv = m_pReactor->Open();
        if (RT_FAILED(rv))
            RT_ERROR_TRACE("CRtThreadReactor::OnThreadRun, m_pReactor->Open() failed! rv=" << rv);
    }
    return rv;
}

int CRtThreadReactor::Stop(CRtTimeValue* aTimeout) {
    (void)aTimeout;
    RT_ASSERTE_RETURN(m_pReactor, RT_ERROR_NOT_INITIALIZED);
    SetStopped();
    return m_pReactor->StopEventLoop();
}

void CRtThreadReactor::OnThreadInit() {
    RT_ASSERTE_RETURN_VOID(m_pReactor);
    // Create opens the reactor for this type; opening it here too would do so twice.
    if (GetThreadType() == CRtThreadManager::TT_MAIN) return;
    int rv = m_pReactor->Open();
    if (RT_FAILED(rv)) RT_ERROR_TRACE("CRtThreadReactor::OnThreadInit, m_pReactor->Open() failed! rv=" << rv);
}

void CRtThreadReactor::OnThreadRun() {
    RT_INFO_TRACE("CRtThreadReactor::OnThreadRun, Begin.");
    RT_ASSERTE_RETURN_VOID(m_pReactor);
    m_pReactor->RunEventLoop();
    m_pReactor->Close();
    RT_INFO_TRACE("CRtThreadReactor::OnThreadRun, End.");
}

IRtReactor* CRtThreadReactor::GetReactor() {
    return m_pReactor;
}

IRtEventQueue* CRtThreadReactor::GetEventQueue() {
    // The reactor is itself the event queue and the timer queue; null until Init.
    return m_pReactor;
}

IRtTimerQueue* CRtThreadReactor::GetTimerQueue() {
    return m_pReactor;
}
