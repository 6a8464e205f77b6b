/*
 * Picks the authenticator for a challenge's scheme, Basic or Digest, and limits how often it may
 * produce credentials. The scheme is cut from the challenge, then matched without regard to case.
 */
#include "RtHttpAuthenticator.h"

#include <string.h>
#include <strings.h>

#include "RtDebug.h"
#include "RtHttpBasicAuth.h"
#include "RtHttpDigestAuth.h"

bool RtHttpAuthStartsWith(char const* aText, char const* aPrefix) {
    return ::strncasecmp(aText, aPrefix, ::strlen(aPrefix)) == 0;
}

CRtString IRtHttpAuthenticator::GetSchemeFromChallenge(CRtString const& aChallenge) {
    // "Digest realm=x" has its blank at 6 and gives "Digest"; without a blank, find returns npos
    // and substr takes everything.
    return aChallenge.substr(0, aChallenge.find(' '));
}

bool IRtHttpAuthenticator::IsKnownScheme(CRtString const& aScheme) {
    return ::strcasecmp(aScheme.c_str(), CRtHttpBasicAuth::s_pszBasicAuth) == 0 ||
           ::strcasecmp(aScheme.c_str(), CRtHttpDigestAuth::s_pszDigestAuth) == 0;
}

IRtHttpAuthenticator* IRtHttpAuthenticator::GetAuthenticatorFromScheme(CRtString const& aScheme) {
    if (::strcasecmp(aScheme.c_str(), CRtHttpBasicAuth::s_pszBasicAuth) == 0) {
        RT_INFO_TRACE("IRtHttpAuthenticator::GetAuthenticatorFromScheme, Basic");
        return new CRtHttpBasicAuth();
    }
    if (::strcasecmp(aScheme.c_str(), CRtHttpDigestAuth::s_pszDigestAuth) == 0) {
        RT_INFO_TRACE("IRtHttpAuthenticator::GetAuthenticatorFromScheme, Digest");
        return new CRtHttpDigestAuth();
    }
    return nullptr;
}

CRtString CRtHttpAuthSteps::GenerateCredentials(IRtChannelHttpClient* aChannel, char const* aChallenge,
                                                char const* aUserName, char const* aPassword) {
    RT_ASSERTE_RETURN(!HaveAuthenticateComplete(), CRtString());
    CRtString credentials = do_GenerateCredentials(aChannel, aChallenge, aUserName, aPassword);
    // A step is spent even when the result is empty. With one step, the first call leaves 0 and
    // the second returns empty without reaching do_GenerateCredentials, which itself sees
    // GetAuthStep before the count moves.
    --m_nStepsLeft;
    return credentials;
}
