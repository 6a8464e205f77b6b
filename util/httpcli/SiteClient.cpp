/*
 * Sends a site's HTTP requests through a worker thread and brings their results back. RequestAsync
 * and RequestSync each create a counted request and post it to the worker, where Request_i opens a
 * channel, OnReceive gathers the answer and OnRequestComplete ends the request. A synchronous
 * caller is woken through the request's own event, while an asynchronous result is posted back to
 * the caller's side. Asynchronous requests also stay listed under their key, so that they can be
 * cancelled or expired by the timer.
 */
#include "SiteClient.h"

#include <algorithm>

#include "HttpClient.h"
#include "HttpClientEvents.h"
#include "RequestItem.h"
#include "RtChannelManager.h"
#include "RtHttpUrl.h"
#include "RtLog.h"
#include "RtThreadManager.h"

long CSiteRTTP::s_lSyncWaitStepMs = CSiteRTTP::kSyncWaitStepMs;
unsigned CSiteRTTP::s_dwSyncWaitCount = CSiteRTTP::kSyncWaitCount;

// The constructing thread becomes the owner: its queue and id are kept here so that
// OnReferenceDestory can send the deletion back to it.
CSiteClient::CSiteClient()
    : m_pOwnerQueue(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_CURRENT)),
      m_OwnerThread(::pthread_self()) {}

CSiteClient::~CSiteClient() { CancelAll(); }

// The list is emptied by the swap before the first release, so nothing reached from a release can
// find a half-released list. The sink hears nothing.
void CSiteClient::CancelAll() {
    m_ExpiryTimer.Cancel();
    std::vector<CRequestItem*> requests;
    requests.swap(m_Requests);
    for (CRequestItem* pRequest : requests) pRequest->ReleaseReference();
}

void CSiteClient::OnReferenceDestory() { DeleteOnThread(this, m_pOwnerQueue, m_OwnerThread); }

int CSiteClient::OpenWith(ISiteClientSink* aSink) {
    m_pSink = aSink;
    return RT_OK;
}

int CSiteClient::Cancel(unsigned long aHandle) {
    Cancel_i(aHandle, 0);
    return RT_OK;
}

int CSiteClient::SetProxy(CRtString aUserName, CRtString aPassword, CRtString aHost, unsigned short aPort,
                          CRtHttpProxyInfo::PROXY_TYPE aType) {
    m_strProxyUserName = aUserName;
    m_strProxyPassword = aPassword;
    m_strProxyHost = aHost;
    m_wProxyPort = aPort;
    m_ProxyType = aType;
    return RT_OK;
}

// Runs a blocking request with the proxy switched on, then restores the earlier setting whatever
// the result. The blank object name makes GetServerUrl yield the base URL itself. RequestSync's
// rule holds here too: not on the worker thread.
int CSiteClient::TestProxy() {
    bool const saved = m_bUseProxy;
    m_bUseProxy = true;
    CRtString answer;
    int const rv = RequestSync(answer, CRtString(), "GET", CRtString(), nullptr, 0);
    m_bUseProxy = saved;
    return rv;
}

// aValue must point to an int; null is refused before it is read. SetProxy only stores the proxy's
// details, so SITE_OPTION_USE_PROXY is needed to turn its use on.
int CSiteClient::SetOption(SiteOption aOption, void* aValue) {
    if (!aValue) return RT_ERROR_INVALID_ARG;
    int const value = *static_cast<int*>(aValue);
    switch (aOption) {
        case SITE_OPTION_USE_PROXY:
            m_bUseProxy = value != 0;
            return RT_OK;
        case SITE_OPTION_FLAG0:
            m_bOption0 = value == 0;
            return RT_OK;
    }
    return RT_ERROR_NOT_IMPLEMENTED;
}

void CSiteClient::SetLogin(CRtString const& aUserName, CRtString const& aPassword) {
    m_strUserName = aUserName;
    m_strPassword = aPassword;
}

// Returns null for an unlisted key. No reference is added, so a caller keeping the pointer beyond
// the listing must take its own.
CRequestItem* CSiteClient::GetRequest(unsigned long aHandle) {
    auto const found = std::find_if(m_Requests.begin(), m_Requests.end(),
                                    [aHandle](CRequestItem* aRequest) { return aRequest->GetKey() == aHandle; });
    return found == m_Requests.end() ? nullptr : *found;
}

// The list holds its own reference, which Cancel_i or CancelAll gives back. The first listed
// request starts the timer, and OnTimer stops it once the list is empty.
void CSiteClient::List(CRequestItem* aRequest) {
    aRequest->AddReference();
    m_Requests.push_back(aRequest);
    if (!m_ExpiryTimer.IsScheduled()) m_ExpiryTimer.Schedule(this, CRtTimeValue(kExpiryTickSeconds, 0));
}

