/*
 * Checks how a proxy record is filled, either from a host, port and type or from one "host:port"
 * text, and what two records must share to count as equal. Both Init tests are tables that build a
 * fresh record for each row, so a row can't see what an earlier one left behind. The result code
 * is checked together with the host and port that remain, which after a refusal are an empty host
 * and port 0.
 */
#include "RtHttpProxyInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef CRtHttpProxyInfo::PROXY_TYPE Type;
Type const kHttp = CRtHttpProxyInfo::HTTP_PROXY;
Type const kHttps = CRtHttpProxyInfo::HTTPS_PROXY;
Type const kSocks4 = CRtHttpProxyInfo::SOCKS4_PROXY;
Type const kSocks5 = CRtHttpProxyInfo::SOCKS5_PROXY;

TEST(HttpProxyInfoTest, InitTrimsTheHostAndTakesTheTypesDefaultPort) {
    struct Case {
        char const* m_pHost;
        unsigned short m_wPort;
        Type m_Type;
        int m_nResult;
        char const* m_pHostAfter;
        unsigned short m_wPortAfter;
    };
    // Port 0 asks for the type's default: 1080 for both SOCKS types, 80 for HTTP and also for
    // HTTPS. A given port such as 3128 wins over it. A host of blanks counts as empty, and the
    // 8080 passed with it is dropped.
    std::vector<Case> const cases = {
        {"  proxy.example  ", 0, kSocks4, RT_OK, "proxy.example", 1080},
        {"\tproxy ", 0, kSocks5, RT_OK, "proxy", 1080},
        {"  proxy.example  ", 0, kHttp, RT_OK, "proxy.example", 80},
        {"proxy", 0, kHttps, RT_OK, "proxy", 80},
        {"proxy", 3128, kSocks5, RT_OK, "proxy", 3128},
        {"   ", 8080, kHttp, RT_ERROR_INVALID_ARG, "", 0},
        {"", 8080, kHttp, RT_ERROR_INVALID_ARG, "", 0},
    };
    for (Case const& c : cases) {
        CRtHttpProxyInfo info;
        EXPECT_EQ(c.m_nResult, info.Init(c.m_pHost, c.m_wPort, c.m_Type)) << "'" << c.m_pHost << "'";
        EXPECT_EQ(c.m_pHostAfter, info.GetHostName());
        EXPECT_EQ(c.m_wPortAfter, info.GetPort());
        if (c.m_nResult == RT_OK) {
            EXPECT_EQ(c.m_Type, info.GetProxyType());
        }
    }
}

TEST(HttpProxyInfoTest, InitFromTextSplitsAtTheFirstColon) {
    struct Case {
        char const* m_pText;
        Type m_Type;
        int m_nResult;
        char const* m_pHost;
        unsigned short m_wPort;
    };
    // A missing port and an empty one after the colon both fall back to the type's default, while
    // a missing host is refused even with a valid port.
    std::vector<Case> const cases = {
        {"proxy.example:8080", kHttp, RT_OK, "proxy.example", 8080},
        {"proxy.example", kHttp, RT_OK, "proxy.example", 80},
        {"proxy.example", kSocks4, RT_OK, "proxy.example", 1080},
        {"proxy.example:", kSocks5, RT_OK, "proxy.example", 1080},
        {"proxy:12:34", kHttp, RT_OK, "proxy", 12},
        {":8080", kHttp, RT_ERROR_INVALID_ARG, "", 0},
    };
    for (Case const& c : cases) {
        CRtHttpProxyInfo info;
        EXPECT_EQ(c.m_nResult, info.Init(CRtString(c.m_pText), c.m_Type)) << c.m_pText;
        EXPECT_EQ(c.m_pHost, info.GetHostName()) << c.m_pText;
        EXPECT_EQ(c.m_wPort, info.GetPort()) << c.m_pText;
    }
}

TEST(HttpProxyInfoTest, InitForgetsTheSchemeButKeepsTheCredentials) {
    CRtHttpProxyInfo info;
    info.SetUserName("user");
    info.SetPassword("pw");
    info.SetAuthScheme("Basic");
    ASSERT_EQ(RT_OK, info.Init("proxy", 3128, kHttp));
    EXPECT_EQ("", info.GetAuthScheme());
    EXPECT_EQ("user", info.GetUserName());
    EXPECT_EQ("pw", info.GetPassword());
}

// The proxy type plays no part: a and b are equal although one is HTTP and the other SOCKS5.
// Letter case in the host does count.
TEST(HttpProxyInfoTest, EqualComparesHostBytesAndPort) {
    CRtHttpProxyInfo a, b, c, d;
    a.Init("proxy", 8080, kHttp);
    b.Init("proxy", 8080, kSocks5);
    c.Init("PROXY", 8080, kHttp);
    d.Init("proxy", 8081, kHttp);
    EXPECT_TRUE(a.Equal(a));
    EXPECT_TRUE(a.Equal(b));
    EXPECT_FALSE(a.Equal(c));
    EXPECT_FALSE(a.Equal(d));
}

}  // namespace
