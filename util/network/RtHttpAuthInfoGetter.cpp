/*
 * Hands out one stored user name and password, and can ask the application layer for them first. A
 * request off the main worker thread posts an event to that thread, where the observer is told,
 * and sleeps until SetUserNameAndPassword or an interrupt signals it. The mutex guards the
 * credentials, the observer and the waiting flag, and is released during the sleep so that those
 * calls can get in.
 */
#include "RtHttpAuthInfoGetter.h"

#include "RtDebug.h"
#include "RtSingleton.h"
#include "RtThreadManager.h"

char const* const CRtHttpAuthInfoGetterByUpperLayer::s_pszTopicGet = "HttpAuthInfoGetterByUpperLayer_g";
char const* const CRtHttpAuthInfoGetterByUpperLayer::s_pszTopicInterrupt = "HttpAuthInfoGetterByUpperLayer_i";

int CAuthInfoGetterEvent::OnEventFire() {
    // The observer receives a pointer into this event's own string, so it must copy the text if it
    // keeps it.
    m_pObserver->OnObserve(m_strTopic.c_str(), const_cast<char*>(m_strText.c_str()));
    return RT_OK;
}

CRtHttpAuthInfoGetterByUpperLayer* CRtHttpAuthInfoGetterByUpperLayer::Instance() {
    return CRtSingletonT<CRtHttpAuthInfoGetterByUpperLayer>::Instance();
}

CRtHttpAuthInfoGetterByUpperLayer::CRtHttpAuthInfoGetterByUpperLayer() {
    RT_INFO_TRACE_THIS("CRtHttpAuthInfoGetterByUpperLayer::CRtHttpAuthInfoGetterByUpperLayer");
}

// Takes the lock itself; both calls to it are made with the lock free.
int CRtHttpAuthInfoGetterByUpperLayer::CopyOut_i(CRtString& aUserName, CRtString& aPassword) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    aUserName = m_strUserName;
    aPassword = m_strPassword;
    return aUserName.empty() ? AUTH_INFO_NONE : AUTH_INFO_OK;
}

void CRtHttpAuthInfoGetterByUpperLayer::Notify_i(char const* aTopic, CRtString const& aText) {
    IRtEventQueue* pMain = CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_MAIN);
    RT_ASSERTE_RETURN_VOID(pMain);
    // The event carries its own copy of the observer pointer, so the observer has to outlive
    // events already queued.
    pMain->PostEvent(new CAuthInfoGetterEvent(m_pUpperObserver, aTopic, aText));
}

int CRtHttpAuthInfoGetterByUpperLayer::GetAuthInfoBlocked(CRtString const& aShow, int aType, CRtString& aUserName,
                                                          CRtString& aPassword, IRtObserver* aRequester) {
    (void)aRequester;
    RT_INFO_TRACE_THIS("CRtHttpAuthInfoGetterByUpperLayer::GetAuthInfoBlocked, aShow=" << aShow
                                                                                        << " aType=" << aType);
    if (aType == -1) return CopyOut_i(aUserName, aPassword);

    bool bWait = false;
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
        // The main worker thread never blocks here.
        bWait = m_pUpperObserver && !CRtThreadManager::IsEqualCurrentThread(CRtThreadManager::TT_MAIN);
        if (bWait) {
            Notify_i(s_pszTopicGet, aShow);
            // Set under the same lock as the post, so an answer arriving at once from the main
            // thread blocks until the flag is true and then does signal.
            m_bWaiting = true;
        }
    }
    if (bWait) {
        // No lock held while waiting.
        m_Event.Wait();
        CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
        m_bWaiting = false;
    }
    return CopyOut_i(aUserName, aPassword);
}

// Without a waiting request nothing is sent. Stored credentials are left alone, so an interrupted
// request still returns 1 if a user name was set earlier.
void CRtHttpAuthInfoGetterByUpperLayer::InterruptGetAuthInfoBlocked(IRtObserver* aRequester) {
    (void)aRequester;
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    if (!m_bWaiting) return;
    Notify_i(s_pszTopicInterrupt, CRtString());
    m_Event.Signal();
}

void CRtHttpAuthInfoGetterByUpperLayer::SetUserNameAndPassword(CRtString const& aUserName, CRtString const& aPassword) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    // Both strings are stored before the signal and under one lock, so the woken request never
    // reads a mixed pair.
    m_strUserName = aUserName;
    m_strPassword = aPassword;
    if (m_bWaiting) m_Event.Signal();
}

// With a null observer, later requests answer from the store without waiting.
void CRtHttpAuthInfoGetterByUpperLayer::RegisterNotifaction(IRtObserver* aObserver) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    m_pUpperObserver = aObserver;
}
