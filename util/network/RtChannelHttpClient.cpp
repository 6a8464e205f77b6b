/*
 * Runs HTTP requests over a connection it opens itself, directly or through a proxy, and answers
 * authentication challenges by repeating the request. AsyncOpen starts a connector,
 * OnConnectIndication takes its transport, SendData puts the head before the body, and arrivals go
 * through m_Parser to HandleResponse_i. A 401 or 407 is not delivered: credentials go into the
 * request head, and the saved request is sent again on the same transport. If that transport is
 * dead, a posted event opens a new connection instead. AsyncOpen must have led to a transport
 * before SendData can work.
 */
#include "RtChannelHttpClient.h"

#include <new>

#include "RtAutoPtr.h"
#include "RtConnectionManager.h"
#include "RtHttpAuthInfoGetter.h"
#include "RtHttpAuthenticator.h"
#include "RtHttpProxyInfo.h"
#include "RtHttpProxyManager.h"
#include "RtHttpUrl.h"
#include "RtInetAddr.h"
#include "RtThreadManager.h"
#include "RtTimeValue.h"

char const* const CRtChannelHttpClient::s_pszUserAgent = "quillon httpclient";

namespace {

long const kConnectTimeoutSeconds = 60;
unsigned const kTypeHttps = 4;
unsigned const kTypeHttpsProxied = 12;
unsigned const kTypePacketFlag = 0x10000000;

// A fragment is not sent to a server: "/a?b=1#top" becomes "/a?b=1". Without a '#', find gives
// npos and substr returns the whole text.
CRtString WithoutFragment(CRtString const& aTarget) {
    return aTarget.substr(0, aTarget.find('#'));
}

}  // namespace

CRtChannelHttpClient::CRtChannelHttpClient(CRtHttpUrl* aUrl, unsigned aFlags)
    : CRtChannelHttpBase(this), m_pUrl(aUrl), m_Parser(&m_ResponseHead, this), m_dwFlags(aFlags) {
    RT_INFO_TRACE("CRtChannelHttpClient::CRtChannelHttpClient, aURL=" << LoggableUrl() << " aFlag=" << aFlags
                                                                      << " this=" << this);
    Construct_i();
}

CRtChannelHttpClient::CRtChannelHttpClient(CRtHttpUrl* aUrl, CRtHttpProxyInfo* aProxy)
    : CRtChannelHttpBase(this), m_pProxyInfo(aProxy), m_pUrl(aUrl), m_Parser(&m_ResponseHead, this) {
    RT_INFO_TRACE("CRtChannelHttpClient::CRtChannelHttpClient, aURL=" << LoggableUrl() << " aPi=" << aProxy
                                                                      << " this=" << this);
    Construct_i();
}

// The references taken here are given back in the destructor. GET is a default, so a channel that
// never calls SetRequestMethod still has a method and a target.
void CRtChannelHttpClient::Construct_i() {
    if (m_pUrl) m_pUrl->AddReference();
    if (m_pProxyInfo) m_pProxyInfo->AddReference();
    m_RequestHead.SetVersion(11);
    SetRequestMethod_i(CRtHttpAtomList::Get);
    if (!m_pUrl) return;
    m_RequestHead.SetHeader(CRtHttpAtomList::Host, m_pUrl->GetNameAndPort(0));
    m_RequestHead.SetHeader(CRtHttpAtomList::Accept, "*/*");
    m_RequestHead.SetHeader(CRtHttpAtomList::User_Agent, s_pszUserAgent);
}

// Disconnect comes first, so that the transport and the connector stop calling in before the
// objects they lead to are released.
CRtChannelHttpClient::~CRtChannelHttpClient() {
    Disconnect(RT_OK);
    if (m_pUrl) m_pUrl->ReleaseReference();
    if (m_pProxyInfo) m_pProxyInfo->ReleaseReference();
    DropAuthenticator_i();
    ReleaseConnector_i();
}

// Cuts the text at the first '?' or '#', which keeps query values out of the log.
CRtString CRtChannelHttpClient::LoggableUrl() const {
    if (!m_pUrl) return CRtString();
    CRtString const url = m_pUrl->GetAsciiSpec();
    return url.substr(0, url.find_first_of("?#"));
}

