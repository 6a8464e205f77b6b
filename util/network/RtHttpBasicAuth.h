// CRtHttpBasicAuth: credentials of the Basic scheme, "Basic" and Base64 of "user:password".
#pragma once

#include "RtHttpAuthenticator.h"

class CRtHttpBasicAuth : public CRtHttpAuthSteps {
public:
    static char const* const s_pszBasicAuth;

    CRtHttpBasicAuth() : CRtHttpAuthSteps(1) {}

    // The result depends only on user name and password, not on method, path or challenge
    // parameters, so the same string fits later requests.
    bool AreCredentialsReusable() override { return true; }
    // Without a user name do_GenerateCredentials returns an empty string.
    bool AllowFirstTryWithoutUserName() override { return false; }
    char const* GetAuthenticateScheme() override { return s_pszBasicAuth; }

protected:
    CRtString do_GenerateCredentials(IRtChannelHttpClient* aChannel, char const* aChallenge,
                                     char const* aUserName, char const* aPassword) override;
};