void CSiteClient::Cancel_i(unsigned long aHandle, int aNotify) {
    auto const found = std::find_if(m_Requests.begin(), m_Requests.end(),
                                    [aHandle](CRequestItem* aRequest) { return aRequest->GetKey() == aHandle; });
    if (found == m_Requests.end()) return;
    CRequestItem* pRequest = *found;
    // Unlisted before the sink is called: a sink that cancels the same key from its callback finds
    // nothing, and the reference is released once only. That reference keeps the request alive
    // through Response.
    m_Requests.erase(found);
    if (aNotify && !pRequest->m_bAnswered) Response(pRequest, RT_ERROR_UNEXPECTED);
    pRequest->ReleaseReference();
}

void CSiteClient::OnTimer(CRtTimerWrapper*) {
    unsigned const now = GetTickCount();
    for (CRequestItem* pRequest : m_Requests) {
        // The unsigned difference survives the wrap of the 32-bit clock: a start of 4294967000 and
        // a now of 704 give an age of 1000 ms.
        if (now - pRequest->GetStartTime() > kExpiryMs) {
            RT_WARNING_TRACE_THIS("CSiteClient::OnTimer, request expired key=" << pRequest->GetKey());
            Cancel_i(pRequest->GetKey(), 1);
            // Cancel_i has erased from the vector being walked, so the iteration can't go on. One
            // request expires per tick, and others that are due wait for the next ones.
            break;
        }
    }
    if (m_Requests.empty()) m_ExpiryTimer.Cancel();
}

void CSiteClient::Response(CRequestItem* aRequest, int aResult) {
    if (!aRequest->m_bAsync || aRequest->m_bAnswered || !m_pSink) return;
    // Set before the sink is called, so a callback that leads back here can't answer the same
    // request twice.
    aRequest->m_bAnswered = true;
    // The answer text is the worker's until the request is done.
    CRtString const answer = aRequest->IsDone() ? aRequest->m_strAnswer : CRtString();
    m_pSink->OnRequest(aRequest->GetKey(), aResult, answer);
}

CRtString CSiteRTTP::GetServerUrl(CRequestItem const& aRequest) const {
    return m_strBaseUrl + aRequest.GetObjectName();
}

void CSiteRTTP::SetSyncWait(long aStepMs, unsigned aCount) {
    s_lSyncWaitStepMs = aStepMs;
    s_dwSyncWaitCount = aCount;
}

// The request comes back with one reference, which the caller must release. It is always a
// CRTTPItem, which the unchecked casts in Request_i and OnReceive rely on.
CRequestItem* CSiteRTTP::CreateRequest(CRtString const& aObjectName, CRtString const& aVerb, CRtString const& aHeader,
                                       void const* aData, unsigned aLength) {
    CRequestItem* pRequest = new (std::nothrow) CRTTPItem(aObjectName, *this, aVerb, aHeader, aData, aLength);
    if (pRequest) pRequest->AddReference();
    return pRequest;
}

int CSiteRTTP::RequestAsync(unsigned long& aHandle, CRtString const& aObjectName, CRtString aVerb, CRtString aHeader,
                            void* aData, unsigned int aLength) {
    // Keys start at 1, so a handle of 0 after a failure names no request.
    aHandle = 0;
    CRequestItem* pRequest = CreateRequest(aObjectName, aVerb, aHeader, aData, aLength);
    if (!pRequest) return RT_ERROR_OUT_OF_MEMORY;
    pRequest->m_bAsync = true;
    CHttpUseTPWorkerEvent* pEvent = new (std::nothrow) CHttpUseTPWorkerEvent(this, pRequest);
    if (!pEvent) {
        pRequest->ReleaseReference();
        return RT_ERROR_OUT_OF_MEMORY;
    }
    int const rv = CHttpClient::Instance()->PostEvent2Worker(pEvent);
    if (RT_FAILED(rv)) {
        pRequest->ReleaseReference();
        return rv;
    }
    aHandle = pRequest->GetKey();
    // Listed only after the post has succeeded, so a refused request is never left to expire. The
    // list takes its own reference, and the release below drops the one from CreateRequest.
    List(pRequest);
    pRequest->ReleaseReference();
    return RT_OK;
}

