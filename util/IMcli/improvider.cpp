/*
 * Keeps the list of sessions and passes functors to the network thread. CreateIM gives its caller
 * a counted reference beside the one the list holds, and DestoryIM takes both back. The static IIM
 * functions forward to the singleton, so their callers need only the interface.
 */
#include "improvider.h"

#include <new>

#include "RtDebug.h"
#include "RtLog.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "im.h"

int IIM::CreateInstance(CRtString const& aConfId, CCmUserID const& aUser, unsigned int aSpeedThreshold,
                        IIMSink const* aSink, IIM*& aOut) {
    return CIMProvider::Instance()->CreateIM(aConfId, aUser, aSpeedThreshold, aSink, aOut);
}

void IIM::DestoryInstance(IIM* aSession) {
    CIMProvider::Instance()->DestoryIM(aSession);
}

CIMProvider::CIMProvider() : m_pNetID(CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK)) {
    RT_INFO_TRACE_THIS("CIMProvider::CIMProvider, create provider, net threadID="
                       << (m_pNetID ? static_cast<unsigned long>(m_pNetID->GetThreadId()) : 0UL));
}

CIMProvider::~CIMProvider() {
    RT_INFO_TRACE_THIS("CIMProvider::~CIMProvider, conf num=" << m_sessions.size());
    m_sessions.clear();
}

void CIMProvider::OnTimer(CRtTimerWrapper*) {}

int CIMProvider::CreateIM(CRtString const& aConfId, CCmUserID const& aUser, unsigned int aSpeedThreshold,
                          IIMSink const* aSink, IIM*& aOut) {
    RT_INFO_TRACE_THIS("CIMProvider::CreateConference, confID=" << aConfId << ",userID=" << aUser.GetUserId()
                                                                << ",aSink=" << (void const*)aSink);
    // RT_ERROR_FOUND still delivers a session with a reference for the caller; the new sink and
    // speed threshold are ignored.
    if (CIM* found = GetIM(aConfId, aUser, 0)) {
        found->AddReference();
        aOut = found;
        return RT_ERROR_FOUND;
    }
    CRtAutoPtr<CIM> curconf(new (std::nothrow) CIM(aConfId, aUser, aSpeedThreshold, aSink));
    RT_ASSERTE_RETURN(curconf.Get(), RT_ERROR_OUT_OF_MEMORY);
    m_sessions.push_back(curconf);
    // Of the references taken here, curconf makes 1, the list 2 and this one 3; curconf's goes on
    // return, leaving 2.
    curconf->AddReference();
    aOut = curconf.Get();
    return RT_OK;
}

CIM* CIMProvider::GetIM(CRtString const& aConfId, CCmUserID const& aUser, int aRemove) {
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if ((*it)->GetConfId() != aConfId || (*it)->GetUserId() != aUser) continue;
        if (!aRemove) return it->Get();
        m_sessions.erase(it);
        return nullptr;
    }
    return nullptr;
}

void CIMProvider::DestoryIM(IIM* im) {
    RT_INFO_TRACE_THIS("CIMProvider::DestoryConference, conference=" << (void*)im);
    RT_ASSERTE_RETURN_VOID(im);
    CRtAutoPtr<CIM> held(static_cast<CIM*>(im));
    // Unlisted before Destroy, so a CreateIM for the same pair during the teardown builds a new
    // session. The held pointer keeps this one alive once the list lets go.
    GetIM(held->GetConfId(), held->GetUserId(), 1);
    held->Destroy();
    // Gives back the reference CreateIM handed out; held still has its own until the end of the
    // function.
    held->ReleaseReference();
}

int CIMProvider::Switch2NetThread(Function::Functor* aFunctor, int aPost) {
    RT_ASSERTE_RETURN(aFunctor, RT_ERROR_OUT_OF_MEMORY);
    if (!(m_pNetID && m_pNetID->GetEventQueue())) {
        RT_ASSERTE(m_pNetID && m_pNetID->GetEventQueue());
        // With no queue to take it, the functor would leak unless it is destroyed here.
        aFunctor->OnDestorySelf();
        return RT_ERROR_INVALID_STATE;
    }
    IRtEventQueue* pQueue = m_pNetID->GetEventQueue();
    if (aPost) return pQueue->PostEvent(aFunctor, IRtEventQueue::EPRIORITY_NORMAL);
    return pQueue->SendEvent(aFunctor);
}