// The target's form depends on the method and the route: name and port for CONNECT, the whole URL
// through a proxy, the path alone for a direct request. A refused target leaves the old method and
// target in place. A path given to SetPath is overwritten here, so SetPath must come after the
// method is chosen.
int CRtChannelHttpClient::SetRequestMethod_i(CRtHttpAtom const& aMethod) {
    CRtString target;
    if (m_pUrl) {
        if (aMethod == CRtHttpAtomList::Connect)
            target = m_pUrl->GetNameAndPort(1);
        else if (m_pProxyInfo)
            target = m_pUrl->GetAsciiSpec();
        else
            target = m_pUrl->GetPath();
    }
    target = WithoutFragment(target);
    if (HasLineBreak(target)) {
        RT_ERROR_TRACE("CRtChannelHttpClient::SetRequestMethod_i, line break in the target. this=" << this);
        return RT_ERROR_INVALID_ARG;
    }
    m_RequestHead.SetRequestURI(target);
    return m_RequestHead.SetMethod(aMethod) ? RT_OK : RT_ERROR_FAILURE;
}

// Needs a URL even through a proxy, since Connect_i reads its scheme. A return of 0 means that the
// connect has started; its outcome comes through OnConnectIndication.
int CRtChannelHttpClient::AsyncOpen(IRtChannelSink* aSink) {
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    // A reopen after a challenge passes the sink already held and skips this block, so the
    // credentials just put into the head stay.
    if (aSink != m_pSink) {
        m_pSink = aSink;
        // The same object under its wider interface: OnConnect goes through this pointer, data and
        // disconnects through m_pSink.
        m_pChannelSink = aSink;
        // Credentials of a remembered reusable scheme go out before any challenge.
        if (m_pProxyInfo) AddAuthInfo(m_pProxyInfo->GetAuthScheme());
    }
    CRtString host;
    unsigned short port = 0;
    if (m_pProxyInfo) {
        // An empty value removes a header, so one of the two connection headers remains whichever
        // route is taken.
        m_RequestHead.SetHeader(CRtHttpAtomList::Proxy_Connection, "keep-alive");
        m_RequestHead.SetHeader(CRtHttpAtomList::Connection, CRtString());
        host = m_pProxyInfo->GetHostName();
        port = m_pProxyInfo->GetPort();
    } else {
        m_RequestHead.SetHeader(CRtHttpAtomList::Connection, "keep-alive");
        m_RequestHead.SetHeader(CRtHttpAtomList::Proxy_Connection, CRtString());
        host = m_pUrl->GetHostName();
        port = m_pUrl->GetPort();
    }
    // A new connection has seen no head yet, whatever was sent on the last one.
    m_bHeadPending = true;
    return Connect_i(CRtInetAddr(host.c_str(), port));
}

int CRtChannelHttpClient::Connect_i(CRtInetAddr const& aAddr) {
    unsigned type = CRtConnectionManager::CTYPE_TCP;
    // A CONNECT request is itself sent in plain text to the proxy, so it gets the TCP type even
    // for an https URL.
    if (m_pUrl->GetScheme() == CRtHttpUrl::s_pszSchemeHttps &&
        m_RequestHead.GetMethod() != CRtHttpAtomList::Connect)
        type = (m_dwFlags & FLAG_BROWSER_PROXY) ? kTypeHttpsProxied : kTypeHttps;
    // Added on top of the chosen type: 4 becomes 0x10000004.
    if (m_dwFlags & FLAG_PACKET) type += kTypePacketFlag;

    // The old connector is cancelled and released before the pointer is overwritten, or its
    // reference would leak.
    ReleaseConnector_i();
    int rv = CRtConnectionManager::Instance()->CreateConnectionClient(type, m_pConnector);
    if (RT_FAILED(rv)) return rv;
    CRtTimeValue timeout(kConnectTimeoutSeconds, 0);
    // No indication follows a connect that could not start: its failure is the caller's.
    return m_pConnector->AsycConnect(this, aAddr, &timeout, nullptr);
}

// Cancelled before the release, so that a connect under way does not report to a channel that has
// given it up.
void CRtChannelHttpClient::ReleaseConnector_i() {
    if (!m_pConnector) return;
    m_pConnector->CancelConnect();
    m_pConnector->ReleaseReference();
    m_pConnector = nullptr;
}

