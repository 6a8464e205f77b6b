/*
 * Feeds HTTP messages to the parser in whole, split and chained blocks and checks body, result
 * code, leftover bytes and the number of finished messages. A rig joins a head, an owner that
 * counts completions and the parser, and runs each arrival as a channel would: head lines first,
 * then the same block goes on to the body. RT_ERROR_PARTIAL_DATA means more bytes are needed,
 * RT_OK a complete message, and RT_ERROR_FAILURE a protocol error. Parser state has to survive
 * from one arrival to the next, since each block is gone after its call.
 */
#include "RtHttpParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for a channel: counts finished messages.
struct CParserOwner {
    int m_nFinished = 0;
    void OnResponseFinished() { ++m_nFinished; }
};

template <class HeadType>
class CParserRig {
public:
    CParserRig() : m_Parser(&m_Head, &m_Owner) {}

    // One arrival, as the channels run it: head lines, then the body. Bytes behind a complete
    // message are left in aRest.
    int Feed(std::string const& aBytes, std::string* aRest = nullptr) {
        CRtMessageBlock block(static_cast<unsigned>(aBytes.size()), aBytes.data(), 0,
                              static_cast<unsigned>(aBytes.size()));
        int rv = Run(block);
        // Reads what Run left unconsumed, so it has to come after it.
        if (aRest) *aRest = block.FlattenChained();
        return rv;
    }
    // The same bytes over two segments of one chain.
    int FeedChained(std::string const& aFirst, std::string const& aSecond) {
        CRtMessageBlock first(static_cast<unsigned>(aFirst.size()), aFirst.data(), 0,
                              static_cast<unsigned>(aFirst.size()));
        CRtMessageBlock second(static_cast<unsigned>(aSecond.size()), aSecond.data(), 0,
                               static_cast<unsigned>(aSecond.size()));
        // Both blocks end with this call, yet the tests read the body afterwards, so the parser
        // may not keep pointers to them.
        first.Append(&second);
        return Run(first);
    }
    // Every piece one arrival; the result of the last.
    int FeedPieces(std::vector<std::string> const& aPieces) {
        // With no pieces at all the message counts as unfinished.
        int rv = RT_ERROR_PARTIAL_DATA;
        for (std::string const& piece : aPieces) rv = Feed(piece);
        return rv;
    }
    std::string Body() {
        CRtMessageBlock* pBody = nullptr;
        EXPECT_EQ(RT_OK, m_Parser.GetContent(pBody));
        // An empty body may arrive as RT_OK with a null pointer. Otherwise the chain belongs to
        // the caller, who destroys it after copying the text.
        std::string body = pBody ? pBody->FlattenChained() : std::string();
        if (pBody) pBody->DestroyChained();
        return body;
    }

    // The head and owner are declared before the parser because its constructor takes their
    // addresses: members are built in this order and destroyed in reverse.
    HeadType m_Head;
    CParserOwner m_Owner;
    CRtHttpParserT<HeadType, CParserOwner> m_Parser;

private:
    int Run(CRtMessageBlock& aBlock) {
        // A finished parser takes no more bytes. A split at the very end delivers an empty second
        // piece, which must report RT_OK without finishing the message twice.
        if (m_Parser.IsFinished()) return RT_OK;
        if (!m_Parser.HaveAllHeaders()) {
            if (RT_FAILED(m_Parser.ParseHead(aBlock))) return RT_ERROR_FAILURE;
            if (!m_Parser.HaveAllHeaders()) return RT_ERROR_PARTIAL_DATA;
        }
        // The block has been advanced past the head, so body bytes that arrived with it are
        // handled now rather than on the next arrival.
        return m_Parser.HandleContent(aBlock);
    }
};

using CResponseRig = CParserRig<CRtHttpResponseHead>;
using CRequestRig = CParserRig<CRtHttpRequestHead>;

std::vector<std::string> SplitAt(std::string const& aText, size_t aPos) {
    return {aText.substr(0, aPos), aText.substr(aPos)};
}

