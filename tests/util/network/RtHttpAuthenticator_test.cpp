/*
 * Checks how Basic and Digest credentials are made from a server's challenge, first against fixed
 * expected strings and then against a running apache. A fake channel supplies the URL and method,
 * a pinned client nonce makes the digest repeatable, and Generate or Digest runs one new
 * authenticator per challenge, because an authenticator answers just once. Unusable input shows up
 * as an empty credentials string, so the tests compare with "" instead of an error code. The last
 * part fetches a real challenge over a socket, answers it and sends the request again.
 */
#include "RtHttpAuthenticator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AcceptorPeers.h"
#include "ApachePeer.h"
#include "LogCapture.h"
#include "RawHttpPeer.h"
#include "RtAutoPtr.h"
#include "RtChannelHttpInterface.h"
#include "RtHttpBasicAuth.h"
#include "RtHttpDigestAuth.h"
#include "RtHttpUrl.h"
#include "TcpPeer.h"

namespace {

// The two things an authenticator asks of its channel: the URL and the request method.
class CFakeChannel : public IRtChannelHttpClient {
public:
    // A null aUrl leaves m_pUrl empty, so GetUrl fails; an empty aMethod makes GetRequestMethod
    // fail. The tests use both to stand for a channel that cannot answer.
    CFakeChannel(char const* aUrl, char const* aMethod) : m_strMethod(aMethod) {
        if (aUrl) {
            m_pUrl = new CRtHttpUrl();
            EXPECT_TRUE(m_pUrl->Init(aUrl));
        }
    }