// OpenWithSink runs before any reference changes, so a failure leaves the present transport in
// place. The new reference is taken before the old one is given back, so receiving the same
// transport twice does not destroy it. A good reason without a transport counts as
// RT_ERROR_FAILURE.
int CRtChannelHttpClient::TakeTransport_i(int aReason, IRtTransport* aTrpt) {
    if (RT_FAILED(aReason) || !aTrpt) return RT_FAILED(aReason) ? aReason : RT_ERROR_FAILURE;
    int const rv = aTrpt->OpenWithSink(static_cast<CRtChannelHttpBase*>(this));
    if (RT_FAILED(rv)) return rv;
    aTrpt->AddReference();
    if (m_pTransport) m_pTransport->ReleaseReference();
    m_pTransport = aTrpt;
    return RT_OK;
}

void CRtChannelHttpClient::OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
    RT_INFO_TRACE("CRtChannelHttpClient::OnConnectIndication, rv=" << aReason << " trpt=" << aTrpt
                                                                   << " this=" << this);
    int const rv = TakeTransport_i(aReason, aTrpt);
    // The sink hears failures here as well; the channel is not closed for them, and the connector
    // stays until ReleaseConnector_i.
    if (m_pChannelSink) m_pChannelSink->OnConnect(rv, this);
}

int CRtChannelHttpClient::SendData(CRtMessageBlock& aData, int, int aTake, DataPriority, int) {
    RT_ASSERTE_RETURN(m_pTransport, RT_ERROR_NOT_INITIALIZED);
    if (m_bHeadPending) {
        // Must come before Flatten below, which turns the head into text.
        if (!m_bLengthByCaller) SetContentLength_i(m_RequestHead, &aData);
        // Kept as one string, so that ResendRequest_i can repeat the body after the caller's block
        // is gone.
        if (m_strSavedBody.empty()) m_strSavedBody = aData.FlattenChained();
    }
    return SendMessage_i(m_bHeadPending ? m_RequestHead.Flatten() : CRtString(), aData, aTake,
                         "CRtChannelHttpClient");
}

// RT_ERROR_PARTIAL_DATA can also come from HandleResponse_i, when a challenge has been answered.
// The base then waits for the next response and neither closes the channel nor passes leftover
// bytes up.
int CRtChannelHttpClient::ParserHttpProtocol_t(CRtMessageBlock& aData) {
    int const rv = ParseMessage_i(m_Parser, aData);
    if (RT_FAILED(rv)) return rv;
    return HandleResponse_i();
}

// Integer division picks the class: 200 and 204 both give 2. A 407 gives 4, so its body is read as
// usual and the challenge can be handled.
void CRtChannelHttpClient::OnHeadParsed_t() {
    // After a 2xx to CONNECT the bytes are the tunnel's.
    if (m_RequestHead.GetMethod() == CRtHttpAtomList::Connect && m_ResponseHead.GetStatus() / 100 == 2)
        m_Parser.SkipBody();
}

int CRtChannelHttpClient::HandleResponse_i() {
    int const status = m_ResponseHead.GetStatus();
    switch (status) {
        case 401:
            RT_INFO_TRACE("CRtChannelHttpClient::ParserHttpProtocol_t, status=" << status
                                                                                << " this=" << this);
            return HandleChallenge_i();
        case 407:
            return HandleChallenge_i();
        case 501:
        case 502:
        case 503:
        case 505:
            // With no tries left, the next rejection of credentials ends in ProcessAuthorization
            // without another attempt.
            m_nAuthTriesLeft = 0;
            break;
        default:
            break;
    }
    if (status != 200) {
        RT_WARNING_TRACE("CRtChannelHttpClient::ParserHttpProtocol_t status="
                         << status << " text=" << m_ResponseHead.GetReason() << " this=" << this);
    }
    // Other statuses are delivered too: the body of a 404 reaches the sink like that of a 200, and
    // the user tells them apart with GetResponseStatus.
    return DeliverContent_i(m_Parser);
}

