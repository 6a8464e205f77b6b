// Test kit of the site web access: the captured log with the site cipher key in its settings file,
// the scripted site peer, the moved main worker thread, and the key and IV the peers decipher with.
#pragma once

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <string>
#include <vector>

#include "IHttpClient.h"
#include "LogCapture.h"
#include "MainThread.h"
#include "PyHttpPeer.h"
#include "TestSupport.h"
#include "WebAccessBase.h"

namespace webtest {

char const kTestKey[] = "0123456789abcdef0123456789ABCDEF";
char const kTestIvHex[] = "c7e10a953fd268b4e5a07c19d24f86b3";

struct CResponse {
    int m_nAction;
    int m_nResult;
    std::string m_strAnswer;
};

// A request-layer client that records every answer handed to it; lives on the main worker thread.
class CTestWebAccess : public CWebAccessBase {
public:
    int OnHttpResponse(tagHttpRequest* aRequest, CRtString const& aAnswer) override {
        m_Responses.push_back({aRequest->m_nAction, aRequest->m_nResult, aAnswer});
        return aRequest->m_nResult;
    }
    CRtString GetActionFile(int aAction) override { return aAction == 1 ? "siteInfo.xml" : ""; }
    using CWebAccessBase::DecryptField;
    using CWebAccessBase::EncryptField;

    std::vector<CResponse> m_Responses;
};

// Writes the settings file with this key line (none when empty).
inline void WriteKeySetting(rttest::CLogCapture const& aLog, std::string const& aKey) {
    std::string const conf = aLog.Home() + "/conf";
    rttest::WriteFile(conf + "/qxnor.ini", aKey.empty() ? "[WEB]\n" : "[WEB]\nSITE_AES_KEY=" + aKey + "\n");
}

// The CAS's answer: success only for this user and password, deciphered as the site does.
inline rttest::CPyHttpAnswer CasAnswer(std::string const& aUser, std::string const& aPassword,
                                       std::string const& aSuccess, std::string const& aFailure) {
    rttest::CPyHttpAnswer cas;
    cas.m_bCas = true;
    cas.m_strCasKey = kTestKey;
    cas.m_strCasIvHex = kTestIvHex;
    cas.m_strCasUser = aUser;
    cas.m_strCasPassword = aPassword;
    cas.m_strCasSuccess = aSuccess;
    cas.m_strCasFailure = aFailure;
    return cas;
}

class WebPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rttest::CPyHttpPeer::IsInstalled()) << "python3 is not installed";
        WriteKeySetting(m_Log, kTestKey);
        ASSERT_TRUE(m_Peer.Start()) << m_Peer.Log();
    }
    void TearDown() override {
        // The cipher's per-thread state of libcrypto goes with the main worker thread's work.
        rttest::RunOnMain([] {
            IHttpClient::Destroy();
            OPENSSL_thread_stop();
        });
    }

    // Every secret of the test is absent from the log.
    void ExpectLogFree(std::initializer_list<std::string> aSecrets) {
        std::string const log = m_Log.Text();
        for (std::string const& secret : aSecrets) EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    }

    rttest::CLogCapture m_Log;
    rttest::CPyHttpPeer m_Peer;
};

}  // namespace webtest
