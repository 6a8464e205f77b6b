/*
 * Makes the process's one client on demand, keeps the list of open sites and passes events between
 * a worker thread and the main thread. The worker starts with the first site, and its queue takes
 * requests while the main queue takes answers. A listed site carries one reference for the list
 * and another for the caller. Teardown cancels the sites first and stops the worker afterwards.
 */
#include "HttpClient.h"

#include <ctype.h>
#include <strings.h>

#include <algorithm>
#include <new>

#include "HttpClientEvents.h"
#include "RequestItem.h"
#include "RtLog.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "SiteClient.h"

namespace {

// Read and swapped only under g_InstanceMutex.
CHttpClient* g_pInstance = nullptr;
CRtMutexThread g_InstanceMutex;

// The landed HTTP stack speaks plain HTTP only.
bool IsHttps(CRtString const& aUrl) {
    size_t const begin = aUrl.find_first_not_of(" \t");
    return begin != CRtString::npos && strncasecmp(aUrl.c_str() + begin, "https://", 8) == 0;
}

}  // namespace

IHttpClient* IHttpClient::Instance() { return CHttpClient::Instance(); }

void IHttpClient::Destroy() { CHttpClient::DestroyInstance(); }

CHttpClient* CHttpClient::Instance() {
    CRtMutexGuardT<CRtMutexThread> guard(g_InstanceMutex);
    if (!g_pInstance) g_pInstance = new CHttpClient;
    return g_pInstance;
}

CHttpClient* CHttpClient::Existing() {
    CRtMutexGuardT<CRtMutexThread> guard(g_InstanceMutex);
    return g_pInstance;
}

void CHttpClient::DestroyInstance() {
    CHttpClient* pClient = Existing();
    if (pClient) {
        // The worker closes the requests of the sites before it stops.
        pClient->CloseAllSites();
        // Waits until the worker has run what was queued before, and is skipped on the worker
        // itself, which would have to run it. The instance is still published meanwhile, so
        // requests released by that work find the client through Existing.
        if (pClient->m_rwtEventQueue && !pClient->IsOnWorker()) pClient->m_rwtEventQueue->SendEvent(new CHttpBarrierEvent);
    }
    pClient = nullptr;
    {
        CRtMutexGuardT<CRtMutexThread> guard(g_InstanceMutex);
        // Unpublished under the lock but deleted outside it, because the destructor cancels sites
        // and a released request calls Existing, which takes the same mutex. From here on Existing
        // returns null and such requests delete themselves in place.
        std::swap(pClient, g_pInstance);
    }
    delete pClient;
}

CHttpClient::~CHttpClient() {
    CloseAllSites();
    Destory();
}

// Reached from InitSite_i while m_bInit is false; a repeated call logs a failed check and still
// succeeds.
int CHttpClient::InitAsync() {
    if (m_bInit) {
        RT_ASSERTE(!m_bInit);
        return RT_OK;
    }
    // Answers go to the main thread's queue, whichever thread opens the site.
    m_curEventQueue = CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_MAIN);
    if (!m_curEventQueue) return RT_ERROR_INVALID_STATE;
    // A thread left from an attempt that found no queue is used again instead of making a second
    // one.
    if (!m_pRWThread &&
        RT_FAILED(CRtThreadManager::Instance()->CreateUserTaskThread(m_pRWThread, CRtThreadManager::TF_DETACHED, 1))) {
        m_pRWThread = nullptr;
        return RT_ERROR_INVALID_STATE;
    }
    m_rwtEventQueue = m_pRWThread->GetEventQueue();
    if (!m_rwtEventQueue) return RT_ERROR_INVALID_STATE;
    m_bInit = true;
    return RT_OK;
}

void CHttpClient::Destory() {
    // With both queues cleared before the thread stops, later posts through this client are
    // refused and their events destroyed.
    m_curEventQueue = nullptr;
    m_rwtEventQueue = nullptr;
    if (m_pRWThread) {
        m_pRWThread->Stop(nullptr);
        m_pRWThread->Destory(RT_OK);
        m_pRWThread = nullptr;
    }
    m_bInit = false;
}

// Takes over the event in either case: without a queue it is destroyed here, so the caller must
// not touch it after the call.
int CHttpClient::PostEvent2Worker(IRtEvent* aEvent) {
    if (!aEvent) return RT_ERROR_INVALID_ARG;
    if (!m_rwtEventQueue) {
        aEvent->OnDestorySelf();
        return RT_ERROR_INVALID_STATE;
    }
    return m_rwtEventQueue->PostEvent(aEvent);
}

int CHttpClient::PostEvent2Caller(IRtEvent* aEvent) {
    if (!aEvent) return RT_ERROR_INVALID_ARG;
    if (!m_curEventQueue) {
        aEvent->OnDestorySelf();
        return RT_ERROR_INVALID_STATE;
    }
    return m_curEventQueue->PostEvent(aEvent);
}

bool CHttpClient::IsOnWorker() const {
    return m_pRWThread && CRtThreadManager::IsThreadEqual(m_pRWThread->GetThreadId(), ::pthread_self());
}

