/*
 * Checks how a URL text is split into scheme, host, port and path, and how those parts are put
 * together again as a spec. The table test runs each row on a new object and compares the parts as
 * well as the rebuilt text. The remaining tests cover refused texts, the setters that make the
 * cached spec out of date, and the two forms of the host and port text.
 */
#include "RtHttpUrl.h"

#include <gtest/gtest.h>

#include "RtAutoPtr.h"

namespace {

struct CUrlCase {
    char const* m_pszText;
    char const* m_pszScheme;
    char const* m_pszHost;
    unsigned short m_wPort;
    char const* m_pszPath;
    char const* m_pszSpec;
};

class HttpUrlParse : public ::testing::TestWithParam<CUrlCase> {};

TEST_P(HttpUrlParse, PartsAndSpec) {
    CUrlCase const& c = GetParam();
    CRtAutoPtr<CRtHttpUrl> url(new CRtHttpUrl());
    ASSERT_TRUE(url->Init(c.m_pszText));
    EXPECT_EQ(c.m_pszScheme, url->GetScheme());
    EXPECT_EQ(c.m_pszHost, url->GetHostName());
    EXPECT_EQ(c.m_wPort, url->GetPort());
    EXPECT_EQ(c.m_pszPath, url->GetPath());
    EXPECT_EQ(c.m_pszSpec, url->GetAsciiSpec());
}

// The scheme is lowered but the host keeps its case, and a missing path becomes "/". Query and
// fragment stay in the path. The spec leaves out the scheme's default port, so ":80" disappears
// from an http URL while 8443 stays on an https one. Port 65617 becomes 65617 - 65536 = 81.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpUrlParse,
    ::testing::Values(CUrlCase{"HTTP://Host:8080", "http", "Host", 8080, "/", "http://Host:8080/"},
                      CUrlCase{"  http://a.b:80/p/q?x=1&y=2#frag", "http", "a.b", 80, "/p/q?x=1&y=2#frag",
                               "http://a.b/p/q?x=1&y=2#frag"},
                      CUrlCase{"https://secure.example", "https", "secure.example", 443, "/",
                               "https://secure.example/"},
                      CUrlCase{"HtTpS://h:8443/x", "https", "h", 8443, "/x", "https://h:8443/x"},
                      // A colon with nothing after it, and port 0, give the default.
                      CUrlCase{"http://h:/", "http", "h", 80, "/", "http://h/"},
                      CUrlCase{"http://h:0/z", "http", "h", 80, "/z", "http://h/z"},
                      // Ports are cut to 16 bits.
                      CUrlCase{"http://h:65617/", "http", "h", 81, "/", "http://h:81/"},
                      CUrlCase{"file:///tmp/a.txt", "file", "", 0, "/tmp/a.txt", "file:///tmp/a.txt"}));

TEST(HttpUrl, RefusesBadTexts) {
    for (char const* text :
         {"", "   ", "http://:80/x", "http://", "ftp://h/", "http:/h/", "mailto:x@y", "h/x"}) {
        CRtAutoPtr<CRtHttpUrl> url(new CRtHttpUrl());
        EXPECT_FALSE(url->Init(text)) << text;
    }
}

TEST(HttpUrl, SettersEmptyTheCachedSpec) {
    CRtAutoPtr<CRtHttpUrl> url(new CRtHttpUrl());
    ASSERT_TRUE(url->Init("http://h/a"));
    // Each read of the spec fills the cache before the next setter runs, so a setter that left it
    // alone would show the old text here.
    EXPECT_EQ("http://h/a", url->GetAsciiSpec());
    url->SetPort(8000);
    EXPECT_EQ("http://h:8000/a", url->GetAsciiSpec());
    url->SetPath("");
    EXPECT_EQ("http://h:8000/", url->GetAsciiSpec());
    url->SetPath("rel");
    EXPECT_EQ("http://h:8000/rel", url->GetAsciiSpec());
    // A name without a port puts the default back, so 8000 disappears from the spec. The refused
    // calls below leave the host as it was.
    EXPECT_TRUE(url->SetNameAndPort("other"));
    EXPECT_EQ("http://other/rel", url->GetAsciiSpec());
    EXPECT_FALSE(url->SetNameAndPort(""));
    EXPECT_FALSE(url->SetNameAndPort(":81"));
    EXPECT_EQ("other", url->GetHostName());
}

TEST(HttpUrl, NameAndPort) {
    CRtAutoPtr<CRtHttpUrl> url(new CRtHttpUrl());
    ASSERT_TRUE(url->Init("http://h/"));
    // Argument 0 leaves out a default port, whereas 1 prints it even then.
    EXPECT_EQ("h", url->GetNameAndPort(0));
    EXPECT_EQ("h:80", url->GetNameAndPort(1));
    url->SetPort(81);
    EXPECT_EQ("h:81", url->GetNameAndPort(0));
    EXPECT_EQ(80, url->GetDefaultPort());
}

}  // namespace