std::string const kLengthResponse = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Extra: yes\r\n\r\nhello";
// The size line "5;ext=1" carries an extension to skip, and 1a is hexadecimal for the 26 letters,
// so the body is 5 + 26 = 31 bytes. The 0 chunk is followed by one trailer line and the closing
// blank line.
std::string const kChunkedResponse =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
    "5;ext=1\r\nhello\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nX-Trailer: t\r\n\r\n";

// Every split point of every framing gives the same message.
TEST(HttpParser, SplitAtEveryByteGivesTheSameMessage) {
    struct {
        std::string m_Text;
        std::string m_Body;
    } const cases[] = {
        {kLengthResponse, "hello"},
        {kChunkedResponse, "helloabcdefghijklmnopqrstuvwxyz"},
        {"HTTP/1.1 204 No Content\r\nContent-Length: 7\r\n\r\n", ""},
    };
    for (auto const& c : cases) {
        // The bound is inclusive, so the splits with an empty first piece and an empty last piece
        // are covered too.
        for (size_t pos = 0; pos <= c.m_Text.size(); ++pos) {
            CResponseRig rig;
            ASSERT_EQ(RT_OK, rig.FeedPieces(SplitAt(c.m_Text, pos))) << "split at " << pos;
            EXPECT_EQ(c.m_Body, rig.Body()) << "split at " << pos;
            EXPECT_EQ(1, rig.m_Owner.m_nFinished);
            // The row without a body is the 204 response, hence 200 + 4; its Content-Length of 7
            // has to be ignored.
            EXPECT_EQ(200 + (c.m_Body.empty() ? 4 : 0), rig.m_Head.GetStatus());
        }
    }
}

TEST(HttpParser, ByteByByte) {
    CResponseRig rig;
    std::vector<std::string> bytes;
    for (char c : kChunkedResponse) bytes.emplace_back(1, c);
    EXPECT_EQ(RT_OK, rig.FeedPieces(bytes));
    EXPECT_EQ("helloabcdefghijklmnopqrstuvwxyz", rig.Body());
}

TEST(HttpParser, ChunkSizeLineSplitIsReadOnce) {
    CResponseRig rig;
    std::string const body(26, 'z');
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA,
              rig.FeedPieces({"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n1"}));
    // Completes the size line begun with "1": together "1a" is 26. Taking the first arrival as a
    // size of 1 would break the framing. After "0" the trailer is still open, so the message stays
    // partial until the blank line.
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, rig.Feed("a\r\n" + body + "\r\n0\r\n"));
    EXPECT_EQ(0, rig.m_Owner.m_nFinished);
    EXPECT_EQ(RT_OK, rig.Feed("\r\n"));
    EXPECT_EQ(body, rig.Body());
}

TEST(HttpParser, TrailerLinesGoToTheTrailer) {
    CResponseRig rig;
    ASSERT_EQ(RT_OK, rig.Feed(kChunkedResponse));
    ASSERT_NE(nullptr, rig.m_Parser.GetDecoder());
    CRtString value;
    EXPECT_TRUE(rig.m_Parser.GetDecoder()->GetTrailer().GetHeader(
        CRtHttpAtomList::Instance()->ResolveAtom("X-Trailer", 1), value));
    EXPECT_EQ("t", value);
    // Trailer fields must not leak into the head, where they could pass for headers sent up front.
    EXPECT_FALSE(rig.m_Head.GetHeader(CRtHttpAtomList::Instance()->ResolveAtom("X-Trailer", 1), value));

    // A trailer keeps a bounded number of names; the message still completes.
    std::string many = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n";
    // Sends one name more than the limit. In a trailer the surplus is dropped and the message
    // completes, while in a head the same surplus is an error, as HeadSizeIsBounded shows.
    for (size_t i = 0; i <= CRtHttpHeaderArray::kMaxParsedEntries; ++i)
        many += "X-" + std::to_string(i) + ": v\r\n";
    CResponseRig bounded;
    ASSERT_EQ(RT_OK, bounded.Feed(many + "\r\n"));
    EXPECT_EQ(CRtHttpHeaderArray::kMaxParsedEntries,
              bounded.m_Parser.GetDecoder()->GetTrailer().GetEntries().size());
}