int CRtChannelHttpClient::HandleChallenge_i() {
    // The answer may close the channel; it must outlive this call.
    CRtAutoPtr<CRtChannelHttpClient> self(this);
    int rv = ProcessAuthorization();
    if (RT_FAILED(rv)) {
        // The failed name and password are forgotten, so a later request with this record does not
        // send them again.
        if (m_pProxyInfo) {
            m_pProxyInfo->SetUserName(CRtString());
            m_pProxyInfo->SetPassword(CRtString());
        }
        return rv;
    }
    rv = DoAuthorizationOpen_i();
    return RT_FAILED(rv) ? rv : RT_ERROR_PARTIAL_DATA;
}

void CRtChannelHttpClient::DropAuthenticator_i() {
    if (m_pAuthenticator) m_pAuthenticator->ReleaseReference();
    m_pAuthenticator = nullptr;
}

// Makes sure there is a record to hold credentials, discards those the server has rejected, takes
// the first challenge whose scheme has an authenticator, and puts new credentials into the request
// head. It sends nothing itself; HandleChallenge_i goes on with DoAuthorizationOpen_i.
int CRtChannelHttpClient::ProcessAuthorization() {
    if (!m_pProxyInfo) {
        RT_ERROR_TRACE(
            "CRtChannelHttpClient::ProcessAuthorization, there is no proxy, should be www authorization, url="
            << LoggableUrl() << " this=" << this);
        CRtHttpProxyInfo* pHolder = new (std::nothrow) CRtHttpProxyInfo();
        if (!pHolder) return RT_ERROR_OUT_OF_MEMORY;
        pHolder->AddReference();
        // The record names the origin server itself and gives the user name and password a place.
        // m_bOriginAuth then selects Authorization and WWW-Authenticate instead of the proxy's
        // headers.
        pHolder->Init(m_pUrl->GetNameAndPort(0), CRtHttpProxyInfo::HTTP_PROXY);
        m_pProxyInfo = pHolder;
        m_bOriginAuth = true;
    }
    // A new challenge after a completed exchange means refusal. An exchange still in progress does
    // not come in here and costs no try.
    if (m_pAuthenticator && m_pAuthenticator->HaveAuthenticateComplete()) {
        // The credentials sent last were rejected.
        m_pProxyInfo->SetUserName(CRtString());
        m_pProxyInfo->SetPassword(CRtString());
        DropAuthenticator_i();
        m_RequestHead.SetHeader(
            m_bOriginAuth ? CRtHttpAtomList::Authorization : CRtHttpAtomList::Proxy_Authorization,
            CRtString());
        // Tested before the decrement: with 2 tries left, two rejections are each followed by a
        // new attempt, and the third fails.
        if (m_nAuthTriesLeft == 0) {
            RT_WARNING_TRACE("CRtChannelHttpClient::ProcessAuthorization, exceed auth times."
                             << " this=" << this);
            return RT_ERROR_FAILURE;
        }
        --m_nAuthTriesLeft;
    }

    CRtString challengeAll;
    m_ResponseHead.GetHeader(
        m_bOriginAuth ? CRtHttpAtomList::WWW_Authenticate : CRtHttpAtomList::Proxy_Authenticate,
        challengeAll);
    CRtString challenge;
    IRtHttpAuthenticator* pAuth = nullptr;
    // Several challenges are separated by '\n' and tried in the server's order. For "Foo x\nBasic
    // realm=r" the first pass finds lf at 5 and cuts out "Foo x"; if that has no authenticator,
    // pos becomes 6 and the second pass takes "Basic realm=r". With no further '\n', pos becomes
    // 20, one past the size of 19, which ends the loop. An empty text still gets one pass.
    for (size_t pos = 0; pos <= challengeAll.size() && !pAuth;) {
        size_t const lf = challengeAll.find('\n', pos);
        challenge = challengeAll.substr(pos, lf == CRtString::npos ? CRtString::npos : lf - pos);
        pAuth = IRtHttpAuthenticator::GetAuthenticatorFromScheme(
            IRtHttpAuthenticator::GetSchemeFromChallenge(challenge));
        pos = lf == CRtString::npos ? challengeAll.size() + 1 : lf + 1;
    }
    if (!pAuth) {
        RT_ERROR_TRACE("CRtChannelHttpClient::ProcessAuthorization, unknown strChallengeAll="
                       << challengeAll << " this=" << this);
        return RT_ERROR_NOT_FOUND;
    }
    DropAuthenticator_i();
    pAuth->AddReference();
    m_pAuthenticator = pAuth;
    m_strAuthScheme = IRtHttpAuthenticator::GetSchemeFromChallenge(challenge);
    // AsyncOpen reads this scheme back to send credentials unasked, so a scheme that needs a fresh
    // challenge must not be stored.
    if (pAuth->AreCredentialsReusable()) m_pProxyInfo->SetAuthScheme(m_strAuthScheme);

    int rv = RT_OK;
    if (m_pProxyInfo->GetUserName().empty()) {
        RT_WARNING_TRACE("CRtChannelHttpClient::ProcessAuthorization, need input user name and password."
                         << " this=" << this);
        // Close_t calls InterruptGetAuthInfoBlocked with this same channel to end a wait here.
        // After an OK answer, AddAuthInfo reads the name and password from m_pProxyInfo.
        int const answer =
            CRtHttpProxyManager::Instance()->GetAuthInfoFromDialog(challenge, m_pProxyInfo, this);
        if (answer == CRtHttpProxyManager::AUTH_INFO_CANCELLED) {
            // A user who cancelled gets no further tries.
            m_nAuthTriesLeft = 0;
            rv = RT_ERROR_NETWORK_PROXY_SERVER_ERROR;
        } else if (answer != CRtHttpProxyManager::AUTH_INFO_OK) {
            rv = RT_ERROR_FAILURE;
        }
    }
    if (RT_SUCCEEDED(rv)) rv = AddAuthInfo(challenge);
    // Without this, the next challenge could be taken for a rejection of credentials that were
    // never sent.
    if (RT_FAILED(rv)) DropAuthenticator_i();
    RT_INFO_TRACE("CRtChannelHttpClient::ProcessAuthorization() rv = " << rv << " this=" << this);
    return rv;
}