// Deletes at once on the worker or when there is no worker queue; otherwise the posted event
// deletes the request only if its reference count is still 0 when the event goes.
void CHttpClient::DeleteOnWorker(CRequestItem* aRequest) {
    if (!m_rwtEventQueue || IsOnWorker()) {
        delete aRequest;
        return;
    }
    m_rwtEventQueue->PostEvent(new CDeleteUnreferencedEvent<CRequestItem>(aRequest));
}

int CHttpClient::InitSite_i(CRtString const& aUrl, CSiteRTTP*& aSite) {
    aSite = nullptr;
    if (IsHttps(aUrl)) {
        RT_ERROR_TRACE_THIS("CHttpClient::InitSite, https is not spoken, refused");
        return HTTPCLI_ERROR_INVALID_URL;
    }
    if (!m_bInit) {
        int const rv = InitAsync();
        if (RT_FAILED(rv)) {
            RT_ERROR_TRACE_THIS("CHttpClient::InitSite, the worker did not start rv=" << rv);
            return rv;
        }
    }
    CSiteRTTP* pSite = new (std::nothrow) CSiteRTTP(aUrl);
    if (!pSite) return RT_ERROR_OUT_OF_MEMORY;
    // This reference belongs to m_Sites and is given back by CloseSite or CloseAllSites; the one
    // added below belongs to the caller.
    pSite->AddReference();
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_SitesMutex);
        m_Sites.push_back(pSite);
    }
    pSite->AddReference();
    aSite = pSite;
    return RT_OK;
}

int CHttpClient::InitSite(CRtString const& aUrl, ISiteClient*& aSite) {
    CSiteRTTP* pSite = nullptr;
    int const rv = InitSite_i(aUrl, pSite);
    aSite = pSite;
    return rv;
}

int CHttpClient::InitSite(CRtString const& aUrl, CRtString const& aUserName, CRtString const& aPassword,
                          ISiteClient*& aSite) {
    CSiteRTTP* pSite = nullptr;
    int const rv = InitSite_i(aUrl, pSite);
    // The site is null after a failure, and the login is set before the caller gets hold of the
    // site.
    if (pSite) pSite->SetLogin(aUserName, aPassword);
    aSite = pSite;
    return rv;
}

int CHttpClient::CloseSite(ISiteClient* aSite) {
    CSiteRTTP* pSite = nullptr;
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_SitesMutex);
        // Only addresses are compared, as ISiteClient pointers, so an unknown or already closed
        // site is reported as not found without being dereferenced.
        auto const found = std::find_if(m_Sites.begin(), m_Sites.end(),
                                        [aSite](CSiteRTTP* aListed) { return static_cast<ISiteClient*>(aListed) == aSite; });
        if (found == m_Sites.end()) return RT_ERROR_NOT_FOUND;
        pSite = *found;
        m_Sites.erase(found);
    }
    // Runs after m_SitesMutex is released, so cancelling doesn't hold up the list; the list's
    // reference keeps the site alive until the release below.
    pSite->CancelAll();
    pSite->ReleaseReference();
    return RT_OK;
}

int CHttpClient::CloseAllSites() {
    std::vector<CSiteRTTP*> sites;
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_SitesMutex);
        // Takes the whole list in one step, so a second call, such as the destructor's after
        // DestroyInstance, finds nothing to close.
        sites.swap(m_Sites);
    }
    for (CSiteRTTP* pSite : sites) {
        pSite->CancelAll();
        pSite->ReleaseReference();
    }
    return RT_OK;
}

CRequestItem* CHttpClient::GetRequest(unsigned long aHandle) {
    CRtMutexGuardT<CRtMutexThread> guard(m_SitesMutex);
    for (CSiteRTTP* pSite : m_Sites) {
        if (CRequestItem* pRequest = pSite->GetRequest(aHandle)) return pRequest;
    }
    return nullptr;
}

CRtString CHttpClient::URLEncode(CRtString aText) {
    static char const kHex[] = "0123456789ABCDEF";
    CRtString encoded;
    try {
        // Three characters per byte is the worst case, so the appends below never have to grow the
        // string; if this much can't be had, the result is empty.
        encoded.reserve(aText.size() * 3);
    } catch (std::bad_alloc const&) {
        return CRtString();
    }
    for (unsigned char const c : aText) {
        // The range test keeps bytes of 0x80 and above away from the locale's idea of a letter. In
        // UTF-8 "a b/é" becomes "a+b%2F%C3%A9"; punctuation such as '-' and '.' is escaped too.
        if (c < 0x80 && isalnum(c)) {
            encoded += static_cast<char>(c);
        } else if (c < 0x80 && isspace(c)) {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xF];
        }
    }
    return encoded;
}

CRtString CHttpClient::GetErrorMessage(int aCode) {
    switch (aCode) {
        case HTTPCLI_ERROR_INVALID_URL:
            return "invalid url";
        case HTTPCLI_ERROR_INVALID_PROXY:
            return "invalid proxy";
        case HTTPCLI_ERROR_CONNECT_FAILED:
            return "connect url failed";
        case RT_ERROR_OUT_OF_MEMORY:
            return "out of memory";
        case RT_ERROR_INVALID_ARG:
            return "invalid argument";
        case RT_ERROR_INVALID_STATE:
            return "wrong status";
    }
    // Codes without a case, HTTPCLI_ERROR_REDIRECT among them, end here.
    return "unexpected error!";
}
