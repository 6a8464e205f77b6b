// CSiteClient: a site's listed asynchronous requests, their expiry and answers, proxy and options;
// CSiteRTTP: the site over HTTP client channels, with its base URL and the two request kinds.
#pragma once

#include <pthread.h>

#include <vector>

#include "IHttpClient.h"
#include "RtMutex.h"
#include "RtReferenceControl.h"
#include "RtTimerWrapper.h"

class CRequestItem;
class IRtEventQueue;

class CSiteClient : public CRtReferenceControlT<CRtMutexThread>, public CRtTimerWrapperSink, public ISiteClient {
public:
    // A listed request unanswered after this long is answered 10006.
    static unsigned const kExpiryMs = 120000;
    static long const kExpiryTickSeconds = 20;

    CSiteClient();
    ~CSiteClient() override;

    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }

    int OpenWith(ISiteClientSink* aSink) override;
    int Cancel(unsigned long aHandle) override;
    int SetProxy(CRtString aUserName, CRtString aPassword, CRtString aHost, unsigned short aPort,
                 CRtHttpProxyInfo::PROXY_TYPE aType) override;
    int TestProxy() override;
    int SetOption(SiteOption aOption, void* aValue) override;

    void SetLogin(CRtString const& aUserName, CRtString const& aPassword);
    // On closing: unlists every request unanswered and stops the expiry; the requests hold the site
    // until they are gone.
    void CancelAll();
    CRequestItem* GetRequest(unsigned long aHandle);

    // Unlists the request; with aNotify an unanswered one hears 10006.
    virtual void Cancel_i(unsigned long aHandle, int aNotify);
    void OnTimer(CRtTimerWrapper* aId) override;
    // On the worker: the request has ended with aResult.
    virtual void OnRequestComplete(int aResult, CRequestItem* aRequest) = 0;
    virtual int OnReceive(CRequestItem* aRequest, void const* aData, unsigned aLength) = 0;
    virtual int Request_i(CRequestItem* aRequest) = 0;

    // On the caller's thread: answers an asynchronous request once, when there is a sink.
    void Response(CRequestItem* aRequest, int aResult);

    bool UsesProxy() const { return m_bUseProxy; }
    CRtString const& GetProxyHost() const { return m_strProxyHost; }
    unsigned short GetProxyPort() const { return m_wProxyPort; }
    CRtHttpProxyInfo::PROXY_TYPE GetProxyType() const { return m_ProxyType; }
    CRtString const& GetProxyUserName() const { return m_strProxyUserName; }
    CRtString const& GetProxyPassword() const { return m_strProxyPassword; }

protected:
    // Deleted on the thread that made it (it owns the expiry timer), wherever the last release ran.
    void OnReferenceDestory() override;
    void List(CRequestItem* aRequest);

private:
    ISiteClientSink* m_pSink = nullptr;
    CRtString m_strProxyUserName;
    CRtString m_strProxyPassword;
    CRtString m_strProxyHost;
    unsigned short m_wProxyPort = 0;
    CRtHttpProxyInfo::PROXY_TYPE m_ProxyType = CRtHttpProxyInfo::HTTP_PROXY;
    bool m_bUseProxy = false;
    bool m_bOption0 = true;
    CRtString m_strUserName;
    CRtString m_strPassword;
    std::vector<CRequestItem*> m_Requests;
    CRtTimerWrapper m_ExpiryTimer;
    IRtEventQueue* m_pOwnerQueue;
    pthread_t m_OwnerThread;
};

class CSiteRTTP : public CSiteClient {
public:
    // A synchronous request waits this many steps of this length.
    static unsigned const kSyncWaitCount = 100;
    static long const kSyncWaitStepMs = 1000;

    explicit CSiteRTTP(CRtString const& aBaseUrl) : m_strBaseUrl(aBaseUrl) {}

    int RequestAsync(unsigned long& aHandle, CRtString const& aObjectName, CRtString aVerb, CRtString aHeader,
                     void* aData, unsigned int aLength) override;
    int RequestSync(CRtString& aAnswer, CRtString const& aObjectName, CRtString aVerb, CRtString aHeader,
                    void* aData, unsigned int aLength) override;

    void OnRequestComplete(int aResult, CRequestItem* aRequest) override;
    int OnReceive(CRequestItem* aRequest, void const* aData, unsigned aLength) override;
    int Request_i(CRequestItem* aRequest) override;

    CRtString GetServerUrl(CRequestItem const& aRequest) const;

    // Tests shorten the synchronous wait; the defaults are the constants above.
    static void SetSyncWait(long aStepMs, unsigned aCount);

private:
    CRequestItem* CreateRequest(CRtString const& aObjectName, CRtString const& aVerb, CRtString const& aHeader,
                                void const* aData, unsigned aLength);
    int Complete(CRequestItem* aRequest, int aResult);

    CRtString m_strBaseUrl;
    static long s_lSyncWaitStepMs;
    static unsigned s_dwSyncWaitCount;
};