// AsyncOpen passes a bare scheme name before any challenge, and the authenticator is made here;
// ProcessAuthorization passes the full challenge with the authenticator already chosen. AsyncOpen
// ignores a failure and connects without credentials, while ProcessAuthorization gives up.
int CRtChannelHttpClient::AddAuthInfo(CRtString const& aChallenge) {
    if (!m_pAuthenticator) {
        IRtHttpAuthenticator* pAuth = IRtHttpAuthenticator::GetAuthenticatorFromScheme(
            IRtHttpAuthenticator::GetSchemeFromChallenge(aChallenge));
        if (!pAuth) return RT_ERROR_NOT_FOUND;
        pAuth->AddReference();
        m_pAuthenticator = pAuth;
    }
    CRtString const user = m_pProxyInfo ? m_pProxyInfo->GetUserName() : CRtString();
    CRtString const password = m_pProxyInfo ? m_pProxyInfo->GetPassword() : CRtString();
    CRtString const credentials =
        m_pAuthenticator->GenerateCredentials(this, aChallenge.c_str(), user.c_str(), password.c_str());
    // A user name is quoted as it is into Digest credentials.
    if (credentials.empty() || HasLineBreak(credentials)) return RT_ERROR_FAILURE;
    m_RequestHead.SetHeader(
        m_bOriginAuth ? CRtHttpAtomList::Authorization : CRtHttpAtomList::Proxy_Authorization, credentials);
    return RT_OK;
}

// The parser still holds the challenge response, so it is cleared before the repeated request can
// be answered. The pending head is flattened anew in SendData and so carries the new credentials.
int CRtChannelHttpClient::ResendRequest_i() {
    m_Parser.Clear();
    m_bMessageFinished = false;
    m_bHeadPending = true;
    unsigned const size = static_cast<unsigned>(m_strSavedBody.size());
    CRtMessageBlock body(size, m_strSavedBody.data(), 0, size);
    // aTake is 0, because body lives on the stack and must not be freed by SendMessage_i.
    return SendData(body, 1, 0, DP_MEDIUM, 1);
}

