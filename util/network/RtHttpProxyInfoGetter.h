// IRtHttpProxyInfoGetter: a source of proxies for the proxy manager; CRtHttpProxyInfoGetterByUpperLayer:
// the one source, offering the HTTP and HTTPS proxy servers the application layer sets.
#pragma once

#include "RtHttpProxyInfo.h"
#include "RtMutex.h"
#include "RtObserver.h"
#include "RtReferenceControl.h"
#include "RtString.h"

class IRtHttpProxyInfoGetter : public IRtReferenceControl {
public:
    virtual int StartUp(CRtString const& aText) = 0;
    // Starts the offer over for a destination; non-zero when something may be offered again.
    virtual int Reset(CRtString const& aHost, unsigned short aPort) = 0;
    // 0 with a record (one reference for the caller), 1 when nothing more is offered, 2 when the
    // answer comes later.
    virtual int GetNextProxyInfo(CRtString const& aHost, unsigned short aPort, CRtHttpProxyInfo*& aInfo) = 0;
};

class CRtHttpProxyInfoGetterByUpperLayer : public IRtHttpProxyInfoGetter {
public:
    static CRtHttpProxyInfoGetterByUpperLayer* Instance();

    CRtHttpProxyInfoGetterByUpperLayer();
    virtual ~CRtHttpProxyInfoGetterByUpperLayer() = default;

    // Lives as long as the process: counting does nothing.
    unsigned AddReference() override { return 1; }
    unsigned ReleaseReference() override { return 1; }

    int StartUp(CRtString const& aText) override;
    // Both servers forgotten, the offer starts over; 1.
    int Reset(CRtString const& aHost, unsigned short aPort) override;
    // The HTTP server, then the HTTPS server; the same one again until Reset.
    int GetNextProxyInfo(CRtString const& aHost, unsigned short aPort, CRtHttpProxyInfo*& aInfo) override;

    // "host" or "host:port".
    void SetServerHttp(CRtString const& aServer);
    void SetServerHttps(CRtString const& aServer);
    void RegisterNotifaction(IRtObserver* aObserver);

private:
    CRtMutexThread m_Mutex;
    CRtString m_strServerHttp;
    CRtString m_strServerHttps;
    int m_nNextIndex = 0;
    IRtObserver* m_pObserver = nullptr;
};
