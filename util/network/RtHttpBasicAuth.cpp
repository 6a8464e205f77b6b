/*
 * Turns a user name and password into the Basic credentials; the channel and the challenge only
 * decide whether there is an answer, and an empty string means there is none.
 */
#include "RtHttpBasicAuth.h"

#include "RtBase64.h"
#include "RtDebug.h"

char const* const CRtHttpBasicAuth::s_pszBasicAuth = "Basic";

CRtString CRtHttpBasicAuth::do_GenerateCredentials(IRtChannelHttpClient* aChannel, char const* aChallenge,
                                                   char const* aUserName, char const* aPassword) {
    RT_ASSERTE_RETURN(aChannel && aChallenge, CRtString());
    CRtString user(aUserName);
    // The password is never logged.
    RT_INFO_TRACE_THIS("CRtHttpBasicAuth::do_GenerateCredentials, Username=" << user);
    if (user.empty() || !RtHttpAuthStartsWith(aChallenge, s_pszBasicAuth)) return CRtString();

    CRtString plain = user + ":" + CRtString(aPassword);
    std::string encoded;
    // User "a" with password "b" encodes "a:b" and gives "Basic YTpi".
    RtBase64Encode(plain.data(), static_cast<unsigned>(plain.size()), encoded);
    return CRtString(s_pszBasicAuth) + " " + encoded;
}