// Repeats the request at once on a live transport. Otherwise it reopens the connection, and the
// request is not repeated from here: the sink hears OnConnect again, and its next SendData goes
// out behind the head with the credentials.
int CRtChannelHttpClient::DoAuthorizationOpen_i() {
    RT_INFO_TRACE("CRtChannelHttpClient::DoAuthorizationOpen_i()"
                  << " this=" << this);
    // Stays 0 if the option cannot be read, so an unknown state counts as dead.
    int alive = 0;
    if (m_pTransport && RT_SUCCEEDED(m_pTransport->GetOption(RT_OPT_TRANSPORT_SOCK_ALIVE, &alive)) && alive) {
        int const rv = ResendRequest_i();
        RT_INFO_TRACE("CRtChannelHttpClient::DoAuthorizationOpen_i() Send Data rv = " << rv
                                                                                      << " this=" << this);
        return rv;
    }
    RT_WARNING_TRACE("CRtChannelHttpClient::DoAuthorizationOpen_i, trpt not alive! trpt="
                     << m_pTransport << " connector=" << m_pConnector << " this=" << this);
    m_Parser.Clear();
    m_bMessageFinished = false;
    m_bHeadPending = true;
    ReleaseConnector_i();
    if (m_pTransport) {
        m_pTransport->Disconnect(RT_OK);
        m_pTransport->ReleaseReference();
        m_pTransport = nullptr;
    }
    // Posted and not called directly, because this runs inside a callback of the old transport,
    // which must unwind first.
    IRtEventQueue* pQueue = CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_CURRENT);
    RT_ASSERTE_RETURN(pQueue, RT_ERROR_NULL_POINTER);
    CRtEventHttpClientAsyncOpen* pEvent = new (std::nothrow) CRtEventHttpClientAsyncOpen(this);
    if (!pEvent) return RT_ERROR_OUT_OF_MEMORY;
    return pQueue->PostEvent(pEvent);
}

// Nobody waits for the posted event's result, so the sink learns of the failure through
// OnDisconnect.
void CRtChannelHttpClient::OnReopenFailed(int aReason) {
    CloseAndReport(aReason);
}

void CRtChannelHttpClient::OnDisconnect(int aReason, IRtTransport* aTransport) {
    RT_WARNING_TRACE("CRtChannelHttpClient::OnDisconnect, rv=" << aReason << " trpt=" << aTransport
                                                               << " this=" << this);
    // A body without a length ends with the connection: deliver it first.
    if (m_Parser.IsReadingUntilClose() && RT_SUCCEEDED(m_Parser.FinishAtClose())) {
        int const rv = HandleResponse_i();
        // The response was a challenge that is being answered, so the sink must not hear of this
        // disconnect.
        if (rv == RT_ERROR_PARTIAL_DATA) return;
        if (RT_FAILED(rv)) aReason = rv;
    }
    CRtChannelHttpBase::OnDisconnect(aReason, aTransport);
}

void CRtChannelHttpClient::OnObserve(char const*, void*) {}

// The connector goes first and the sink pointer is cleared, so no connect result reaches the user
// after the close. A wait for a user name is interrupted, as its answer is no longer needed.
void CRtChannelHttpClient::Close_t(int aReason) {
    ReleaseConnector_i();
    if (IRtHttpAuthInfoGetter* pGetter = CRtHttpProxyManager::Instance()->GetHttpAuthInfoGetter())
        pGetter->InterruptGetAuthInfoBlocked(this);
    m_pChannelSink = nullptr;
    CRtChannelHttpBase::Close_t(aReason);
}

// Drops the saved body as well, which Close_t leaves alone. The sink is not told, since the caller
// ended the connection itself.
int CRtChannelHttpClient::Disconnect(int aReason) {
    m_strSavedBody.clear();
    Close_t(aReason);
    return RT_OK;
}

// The channel's reference moves to the caller, who must release it. A later close of the channel
// no longer disconnects this transport, but the new owner has to set its own sink with
// OpenWithSink.
int CRtChannelHttpClient::TransferTransport(IRtTransport*& aTransport) {
    aTransport = m_pTransport;
    m_pTransport = nullptr;
    return aTransport ? RT_OK : RT_ERROR_NOT_INITIALIZED;
}

// The sink is set through AsyncOpen, so this way of setting it is refused.
int CRtChannelHttpClient::OpenWithSink(IRtTransportSink*) {
    return RT_ERROR_UNEXPECTED;
}

