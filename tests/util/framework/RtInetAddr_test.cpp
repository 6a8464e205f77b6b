/*
 * Pins down how an internet address object is set from text, from bytes and by name lookup, and
 * what it holds after a refused setting. Helpers build the expected sockaddr_in on their own and
 * compare it byte by byte before asking the accessors. Many tests start from a filled address, so
 * that a field wrongly kept or wrongly cleared shows up. The lookup test sets a name, waits for
 * the DNS manager to finish, then sets it again to be served from the cache.
 */
#include "RtInetAddr.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <future>
#include <string>

#include "RtDefines.h"
#include "RtDnsManager.h"
#include "RtLog.h"
#include "RtThreadManager.h"
#include "TestSupport.h"

namespace {

// Network-order address from its four bytes, without assuming the host's byte order.
unsigned int Ip(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    unsigned char bytes[4] = {a, b, c, d};
    unsigned int ip;
    // Copying the bytes in memory order gives network order on any host, where shifting would
    // depend on the byte order.
    memcpy(&ip, bytes, sizeof(ip));
    return ip;
}

// The exact socket address the calls must be given: family, port, address, zero padding.
sockaddr_in SockAddr(unsigned int aIp, unsigned short aPort) {
    sockaddr_in expected;
    // The comparison in ExpectSockAddr covers the padding as well, so leftover stack bytes would
    // make it fail.
    memset(&expected, 0, sizeof(expected));
    expected.sin_family = AF_INET;
    expected.sin_port = htons(aPort);
    expected.sin_addr.s_addr = aIp;
    return expected;
}

void ExpectSockAddr(CRtInetAddr const& aAddr, unsigned int aIp, unsigned short aPort) {
    sockaddr_in expected = SockAddr(aIp, aPort);
    // Stops the helper before the memcmp if the sizes differ.
    ASSERT_EQ(static_cast<int>(sizeof(expected)), aAddr.GetSize());
    EXPECT_EQ(0, memcmp(&expected, aAddr.GetPtr(), sizeof(expected)))
        << aAddr.GetIpDisplayName() << ":" << aAddr.GetPort();
    EXPECT_EQ(aIp, aAddr.GetIpAddrInNetworkOrder());
    EXPECT_EQ(aPort, aAddr.GetPort());
}

// A resolved address keeps no host name, so an empty name is part of the check.
void ExpectResolved(CRtInetAddr const& aAddr, unsigned int aIp, unsigned short aPort) {
    ExpectSockAddr(aAddr, aIp, aPort);
    EXPECT_TRUE(aAddr.IsResolved());
    EXPECT_EQ("", aAddr.GetHostName());
}

// The address is in network order, the port in host order.
struct TextCase {
    char const* text;
    unsigned int ip;
    unsigned short port;
};
// Lets the test framework print the text of a failing case instead of its raw bytes.
std::ostream& operator<<(std::ostream& aOut, TextCase const& aCase) {
    return aOut << aCase.text;
}

class RtInetAddrTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RtInetAddrTextTest, HostBeforeTheColonAndPortAfterIt) {
    CRtInetAddr addr("1.1.1.1:1");
    EXPECT_EQ(RT_OK, addr.Set(GetParam().text));
    ExpectResolved(addr, GetParam().ip, GetParam().port);
}

// An empty part becomes 0, and the port number ends at the first character that is no digit, so
// "12ab" gives 12. The last case ends up as 70000 - 65536 = 4464.
INSTANTIATE_TEST_SUITE_P(Texts, RtInetAddrTextTest,
                         ::testing::Values(TextCase{"10.0.0.5:8080", Ip(10, 0, 0, 5), 8080},
                                           TextCase{":8080", 0, 8080},
                                           TextCase{"10.0.0.5:", Ip(10, 0, 0, 5), 0},
                                           TextCase{"10.0.0.5:12ab", Ip(10, 0, 0, 5), 12},
                                           // The number is cut to 16 bits.
                                           TextCase{"10.0.0.5:70000", Ip(10, 0, 0, 5), 70000 - 65536}));

TEST(RtInetAddrTest, NullOrEmptyHostIsTheAnyAddress) {
    CRtInetAddr byDefault;
    ExpectResolved(byDefault, 0, 0);
    ExpectResolved(CRtInetAddr::s_rtInetAddrNull, 0, 0);
    EXPECT_EQ("0.0.0.0", byDefault.GetIpDisplayName());

    for (char const* host : {static_cast<char const*>(nullptr), ""}) {
        CRtInetAddr addr("10.0.0.5:8080");
        EXPECT_EQ(RT_OK, addr.Set(host, 0));
        ExpectResolved(addr, 0, 0);
    }
}

