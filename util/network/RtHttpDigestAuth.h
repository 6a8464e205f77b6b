// CRtHttpDigestAuth: credentials of the Digest scheme with MD5 or MD5-sess and quality of
// protection "auth", for the channel's method and request path.
#pragma once

#include "RtHttpAuthenticator.h"

class CRtHttpDigestAuth : public CRtHttpAuthSteps {
public:
    static char const* const s_pszDigestAuth;

    // Flags of ParseChallenge.
    enum {
        ALGORITHM_NAMED = 1,
        ALGORITHM_MD5 = 2,
        ALGORITHM_MD5_SESS = 4,
        QOP_AUTH = 1,
        QOP_AUTH_INT = 2,
    };

    // Gives the client nonce of each set of credentials.
    typedef CRtString (*CnonceSource)();
    // Tests pin the client nonce; null restores the random default.
    static void SetCnonceSource(CnonceSource aSource);
    // 16 characters of "0123456789abcdef" chosen with lrand48.
    static CRtString MakeRandomCnonce();

    CRtHttpDigestAuth() : CRtHttpAuthSteps(1) {}

    bool AreCredentialsReusable() override { return false; }
    bool AllowFirstTryWithoutUserName() override { return false; }
    char const* GetAuthenticateScheme() override { return s_pszDigestAuth; }

    // Reads the parameters of a "Digest ..." challenge; false when it is malformed. Never reads
    // past the end of aChallenge.
    static bool ParseChallenge(char const* aChallenge, CRtString& aRealm, CRtString& aNonce,
                               CRtString& aOpaque, int& aAlgorithm, int& aQop);

    // The parameters of one response: everything the credentials are computed from.
    struct CParams {
        CRtString m_strUserName;
        CRtString m_strPassword;
        CRtString m_strRealm;
        CRtString m_strNonce;
        CRtString m_strOpaque;
        CRtString m_strMethod;
        CRtString m_strUri;
        CRtString m_strNonceCount;
        CRtString m_strCnonce;
        int m_nAlgorithm = ALGORITHM_MD5;
        int m_nQop = 0;
    };
    // The 32 lower-case hex digits of the "response" parameter.
    static CRtString ComputeResponse(CParams const& aParams);
    // "Digest username=..., ..." in the order of the scheme's parameters.
    static CRtString FormatCredentials(CParams const& aParams);

protected:
    CRtString do_GenerateCredentials(IRtChannelHttpClient* aChannel, char const* aChallenge,
                                     char const* aUserName, char const* aPassword) override;

private:
    unsigned m_dwNonceCount = 0;
};
