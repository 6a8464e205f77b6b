// IRtHttpAuthenticator: makes the credentials answering one HTTP authentication challenge;
// CRtHttpAuthSteps: an authenticator allowed a fixed number of credential generations.
#pragma once

#include "RtMutex.h"
#include "RtReferenceControl.h"
#include "RtString.h"

class IRtChannelHttpClient;

class IRtHttpAuthenticator : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    ~IRtHttpAuthenticator() override = default;

    // The value of the Authorization or Proxy-Authorization header; empty on failure.
    virtual CRtString GenerateCredentials(IRtChannelHttpClient* aChannel, char const* aChallenge,
                                          char const* aUserName, char const* aPassword) = 0;
    // Whether the scheme may be remembered and its credentials sent before any challenge.
    virtual bool AreCredentialsReusable() = 0;
    // Whether every step has been used.
    virtual bool HaveAuthenticateComplete() = 0;
    virtual bool AllowFirstTryWithoutUserName() = 0;
    virtual char const* GetAuthenticateScheme() = 0;
    // Steps used so far.
    virtual int GetAuthStep() = 0;

    // The text before the first blank, or the whole challenge.
    static CRtString GetSchemeFromChallenge(CRtString const& aChallenge);
    // A new authenticator (no reference taken yet) for "Basic" or "Digest", any case; null otherwise.
    static IRtHttpAuthenticator* GetAuthenticatorFromScheme(CRtString const& aScheme);
    // "Basic" or "Digest", any case.
    static bool IsKnownScheme(CRtString const& aScheme);
};

class CRtHttpAuthSteps : public IRtHttpAuthenticator {
public:
    explicit CRtHttpAuthSteps(int aSteps) : m_nTotalSteps(aSteps), m_nStepsLeft(aSteps) {}

    // Empty once every step has been used; otherwise uses a step.
    CRtString GenerateCredentials(IRtChannelHttpClient* aChannel, char const* aChallenge,
                                  char const* aUserName, char const* aPassword) override;
    bool HaveAuthenticateComplete() override { return m_nStepsLeft <= 0; }
    int GetAuthStep() override { return m_nTotalSteps - m_nStepsLeft; }

protected:
    virtual CRtString do_GenerateCredentials(IRtChannelHttpClient* aChannel, char const* aChallenge,
                                             char const* aUserName, char const* aPassword) = 0;

private:
    int m_nTotalSteps;
    int m_nStepsLeft;
};

// Whether aText begins with aPrefix, ignoring case.
bool RtHttpAuthStartsWith(char const* aText, char const* aPrefix);