TEST(RtInetAddrTest, RefusedTextsLeaveTheAddressAsItWas) {
    // A host of 256 characters tests the edge of the length limit and 300 lies well beyond it. The
    // case without a colon shows that the limit also holds when the whole text is the host.
    std::string const hostAtLimit(256, 'a');
    std::string const longHost(300, 'a');
    struct {
        std::string text;
        int result;
    } const cases[] = {
        {hostAtLimit + ":80", RT_ERROR_NOT_AVAILABLE},
        {longHost + ":80", RT_ERROR_NOT_AVAILABLE},
        {longHost, RT_ERROR_NOT_AVAILABLE},
    };
    for (auto const& c : cases) {
        CRtInetAddr addr("10.0.0.5:8080");
        EXPECT_EQ(c.result, addr.Set(c.text.c_str())) << c.text.size();
        ExpectResolved(addr, Ip(10, 0, 0, 5), 8080);
    }
    CRtInetAddr addr("10.0.0.5:8080");
    // A null text is refused here, while a null host passed with a port means the any address.
    EXPECT_EQ(RT_ERROR_INVALID_ARG, addr.Set(static_cast<char const*>(nullptr)));
    ExpectResolved(addr, Ip(10, 0, 0, 5), 8080);
}

// Logging tests write into a home of their own.
class RtInetAddrLogTest : public ::testing::Test {
protected:
    // m_home already exists when the constructor body runs, so the variable is set before the test
    // itself can log.
    RtInetAddrLogTest() { setenv("QXNOR_RT_HOME", (m_home.Path() + "/").c_str(), 1); }
    // Runs before m_home is destroyed, so the log is closed while its directory still exists.
    void TearDown() override { CRtLog::Destroy(); }

    // Joins every log file with "_info_" in its name, so the test need not know the rest of the
    // file name.
    std::string InfoLog() const {
        std::string text;
        for (std::string const& name : rttest::ListDir(m_home.Path() + "/logs"))
            if (name.find("_info_") != std::string::npos)
                text += rttest::ReadFile(m_home.Path() + "/logs/" + name);
        return text;
    }

    rttest::CTempDir m_home;
};

TEST_F(RtInetAddrLogTest, TextWithoutColonIsLoggedAndGetsPortZero) {
    CRtInetAddr addr("10.0.0.5:8080");
    EXPECT_EQ(RT_OK, addr.Set("10.0.0.7"));
    ExpectResolved(addr, Ip(10, 0, 0, 7), 0);
    // The message is matched letter for letter, spelling included. The line break at the end makes
    // sure that nothing follows the address.
    EXPECT_NE(std::string::npos, InfoLog().find(" WARN: CRtInetAddr::Set, unknow aIpAddrAndPort=10.0.0.7\n"))
        << InfoLog();
}

// ip counts only when valid is true; for a refused text the test expects 0 from the parser.
struct DottedCase {
    char const* text;
    bool valid;
    unsigned int ip;
};
std::ostream& operator<<(std::ostream& aOut, DottedCase const& aCase) {
    // Streaming a null char pointer is undefined, and one of the cases has a null text.
    return aOut << (aCase.text ? aCase.text : "(null)");
}

class RtInetAddrDottedTest : public ::testing::TestWithParam<DottedCase> {};

TEST_P(RtInetAddrDottedTest, ParsesDottedQuadsOnly) {
    DottedCase const& c = GetParam();
    // Starts with a value no case expects, which shows that the parser writes its output even when
    // it refuses the text: it must then be 0.
    unsigned int parsed = 0xDEADBEEF;
    EXPECT_EQ(c.valid, CRtInetAddr::IpAddrStringTo4Bytes(c.text, parsed));
    EXPECT_EQ(c.valid ? c.ip : 0u, parsed);

    // The port stays; a refused text leaves the address.
    CRtInetAddr addr("10.0.0.5:8080");
    EXPECT_EQ(c.valid ? RT_OK : RT_ERROR_FAILURE, addr.SetIpAddrByString(c.text));
    ExpectResolved(addr, c.valid ? c.ip : Ip(10, 0, 0, 5), 8080);
}

// Null and empty text count as valid and give address 0. Refused are a wrong number of parts, a
// part above 255, blanks at either end, hexadecimal parts, IPv6 text and names.
INSTANTIATE_TEST_SUITE_P(Texts, RtInetAddrDottedTest,
                         ::testing::Values(DottedCase{"192.168.1.20", true, Ip(192, 168, 1, 20)},
                                           DottedCase{"255.255.255.255", true, Ip(255, 255, 255, 255)},
                                           DottedCase{"0.0.0.0", true, 0}, DottedCase{"", true, 0},
                                           DottedCase{nullptr, true, 0}, DottedCase{"1.2.3", false, 0},
                                           DottedCase{"1.2.3.4.5", false, 0},
                                           DottedCase{"256.1.1.1", false, 0},
                                           DottedCase{" 1.2.3.4", false, 0}, DottedCase{"1.2.3.4 ", false, 0},
                                           DottedCase{"0x7f.0.0.1", false, 0}, DottedCase{"::1", false, 0},
                                           DottedCase{"localhost", false, 0}));

