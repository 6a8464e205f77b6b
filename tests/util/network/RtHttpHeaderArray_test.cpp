/*
 * Checks the header collection and the request and response heads built on it: which repeated
 * names join or replace, how wire lines are split, and where limits apply. Lines go in through
 * ParseLine, the first as request or status line and the rest as headers until a blank line closes
 * the head; callers may also set headers directly. Peer input is held to limits that direct calls
 * are not, and several tests compare the two paths.
 */
#include "RtHttpHeaderArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"

namespace {

using Atoms = CRtHttpAtomList;

// Feeds lines, each with its CR LF; false at the first refused line.
bool ParseLines(CRtHttpHeaderArray& aHead, std::vector<std::string> const& aLines) {
    for (std::string const& line : aLines) {
        // An empty string in the list becomes a lone CR LF, which is how the tests end a head.
        if (!aHead.ParseLine(line + "\r\n")) return false;
    }
    return true;
}

// Three outcomes for a second value: Accept joins with a comma after its blanks are trimmed, Host
// is replaced, and Set-Cookie joins with a line feed because a cookie may itself contain commas.
TEST(HttpHeaderArray, RepeatedNamesFollowHttpRules) {
    CRtHttpHeaderArray head;
    head.SetHeader(Atoms::Accept, "text/html");
    head.SetHeader(Atoms::Accept, "  */*  ");
    head.SetHeader(Atoms::Host, "a");
    head.SetHeader(Atoms::Host, "b");
    head.SetHeader(Atoms::Set_Cookie, "k=1");
    head.SetHeader(Atoms::Set_Cookie, "l=2");
    head.SetHeader(Atoms::Pragma, "no-cache");
    CRtString text;
    head.Flatten(text);
    EXPECT_EQ("Accept: text/html, */*\r\nHost: b\r\nSet-Cookie: k=1\nl=2\r\nPragma: no-cache\r\n", text);

    // Blanks remove the first entry; the others keep their order.
    head.SetHeader(Atoms::Host, "   ");
    // Emptied so that the next comparison sees just the new output.
    text.clear();
    head.Flatten(text);
    EXPECT_EQ("Accept: text/html, */*\r\nSet-Cookie: k=1\nl=2\r\nPragma: no-cache\r\n", text);
    EXPECT_FALSE(head.PeekHeader(Atoms::Host));
}

// For a name that cannot be appended to, a later value takes the place of the earlier one, as the
// Host and Content-Length cases in the other tests show.
TEST(HttpHeaderArray, SingleValuedNames) {
    CRtHttpHeaderArray head;
    for (CRtHttpAtom const* atom :
         {&Atoms::Accept_Charset, &Atoms::Content_Type, &Atoms::Content_Length, &Atoms::User_Agent,
          &Atoms::Referer, &Atoms::Host, &Atoms::Authorization, &Atoms::Proxy_Authorization,
          &Atoms::If_Modified_Since, &Atoms::If_Unmodified_Since, &Atoms::From, &Atoms::Location,
          &Atoms::Max_Forwards})
        EXPECT_FALSE(head.CanAppendToHeader(*atom)) << atom->get();
    EXPECT_TRUE(head.CanAppendToHeader(Atoms::Cookie));
    EXPECT_TRUE(head.CanAppendToHeader(Atoms::WWW_Authenticate));
}

// A colon, a blank, a tab or an equals sign ends the name, and blanks before the value are
// dropped, so "Host  example.org" gives "example.org".
TEST(HttpHeaderArray, HeaderLineSeparators) {
    struct {
        char const* m_pszLine;
        char const* m_pszName;  // null: ignored
        char const* m_pszValue;
    } const cases[] = {
        {"Content-Type: text/xml", "Content-Type", "text/xml"},
        {"Host  example.org", "Host", "example.org"},
        {"Pragma\tno-cache", "Pragma", "no-cache"},
        {"Accept=*/*", "Accept", "*/*"},
        {": no name", nullptr, nullptr},
        {"novalueorseparator", nullptr, nullptr},
    };
    for (auto const& c : cases) {
        CRtHttpHeaderArray head;
        // True is expected for the ignored lines as well: a line without a name or separator adds
        // nothing but does not fail the message.
        EXPECT_TRUE(head.ParseHeaderLine(c.m_pszLine)) << c.m_pszLine;
        if (!c.m_pszName) {
            EXPECT_TRUE(head.GetEntries().empty()) << c.m_pszLine;
            continue;
        }
        CRtString value;
        EXPECT_TRUE(head.GetHeader(CRtHttpAtomList::Instance()->ResolveAtom(c.m_pszName, 0), value))
            << c.m_pszLine;
        EXPECT_EQ(c.m_pszValue, value);
    }
}

// A peer can send any name it likes, so wire names must not enter the shared atom table, where
// they would outlive the message.
TEST(HttpHeaderArray, WireNamesOutsideTheTableAreKeptButNotInterned) {
    CRtHttpResponseHead head;
    ASSERT_TRUE(ParseLines(head, {"HTTP/1.1 200 OK", "X-Wire-Only-Name: one", "x-wire-only-name: two", ""}));
    // Has to come before the lookup below, which passes 1 and so adds the name itself.
    EXPECT_EQ(nullptr, CRtHttpAtomList::Instance()->ResolveAtom("X-Wire-Only-Name", 0).get());
    // A caller's lookup adds its own atom and still finds the wire entry.
    CRtString value;
    EXPECT_TRUE(head.GetHeader(CRtHttpAtomList::Instance()->ResolveAtom("X-WIRE-ONLY-NAME", 1), value));
    EXPECT_EQ("one, two", value);
    // The joined entry keeps the spelling that arrived first, and Flatten writes the status line
    // without a closing blank line.
    EXPECT_EQ("HTTP/1.1 200 OK\r\nX-Wire-Only-Name: one, two\r\n", head.Flatten());
}

TEST(HttpHeaderArray, PeerNamesAreBounded) {
    rttest::CLogCapture log;
    CRtHttpResponseHead head;
    ASSERT_TRUE(head.ParseLine("HTTP/1.1 200 OK\r\n"));
    ASSERT_TRUE(head.ParseLine("Content-Length: 0\r\n"));
    // Content-Length already takes one entry, so counting from 1 adds kMaxParsedEntries - 1 names
    // and fills the array exactly.
    for (size_t i = 1; i < CRtHttpHeaderArray::kMaxParsedEntries; ++i)
        ASSERT_TRUE(head.ParseLine("X-N" + std::to_string(i) + ": v\r\n")) << i;
    ASSERT_EQ(CRtHttpHeaderArray::kMaxParsedEntries, head.GetEntries().size());

    // A new name, from the table or not, is refused; names already held still take values.
    EXPECT_FALSE(head.ParseLine("X-One-Too-Many: v\r\n"));
    EXPECT_FALSE(head.ParseLine("Pragma: no-cache\r\n"));
    // Spelled in lower case on purpose: it has to match the held X-N1 and join it as "v, w"
    // instead of counting as new.
    EXPECT_TRUE(head.ParseLine("x-n1: w\r\n"));
    // Single-valued, so 4 replaces the 0 given earlier and the entry count stays the same.
    EXPECT_TRUE(head.ParseLine("Content-Length: 4\r\n"));
    EXPECT_EQ(CRtHttpHeaderArray::kMaxParsedEntries, head.GetEntries().size());
    CRtString value;
    EXPECT_TRUE(head.GetHeader(CRtHttpAtomList::Instance()->ResolveAtom("X-N1", 1), value));
    EXPECT_EQ("v, w", value);
    EXPECT_EQ(4, head.GetContentLength());
    EXPECT_NE(std::string::npos,
              log.Text().find("CRtHttpHeaderArray::ParseHeaderLine, too many names! name=X-One-Too-Many"));

    // The caller's own headers are not bounded.
    head.SetHeader(Atoms::Pragma, "no-cache");
    EXPECT_TRUE(head.PeekHeader(Atoms::Pragma));
}

// Challenges are joined with a line feed because a challenge has commas between its own
// parameters; after a comma join, the start of the second one would be hard to find.
TEST(HttpHeaderArray, ChallengesJoinOnePerLine) {
    CRtHttpResponseHead head;
    ASSERT_TRUE(
        ParseLines(head, {"HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"",
                          "WWW-Authenticate: Basic realm=\"r\"", ""}));
    CRtString value;
    ASSERT_TRUE(head.GetHeader(Atoms::WWW_Authenticate, value));
    EXPECT_EQ("Digest realm=\"r\", nonce=\"n\"\nBasic realm=\"r\"", value);
}

TEST(HttpHeaderArray, ParseLineRules) {
    rttest::CLogCapture log;
    CRtHttpResponseHead head;
    // Ends in LF without CR. The refused text does not count as the first line, so the blank line
    // in the next check still comes too early.
    EXPECT_FALSE(head.ParseLine("HTTP/1.1 200 OK\n"));  // not a line
    EXPECT_FALSE(head.ParseLine("\r\n"));               // no first line
    ASSERT_TRUE(head.ParseLine("HTTP/1.1 200 OK\r\n"));
    ASSERT_TRUE(head.ParseLine("Content-Length: 3\r\n"));
    ASSERT_TRUE(head.ParseLine("\r\n"));
    EXPECT_TRUE(head.HaveAllHeaders());
    // After the head, lines are ignored.
    EXPECT_TRUE(head.ParseLine("Content-Length: 9\r\n"));
    // Still 3: the line after the head returned true but left the headers alone, and its trace is
    // the assert message looked for below.
    EXPECT_EQ(3, head.GetContentLength());
    std::string const text = log.Text();
    EXPECT_NE(std::string::npos, text.find("CRtHttpHeaderArray::ParseLine, not a line. aLine="));
    EXPECT_NE(std::string::npos, text.find("CRtHttpHeaderArray::ParseLine, no first line!"));
    EXPECT_NE(std::string::npos, text.find("Assert failed: !m_bHaveAllHeaders"));

    // Clear makes the head reusable; -1 means no status and no length, unlike a length of 0.
    head.Clear();
    EXPECT_FALSE(head.HaveAllHeaders());
    EXPECT_EQ(-1, head.GetStatus());
    EXPECT_EQ(-1, head.GetContentLength());
}

TEST(HttpHeaderArray, PostLengthCheck) {
    // 0x200000 is 2,097,152 bytes. A POST of exactly that length passes, and one byte more is
    // refused.
    for (int length : {0x200000, 0x200001}) {
        CRtHttpRequestHead head;
        bool const ok =
            ParseLines(head, {"POST /up HTTP/1.1", "Content-Length: " + std::to_string(length), ""});
        EXPECT_EQ(length == 0x200000, ok) << length;
    }
    // A GET is not checked; the check survives Clear.
    CRtHttpRequestHead get;
    EXPECT_TRUE(ParseLines(get, {"GET / HTTP/1.1", "Content-Length: 3000000", ""}));
    CRtHttpRequestHead post;
    ASSERT_TRUE(ParseLines(post, {"POST / HTTP/1.0", ""}));
    post.Clear();
    // The same GET passed on a fresh head above. Here the earlier POST switched the check on and
    // Clear left it on, so 3,000,000 is over 2,097,152 and refused.
    EXPECT_FALSE(ParseLines(post, {"GET / HTTP/1.1", "Content-Length: 3000000", ""}));
}

// The method matches in any case and comes back canonical, the version is read as 11 or 10, and a
// missing target, an unknown method or another version refuses the line.
TEST(HttpRequestHead, FirstLines) {
    struct {
        char const* m_pszLine;
        bool m_bOk;
        char const* m_pszMethod;
        char const* m_pszTarget;
        int m_nVersion;
    } const cases[] = {
        {"GET /a?b=c HTTP/1.1", true, "GET", "/a?b=c", 11},
        {"post /up http/1.0", true, "POST", "/up", 10},
        {"CONNECT h:443 HTTP/1.1", true, "CONNECT", "h:443", 11},
        {"GET /a HTTP/2.0", false, nullptr, nullptr, 0},
        {"GET /a", false, nullptr, nullptr, 0},
        {"GET  HTTP/1.1", false, nullptr, nullptr, 0},
        {"NOSUCHMETHOD / HTTP/1.1", false, nullptr, nullptr, 0},
        {"GET", false, nullptr, nullptr, 0},
    };
    for (auto const& c : cases) {
        CRtHttpRequestHead head;
        EXPECT_EQ(c.m_bOk, head.ParseFirstLine_t(c.m_pszLine)) << c.m_pszLine;
        // Refused rows carry null expectations, which must not be compared with strings.
        if (!c.m_bOk) continue;
        EXPECT_STREQ(c.m_pszMethod, head.GetMethod().get());
        EXPECT_EQ(c.m_pszTarget, head.GetRequestURI());
        EXPECT_EQ(c.m_nVersion, head.GetVersion());
    }
    // Methods from the network are not added to the table.
    EXPECT_EQ(nullptr, CRtHttpAtomList::Instance()->ResolveAtom("NOSUCHMETHOD", 0).get());
}

TEST(HttpRequestHead, SetMethodAndFlatten) {
    CRtHttpRequestHead head;
    // Host is a valid atom but not a request method, so SetMethod turns it down.
    EXPECT_FALSE(head.SetMethod(Atoms::Host));
    ASSERT_TRUE(head.SetMethod(Atoms::Post));
    head.SetVersion(11);
    head.SetRequestURI("/x");
    head.SetHeader(Atoms::Host, "h");
    EXPECT_EQ("POST /x HTTP/1.1\r\nHost: h\r\n", head.Flatten());
    head.SetVersion(10);
    EXPECT_EQ("POST /x HTTP/1.0\r\nHost: h\r\n", head.Flatten());
}

// Gaps in a status line are filled in rather than refused: no version reads as 10, no status as 0,
// and no reason as "OK". A wrong protocol name, a cut-off version or HTTP/2.0 is refused.
TEST(HttpResponseHead, StatusLines) {
    struct {
        char const* m_pszLine;
        bool m_bOk;
        int m_nVersion;
        int m_nStatus;
        char const* m_pszReason;
    } const cases[] = {
        {"HTTP/1.1 200 OK", true, 11, 200, "OK"},
        {"HTTP/1.0 404 Not Found", true, 10, 404, "Not Found"},
        {"http/1.1 302 Moved Temporarily", true, 11, 302, "Moved Temporarily"},
        {"HTTP/1.1 204", true, 11, 204, "OK"},
        {"HTTP 500 Oops", true, 10, 500, "Oops"},
        {"HTTP/1.1", true, 11, 0, "OK"},
        {"HTTP/2.0 200 OK", false, 0, 0, nullptr},
        {"HTTP/1.", false, 0, 0, nullptr},
        {"HTP/1.1 200 OK", false, 0, 0, nullptr},
        {"", false, 0, 0, nullptr},
    };
    for (auto const& c : cases) {
        CRtHttpResponseHead head;
        EXPECT_EQ(c.m_bOk, head.ParseFirstLine_t(c.m_pszLine)) << c.m_pszLine;
        if (!c.m_bOk) continue;
        EXPECT_EQ(c.m_nVersion, head.GetVersion()) << c.m_pszLine;
        EXPECT_EQ(c.m_nStatus, head.GetStatus()) << c.m_pszLine;
        EXPECT_EQ(c.m_pszReason, head.GetReason()) << c.m_pszLine;
    }
}

TEST(HttpResponseHead, NoBodyStatusesAndFlatten) {
    // Responses with status 204, 205 or 304 have no body, so the length reads 0 even though the
    // header says 12; with 200 the header counts.
    for (int status : {204, 205, 304, 200}) {
        CRtHttpResponseHead head;
        head.SetStatus(status);
        head.SetHeader(Atoms::Content_Length, "12");
        EXPECT_EQ(status == 200 ? 12 : 0, head.GetContentLength()) << status;
    }
    CRtHttpResponseHead head;
    head.SetVersion(11);
    head.SetStatus(404);
    head.SetReason("Not Found");
    head.SetHeader(Atoms::Content_Length, "0");
    EXPECT_EQ("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n", head.Flatten());
}

}  // namespace
