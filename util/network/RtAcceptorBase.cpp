/*
 * Finds the network thread and its reactor when an acceptor is made, leaving the reactor null
 * without such a thread, and routes reference calls to the single-thread count.
 */
#include "RtAcceptorBase.h"

#include "RtThread.h"
#include "RtThreadManager.h"

CRtAcceptorBase::CRtAcceptorBase()
    : m_pThreadNetwork(CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK)),
      m_pReactor(m_pThreadNetwork ? m_pThreadNetwork->GetReactor() : nullptr),
      m_pSink(nullptr) {}

unsigned CRtAcceptorBase::AddReference() {
    return CRtReferenceControlT<CRtMutexNullSingleThread>::AddReference();
}

unsigned CRtAcceptorBase::ReleaseReference() {
    return CRtReferenceControlT<CRtMutexNullSingleThread>::ReleaseReference();
}