// A connection may carry the next message right behind this one, so the parser must stop at the
// exact end and leave the rest in the block.
TEST(HttpParser, BytesAfterTheMessageStayInTheBlock) {
    std::string rest;
    CResponseRig rig;
    ASSERT_EQ(RT_OK, rig.Feed(kLengthResponse + "NEXT", &rest));
    EXPECT_EQ("hello", rig.Body());
    EXPECT_EQ("NEXT", rest);

    CResponseRig chunked;
    ASSERT_EQ(RT_OK, chunked.Feed(kChunkedResponse + "MORE", &rest));
    EXPECT_EQ("MORE", rest);

    CResponseRig empty;
    ASSERT_EQ(RT_OK, empty.Feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nHTTP/1.1", &rest));
    EXPECT_EQ("", empty.Body());
    EXPECT_EQ("HTTP/1.1", rest);
}

TEST(HttpParser, BodyOverChainedSegments) {
    CResponseRig rig;
    // Three of the ten body bytes sit in the first segment and seven in the second.
    EXPECT_EQ(RT_OK, rig.FeedChained("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "defghij"));
    EXPECT_EQ("abcdefghij", rig.Body());

    CResponseRig chunked;
    EXPECT_EQ(RT_OK, chunked.FeedChained("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab",
                                         "c\r\n0\r\n\r\n"));
    EXPECT_EQ("abc", chunked.Body());
}

TEST(HttpParser, ResponseWithoutLengthRunsUntilTheClose) {
    CResponseRig rig;
    // Neither a length nor chunked coding is given, so the parser cannot know the end and reports
    // partial data until the owner announces the close.
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, rig.Feed("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nfirst "));
    EXPECT_TRUE(rig.m_Parser.IsReadingUntilClose());
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, rig.Feed("second"));
    EXPECT_EQ(0, rig.m_Owner.m_nFinished);
    EXPECT_EQ(RT_OK, rig.m_Parser.FinishAtClose());
    EXPECT_EQ(1, rig.m_Owner.m_nFinished);
    EXPECT_EQ("first second", rig.Body());
    // A second close finds no open message and fails, and the completion is not counted again.
    EXPECT_EQ(RT_ERROR_FAILURE, rig.m_Parser.FinishAtClose());
}

// Unlike a response, a request without a length ends at its blank line, so the following "GET"
// belongs to the next message.
TEST(HttpParser, RequestWithoutLengthHasNoBody) {
    CRequestRig rig;
    std::string rest;
    EXPECT_EQ(RT_OK, rig.Feed("GET /a?b=1 HTTP/1.1\r\nHost: h\r\n\r\nGET", &rest));
    EXPECT_EQ("", rig.Body());
    EXPECT_EQ("GET", rest);
    EXPECT_FALSE(rig.m_Parser.IsReadingUntilClose());
}

TEST(HttpParser, NoBodyOption) {
    CResponseRig rig;
    // Set before any bytes arrive. It suits a reply to HEAD, which states the length of a body
    // that is not sent; without it the parser would wait for 5 bytes.
    rig.m_Parser.SetNoBody(true);
    std::string rest;
    EXPECT_EQ(RT_OK, rig.Feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", &rest));
    EXPECT_EQ("", rig.Body());
}

TEST(HttpParser, ProtocolErrors) {
    std::string const big = std::to_string(RT_HTTP_MAX_BODY_LENGTH + 1);
    // 0x2000001 is 33,554,433. Unlike big it is written out by hand, so it has to be changed if
    // RT_HTTP_MAX_BODY_LENGTH is raised.
    std::string const bigHex = "2000001";  // one more than the body bound
    struct {
        char const* m_pszWhat;
        std::string m_Text;
    } const cases[] = {
        {"bare LF", "HTTP/1.1 200 OK\nContent-Length: 0\r\n\r\n"},
        {"bad status line", "HTTX/1.1 200 OK\r\n\r\n"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"},
        {"unparsable length", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n"},
        {"length above the bound", "HTTP/1.1 200 OK\r\nContent-Length: " + big + "\r\n\r\n"},
        {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n"},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
        {"negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n"},
        {"chunk above the bound", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + bigHex + "\r\n"},
        {"no CR after chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\n"},
        {"no LF after chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\rX"},
        {"head line too long", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(RT_HTTP_MAX_LINE_LENGTH, 'a')},
        {"chunk line too long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" +
                                    std::string(RT_HTTP_MAX_LINE_LENGTH, 'e')},
    };
    for (auto const& c : cases) {
        CResponseRig rig;
        // The error has to come with the first arrival. The two overlong lines have no line end,
        // so the parser must give up on length alone instead of waiting for one.
        EXPECT_EQ(RT_ERROR_FAILURE, rig.Feed(c.m_Text)) << c.m_pszWhat;
        EXPECT_EQ(0, rig.m_Owner.m_nFinished) << c.m_pszWhat;
    }
}

TEST(HttpParser, HeadSizeIsBounded) {
    CResponseRig rig;
    ASSERT_EQ(RT_ERROR_PARTIAL_DATA, rig.Feed("HTTP/1.1 200 OK\r\n"));
    // A line is 10 + 1000 + 2 = 1012 bytes, so the loop offers at most 101,200 bytes and the limit
    // has to strike within that. The name repeats, so the limit on the number of names cannot be
    // what stops it.
    std::string const line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    int rv = RT_ERROR_PARTIAL_DATA;
    for (int i = 0; i < 100 && rv == RT_ERROR_PARTIAL_DATA; ++i) rv = rig.Feed(line);
    EXPECT_EQ(RT_ERROR_FAILURE, rv);

    // Short lines within the length bound, each with a name of its own.
    std::string head = "HTTP/1.1 200 OK\r\n";
    // One name more than the limit, in lines so short that the count is what fails.
    for (size_t i = 0; i <= CRtHttpHeaderArray::kMaxParsedEntries; ++i)
        head += "X-" + std::to_string(i) + ": v\r\n";
    CResponseRig many;
    EXPECT_EQ(RT_ERROR_FAILURE, many.Feed(head + "\r\n"));
}

TEST(HttpParser, CheckedRequestBoundsChunkedBodies) {
    // A POST head checks its length; the same cap holds for the sum of the chunks.
    CRequestRig rig;
    rig.m_Head.SetMaxContentLength(8);
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA,
              rig.Feed("POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n12345\r\n"));
    // The first chunk's 5 bytes were within the cap of 8, but 5 + 4 = 9 exceeds it, although
    // neither chunk does so alone.
    EXPECT_EQ(RT_ERROR_FAILURE, rig.Feed("4\r\n6789\r\n0\r\n\r\n"));

    CRequestRig fits;
    fits.m_Head.SetMaxContentLength(8);
    // A body of exactly 8 bytes is still accepted.
    EXPECT_EQ(RT_OK,
              fits.Feed("POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n0\r\n\r\n"));
    EXPECT_EQ("12345678", fits.Body());
}

TEST(HttpParser, ClearStartsTheNextMessage) {
    CResponseRig rig;
    ASSERT_EQ(RT_OK, rig.Feed(kChunkedResponse));
    // The chunked message is followed by one framed by length on the same parser, so any framing
    // state left behind would spoil the second body.
    rig.m_Parser.Clear();
    EXPECT_FALSE(rig.m_Parser.IsFinished());
    EXPECT_EQ(-1, rig.m_Head.GetStatus());
    CRtMessageBlock* pBody = nullptr;
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, rig.m_Parser.GetContent(pBody));
    ASSERT_EQ(RT_OK, rig.Feed(kLengthResponse));
    EXPECT_EQ("hello", rig.Body());
    // The count belongs to the owner and Clear does not reset it: one completion for each of the
    // two messages.
    EXPECT_EQ(2, rig.m_Owner.m_nFinished);
}

}  // namespace
