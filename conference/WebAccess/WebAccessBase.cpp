/*
 * Keeps one site of the HTTP client open and sends requests on it, either waiting for the answer
 * or tracking it. InitSite splits a URL into a site and an object prefix and must succeed before
 * Request, which builds the object name from prefix, path and call id. An asynchronous request
 * lives in the pending list until OnRequest finds it by handle, follows a redirect or passes the
 * answer to the derived class through OnHttpResponse. The list owns its records, and closing the
 * site cancels and deletes them. The cipher helpers share one buffer and the key read at
 * construction.
 */
#include "WebAccessBase.h"

#include <stdio.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <new>
#include <vector>

#include "RtConfig.h"
#include "RtLog.h"
#include "WARespRecord.h"
#include "WebFieldHelpers.h"

namespace {

// Request searches the path for this text; a match swaps the configured object prefix for
// kImPrefix.
char const kRetrievedUser[] = "retrievedUserId";
char const kImPrefix[] = "im20/";

// The text starts with "&", so it can only be appended to a path that already has a "?" query.
CRtString NewCallId() {
    uuid_t id;
    uuid_generate(id);
    // uuid_unparse writes 36 characters and a terminator, hence 37.
    char text[37];
    uuid_unparse(id, text);
    return CRtString("&rtCallID=") + text;
}

}  // namespace

char const* const CWebAccessBase::s_pszKeySection = "WEB";
char const* const CWebAccessBase::s_pszKeyName = "SITE_AES_KEY";

CRtString findObjFromUrl(CRtString const& aUrl) {
    size_t const scheme = aUrl.find("://");
    if (scheme != CRtString::npos) {
        size_t const slash = aUrl.find('/', scheme + 3);
        return slash == CRtString::npos ? aUrl : CRtString(aUrl.substr(slash + 1));
    }
    if (!aUrl.empty() && aUrl[0] == '/') return CRtString(aUrl.substr(1));
    return aUrl;
}

CRtString GetWorkDir() {
    std::vector<char> buffer(4096);
    CRtString dir;
    if (getcwd(buffer.data(), buffer.size())) dir = buffer.data();
    dir += "/";
    // A failure is only logged; the path is returned all the same.
    if (RT_FAILED(MakeDir(dir))) RT_ERROR_TRACE("GetWorkDir, the working directory could not be made");
    return dir;
}

CWebAccessBase::CWebAccessBase() {
    // 34 bytes leave room for 33 characters and the terminator, one more than a valid key, so an
    // overlong setting can still be told from a 32-character one when CheckKey compares the
    // length.
    char key[kKeyLength + 2] = {};
    get_string_param(s_pszKeySection, s_pszKeyName, key, sizeof(key));
    m_strAesKey = key;
}

// During base destruction the virtual CancelRequests resolves to this class's version; an override
// in a derived class is no longer reached.
CWebAccessBase::~CWebAccessBase() { Destory(); }

// Can be called again, as the destructor does after an explicit call: the pointers are nulled and
// CloseSite accepts a closed site. The cipher buffer is released with delete[], so it must come
// from new[].
void CWebAccessBase::Destory() {
    CloseSite();
    delete m_pRecord;
    m_pRecord = nullptr;
    delete[] m_pCipher;
    m_pCipher = nullptr;
    m_dwCipherLength = 0;
}

int CWebAccessBase::InitSite(CRtString const& aUrl, int aPrefixSlash) {
    if (m_pSite) CloseSite();
    size_t const scheme = aUrl.find("//");
    if (scheme == CRtString::npos) {
        RT_ERROR_TRACE_THIS("CWebAccessBase::InitSite, not a URL, no site opened");
        return HTTPCLI_ERROR_INVALID_URL;
    }
    m_strSiteUrl = aUrl;
    size_t const slash = aUrl.find('/', scheme + 2);
    if (slash == CRtString::npos) {
        m_strSiteUrl += "/";
    } else {
        m_strSiteUrl = aUrl.substr(0, slash + 1);
        m_strObjectPrefix = aUrl.substr(slash + 1);
        if (!m_strObjectPrefix.empty() && m_strObjectPrefix.back() != '/' && aPrefixSlash) m_strObjectPrefix += "/";
    }
    ISiteClient* pSite = nullptr;
    int const rv = IHttpClient::Instance()->InitSite(m_strSiteUrl, pSite);
    if (RT_FAILED(rv)) {
        RT_ERROR_TRACE_THIS("CWebAccessBase::InitSite, the site did not open rv=" << rv << " url=" << m_strSiteUrl);
        return rv;
    }
    m_pSite = pSite;
    // The smart pointer keeps the site from here on, so the reference that came with the raw
    // pointer is given back.
    pSite->ReleaseReference();
    m_pSite->OpenWith(this);
    return RT_OK;
}

