// CRtChannelHttpClient: an HTTP/1.1 client over one TCP connection. It writes requests, parses the
// responses, answers 401 and 407 challenges with Basic or Digest credentials, can go through an
// HTTP proxy, keeps the connection between requests and can hand its TCP transport over.
#pragma once

#include "RtAcceptorConnectorInterface.h"
#include "RtChannelHttpBase.h"
#include "RtChannelHttpInterface.h"
#include "RtEvent.h"
#include "RtHttpParser.h"
#include "RtObserver.h"
#include "RtTimerDelete.h"

class CRtHttpProxyInfo;
class CRtHttpUrl;
class CRtInetAddr;
class IRtHttpAuthenticator;

class CRtChannelHttpClient : public IRtChannelHttpClient,
                             public CRtChannelHttpBase,
                             public CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>,
                             public IRtAcceptorConnectorSink,
                             public IRtObserver {
public:
    // Flag bits given by the channel manager.
    enum {
        FLAG_PACKET = 1,         // asks for a connection type the connection manager refuses
        FLAG_BROWSER_PROXY = 2,  // https: the proxied type; http: the browser-proxy variant
    };
    // Challenges after rejected credentials that a channel answers.
    static int const kAuthTries = 3;
    static char const* const s_pszUserAgent;

    CRtChannelHttpClient(CRtHttpUrl* aUrl, unsigned aFlags);
    CRtChannelHttpClient(CRtHttpUrl* aUrl, CRtHttpProxyInfo* aProxy);
    ~CRtChannelHttpClient() override;

    unsigned AddReference() override { return CRtReferenceControlTimerDeleteT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlTimerDeleteT::ReleaseReference(); }

    // IRtChannel
    int AsyncOpen(IRtChannelSink* aSink) override;
    int GetUrl(CRtHttpUrl*& aUrl) override;
    // IRtChannelHttpClient
    int SetOrAddRequestHeader(CRtString const& aName, CRtString const& aValue) override;
    int SetRequestMethod(CRtString const& aMethod) override;
    int SetPath(CRtString const& aPath) override;
    int GetRequestMethod(CRtString& aMethod) override;
    int GetResponseStatus(int& aStatus) override;
    int GetResponseHeader(CRtString const& aName, CRtString& aValue) override;
    // IRtTransport
    int OpenWithSink(IRtTransportSink* aSink) override;
    IRtTransportSink* GetSink() override { return m_pSink; }
    using IRtChannelHttpClient::SendData;
    int SendData(CRtMessageBlock& aData, int aFlush = 0, int aTake = 0, DataPriority aPriority = DP_MEDIUM,
                 int aNeedAck = 0) override;
    int SetOption(unsigned aCommand, void* aArg) override;
    int GetOption(unsigned aCommand, void* aArg) override;
    int Disconnect(int aReason) override;

    // The TCP transport with one reference for the caller; the channel no longer has one.
    int TransferTransport(IRtTransport*& aTransport);
    // Puts credentials for aChallenge (or a remembered scheme name) into the request head.
    int AddAuthInfo(CRtString const& aChallenge);

    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;
    void OnDisconnect(int aReason, IRtTransport* aTransport) override;
    void OnObserve(char const* aTopic, void* aData) override;

    IRtChannelSink* GetChannelSink() const { return m_pChannelSink; }
    // A re-open after a challenge could not start: the request ends as if the connection had.
    void OnReopenFailed(int aReason);

protected:
    int ParserHttpProtocol_t(CRtMessageBlock& aData) override;
    void OnHeadParsed_t() override;
    void Close_t(int aReason) override;

    // The request target for aMethod, then the method itself.
    int SetRequestMethod_i(CRtHttpAtom const& aMethod);
    int Connect_i(CRtInetAddr const& aAddr);
    // Takes a connected transport: 0, or the failure of opening it.
    int TakeTransport_i(int aReason, IRtTransport* aTrpt);
    // Sends the saved request body again with a fresh head.
    int ResendRequest_i();
    void ReleaseConnector_i();
    void DropAuthenticator_i();

    CRtHttpProxyInfo* m_pProxyInfo = nullptr;
    CRtHttpUrl* m_pUrl = nullptr;
    IRtConnector* m_pConnector = nullptr;
    CRtHttpParserT<CRtHttpResponseHead, CRtChannelHttpClient> m_Parser;
    IRtChannelSink* m_pChannelSink = nullptr;
    IRtHttpAuthenticator* m_pAuthenticator = nullptr;
    int m_nAuthTriesLeft = kAuthTries;
    unsigned m_dwFlags = 0;
    CRtString m_strSavedBody;
    CRtString m_strAuthScheme;
    bool m_bOriginAuth = false;

private:
    void Construct_i();
    // The status decides: a challenge is answered, anything else is delivered.
    int HandleResponse_i();
    int HandleChallenge_i();
    int ProcessAuthorization();
    int DoAuthorizationOpen_i();
    // The request URL without its query: query strings carry tokens.
    CRtString LoggableUrl() const;
};

// Re-opens a client channel after a challenge, once the current callback has returned.
class CRtEventHttpClientAsyncOpen : public IRtEvent {
public:
    explicit CRtEventHttpClientAsyncOpen(CRtChannelHttpClient* aChannel);
    ~CRtEventHttpClientAsyncOpen() override;

    int OnEventFire() override;

private:
    CRtChannelHttpClient* m_pChannel;
};
