/*
 * Creates, finds and tears down conference objects through one shared list, and passes functors to
 * the network thread's queue. The static IConference calls land here through the singleton. A
 * successful or "found" CreateConference gives the caller a reference of its own, which
 * DestoryConference takes back, so the two calls belong in pairs.
 */
#include "confprovider.h"

#include <new>

#include "RtDebug.h"
#include "RtLog.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "conference.h"

int IConference::CreateInstance(CRtString const& aConfId, CCmUserID const& aUserId, unsigned int aSpeedThreshold,
                                IConferenceSink const* aSink, IConference*& aConference) {
    return CConfProvider::Instance()->CreateConference(aConfId, aUserId, aSpeedThreshold, aSink, aConference);
}

void IConference::DestoryInstance(IConference* aConference) {
    CConfProvider::Instance()->DestoryConference(aConference);
}

// The thread is looked up once and kept. It may be null here; Switch2NetThread checks it on each
// call.
CConfProvider::CConfProvider() : m_pNetID(CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK)) {
    RT_INFO_TRACE_THIS("CConfProvider::CConfProvider, create provider, net threadID="
                       << (m_pNetID ? static_cast<unsigned long>(m_pNetID->GetThreadId()) : 0UL));
}

CConfProvider::~CConfProvider() {
    RT_INFO_TRACE_THIS("CConfProvider::~CConfProvider, conf num=" << m_conferences.size());
    m_conferences.clear();
}

void CConfProvider::OnTimer(CRtTimerWrapper*) {}

int CConfProvider::CreateConference(CRtString const& aConfId, CCmUserID const& aUserId,
                                    unsigned int aSpeedThreshold, IConferenceSink const* aSink,
                                    IConference*& aConference) {
    RT_INFO_TRACE_THIS("CConfProvider::CreateConference, confID=" << aConfId << ",userID=" << aUserId.GetUserId()
                                                                  << ",aSink=" << (void const*)aSink);
    if (aConfId.empty() || aUserId.GetUserId() == 0 || !aSink) {
        RT_WARNING_TRACE_THIS("CConfProvider::CreateConference, invalid params!");
        return RT_ERROR_INVALID_ARG;
    }
    // RT_ERROR_FOUND still delivers a usable object with a reference for the caller. The threshold
    // and sink of this call are not applied to it.
    if (CConference* found = GetConference(aConfId, aUserId, 0)) {
        found->AddReference();
        aConference = found;
        return RT_ERROR_FOUND;
    }
    CRtAutoPtr<CConference> curconf(new (std::nothrow) CConference(aConfId, aUserId, aSpeedThreshold, aSink));
    RT_ASSERTE_RETURN(curconf.Get(), RT_ERROR_OUT_OF_MEMORY);
    m_conferences.push_back(curconf);
    // The list holds its own reference through the smart pointer. This one is the caller's and
    // outlives curconf.
    curconf->AddReference();
    aConference = curconf.Get();
    return RT_OK;
}

CConference* CConfProvider::GetConference(CRtString const& aConfId, CCmUserID const& aUserId, int aRemove) {
    for (auto it = m_conferences.begin(); it != m_conferences.end(); ++it) {
        if ((*it)->GetConfId() != aConfId || (*it)->GetUserId() != aUserId) continue;
        if (!aRemove) return it->Get();
        // Erasing drops the list's reference and may end the object, hence null instead of a
        // pointer.
        m_conferences.erase(it);
        return nullptr;
    }
    return nullptr;
}

// held keeps the object alive while the list's and the caller's references go. Unlisting comes
// before Destroy, so that GetConference cannot hand out a conference that is being torn down.
void CConfProvider::DestoryConference(IConference* conference) {
    RT_INFO_TRACE_THIS("CConfProvider::DestoryConference, conference=" << (void*)conference);
    RT_ASSERTE_RETURN_VOID(conference);
    CRtAutoPtr<CConference> held(static_cast<CConference*>(conference));
    GetConference(held->GetConfId(), held->GetUserId(), 1);
    held->Destroy(0);
    held->ReleaseReference();
}

int CConfProvider::Switch2NetThread(Function::Functor* aFunctor, int aPost) {
    RT_ASSERTE_RETURN(aFunctor, RT_ERROR_OUT_OF_MEMORY);
    if (!(m_pNetID && m_pNetID->GetEventQueue())) {
        RT_ASSERTE(m_pNetID && m_pNetID->GetEventQueue());
        // The functor never reaches a queue on this path, so it has to be disposed of here. A null
        // functor is reported as out of memory, as a failed allocation would be.
        aFunctor->OnDestorySelf();
        return RT_ERROR_INVALID_STATE;
    }
    IRtEventQueue* pQueue = m_pNetID->GetEventQueue();
    if (aPost) return pQueue->PostEvent(aFunctor, IRtEventQueue::EPRIORITY_NORMAL);
    return pQueue->SendEvent(aFunctor);
}