void CWebAccessBase::CloseSite() {
    m_strSiteUrl.clear();
    m_strObjectPrefix.clear();
    // Cancelled while the site is still held, because the pending records keep plain pointers to
    // it.
    CancelRequests();
    if (!m_pSite) return;
    // The sink is detached before closing so that the site no longer reports to this object.
    m_pSite->OpenWith(nullptr);
    IHttpClient::Instance()->CloseSite(m_pSite.Get());
    m_pSite = nullptr;
}

// Deleting a record also frees its caller data through m_pFreeData. OnHttpResponse is not called
// for cancelled requests.
void CWebAccessBase::CancelRequests() {
    for (tagHttpRequest* pRequest : m_Pending) {
        if (pRequest->m_pSite) pRequest->m_pSite->Cancel(pRequest->m_dwHandle);
        delete pRequest;
    }
    m_Pending.clear();
}

// Synchronous requests fill aAnswer and end here; asynchronous ones leave aAnswer untouched and
// end in OnRequest or CancelRequests.
int CWebAccessBase::Request(ISiteClient* aSite, int aAction, CRtString const& aPath, void* aData, bool aAsync,
                            CRtString* aAnswer, CRtString aVerb, void (*aFreeData)(void*)) {
    tagHttpRequest* pRequest = new (std::nothrow) tagHttpRequest;
    if (!pRequest) {
        // No record exists yet to take over the caller data, so it is freed directly.
        if (aFreeData) aFreeData(aData);
        return RT_ERROR_OUT_OF_MEMORY;
    }
    // Set before the first exit that deletes the record, so that the destructor frees the data on
    // each later path.
    pRequest->m_pFreeData = aFreeData;
    pRequest->m_pData = aData;
    if (!aSite || !m_pSite) {
        delete pRequest;
        return RT_ERROR_NOT_INITIALIZED;
    }
    bool const im = aPath.find(kRetrievedUser) != CRtString::npos;
    pRequest->m_pSite = aSite;
    pRequest->m_strVerb = aVerb;
    pRequest->m_bAsync = aAsync;
    pRequest->m_nAction = aAction;
    pRequest->m_strObjectName = (im ? CRtString(kImPrefix) : m_strObjectPrefix) + aPath + NewCallId();
    if (aAsync) {
        int const rv = aSite->RequestAsync(pRequest->m_dwHandle, pRequest->m_strObjectName, aVerb, CRtString(),
                                           nullptr, 0);
        if (RT_FAILED(rv)) {
            RT_ERROR_TRACE_THIS("CWebAccessBase::Request, not sent action=" << aAction << " rv=" << rv);
            delete pRequest;
            return rv;
        }
        // Listed only once the send succeeded; a failed send has already deleted its record.
        m_Pending.push_back(pRequest);
        return RT_OK;
    }
    CRtString answer;
    int rv = aSite->RequestSync(answer, pRequest->m_strObjectName, aVerb, CRtString(), nullptr, 0);
    // On a redirect the answer holds the new location. With a bound of 5 there are at most six
    // sends, and a sixth redirect leaves the loop with the redirect code as result. The new name
    // gets neither prefix nor a fresh call id.
    while (rv == HTTPCLI_ERROR_REDIRECT && pRequest->m_nRedirects < kMaxRedirects) {
        ++pRequest->m_nRedirects;
        pRequest->m_strObjectName = findObjFromUrl(answer);
        answer.clear();
        rv = aSite->RequestSync(answer, pRequest->m_strObjectName, aVerb, CRtString(), nullptr, 0);
    }
    if (RT_FAILED(rv)) RT_ERROR_TRACE_THIS("CWebAccessBase::Request, failed action=" << aAction << " rv=" << rv);
    if (aAnswer) *aAnswer = answer;
    delete pRequest;
    return rv;
}

// The record must be outside the pending list here: its handle is renewed by the send, and
// OnRequest puts it back only on success.
int CWebAccessBase::Resend(tagHttpRequest* aRequest, CRtString const& aLocation) {
    ++aRequest->m_nRedirects;
    aRequest->m_strObjectName = findObjFromUrl(aLocation);
    return aRequest->m_pSite->RequestAsync(aRequest->m_dwHandle, aRequest->m_strObjectName, aRequest->m_strVerb,
                                           CRtString(), nullptr, 0);
}