int CRtChannelHttpClient::GetUrl(CRtHttpUrl*& aUrl) {
    aUrl = m_pUrl;
    if (!aUrl) return RT_ERROR_NOT_INITIALIZED;
    // The caller gets a reference of its own and must release it.
    aUrl->AddReference();
    return RT_OK;
}

int CRtChannelHttpClient::SetOrAddRequestHeader(CRtString const& aName, CRtString const& aValue) {
    return SetHeader_i(m_RequestHead, aName, aValue);
}

int CRtChannelHttpClient::SetRequestMethod(CRtString const& aMethod) {
    CRtHttpAtom const method = CRtHttpAtomList::Instance()->ResolveAtom(aMethod, 0);
    if (!method.get()) return RT_ERROR_NOT_FOUND;
    return SetRequestMethod_i(method);
}

// The path is written as it stands: no fragment is cut, and no proxy form is applied.
int CRtChannelHttpClient::SetPath(CRtString const& aPath) {
    RT_ASSERTE_RETURN(!aPath.empty(), RT_ERROR_NOT_FOUND);
    if (HasLineBreak(aPath)) return RT_ERROR_INVALID_ARG;
    m_RequestHead.SetRequestURI(aPath);
    return RT_OK;
}

int CRtChannelHttpClient::GetRequestMethod(CRtString& aMethod) {
    return GetRequestMethod_i(aMethod);
}

// A status of -1 means that no response status is known yet; aStatus is written in that case too.
int CRtChannelHttpClient::GetResponseStatus(int& aStatus) {
    aStatus = m_ResponseHead.GetStatus();
    return aStatus == -1 ? RT_ERROR_FAILURE : RT_OK;
}

int CRtChannelHttpClient::GetResponseHeader(CRtString const& aName, CRtString& aValue) {
    return GetHeader_i(m_ResponseHead, aName, aValue);
}

int CRtChannelHttpClient::SetOption(unsigned aCommand, void* aArg) {
    if (aCommand != RT_OPT_CHANNEL_HTTP_NO_BODY) return SetOption_i(aCommand, aArg);
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    // Meant for requests such as HEAD, whose response may carry a Content-Length with no body
    // behind it.
    m_Parser.SetNoBody(*static_cast<int*>(aArg) != 0);
    return RT_OK;
}

int CRtChannelHttpClient::GetOption(unsigned aCommand, void* aArg) {
    // Answered from the URL's scheme, so it works before a connection exists. It must be caught
    // here, since GetOption_i reports plain HTTP for this option.
    if (aCommand == RT_OPT_TRANSPORT_TRAN_TYPE) {
        RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
        bool const https = m_pUrl && m_pUrl->GetScheme() == CRtHttpUrl::s_pszSchemeHttps;
        *static_cast<unsigned*>(aArg) = https ? RT_TRANSPORT_TYPE_HTTPS : RT_TRANSPORT_TYPE_HTTP;
        return RT_OK;
    }
    if (aCommand == RT_OPT_CHANNEL_HTTP_NO_BODY) {
        RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
        *static_cast<int*>(aArg) = m_Parser.GetNoBody();
        return RT_OK;
    }
    return GetOption_i(aCommand, aArg);
}

// The reference keeps the channel alive until the event is destroyed, even if its user releases it
// in the meantime.
CRtEventHttpClientAsyncOpen::CRtEventHttpClientAsyncOpen(CRtChannelHttpClient* aChannel)
    : m_pChannel(aChannel) {
    m_pChannel->AddReference();
}

CRtEventHttpClientAsyncOpen::~CRtEventHttpClientAsyncOpen() {
    m_pChannel->ReleaseReference();
}

int CRtEventHttpClientAsyncOpen::OnEventFire() {
    RT_INFO_TRACE("CRtEventHttpClientAsyncOpen::OnEventFire, httpClient=" << m_pChannel << " this=" << this);
    // A channel closed while the event waited has no sink any more: AsyncOpen then refuses with
    // RT_ERROR_INVALID_ARG, and the failure path finds nobody to tell.
    int const rv = m_pChannel->AsyncOpen(m_pChannel->GetChannelSink());
    if (RT_FAILED(rv)) m_pChannel->OnReopenFailed(rv);
    return rv;
}