// Blocks for up to step count times step length, by default 100 x 1000 ms = 100 s. On a timeout
// aAnswer is left untouched.
int CSiteRTTP::RequestSync(CRtString& aAnswer, CRtString const& aObjectName, CRtString aVerb, CRtString aHeader,
                           void* aData, unsigned int aLength) {
    CHttpClient* pClient = CHttpClient::Instance();
    if (pClient->IsOnWorker()) {
        RT_ERROR_TRACE_THIS("CSiteRTTP::RequestSync, called on the worker thread, which would wait for itself");
        return RT_ERROR_INVALID_STATE;
    }
    CRequestItem* pRequest = CreateRequest(aObjectName, aVerb, aHeader, aData, aLength);
    if (!pRequest) return RT_ERROR_OUT_OF_MEMORY;
    CHttpUseTPWorkerEvent* pEvent = new (std::nothrow) CHttpUseTPWorkerEvent(this, pRequest);
    if (!pEvent) {
        pRequest->ReleaseReference();
        return RT_ERROR_OUT_OF_MEMORY;
    }
    if (RT_FAILED(pClient->PostEvent2Worker(pEvent))) {
        pRequest->ReleaseReference();
        return RT_ERROR_INVALID_STATE;
    }
    int rv = RT_ERROR_TIMEOUT;
    for (unsigned step = 0; step < s_dwSyncWaitCount; ++step) {
        // Split into seconds and microseconds: a step of 1500 ms becomes 1 and 500000.
        CRtTimeValue wait(s_lSyncWaitStepMs / 1000, (s_lSyncWaitStepMs % 1000) * 1000);
        // The answer and result are read only after the signal, because until then the worker may
        // still be writing them.
        if (pRequest->m_Completed.Wait(&wait) == RT_OK) {
            rv = pRequest->m_nResult;
            aAnswer = pRequest->m_strAnswer;
            break;
        }
    }
    if (rv == RT_ERROR_TIMEOUT && !pRequest->IsDone()) {
        RT_WARNING_TRACE_THIS("CSiteRTTP::RequestSync, no answer key=" << pRequest->GetKey());
    }
    pRequest->ReleaseReference();
    return rv;
}

// The result is stored before the done flag, so a thread that sees IsDone also sees the result.
// Request_i ends its failures here, which gives them the same way back as an answer.
int CSiteRTTP::Complete(CRequestItem* aRequest, int aResult) {
    aRequest->m_nResult = aResult;
    aRequest->SetDone();
    OnRequestComplete(aResult, aRequest);
    return aResult;
}

// RT_OK means only that the channel was opened; the outcome arrives later through
// OnRequestComplete. Whether to use a proxy is read from the request, but the proxy's address and
// login come from the site as it stands now.
int CSiteRTTP::Request_i(CRequestItem* aRequest) {
    CRtChannelManager* pManager = CRtChannelManager::Instance();
    CRtAutoPtr<CRtHttpUrl> url;
    if (RT_FAILED(pManager->CreateUrl(*url.ParaOut(), GetServerUrl(*aRequest)))) {
        RT_ERROR_TRACE_THIS("CSiteRTTP::Request_i, the URL does not parse key=" << aRequest->GetKey());
        return Complete(aRequest, HTTPCLI_ERROR_INVALID_URL);
    }
    IRtChannelHttpClient* pChannel = nullptr;
    if (aRequest->m_bUseProxy) {
        CRtAutoPtr<CRtHttpProxyInfo> proxy(new (std::nothrow) CRtHttpProxyInfo);
        if (!proxy || RT_FAILED(proxy->Init(GetProxyHost(), GetProxyPort(), GetProxyType()))) {
            RT_ERROR_TRACE_THIS("CSiteRTTP::Request_i, proxy refused key=" << aRequest->GetKey());
            return Complete(aRequest, HTTPCLI_ERROR_INVALID_PROXY);
        }
        proxy->SetUserName(GetProxyUserName());
        proxy->SetPassword(GetProxyPassword());
        pManager->CreateChannelHttpClientWithProxy(pChannel, url.Get(), proxy.Get());
    } else {
        pManager->CreateChannelHttpClient(pChannel, url.Get(), 2);
    }
    if (!pChannel || !static_cast<CRTTPItem*>(aRequest)->Open(pChannel)) {
        return Complete(aRequest, HTTPCLI_ERROR_INVALID_PROXY);
    }
    return RT_OK;
}

// May run several times for one request; each piece is appended by its length, not up to a
// terminating zero.
int CSiteRTTP::OnReceive(CRequestItem* aRequest, void const* aData, unsigned aLength) {
    aRequest->m_strAnswer.append(static_cast<char const*>(aData), aLength);
    static_cast<CRTTPItem*>(aRequest)->AddReceived(aLength);
    return RT_OK;
}

void CSiteRTTP::OnRequestComplete(int aResult, CRequestItem* aRequest) {
    // An earlier failure is kept: a request already marked HTTPCLI_ERROR_INVALID_URL does not
    // change, while one still at RT_OK takes aResult.
    if (aRequest->m_nResult == RT_OK) aRequest->m_nResult = aResult;
    if (!aRequest->m_bAsync) {
        aRequest->m_Completed.Signal();
        return;
    }
    CHttpCompleteEvent* pEvent = new (std::nothrow) CHttpCompleteEvent(this, aRequest);
    // If the hand-over fails, an asynchronous request stays listed, and unless cancelled it is
    // answered by the expiry timer instead.
    if (!pEvent || RT_FAILED(CHttpClient::Instance()->PostEvent2Caller(pEvent))) {
        RT_ERROR_TRACE_THIS("CSiteRTTP::OnRequestComplete, completion not handed over key=" << aRequest->GetKey());
    }
}
