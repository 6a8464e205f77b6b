/*
 * Holds one HTTP request with its answer and drives it over a channel. Open starts the connection,
 * OnConnect sends, and OnReceive sorts the response by status; from then on success and failure
 * both end in OnDisconnect, which closes the channel and reports to the site. A request keeps a
 * reference on its site from construction to destruction, and its last release hands it to the
 * client for deletion on the worker.
 */
#include "RequestItem.h"

#include <ctype.h>
#include <stdio.h>

#include "HttpClient.h"
#include "RtLog.h"
#include "RtMessageBlock.h"
#include "RtTimeValue.h"
#include "SiteClient.h"

namespace {

char const kBlanks[] = " \t\r\n";
char const kFormHeader[] = "Content-Type:   application/x-www-form-urlencoded\r\n";
size_t const kDetailSize = 1024;

CRtString Trimmed(CRtString const& aText) {
    size_t const begin = aText.find_first_not_of(kBlanks);
    if (begin == CRtString::npos) return CRtString();
    // A non-blank was found above, so the search from the end succeeds too: for " a b " begin is
    // 1, the last is 3 and the length 3.
    return aText.substr(begin, aText.find_last_not_of(kBlanks) - begin + 1);
}

CRtString UpperVerb(CRtString const& aVerb) {
    CRtString verb = Trimmed(aVerb);
    // toupper is undefined for negative values, hence the unsigned cast.
    for (char& c : verb) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return verb;
}

}  // namespace

unsigned GetTickCount() {
    CRtTimeValue const now = CRtTimeValue::GetTimeOfDay();
    // Keeps the low bits of the wall clock in milliseconds. A 32-bit value wraps after about 49.7
    // days, so differences need unsigned arithmetic.
    return static_cast<unsigned>(static_cast<unsigned long long>(now.GetTotalInMsec()));
}

std::atomic<unsigned long> CRequestItem::s_key{0};

CRequestItem::CRequestItem(CRtString const& aObjectName, CSiteClient& aSite, CRtString const& aVerb,
                           CRtString const& aHeader, void const* aData, unsigned aLength)
    : m_dwKey(0), m_strVerb(UpperVerb(aVerb)), m_strHeader(aHeader), m_strObjectName(aObjectName), m_Site(aSite) {
    // Data given by the caller wins and leaves the object name alone. A POST without data turns
    // its query into the body: "/add?x=1" becomes the name "/add" with "x=1" and a null byte as
    // body, plus the form header.
    if (aData && aLength) {
        char const* pData = static_cast<char const*>(aData);
        m_Body.assign(pData, pData + aLength);
    } else if (m_strVerb == "POST") {
        size_t const query = m_strObjectName.find('?');
        if (query != CRtString::npos) {
            CRtString const rest = m_strObjectName.substr(query + 1);
            m_Body.assign(rest.begin(), rest.end());
            m_Body.push_back('\0');
            m_strObjectName.erase(query);
            m_strHeader += kFormHeader;
        }
    }
    m_dwStartTime = GetTickCount();
    // Incremented before use, so the first key is 1 and 0 stays free to mean no request.
    m_dwKey = ++s_key;
    m_bUseProxy = aSite.UsesProxy();
    // The site lives while a request of it may still hear from its channel.
    m_Site.AddReference();
}

CRequestItem::~CRequestItem() { m_Site.ReleaseReference(); }

void CRequestItem::OnReferenceDestory() {
    // Existing rather than Instance, so that a late release doesn't bring a new client to life.
    CHttpClient* pClient = CHttpClient::Existing();
    if (pClient) {
        pClient->DeleteOnWorker(this);
    } else {
        delete this;
    }
}

void CRequestItem::Clear(int aFull) {
    m_dwStartTime = GetTickCount();
    m_nResult = 0;
    // Without aFull the body and status stay, and only the start time and result are reset.
    if (aFull) {
        m_Status.store(STATUS_NONE);
        m_Body.clear();
    }
}

CRtString CRequestItem::GetDetail() {
    char buffer[kDetailSize];
    // Longer text is cut to 1023 characters and still returned; only a formatting error gives an
    // empty string.
    int const n = snprintf(buffer, sizeof(buffer), "Detail: key=%d,objectName=[%s], receiveMsg=%s, status=%u",
                           static_cast<int>(m_dwKey), m_strObjectName.c_str(), m_strAnswer.c_str(), m_Status.load());
    return n < 0 ? CRtString() : CRtString(buffer);
}