void CWebAccessBase::OnRequest(unsigned long aHandle, int aResult, CRtString const& aAnswer) {
    auto const found = std::find_if(m_Pending.begin(), m_Pending.end(),
                                    [aHandle](tagHttpRequest* aRequest) { return aRequest->m_dwHandle == aHandle; });
    if (found == m_Pending.end()) {
        RT_WARNING_TRACE_THIS("CWebAccessBase::OnRequest, no pending request handle=" << aHandle << " rv="
                                                                                     << RT_ERROR_INVALID_ARG);
        return;
    }
    tagHttpRequest* pRequest = *found;
    // Taken out before the callback, so a CancelRequests called from OnHttpResponse cannot delete
    // the record in use.
    m_Pending.erase(found);
    pRequest->m_nResult = aResult;
    int result = aResult;
    if (aResult == HTTPCLI_ERROR_REDIRECT && pRequest->m_bAsync && pRequest->m_nRedirects < kMaxRedirects) {
        result = Resend(pRequest, aAnswer);
        if (RT_SUCCEEDED(result)) {
            m_Pending.push_back(pRequest);
            return;
        }
        RT_ERROR_TRACE_THIS("CWebAccessBase::OnRequest, redirect not sent action=" << pRequest->m_nAction
                                                                                    << " rv=" << result);
        pRequest->m_nResult = result;
    }
    // When a failed resend changed the result, the redirect's location text is withheld so that it
    // is not read as an answer.
    CRtString const answer = result == aResult ? aAnswer : CRtString();
    if (OnHttpResponse(pRequest, answer) == -1) {
        m_Pending.push_back(pRequest);
    } else {
        delete pRequest;
    }
}

CRtString CWebAccessBase::GetUrlFile(CRtString const& aUrl) {
    size_t const scheme = aUrl.find("//");
    size_t const slash = scheme == CRtString::npos ? CRtString::npos : aUrl.find('/', scheme + 2);
    if (slash == CRtString::npos) return CRtString();
    ISiteClient* pSite = nullptr;
    int const rv = IHttpClient::Instance()->InitSite(aUrl.substr(0, slash), pSite);
    if (!pSite) {
        RT_ERROR_TRACE_THIS("CWebAccessBase::GetUrlFile, the site did not open rv=" << rv);
        return CRtString();
    }
    CRtString body;
    pSite->OpenWith(nullptr);
    pSite->RequestSync(body, aUrl.substr(slash), "GET", CRtString(), nullptr, 0);
    IHttpClient::Instance()->CloseSite(pSite);
    pSite->ReleaseReference();
    return body;
}

int CWebAccessBase::ReadFromFile(int aAction, CRtString& aText) {
    CRtString const name = GetActionFile(aAction);
    if (name.empty()) {
        RT_ERROR_TRACE_THIS("CWebAccessBase::ReadFromFile, no answer file for action=" << aAction);
        return RT_ERROR_FAILURE;
    }
    CRtString const path = GetWorkDir() + "webAccess" + "/" + name;
    // The extra zero byte ends the text even when a file fills all 8192 bytes; a longer file is
    // read only up to there. A file that cannot be opened gives an empty text and still RT_OK.
    std::vector<char> buffer(kAnswerFileMax + 1, '\0');
    FILE* pFile = fopen(path.c_str(), "rb");
    if (pFile) {
        size_t const n = fread(buffer.data(), 1, kAnswerFileMax, pFile);
        (void)n;
        fclose(pFile);
    }
    aText = buffer.data();
    return RT_OK;
}

int CWebAccessBase::CheckKey() {
    // Only the length is checked, and at each use, so construction succeeds without a usable key.
    if (m_strAesKey.size() == kKeyLength) return RT_OK;
    RT_ERROR_TRACE_THIS("CWebAccessBase, the setting [" << s_pszKeySection << "] " << s_pszKeyName
                                                        << " must hold 32 characters");
    return RT_ERROR_NOT_INITIALIZED;
}

// aOut stays unchanged when the key is refused. The buffer and its length are members reused from
// call to call and freed in Destory.
int CWebAccessBase::CipherField(CRtString const& aText, CRtString& aOut, bool aEncode) {
    int const rv = CheckKey();
    if (RT_FAILED(rv)) return rv;
    aOut = AES256Field(aText, m_pCipher, m_dwCipherLength, m_strAesKey, aEncode);
    return RT_OK;
}

int CWebAccessBase::EncryptField(CRtString const& aText, CRtString& aCipher) { return CipherField(aText, aCipher, true); }

int CWebAccessBase::DecryptField(CRtString const& aCipher, CRtString& aText) {
    return CipherField(aCipher, aText, false);
}
