// The site HTTP client as its users see it: the process-wide client that opens sites, a site that
// carries GET requests by object name (asynchronous or synchronous), and the sink of its answers.
#pragma once

#include "RtHttpProxyInfo.h"
#include "RtString.h"

// Results of this client beside the shared codes.
enum {
    HTTPCLI_ERROR_INVALID_URL = 4001,     // the URL does not parse, or the server answered 404
    HTTPCLI_ERROR_INVALID_PROXY = 4002,   // proxy refused, or no channel could be made or opened
    HTTPCLI_ERROR_CONNECT_FAILED = 4003,  // the channel reported a failed connection
    HTTPCLI_ERROR_REDIRECT = 4004,        // 301 or 302: the answer text is the "Location" value
};

enum SiteOption {
    SITE_OPTION_FLAG0 = 0,      // records the negation of the int; no request reads it
    SITE_OPTION_USE_PROXY = 1,  // requests made while set go through the site's proxy
};

class ISiteClientSink {
public:
    // On the main worker thread; at most once per asynchronous request.
    virtual void OnRequest(unsigned long aHandle, int aResult, CRtString const& aAnswer) = 0;
    virtual ~ISiteClientSink() = default;
};

class ISiteClient {
public:
    virtual unsigned AddReference() = 0;
    virtual unsigned ReleaseReference() = 0;
    virtual ~ISiteClient() = default;

    virtual int OpenWith(ISiteClientSink* aSink) = 0;
    // Returns at once; the key lands in aHandle (0 on failure) and the answer reaches the sink.
    virtual int RequestAsync(unsigned long& aHandle, CRtString const& aObjectName, CRtString aVerb,
                             CRtString aHeader, void* aData, unsigned int aLength) = 0;
    // Unlists the request without answering it.
    virtual int Cancel(unsigned long aHandle) = 0;
    // Blocks until the answer or the last wait step; never on the worker thread (10015).
    virtual int RequestSync(CRtString& aAnswer, CRtString const& aObjectName, CRtString aVerb, CRtString aHeader,
                            void* aData, unsigned int aLength) = 0;
    virtual int SetProxy(CRtString aUserName, CRtString aPassword, CRtString aHost, unsigned short aPort,
                         CRtHttpProxyInfo::PROXY_TYPE aType) = 0;
    virtual int TestProxy() = 0;
    virtual int SetOption(SiteOption aOption, void* aValue) = 0;
};

class IHttpClient {
public:
    static IHttpClient* Instance();
    static void Destroy();

    // aSite gets a reference that the caller gives back through CloseSite and ReleaseReference.
    virtual int InitSite(CRtString const& aUrl, ISiteClient*& aSite) = 0;
    virtual int InitSite(CRtString const& aUrl, CRtString const& aUserName, CRtString const& aPassword,
                         ISiteClient*& aSite) = 0;
    virtual int CloseSite(ISiteClient* aSite) = 0;
    virtual int CloseAllSites() = 0;
    virtual CRtString URLEncode(CRtString aText) = 0;
    virtual CRtString GetErrorMessage(int aCode) = 0;
    virtual ~IHttpClient() = default;
};