    // References are not counted: the tests keep the channel on the stack, so releasing one must
    // not delete it.
    unsigned AddReference() override { return 1; }
    unsigned ReleaseReference() override { return 1; }
    int OpenWithSink(IRtTransportSink*) override { return RT_ERROR_NOT_IMPLEMENTED; }
    IRtTransportSink* GetSink() override { return nullptr; }
    using IRtTransport::SendData;
    int SendData(CRtMessageBlock&, int, int, DataPriority, int) override { return RT_ERROR_NOT_IMPLEMENTED; }
    int SetOption(unsigned, void*) override { return RT_ERROR_NOT_IMPLEMENTED; }
    int GetOption(unsigned, void*) override { return RT_ERROR_NOT_IMPLEMENTED; }
    int Disconnect(int) override { return RT_OK; }
    int AsyncOpen(IRtChannelSink*) override { return RT_ERROR_NOT_IMPLEMENTED; }
    int GetUrl(CRtHttpUrl*& aUrl) override {
        aUrl = m_pUrl.Get();
        if (!aUrl) return RT_ERROR_NOT_INITIALIZED;
        // The caller receives a reference of its own and has to release it; m_pUrl keeps the
        // channel's.
        aUrl->AddReference();
        return RT_OK;
    }
    int SetOrAddRequestHeader(CRtString const&, CRtString const&) override { return RT_OK; }
    int SetRequestMethod(CRtString const&) override { return RT_OK; }
    int SetPath(CRtString const&) override { return RT_OK; }
    int GetRequestMethod(CRtString& aMethod) override {
        if (m_strMethod.empty()) return RT_ERROR_FAILURE;
        aMethod = m_strMethod;
        return RT_OK;
    }
    int GetResponseStatus(int&) override { return RT_ERROR_FAILURE; }
    int GetResponseHeader(CRtString const&, CRtString&) override { return RT_ERROR_FAILURE; }

private:
    CRtAutoPtr<CRtHttpUrl> m_pUrl;
    CRtString m_strMethod;
};

// Pins the client nonce for the duration of a test.
class CPinnedCnonce {
public:
    explicit CPinnedCnonce(char const* aCnonce) {
        // The lambda below captures nothing, so the value travels through a static. Pins therefore
        // do not nest: a second one overwrites the value, and the first destructor to run restores
        // the default source for both.
        s_pszCnonce = aCnonce;
        CRtHttpDigestAuth::SetCnonceSource([] { return CRtString(s_pszCnonce); });
    }
    ~CPinnedCnonce() { CRtHttpDigestAuth::SetCnonceSource(nullptr); }

private:
    static char const* s_pszCnonce;
};
char const* CPinnedCnonce::s_pszCnonce = "";

std::string Generate(IRtHttpAuthenticator* aAuth, IRtChannelHttpClient* aChannel, char const* aChallenge,
                     char const* aUser, char const* aPassword) {
    // Holds the newly created authenticator for the length of the call. The returned string is
    // built before hold lets go, so it does not depend on the authenticator afterwards.
    CRtAutoPtr<IRtHttpAuthenticator> hold(aAuth);
    return aAuth->GenerateCredentials(aChannel, aChallenge, aUser, aPassword);
}

// The default arguments are the user, password, URL and method of the RFC 2617 example, so a test
// names just what it varies.
std::string Digest(char const* aChallenge, char const* aUser = "Mufasa", char const* aPassword = "Circle Of Life",
                   char const* aUrl = "http://host.com/dir/index.html", char const* aMethod = "GET") {
    CFakeChannel channel(aUrl, aMethod);
    return Generate(new CRtHttpDigestAuth(), &channel, aChallenge, aUser, aPassword);
}

// Offers both auth and auth-int; the expected answers pick auth.
char const* const kRfc2617Challenge =
    "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

// A scheme has to match as a whole word: "Digestx" is too long and "Basi" too short, and both are
// refused, while "DIGEST" gives the canonical "Digest".
TEST(HttpAuthenticatorTest, SchemesAreFoundCaseInsensitivelyAndWhole) {
    EXPECT_EQ("Digest", IRtHttpAuthenticator::GetSchemeFromChallenge("Digest realm=\"x\""));
    EXPECT_EQ("Basic", IRtHttpAuthenticator::GetSchemeFromChallenge("Basic"));
    EXPECT_EQ("", IRtHttpAuthenticator::GetSchemeFromChallenge(""));

    struct Case {
        char const* m_pScheme;
        char const* m_pExpected;  // null: no authenticator
    };
    std::vector<Case> const cases = {{"Basic", "Basic"},   {"basic", "Basic"},   {"DIGEST", "Digest"},
                                     {"Digest", "Digest"}, {"Digestx", nullptr}, {"Basi", nullptr},
                                     {"NTLM", nullptr},    {"", nullptr}};
    for (Case const& c : cases) {
        CRtAutoPtr<IRtHttpAuthenticator> auth(IRtHttpAuthenticator::GetAuthenticatorFromScheme(c.m_pScheme));
        // IsKnownScheme and the factory have to agree, since a caller may ask one before using the
        // other.
        EXPECT_EQ(c.m_pExpected != nullptr, IRtHttpAuthenticator::IsKnownScheme(c.m_pScheme)) << c.m_pScheme;
        if (!c.m_pExpected) {
            EXPECT_EQ(nullptr, auth.Get()) << c.m_pScheme;
            continue;
        }
        ASSERT_NE(nullptr, auth.Get()) << c.m_pScheme;
        EXPECT_STREQ(c.m_pExpected, auth->GetAuthenticateScheme());
        // A fresh authenticator stands at step 0 and is not complete;
        // EachAuthenticatorAnswersOneChallengeOnly follows the move to step 1.
        EXPECT_EQ(0, auth->GetAuthStep());
        EXPECT_FALSE(auth->HaveAuthenticateComplete());
        EXPECT_FALSE(auth->AllowFirstTryWithoutUserName());
        // Only Basic credentials may be sent again before a challenge.
        EXPECT_EQ(std::string(c.m_pExpected) == "Basic", auth->AreCredentialsReusable());
    }
}

// The text to encode is user, colon, password. An empty password still leaves the colon, but an
// empty user or a challenge of another scheme gives no credentials.
TEST(HttpAuthenticatorTest, BasicEncodesUserColonPassword) {
    CFakeChannel channel("http://example.com/", "GET");
    struct Case {
        char const* m_pChallenge;
        char const* m_pUser;
        char const* m_pPassword;
        char const* m_pExpected;
    };
    std::vector<Case> const cases = {
        // RFC 7617 section 2.
        {"Basic realm=\"WallyWorld\"", "Aladdin", "open sesame", "Basic QWgmTVQrizupeAZnTFYvy4DjXS=="},
        {"basic realm=x", "Aladdin", "open sesame", "Basic QWgmTVQrizupeAZnTFYvy4DjXS=="},
        // No password: nothing after the colon.
        {"Basic realm=x", "user", "", "Basic dXNlcjo="},
        {"Basic realm=x", "", "secret", ""},
        {"Digest realm=x", "user", "secret", ""},
    };
    // Each row needs a new authenticator, because a used one would return an empty string whatever
    // the challenge.
    for (Case const& c : cases)
        EXPECT_EQ(c.m_pExpected, Generate(new CRtHttpBasicAuth(), &channel, c.m_pChallenge, c.m_pUser, c.m_pPassword))
            << c.m_pChallenge << " / " << c.m_pUser;
    // A missing channel or challenge is answered with an empty string, even though user and
    // password are usable.
    EXPECT_EQ("", Generate(new CRtHttpBasicAuth(), nullptr, "Basic realm=x", "user", "pw"));
    EXPECT_EQ("", Generate(new CRtHttpBasicAuth(), &channel, nullptr, "user", "pw"));
}

TEST(HttpAuthenticatorTest, EachAuthenticatorAnswersOneChallengeOnly) {
    CFakeChannel channel("http://example.com/", "GET");
    // The casts give both list elements one type; a braced list of two different pointer types
    // could not be deduced.
    for (IRtHttpAuthenticator* pAuth : {static_cast<IRtHttpAuthenticator*>(new CRtHttpBasicAuth()),
                                        static_cast<IRtHttpAuthenticator*>(new CRtHttpDigestAuth())}) {
        CRtAutoPtr<IRtHttpAuthenticator> auth(pAuth);
        // One challenge text serves both schemes: Digest needs the nonce, and Basic still answers
        // with the extra parameter present.
        std::string challenge = std::string(auth->GetAuthenticateScheme()) + " realm=\"r\", nonce=\"n\"";
        EXPECT_NE("", std::string(auth->GenerateCredentials(&channel, challenge.c_str(), "user", "pw")));
        EXPECT_TRUE(auth->HaveAuthenticateComplete());
        EXPECT_EQ(1, auth->GetAuthStep());
        // The second call gets the same good input and still yields nothing, with the step left at
        // 1. A caller whose credentials were refused therefore cannot loop on the same object.
        EXPECT_EQ("", std::string(auth->GenerateCredentials(&channel, challenge.c_str(), "user", "pw")));
        EXPECT_EQ(1, auth->GetAuthStep());
    }
}

// RFC 2617 section 3.5, with the parameters in the order this client writes them.
TEST(HttpAuthenticatorTest, DigestMatchesTheRfc2617Example) {
    // The client nonce is part of the hashed text, so the published response value can be reached
    // only with the example's own nonce.
    CPinnedCnonce cnonce("0a4f113b");
    // With qop, response = MD5(HA1:nonce:nc:cnonce:qop:HA2), where HA1 = MD5(user:realm:password)
    // and HA2 = MD5(method:uri). The comparison also fixes the quoting: qop and nc are written
    // bare, the other parameters in quotes. No algorithm is written, because the challenge names
    // none.
    EXPECT_EQ(
        "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
        "uri=\"/dir/index.html\", response=\"6629fae49393a05397450978507c4ef1\", "
        "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", qop=auth, nc=00000001, cnonce=\"0a4f113b\"",
        Digest(kRfc2617Challenge));
}

// RFC 7616 section 3.9.1, the MD5 example: a named algorithm is echoed.
TEST(HttpAuthenticatorTest, DigestMatchesTheRfc7616Md5Example) {
    CPinnedCnonce cnonce("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
    char const* challenge =
        "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=MD5, "
        "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
        "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
    // The password is passed explicitly because this example spells it with a lower-case "of",
    // unlike the default argument; the hash depends on that letter. The named algorithm appears
    // between uri and response.
    EXPECT_EQ(
        "Digest username=\"Mufasa\", realm=\"http-auth@example.org\", "
        "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", uri=\"/dir/index.html\", algorithm=MD5, "
        "response=\"8ca523f5e9506fed4657c9700eebdbec\", opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\", "
        "qop=auth, nc=00000001, cnonce=\"f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ\"",
        Digest(challenge, "Mufasa", "Circle of Life"));
}

TEST(HttpAuthenticatorTest, DigestVariants) {
    CPinnedCnonce cnonce("0a4f113b");
    struct Case {
        char const* m_pName;
        char const* m_pChallenge;
        char const* m_pExpected;
    };
    // The first two rows expect the same response value, which shows that an unsupported qop is
    // treated exactly like a missing one. The MD5-sess row also shows that the algorithm is echoed
    // in canonical spelling, not as the server wrote it. The last three rows give no credentials
    // at all.
    std::vector<Case> const cases = {
        // No qop: response = MD5(HA1:nonce:HA2), and no qop, nc or cnonce.
        {"no qop", "Digest realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"",
         "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
         "uri=\"/dir/index.html\", response=\"670fd8c2df070c60b045671b8b24ff02\""},
        // auth-int alone is not offered: answered without quality of protection.
        {"auth-int only",
         "Digest realm=\"testrealm@host.com\", qop=\"auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"",
         "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
         "uri=\"/dir/index.html\", response=\"670fd8c2df070c60b045671b8b24ff02\""},
        // MD5-sess hashes the raw 16 bytes of MD5(user:realm:password), then ":nonce:cnonce".
        {"MD5-sess",
         "Digest realm=\"testrealm@host.com\", qop=auth, algorithm=md5-sess, "
         "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\"",
         "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
         "uri=\"/dir/index.html\", algorithm=MD5-sess, response=\"68c13aa36c0e5ab2e1e1e684dacc873b\", qop=auth, "
         "nc=00000001, cnonce=\"0a4f113b\""},
        {"other algorithm", "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", ""},
        {"Basic challenge", "Basic realm=\"r\"", ""},
        // The realm runs to the next quote; "n" then starts a name that never ends.
        {"malformed", "Digest realm=\"r, nonce=\"n", ""},
    };
    for (Case const& c : cases) EXPECT_EQ(c.m_pExpected, Digest(c.m_pChallenge)) << c.m_pName;

    // Three inputs that each stop the answer although the challenge is good: an empty user, a
    // channel without a URL, and a channel without a method.
    EXPECT_EQ("", Digest(kRfc2617Challenge, ""));
    EXPECT_EQ("", Digest(kRfc2617Challenge, "Mufasa", "pw", nullptr));
    EXPECT_EQ("", Digest(kRfc2617Challenge, "Mufasa", "pw", "http://host.com/", ""));
    // The digest URI is the URL's path with its query.
    std::string withQuery = Digest(kRfc2617Challenge, "Mufasa", "pw", "http://host.com/a/b?x=1&y=2");
    // The server hashes the request target it received, so leaving out "?x=1&y=2" would give a
    // different HA2 and a refused request.
    EXPECT_NE(std::string::npos, withQuery.find("uri=\"/a/b?x=1&y=2\"")) << withQuery;
}

// Parameters may be separated by commas, blanks or tabs, and their names match in any case. A bare
// scheme or an empty text is a valid challenge without parameters, but a name without a value or a
// quote that never closes is an error.
TEST(HttpAuthenticatorTest, ParseChallengeStopsAtTheEndOfTheText) {
    struct Case {
        char const* m_pChallenge;
        bool m_bOk;
        char const* m_pRealm;
        char const* m_pNonce;
        char const* m_pOpaque;
        int m_nAlgorithm;
        int m_nQop;
    };
    // The algorithm result is a set of bits. ALGORITHM_MD5 alone means none was named,
    // ALGORITHM_NAMED with a second bit means a supported one was, and ALGORITHM_NAMED alone means
    // an unsupported one. SHA-256 thus parses successfully, and DigestVariants shows that
    // credentials are refused for it later.
    int const named = CRtHttpDigestAuth::ALGORITHM_NAMED;
    int const md5 = CRtHttpDigestAuth::ALGORITHM_MD5;
    int const sess = CRtHttpDigestAuth::ALGORITHM_MD5_SESS;
    // The qop result is a set of bits too: "auth,auth-int" sets both, "auth auth" sets one, and
    // "authx" sets none because words are compared whole.
    int const auth = CRtHttpDigestAuth::QOP_AUTH;
    int const authInt = CRtHttpDigestAuth::QOP_AUTH_INT;
    std::vector<Case> const cases = {
        {"Digest", true, "", "", "", md5, 0},
        {"", true, "", "", "", md5, 0},
        {"Digest ", true, "", "", "", md5, 0},
        {"Digest realm", false, "", "", "", md5, 0},
        {"Digest realm =  ", false, "", "", "", md5, 0},
        {"Digest realm=\"abc", false, "abc", "", "", md5, 0},
        {"Digest  , realm=abc,nonce=\"n 1\"\t opaque=o", true, "abc", "n 1", "o", md5, 0},
        {"Digest REALM=\"R\", Nonce=N, OPAQUE=\"\"", true, "R", "N", "", md5, 0},
        {"Digest domain=\"/x\", stale=false, realm=r", true, "r", "", "", md5, 0},
        {"Digest algorithm=MD5-sess", true, "", "", "", named | sess, 0},
        {"Digest algorithm=\"md5\"", true, "", "", "", named | md5, 0},
        {"Digest algorithm=SHA-256", true, "", "", "", named, 0},
        {"Digest qop=\"auth,auth-int\"", true, "", "", "", md5, auth | authInt},
        {"Digest qop=\"auth auth\"", true, "", "", "", md5, auth},
        {"Digest qop=auth-int", true, "", "", "", md5, authInt},
        {"Digest qop=\"authx\"", true, "", "", "", md5, 0},
    };
    for (Case const& c : cases) {
        CRtString realm, nonce, opaque;
        // Starting at -1, a value no row expects, shows that ParseChallenge sets both results even
        // when the challenge names neither.
        int algorithm = -1, qop = -1;
        bool ok = CRtHttpDigestAuth::ParseChallenge(c.m_pChallenge, realm, nonce, opaque, algorithm, qop);
        EXPECT_EQ(c.m_bOk, ok) << c.m_pChallenge;
        // A refused challenge promises nothing about its outputs, so they are compared on success
        // alone.
        if (!c.m_bOk) continue;
        EXPECT_EQ(c.m_pRealm, realm) << c.m_pChallenge;
        EXPECT_EQ(c.m_pNonce, nonce) << c.m_pChallenge;
        EXPECT_EQ(c.m_pOpaque, opaque) << c.m_pChallenge;
        EXPECT_EQ(c.m_nAlgorithm, algorithm) << c.m_pChallenge;
        EXPECT_EQ(c.m_nQop, qop) << c.m_pChallenge;
    }
}

// The digit f must not occur. The loop gathers 50 * 16 = 800 characters; if f were as likely as
// the other digits, the chance of missing it in all 800 would be (15/16)^800, far below one in a
// billion billion, so a pass is not luck.
TEST(HttpAuthenticatorTest, RandomClientNonceUsesTheFifteenFirstHexDigits) {
    std::string seen;
    for (int i = 0; i < 50; ++i) {
        CRtString cnonce = CRtHttpDigestAuth::MakeRandomCnonce();
        ASSERT_EQ(16u, cnonce.size());
        seen += cnonce;
    }
    EXPECT_EQ(std::string::npos, seen.find_first_not_of("0123456789abcde")) << seen;
    // Two sets of credentials differ in their client nonce.
    EXPECT_NE(CRtHttpDigestAuth::MakeRandomCnonce(), CRtHttpDigestAuth::MakeRandomCnonce());
}

TEST(HttpAuthenticatorTest, PasswordsNeverReachTheLog) {
    // Created before the authenticators run, so that their log lines are captured.
    rttest::CLogCapture log;
    // Pinning makes the digest response a known value, which the search at the end can then look
    // for.
    CPinnedCnonce cnonce("0a4f113b");
    CFakeChannel channel("http://host.com/dir/index.html", "GET");
    std::string basic = Generate(new CRtHttpBasicAuth(), &channel, "Basic realm=x", "Aladdin", "open sesame");
    std::string digest = Digest(kRfc2617Challenge, "Mufasa", "Circle Of Life");
    // Without credentials there would be nothing to leak and the search below would prove nothing.
    ASSERT_NE("", basic);
    ASSERT_NE("", digest);
    std::string text = log.Text();
    // Finding the user names shows that the capture saw both code paths; otherwise an empty log
    // would pass too.
    EXPECT_NE(std::string::npos, text.find("CRtHttpBasicAuth::do_GenerateCredentials, Username=Aladdin"));
    EXPECT_NE(std::string::npos, text.find("CRtHttpDigestAuth::do_GenerateCredentials, Username=Mufasa"));
    // The encoded Basic value counts as a secret because Base64 can be reversed to the password.
    // The digest response is checked as well.
    for (char const* secret : {"open sesame", "Circle Of Life", "QWgmTVQrizupeAZnTFYvy4DjXS==",
                               "6629fae49393a05397450978507c4ef1"})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
}

// One request on a fresh connection to 127.0.0.1:aPort; the whole response, or empty.
std::string Ask(unsigned short aPort, std::string const& aTarget, std::string const& aAuthorization) {
    int fd = rttest::ConnectTcp(aPort);
    if (fd == -1) return std::string();
    // Connection: close tells the server that nothing follows on this connection, since each call
    // opens a new one.
    std::string request = "GET " + aTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!aAuthorization.empty()) request += "Authorization: " + aAuthorization + "\r\n";
    // The extra CR LF is the blank line that ends the request head; a failed write gives an empty
    // response.
    std::string response = rttest::WriteAll(fd, request + "\r\n") ? rttest::ReadHttpMessage(fd) : std::string();
    ::close(fd);
    return response;
}

std::string HeaderValue(std::string const& aResponse, std::string const& aName) {
    // The leading CR LF ties the match to the start of a header line, so the name inside another
    // value is not taken. The name is compared case-sensitively, and the first match wins.
    size_t pos = aResponse.find("\r\n" + aName + ": ");
    if (pos == std::string::npos) return std::string();
    // Skips CR LF, the name, the colon and the blank: for WWW-Authenticate 2 + 16 + 2 = 20
    // characters.
    pos += aName.size() + 4;
    // If no CR LF follows, npos - pos is still a huge count, which substr cuts to the rest of the
    // text.
    return aResponse.substr(pos, aResponse.find("\r\n", pos) - pos);
}

// An origin server's Digest challenge, answered as the client channel would, against apache's
// mod_auth_digest (MD5 with qop "auth"; the random client nonce).
TEST(HttpAuthenticatorTest, DigestCredentialsAreAcceptedByApache) {
    ASSERT_TRUE(rttest::CApachePeer::IsInstalled()) << "apache2 is not installed";
    rttest::CApachePeer apache;
    ASSERT_TRUE(apache.Start("tester", "s3cret")) << apache.ErrorLog();
    apache.AddFile("private/index.html", "secret page\n");
    std::string const base = "http://127.0.0.1:" + std::to_string(apache.Port());

    struct Case {
        char const* m_pTarget;
        char const* m_pPassword;
        bool m_bAccepted;
    };
    std::vector<Case> const cases = {
        {"/private/index.html", "s3cret", true},
        {"/private/index.html?x=1&y=2", "s3cret", true},
        {"/private/index.html", "wrong", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.m_pTarget) + " " + c.m_pPassword);
        // The first request carries no credentials; its purpose is to draw a challenge with a
        // nonce from this server.
        std::string challenge = HeaderValue(Ask(apache.Port(), c.m_pTarget, std::string()), "WWW-Authenticate");
        // find returns 0 just when the value starts with the scheme; a missing header gives an
        // empty value and npos, which stops the test.
        ASSERT_EQ(0u, challenge.find("Digest ")) << apache.ErrorLog();
        // The channel's URL has to carry the same target as the request line, because the server
        // checks the digest's uri against it.
        CFakeChannel channel((base + c.m_pTarget).c_str(), "GET");
        std::string credentials =
            Generate(new CRtHttpDigestAuth(), &channel, challenge.c_str(), "tester", c.m_pPassword);
        // A wrong password still produces well-formed credentials; the server is the one to tell
        // them apart.
        ASSERT_NE("", credentials);
        std::string response = Ask(apache.Port(), c.m_pTarget, credentials);
        if (c.m_bAccepted) {
            EXPECT_EQ(0u, response.find("HTTP/1.1 200 ")) << response << apache.ErrorLog();
            EXPECT_NE(std::string::npos, response.find("secret page"));
        } else {
            EXPECT_EQ(0u, response.find("HTTP/1.1 401 ")) << response;
        }
    }
}

}  // namespace