TEST(RtInetAddrTest, FourBytesToDottedText) {
    EXPECT_EQ("10.0.0.5", CRtInetAddr::IpAddr4BytesToString(Ip(10, 0, 0, 5)));
    // 250 lies above 127, so a byte treated as signed would come out negative.
    EXPECT_EQ("1.2.3.250", CRtInetAddr::IpAddr4BytesToString(Ip(1, 2, 3, 250)));
    EXPECT_EQ("0.0.0.0", CRtInetAddr::IpAddr4BytesToString(0));
    EXPECT_EQ("255.255.255.255", CRtInetAddr::IpAddr4BytesToString(0xFFFFFFFF));
}

TEST(RtInetAddrTest, EqualWhenAddressAndPortAre) {
    CRtInetAddr addr("10.0.0.5:8080");
    // Built through the setters instead of from text, so equality must not depend on how the
    // address was filled.
    CRtInetAddr same;
    same.SetIpAddrBy4Bytes(Ip(10, 0, 0, 5));
    same.SetPort(8080);
    EXPECT_TRUE(addr == same);
    EXPECT_FALSE(addr != same);
    // Differs in the port alone, the next one in the address alone; either must be enough to make
    // them unequal.
    EXPECT_FALSE(addr == CRtInetAddr("10.0.0.5:8081"));
    EXPECT_FALSE(addr == CRtInetAddr("10.0.0.6:8080"));
    EXPECT_TRUE(addr != CRtInetAddr("10.0.0.6:8080"));
}

// Tells the test thread when the DNS manager has finished a lookup.
class CLookupDone : public IRtObserver {
public:
    // Other topics are ignored. A promise takes its value once, so an object of this type serves a
    // single lookup.
    void OnObserve(char const* aTopic, void* aData) override {
        if (strcmp(aTopic, "DnsManager") == 0) m_result.set_value(*static_cast<int*>(aData));
    }
    std::promise<int> m_result;
};

// The purge of the DNS cache must not run between the two settings: the clock stands still.
class RtInetAddrDnsTest : public ::testing::Test {
protected:
    // Declared before m_manager, so that the clock is already frozen when this fixture fetches the
    // manager.
    rttest::CFakeClock m_clock;
    CRtThreadManager* m_manager = CRtThreadManager::Instance();
};

TEST_F(RtInetAddrDnsTest, NameIsKeptWhileLookedUpThenTakenFromTheCache) {
    CRtInetAddr addr;
    // The lookup goes on in the background, so the call returns pending and the object keeps the
    // name for later.
    EXPECT_EQ(RT_ERROR_PENDING, addr.Set("localhost:80"));
    EXPECT_FALSE(addr.IsResolved());
    EXPECT_EQ("localhost", addr.GetHostName());
    EXPECT_EQ("localhost", addr.GetIpDisplayName());
    // While the lookup is pending the address is 0, but the port is already in place.
    ExpectSockAddr(addr, 0, 80);
    // Copied while still pending, to check further down that a copy can resolve itself from the
    // name it took along.
    CRtInetAddr copy(addr);
    EXPECT_EQ("localhost", copy.GetHostName());

    // Wait for the lookup the setting started; it may already be over.
    CLookupDone done;
    CRtDnsRecord* record = nullptr;
    // Asks for the same name again just to learn when the lookup is over. RT_OK means the record
    // is there already, and the caller must release the reference it got. Pending means that the
    // observer will be told, so it has to live until then.
    int rv = CRtDnsManager::Instance()->AsyncResolve(record, "localhost", &done, 0,
                                                     m_manager->GetThread(CRtThreadManager::TT_NETWORK));
    if (rv == RT_OK) {
        record->ReleaseReference();
    } else {
        ASSERT_EQ(RT_ERROR_PENDING, rv);
        // Taking the future after the request loses nothing: if the result has been set already,
        // the future is ready at once.
        std::future<int> result = done.m_result.get_future();
        // The time limit makes a stuck lookup fail the test instead of hanging it.
        ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(30)));
        ASSERT_EQ(0, result.get());
    }

    EXPECT_EQ(RT_OK, addr.Set("localhost:80"));
    ExpectResolved(addr, Ip(127, 0, 0, 1), 80);
    EXPECT_EQ("127.0.0.1", addr.GetIpDisplayName());
    EXPECT_EQ(RT_OK, addr.TryResolve());

    // The copy did not change when addr was resolved. It needs no text here, because it looks up
    // the name it kept.
    EXPECT_EQ(RT_OK, copy.TryResolve());
    EXPECT_TRUE(copy == addr);
    EXPECT_TRUE(copy.IsResolved());
}

}  // namespace
