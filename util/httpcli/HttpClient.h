// CHttpClient: the one site HTTP client of the process: its sites, and the worker thread on which
// every request runs and from which answers are posted back to the main worker thread.
#pragma once

#include <vector>

#include "IHttpClient.h"
#include "RtMutex.h"

class CRtThread;
class CSiteRTTP;
class IRtEvent;
class IRtEventQueue;
class CRequestItem;

class CHttpClient : public IHttpClient {
public:
    static CHttpClient* Instance();
    // Null when none exists (never makes one).
    static CHttpClient* Existing();
    static void DestroyInstance();

    int InitSite(CRtString const& aUrl, ISiteClient*& aSite) override;
    int InitSite(CRtString const& aUrl, CRtString const& aUserName, CRtString const& aPassword,
                 ISiteClient*& aSite) override;
    int CloseSite(ISiteClient* aSite) override;
    int CloseAllSites() override;
    CRtString URLEncode(CRtString aText) override;
    CRtString GetErrorMessage(int aCode) override;

    int PostEvent2Worker(IRtEvent* aEvent);
    int PostEvent2Caller(IRtEvent* aEvent);
    bool IsOnWorker() const;
    // Requests own their channel, which lives on the worker: they are deleted there.
    void DeleteOnWorker(CRequestItem* aRequest);
    // The worker's queue (null before the first site); tests hold the worker with it.
    IRtEventQueue* GetWorkerQueue() const { return m_rwtEventQueue; }
    CRequestItem* GetRequest(unsigned long aHandle);

private:
    CHttpClient() = default;
    ~CHttpClient() override;
    int InitAsync();
    void Destory();
    int InitSite_i(CRtString const& aUrl, CSiteRTTP*& aSite);

    std::vector<CSiteRTTP*> m_Sites;
    CRtMutexThread m_SitesMutex;
    bool m_bInit = false;
    IRtEventQueue* m_curEventQueue = nullptr;
    CRtThread* m_pRWThread = nullptr;
    IRtEventQueue* m_rwtEventQueue = nullptr;
};