CRTTPItem::~CRTTPItem() { CloseChannel(RT_OK); }

void CRTTPItem::Clear(int aFull) {
    CRequestItem::Clear(aFull);
    CloseChannel(RT_OK);
    m_dwReceived = 0;
}

void CRTTPItem::CloseChannel(int aReason) {
    if (!m_pChannel) return;
    IRtChannelHttpClient* pChannel = m_pChannel;
    // Cleared before Disconnect, so a callback arriving from inside that call finds no channel and
    // OnDisconnect returns at once.
    m_pChannel = nullptr;
    pChannel->Disconnect(aReason);
    pChannel->ReleaseReference();
}

// Takes over the caller's reference on the channel, which CloseChannel gives back. On failure it
// is already released and the site has not been told, so the caller has to act on false.
bool CRTTPItem::Open(IRtChannelHttpClient* aChannel) {
    m_pChannel = aChannel;
    int const rv = m_pChannel->AsyncOpen(this);
    if (RT_SUCCEEDED(rv)) return true;
    RT_ERROR_TRACE_THIS("CRTTPItem::Open, AsyncOpen failed rv=" << rv << " key=" << GetKey());
    CloseChannel(RT_OK);
    return false;
}

void CRTTPItem::OnConnect(int aReason, IRtChannel*) {
    if (RT_FAILED(aReason)) {
        // Set before OnDisconnect, because that call completes the request and the result must be
        // in place by then.
        m_nResult = HTTPCLI_ERROR_CONNECT_FAILED;
        OnDisconnect(aReason, nullptr);
        return;
    }
    int const rv = SendRequest();
    if (RT_FAILED(rv)) {
        RT_ERROR_TRACE_THIS("CRTTPItem::OnConnect, request not sent rv=" << rv << " key=" << GetKey());
        m_nResult = rv;
        OnDisconnect(RT_OK, nullptr);
    }
}

// The channel refuses line ends in a header value, so the one header goes trimmed.
int CRTTPItem::SendRequest() {
    CRtString const& header = GetHeader();
    // Splits at the first colon only: "Host: a:80" gives the name "Host" and the value "a:80".
    // Text without a colon sends no header.
    size_t const colon = header.find(':');
    if (colon != CRtString::npos) {
        int const rv = m_pChannel->SetOrAddRequestHeader(header.substr(0, colon), Trimmed(header.substr(colon + 1)));
        if (RT_FAILED(rv)) return rv;
    }
    int rv = m_pChannel->SetRequestMethod(GetVerb());
    if (RT_FAILED(rv)) return rv;
    std::vector<char> const& body = GetBody();
    unsigned const length = static_cast<unsigned>(body.size());
    CRtMessageBlock block(length, body.empty() ? nullptr : body.data(), CRtMessageBlock::WRAPS_CALLER_DATA, length);
    return m_pChannel->SendData(block);
}

void CRTTPItem::OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) {
    int status = 0;
    m_pChannel->GetResponseStatus(status);
    // Redirects and 404 are settled by the status alone and their body is dropped; other statuses,
    // 5xx included, pass the body to the site. Either way the first delivery ends the request.
    if (status == 301 || status == 302) {
        m_nResult = HTTPCLI_ERROR_REDIRECT;
    } else if (status == 404) {
        m_nResult = HTTPCLI_ERROR_INVALID_URL;
    } else {
        CRtString const body = aData.FlattenChained();
        GetSite().OnReceive(this, body.data(), static_cast<unsigned>(body.size()));
    }
    OnDisconnect(RT_OK, nullptr);
}

void CRTTPItem::OnDisconnect(int aReason, IRtTransport*) {
    // Makes completion happen once: a later call finds the request done or its channel gone.
    if (IsDone() || !m_pChannel) return;
    if (m_nResult == HTTPCLI_ERROR_REDIRECT) {
        CRtString location;
        // Has to be read before CloseChannel, which gives the channel up.
        m_pChannel->GetResponseHeader("Location", location);
        m_strAnswer = location;
    }
    CloseChannel(aReason);
    SetDone();
    // Completion may release this request: nothing touches it afterwards.
    GetSite().OnRequestComplete(aReason, this);
}
