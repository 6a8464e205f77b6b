// CWebAccessBase: the common base of the site's web-service clients: one site of the site HTTP
// client, object names with prefix and call id, GET requests kept as pending records until their
// answer, redirects followed within a bound, whole-URL fetches, and the site cipher key setting.
#pragma once

#include <list>

#include "IHttpClient.h"
#include "RtAutoPtr.h"
#include "RtString.h"

class CWARespRecord;

// One request of this layer, made with new and deleted when it ends.
struct tagHttpRequest {
    ISiteClient* m_pSite = nullptr;
    CRtString m_strVerb;
    bool m_bAsync = false;
    int m_nAction = 0;
    CRtString m_strObjectName;
    unsigned long m_dwHandle = 0;
    int m_nResult = 0;
    void* m_pData = nullptr;
    // Successive redirects followed for this request.
    int m_nRedirects = 0;
    // Frees the caller data with the record, when given.
    void (*m_pFreeData)(void*) = nullptr;

    tagHttpRequest() = default;
    ~tagHttpRequest() {
        if (m_pFreeData) m_pFreeData(m_pData);
    }
    tagHttpRequest(tagHttpRequest const&) = delete;
    tagHttpRequest& operator=(tagHttpRequest const&) = delete;
};

// The text after the host of scheme://host/rest, after a leading "/", or the whole text.
CRtString findObjFromUrl(CRtString const& aUrl);
// The working directory followed by "/", made sure to exist.
CRtString GetWorkDir();

class CWebAccessBase : public ISiteClientSink {
public:
    // Successive redirects of one request that are followed; the next ends it with 4004.
    static int const kMaxRedirects = 5;
    // Where the 32-character site cipher key is configured.
    static char const* const s_pszKeySection;
    static char const* const s_pszKeyName;
    static unsigned const kKeyLength = 32;
    static unsigned const kAnswerFileMax = 8192;

    CWebAccessBase();
    ~CWebAccessBase() override;

    void OnRequest(unsigned long aHandle, int aResult, CRtString const& aAnswer) override;
    virtual void CancelRequests();
    // Reads the answer of a pending request; -1 keeps the request pending.
    virtual int OnHttpResponse(tagHttpRequest* aRequest, CRtString const& aAnswer) = 0;
    virtual CRtString GetActionFile(int aAction) = 0;

    int Init() { return 0; }
    int InitSite(CRtString const& aUrl, int aPrefixSlash);
    void CloseSite();
    // aFreeData, when given, frees aData with the record, whatever becomes of the request.
    int Request(ISiteClient* aSite, int aAction, CRtString const& aPath, void* aData, bool aAsync,
                CRtString* aAnswer, CRtString aVerb = "GET", void (*aFreeData)(void*) = nullptr);
    CRtString GetUrlFile(CRtString const& aUrl);
    int ReadFromFile(int aAction, CRtString& aText);
    void Destory();

    ISiteClient* GetSite() const { return m_pSite.Get(); }
    CRtString const& GetSiteUrl() const { return m_strSiteUrl; }
    CRtString const& GetObjectPrefix() const { return m_strObjectPrefix; }
    size_t GetPendingCount() const { return m_Pending.size(); }

protected:
    // The field cipher with the key setting: 10002 and one error line when the setting is unusable.
    int EncryptField(CRtString const& aText, CRtString& aCipher);
    int DecryptField(CRtString const& aCipher, CRtString& aText);
    // 0, or 10002 with one error line naming the setting (never its value).
    int CheckKey();
    void SetObjectPrefix(CRtString const& aPrefix) { m_strObjectPrefix = aPrefix; }
    CRtString const& GetAesKey() const { return m_strAesKey; }
    unsigned char*& CipherBuffer() { return m_pCipher; }
    unsigned& CipherLength() { return m_dwCipherLength; }

private:
    int CipherField(CRtString const& aText, CRtString& aOut, bool aEncode);
    // Sends the record's object name again after a redirect; 0 or the site's result.
    int Resend(tagHttpRequest* aRequest, CRtString const& aLocation);

    std::list<tagHttpRequest*> m_Pending;
    CRtAutoPtr<ISiteClient> m_pSite;
    CWARespRecord* m_pRecord = nullptr;
    CRtString m_strSiteUrl;
    CRtString m_strObjectPrefix;
    CRtString m_strAesKey;
    unsigned m_dwCipherLength = 0;
    unsigned char* m_pCipher = nullptr;
    CRtString m_strSpare;
};
