/*
 * Tests one HTTP server channel without sockets. Bytes are injected through a fake transport, the
 * channel parses them and passes requests to the recorder, and what the channel writes is read
 * back from the fake with Taken(). MakeChannel replaces the channel and its transport, while the
 * recorder lives for the whole test, so its lists keep growing and table tests compare against
 * counts taken before each case. Options and hooks are set before the bytes arrive. Calls on the
 * channel run on the network thread, either through OnNetwork or from a hook that is already
 * there.
 */
#include "RtChannelHttpServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "HttpServerRecorder.h"
#include "LogCapture.h"
#include "RtChannelHttpInterface.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"

namespace {

using rttest::CHttpServerRecorder;

unsigned const kPostLimit = 2097152;

// A server channel over a scripted transport, driven on the network thread like a real one.
class ChannelHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pNetwork = CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK);
        ASSERT_NE(nullptr, m_pNetwork);
        MakeChannel();
    }

    void TearDown() override {
        // The channel goes on its own thread, and before the recorder it reports to is destroyed
        // with the test object.
        OnNetwork([this] { DropChannel(); });
        // Deletions ride zero-delay timers; the next pass of the loop fires them.
        OnNetwork([] {});
        OnNetwork([] {});
    }

    // Relies on RunOn returning only after the call is done, since the lambdas write to locals of
    // the caller.
    void OnNetwork(std::function<void()> aCall) {
        rttest::RunOn(m_pNetwork->GetEventQueue(), std::move(aCall));
    }

    // Can be called again within a test to start from a fresh channel; the pair before it is
    // dropped first. In SetUp both pointers are still null and DropChannel does nothing.
    void MakeChannel() {
        OnNetwork([this] {
            DropChannel();
            m_pFake = new rttest::CFakeTransport();
            // The test holds a reference of its own, so that Taken() and Disconnects() can be read
            // even after the channel has let go of the transport.
            m_pFake->AddReference();
            m_pChannel = new CRtChannelHttpServer(m_pFake);
            m_pChannel->AddReference();
            ASSERT_EQ(RT_OK, m_pChannel->OpenWithSink(&m_Recorder));
        });
    }
    void DropChannel() {
        if (m_pChannel) {
            // Disconnecting by the user raises no event, so replacing a channel adds nothing to
            // the recorder's list of disconnects. Table tests depend on that when they count ends.
            m_pChannel->Disconnect(RT_OK);
            m_pChannel->ReleaseReference();
        }
        if (m_pFake) m_pFake->ReleaseReference();
        // Cleared so that a second call, from MakeChannel or TearDown, finds nothing left to
        // release.
        m_pChannel = nullptr;
        m_pFake = nullptr;
    }

    // One arrival from the client.
    void Receive(std::string const& aBytes) {
        // Parsing and delivery happen inside this call, which is why tests look at the recorder
        // right after Receive.
        OnNetwork([&] { m_pFake->RaiseReceive(aBytes); });
    }
    // On the network thread.
    int Send(std::string const& aBody, int aTake = 0) {
        unsigned const size = static_cast<unsigned>(aBody.size());
        // The block is a local, so aTake stays 0 and the channel does not free it. The test of a
        // taken block builds one on the heap instead.
        CRtMessageBlock block(size, aBody.data(), 0, size);
        return m_pChannel->SendData(block, 1, aTake, IRtTransport::DP_MEDIUM, 1);
    }
    std::string Header(char const* aName) {
        CRtString value;
        // A missing header fails the test here; tests that expect one to be absent call
        // GetRequestHeader themselves.
        OnNetwork([&] { EXPECT_EQ(RT_OK, m_pChannel->GetRequestHeader(aName, value)) << aName; });
        return value;
    }
    // Answers every request by sending its body back.
    void EchoRequests() {
        // The hook is already on the network thread, so it calls Send directly. It reads
        // m_pChannel when it runs and so answers on the current channel.
        m_Recorder.m_OnRequest = [this](IRtChannelHttpServer*,
                                        CHttpServerRecorder::CRequest const& aRequest) {
            EXPECT_EQ(RT_OK, Send(aRequest.m_Body));
        };
    }
    // Bodies in order of arrival, from all channels the test has made so far.
    std::vector<std::string> Bodies() {
        std::vector<std::string> bodies;
        for (auto const& request : m_Recorder.Requests()) bodies.push_back(request.m_Body);
        return bodies;
    }

    rttest::CLogCapture m_Log;
    CRtThread* m_pNetwork = nullptr;
    // Both pointers carry a reference held by the fixture and are replaced together by
    // MakeChannel.
    rttest::CFakeTransport* m_pFake = nullptr;
    CRtChannelHttpServer* m_pChannel = nullptr;
    CHttpServerRecorder m_Recorder;
};

TEST_F(ChannelHttpServerTest, GetWithQueryIsDeliveredEmptyWithItsTargetAndHeaders) {
    Receive("GET /svc/list?id=7&name=a%20b HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Trace: abc\r\n\r\n");

    auto const requests = m_Recorder.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0].m_Method);
    EXPECT_EQ("/svc/list?id=7&name=a%20b", requests[0].m_Path);
    EXPECT_EQ("", requests[0].m_Body);
    // Sent as Host and X-Trace but asked for in lower case: the lookup ignores letter case.
    EXPECT_EQ("127.0.0.1", Header("host"));
    EXPECT_EQ("abc", Header("x-trace"));
    OnNetwork([this] {
        CRtString value;
        // The two failures differ: a header that was not sent gives RT_ERROR_FAILURE, an empty
        // name gives RT_ERROR_NOT_FOUND.
        EXPECT_EQ(RT_ERROR_FAILURE, m_pChannel->GetRequestHeader("Accept", value));
        EXPECT_EQ(RT_ERROR_NOT_FOUND, m_pChannel->GetRequestHeader("", value));
    });
}

TEST_F(ChannelHttpServerTest, NothingIsReadBeforeARequestArrives) {
    OnNetwork([this] {
        CRtString text;
        // Method and path have no value until a head has been parsed, and asking for them is an
        // error, not an empty text.
        EXPECT_EQ(RT_ERROR_FAILURE, m_pChannel->GetRequestMethod(text));
        EXPECT_EQ(RT_ERROR_FAILURE, m_pChannel->GetRequestPath(text));
        EXPECT_EQ(m_pFake, m_pChannel->GetTcpTransport());
        EXPECT_EQ(&m_Recorder, m_pChannel->GetSink());
    });
}

TEST_F(ChannelHttpServerTest, RequestSplitAtAnyByteGivesTheSameRequest) {
    std::string const request = "POST /form?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 7\r\n\r\na=1&b=2";
    // The request has 62 bytes, so the cut runs from 1 to 61 and neither piece is empty. The cuts
    // fall inside the method, between CR and LF, between head and body (55) and inside the body.
    for (size_t cut = 1; cut < request.size(); ++cut) {
        MakeChannel();
        Receive(request.substr(0, cut));
        Receive(request.substr(cut));
        auto const requests = m_Recorder.Requests();
        // The recorder keeps the requests of earlier passes, and each pass adds one, so after the
        // pass for cut 5 there are five.
        ASSERT_EQ(cut, requests.size()) << "cut at " << cut;
        EXPECT_EQ("POST", requests.back().m_Method) << "cut at " << cut;
        EXPECT_EQ("/form?x=1", requests.back().m_Path) << "cut at " << cut;
        EXPECT_EQ("a=1&b=2", requests.back().m_Body) << "cut at " << cut;
    }
    // Holds for all passes together: no split was taken for a broken request.
    EXPECT_TRUE(m_Recorder.Disconnects().empty());
}

TEST_F(ChannelHttpServerTest, ChunkedBodyIsJoinedAndItsTrailerStaysOutOfTheHead) {
    // The chunks are 5 and 6 bytes long, giving the 11 bytes of "hello world"; the extension after
    // the semicolon must be skipped. Without the zero chunk the body is not complete, so nothing
    // may be delivered yet.
    Receive("POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;note=x\r\nhello\r\n6\r\n world\r\n");
    EXPECT_TRUE(m_Recorder.Requests().empty());
    Receive("0\r\nX-Check: 1\r\n\r\n");

    EXPECT_EQ(std::vector<std::string>{"hello world"}, Bodies());
    OnNetwork([this] {
        CRtString value;
        // The trailer field is read past but not added to the request's headers.
        EXPECT_EQ(RT_ERROR_FAILURE, m_pChannel->GetRequestHeader("X-Check", value));
    });
}

TEST_F(ChannelHttpServerTest, KeptAliveConnectionAnswersRequestAfterRequest) {
    EchoRequests();
    Receive("POST /a HTTP/1.1\r\nX-First: 1\r\nContent-Length: 3\r\n\r\none");
    Receive("GET /b HTTP/1.1\r\n\r\n");
    Receive("POST /c HTTP/1.1\r\nContent-Length: 5\r\n\r\nthree");

    auto const requests = m_Recorder.Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("/b", requests[1].m_Path);
    EXPECT_EQ("GET", requests[1].m_Method);
    EXPECT_EQ("three", requests[2].m_Body);
    OnNetwork([this] {
        CRtString value;
        // X-First came with the first request. Each new head has to replace the earlier one, or a
        // later request would appear to carry it.
        EXPECT_EQ(RT_ERROR_FAILURE, m_pChannel->GetRequestHeader("X-First", value));
    });
    // The empty answer carries its length, so that the client can find its end.
    EXPECT_EQ(
        "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none"
        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nthree",
        m_pFake->Taken());
}

TEST_F(ChannelHttpServerTest, BytesAfterTheRequestArePassedOnRaw) {
    // The length of 2 ends the body at "ok". The five bytes left over reach the sink as a second
    // delivery instead of closing the channel as a malformed request.
    Receive("POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nokEXTRA");
    EXPECT_EQ((std::vector<std::string>{"ok", "EXTRA"}), Bodies());
}

TEST_F(ChannelHttpServerTest, NoBodyOptionDeliversEmptyBodies) {
    int on = 1;
    OnNetwork([&] { ASSERT_EQ(RT_OK, m_pChannel->SetOption(RT_OPT_CHANNEL_HTTP_NO_BODY, &on)); });
    // The head announces five bytes that are never sent. With the option on, the request is
    // delivered from its head alone, and the next arrival is parsed as a new request.
    Receive("POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\n");
    Receive("GET /b HTTP/1.1\r\n\r\n");
    EXPECT_EQ((std::vector<std::string>{"", ""}), Bodies());
    int value = 0;
    OnNetwork([&] { ASSERT_EQ(RT_OK, m_pChannel->GetOption(RT_OPT_CHANNEL_HTTP_NO_BODY, &value)); });
    EXPECT_EQ(1, value);
}

// Takes one framing header without its line end and adds that and the blank line which closes the
// head.
std::string PostHead(std::string const& aFraming) {
    return "POST /upload HTTP/1.1\r\nHost: h\r\n" + aFraming + "\r\n\r\n";
}

// Sends the body as one chunk followed by the zero chunk. The size line is hexadecimal: 2097152
// bytes give "200000", one more gives "200001". The body must not be empty, because a size of 0
// would already end it.
std::string Chunked(std::string const& aBody) {
    char size[16];
    snprintf(size, sizeof(size), "%zx", aBody.size());
    return size + std::string("\r\n") + aBody + "\r\n0\r\n\r\n";
}

// One upload of m_dwLength bytes, sent in full under either framing, and whether it should reach
// the sink.
struct CBodySizeCase {
    char const* m_pName;
    bool m_bChunked;
    unsigned m_dwLength;
    int m_nLimit;  // option 314; 0 keeps the default
    bool m_bAccepted;
};

TEST_F(ChannelHttpServerTest, PostBodiesAreCappedAtTheLimitWhateverTheirFraming) {
    CBodySizeCase const cases[] = {
        {"length at the limit", false, kPostLimit, 0, true},
        {"length one above", false, kPostLimit + 1, 0, false},
        {"length one above, limit raised", false, kPostLimit + 1, 3 * 1024 * 1024, true},
        {"length under a lowered limit", false, 100, 99, false},
        {"chunked at the limit", true, kPostLimit, 0, true},
        {"chunked one above", true, kPostLimit + 1, 0, false},
        {"chunked one above, limit raised", true, kPostLimit + 1, 3 * 1024 * 1024, true},
    };
    for (CBodySizeCase const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        MakeChannel();
        int limit = c.m_nLimit;
        // The option is set after MakeChannel and before any bytes, since each case has a new
        // channel that starts with the default limit.
        if (limit)
            OnNetwork([&] {
                ASSERT_EQ(RT_OK, m_pChannel->SetOption(RT_OPT_CHANNEL_HTTP_MAX_CONTENT_LENGTH, &limit));
            });
        // Counts from the earlier cases, so that the checks below see only what this case adds.
        size_t const before = m_Recorder.Requests().size();
        size_t const ends = m_Recorder.Disconnects().size();
        std::string const body(c.m_dwLength, 'b');
        if (c.m_bChunked)
            Receive(PostHead("Transfer-Encoding: chunked") + Chunked(body));
        else
            Receive(PostHead("Content-Length: " + std::to_string(c.m_dwLength)) + body);

        auto const requests = m_Recorder.Requests();
        // The limit itself is still allowed: 2097152 passes and 2097153 does not, while 100 bytes
        // fail against a limit of 99. Raised to 3145728, the limit lets 2097153 through.
        if (c.m_bAccepted) {
            ASSERT_EQ(before + 1, requests.size());
            EXPECT_EQ(body.size(), requests.back().m_Body.size());
            // An accepted body leaves the connection open.
            EXPECT_EQ(ends, m_Recorder.Disconnects().size());
        } else {
            EXPECT_EQ(before, requests.size());
            ASSERT_EQ(ends + 1, m_Recorder.Disconnects().size());
            EXPECT_EQ(RT_ERROR_FAILURE, m_Recorder.Disconnects().back());
            // Compared with 1 and not with an earlier count, because the fake transport is new in
            // each case.
            EXPECT_EQ(1u, m_pFake->Disconnects().size());
        }
    }
}

TEST_F(ChannelHttpServerTest, MaxContentLengthOptionDefaultsToTwoMebibytes) {
    int value = 0;
    OnNetwork(
        [&] { ASSERT_EQ(RT_OK, m_pChannel->GetOption(RT_OPT_CHANNEL_HTTP_MAX_CONTENT_LENGTH, &value)); });
    EXPECT_EQ(static_cast<int>(kPostLimit), value);
    unsigned type = 0;
    // GetOption writes through an untyped pointer, so the variable must have the type that goes
    // with the option: unsigned here, int for the length.
    OnNetwork([&] { ASSERT_EQ(RT_OK, m_pChannel->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type)); });
    EXPECT_EQ(0x30u, type);
    // Options of neither the channel nor its base belong to the transport.
    int alive = 0;
    // The return value does not matter here. The fake notes which options it is asked for, and
    // finding just this one shows that the channel answered the two before it without the
    // transport.
    OnNetwork([&] { m_pChannel->GetOption(RT_OPT_TRANSPORT_SOCK_ALIVE, &alive); });
    EXPECT_EQ(std::vector<unsigned>{RT_OPT_TRANSPORT_SOCK_ALIVE}, m_pFake->Options());
}

TEST_F(ChannelHttpServerTest, BrokenRequestsCloseTheChannelWith10001) {
    // Each text is broken in one place. In the last one the chunk size is 2, so after "bo" the
    // parser needs CR LF but finds "dy".
    char const* const cases[] = {
        "BREW /pot HTTP/1.1\r\n\r\n",                                                     // unknown method
        "GET /a HTTP/2.0\r\n\r\n",                                                        // unknown version
        "GET /a HTTP/1.1\nHost: h\r\n\r\n",                                               // LF without CR
        "POST /a HTTP/1.1\r\nContent-Length: -4\r\n\r\nbody",                             // negative length
        "POST /a HTTP/1.1\r\nContent-Length: 12ab\r\n\r\nbody",                           // garbage length
        "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nbody\r\n",           // bad chunk size
        "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nbodyX\r\n0\r\n\r\n",  // no CR after data
    };
    for (char const* request : cases) {
        SCOPED_TRACE(request);
        // The channel of the case before has been closed by its error, so each text needs a new
        // one.
        MakeChannel();
        size_t const ends = m_Recorder.Disconnects().size();
        Receive(request);
        ASSERT_EQ(ends + 1, m_Recorder.Disconnects().size());
        EXPECT_EQ(RT_ERROR_FAILURE, m_Recorder.Disconnects().back());
        EXPECT_EQ(1u, m_pFake->Disconnects().size());
        OnNetwork([this] {
            // After the error the channel has given up both its transport and its sink, so a late
            // answer gets an error code and there is nobody left to notify.
            EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, Send("late"));
            EXPECT_EQ(nullptr, m_pChannel->GetSink());
        });
    }
    EXPECT_TRUE(m_Recorder.Requests().empty());
}

TEST_F(ChannelHttpServerTest, TransportLossIsReportedWithItsReason) {
    // The reason is handed on as it came, not replaced by the RT_ERROR_FAILURE used for parse
    // errors.
    OnNetwork([this] { m_pFake->RaiseDisconnect(20001); });
    EXPECT_EQ(std::vector<int>{20001}, m_Recorder.Disconnects());
    OnNetwork([this] { EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, Send("x")); });
}

// One answer and the exact bytes expected for it. An empty m_Setup changes nothing, and an m_Sends
// of {""} is not the same as none: it makes one SendData with an empty body.
struct CResponseCase {
    char const* m_pName;
    std::function<void(CRtChannelHttpServer*)> m_Setup;
    std::vector<std::string> m_Sends;  // one SendData each; none: Response()
    char const* m_pWire;
};

TEST_F(ChannelHttpServerTest, ResponsesOnTheWire) {
    auto option = [](unsigned aOption) {
        // The option is captured by value, because the returned lambda runs after this one has
        // returned.
        return [aOption](CRtChannelHttpServer* aChannel) {
            int on = 1;
            ASSERT_EQ(RT_OK, aChannel->SetOption(aOption, &on));
        };
    };
    auto status = [](unsigned aStatus, char const* aReason) {
        return [=](CRtChannelHttpServer* aChannel) {
            ASSERT_EQ(RT_OK, aChannel->SetResponseStatus(aStatus, aReason));
        };
    };
    // Content-Length is added to each head unless the status is 204 or 304, the caller has taken
    // charge of it, or a single head goes out with an empty first send. Without the single head
    // option two sends are two complete responses; with it, "de" and "f" follow the head as bare
    // bytes, "def" in all.
    CResponseCase const cases[] = {
        {"head alone", nullptr, {}, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"status and headers",
         [](CRtChannelHttpServer* aChannel) {
             ASSERT_EQ(RT_OK, aChannel->SetResponseStatus(404, "Not Found"));
             ASSERT_EQ(RT_OK, aChannel->SetOrAddResponseHeader("Content-Type", "text/plain"));
             ASSERT_EQ(RT_OK, aChannel->SetOrAddResponseHeader("X-Served-By", "unit"));
         },
         {"gone"},
         "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nX-Served-By: unit\r\nContent-Length: "
         "4\r\n\r\ngone"},
        {"204 has no length", status(204, "No Content"), {}, "HTTP/1.1 204 No Content\r\n\r\n"},
        {"304 has no length", status(304, "Not Modified"), {""}, "HTTP/1.1 304 Not Modified\r\n\r\n"},
        {"length by caller",
         option(RT_OPT_CHANNEL_HTTP_LENGTH_BY_CALLER),
         {"abc"},
         "HTTP/1.1 200 OK\r\n\r\nabc"},
        {"every send a response",
         nullptr,
         {"ab", "cde"},
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab"
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ncde"},
        {"single head, body streamed after it",
         option(RT_OPT_CHANNEL_HTTP_SINGLE_HEAD),
         {"", "de", "f"},
         "HTTP/1.1 200 OK\r\n\r\ndef"},
    };
    for (CResponseCase const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        MakeChannel();
        OnNetwork([&] {
            if (c.m_Setup) c.m_Setup(m_pChannel);
            // Response() is used when the case lists no sends; otherwise each entry goes through
            // SendData, in order.
            if (c.m_Sends.empty()) {
                EXPECT_EQ(RT_OK, m_pChannel->Response());
            }
            for (std::string const& body : c.m_Sends) EXPECT_EQ(RT_OK, Send(body));
        });
        // The transport is new for each case, so this is the output of this case alone.
        EXPECT_EQ(c.m_pWire, m_pFake->Taken());
    }
}

TEST_F(ChannelHttpServerTest, PreparedBlocksGoOutAsOneBodyAndAreThenForgotten) {
    OnNetwork([this] {
        std::string const first = "hello ";
        std::string const second = "world";
        CRtMessageBlock a(static_cast<unsigned>(first.size()), first.data(), 0,
                          static_cast<unsigned>(first.size()));
        CRtMessageBlock b(static_cast<unsigned>(second.size()), second.data(), 0,
                          static_cast<unsigned>(second.size()));
        CRtMessageBlock empty(0U);
        ASSERT_EQ(RT_OK, m_pChannel->PrepareResponse(a));
        ASSERT_EQ(RT_OK, m_pChannel->PrepareResponse(empty));
        ASSERT_EQ(RT_OK, m_pChannel->PrepareResponse(b));
        // The blocks are joined in the order they were prepared, and the empty one adds nothing: 6
        // + 0 + 5 = 11 bytes. The second call finds no blocks left and so sends a length of 0.
        ASSERT_EQ(RT_OK, m_pChannel->Response());
        ASSERT_EQ(RT_OK, m_pChannel->Response());
    });
    EXPECT_EQ(
        "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world"
        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
        m_pFake->Taken());
}

TEST_F(ChannelHttpServerTest, SendErrors) {
    int on = 1;
    OnNetwork([&] {
        ASSERT_EQ(RT_OK, m_pChannel->SetOption(RT_OPT_CHANNEL_HTTP_SINGLE_HEAD, &on));
        // With the single head option this first send puts out the head, and the length in it
        // counts these 4 bytes only. The block sent next follows without a head.
        EXPECT_EQ(RT_OK, Send("head"));
        // After the head only bytes can follow.
        EXPECT_EQ(RT_ERROR_INVALID_ARG, Send(""));
        // A taken block is the channel's to free.
        CRtMessageBlock* pBlock = new CRtMessageBlock(
            4, "tail", CRtMessageBlock::COPY_INTO_OWN_DATA | CRtMessageBlock::DUPLICATED, 4);
        // The last argument hands the block over, so pBlock must not be used or deleted after this
        // call.
        EXPECT_EQ(RT_OK, m_pChannel->SendData(*pBlock, 1, 1));
        // From here on the channel has no transport, and both ways of answering report that
        // instead of writing.
        ASSERT_EQ(RT_OK, m_pChannel->Disconnect(RT_OK));
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, Send("late"));
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, m_pChannel->Response());
    });
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nheadtail", m_pFake->Taken());
    // The transport was closed once, with the reason the user gave.
    EXPECT_EQ(std::vector<int>{RT_OK}, m_pFake->Disconnects());
    // A user's Disconnect raises no event.
    EXPECT_TRUE(m_Recorder.Disconnects().empty());
}

TEST_F(ChannelHttpServerTest, HeadTextWithLineBreaksIsRefused) {
    OnNetwork([this] {
        EXPECT_EQ(RT_ERROR_INVALID_ARG,
                  m_pChannel->SetOrAddResponseHeader("Location", "/a\r\nSet-Cookie: x=1"));
        // A single LF is enough for a refusal, and names are checked as well as values. Otherwise
        // text supplied as one header could start another line of the head.
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_pChannel->SetOrAddResponseHeader("X-A\nB", "v"));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_pChannel->SetResponseStatus(200, "OK\r\nX-Injected: 1"));
        EXPECT_EQ(RT_ERROR_NOT_FOUND, m_pChannel->SetOrAddResponseHeader("", "v"));
        // The refused calls must leave no trace, so what goes out is the default head with status
        // 200.
        EXPECT_EQ(RT_OK, m_pChannel->Response());
    });
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", m_pFake->Taken());
}

// Uploads: bodies in the multipart/form-data format, parts separated by "--" and the boundary.
std::string Part(std::string const& aDisposition, std::string const& aData) {
    return "--XyZ\r\nContent-Disposition: form-data; " + aDisposition +
           "\r\nContent-Type: application/octet-stream\r\n\r\n" + aData + "\r\n";
}
// The two hyphens after the boundary mark the end of the form; it goes after the last part.
std::string const kClose = "--XyZ--\r\n";

// A form, the field to look for and what the search should return. The file name is checked for
// failures too: it is already set when the search fails later, at the data. The body is a
// std::string because it can hold zero bytes.
struct CUploadCase {
    char const* m_pName;
    char const* m_pContentType;
    char const* m_pField;
    std::string m_Body;
    int m_nResult;
    char const* m_pFileName;
    std::string m_FileData;
};

TEST_F(ChannelHttpServerTest, UploadedFileIsFoundByItsFormField) {
    char const* const form = "multipart/form-data; boundary=XyZ";
    // The explicit length keeps the zero byte in the middle and takes in the literal's closing
    // zero as well. The data holds a blank line and the start of a delimiter, "--X", so the search
    // has to match the boundary in full.
    std::string const binary("\r\n--X\0\r\n\r\nend", 14);
    // A file name is cut to what follows its last slash or backslash: "/tmp/dir/a.txt" gives
    // "a.txt". If "..", "." or nothing remains, as with "dir/.", the upload fails without a name.
    // A part with no filename at all still succeeds, with an empty name. In the cases that expect
    // "a" along with a failure, the name was read before the blank line or the closing delimiter
    // turned out to be missing.
    CUploadCase const cases[] = {
        {"windows path", form, "file",
         Part("name=\"file\"; filename=\"C:\\Users\\me\\report.pdf\"", "PDF") + kClose, RT_OK, "report.pdf",
         "PDF"},
        {"unix path", form, "file", Part("name=\"file\"; filename=\"/tmp/dir/a.txt\"", "abc") + kClose, RT_OK,
         "a.txt", "abc"},
        {"field in other letter case, type too", "Multipart/Form-Data; boundary=XyZ", "FILE",
         Part("name=\"file\"; filename=\"x.bin\"", binary) + kClose, RT_OK, "x.bin", binary},
        {"second part", form, "upload",
         Part("name=\"note\"", "hello") + Part("name=\"upload\"; filename=\"b.txt\"", "B") + kClose, RT_OK,
         "b.txt", "B"},
        {"empty file", form, "file", Part("name=\"file\"; filename=\"e\"", "") + kClose, RT_OK, "e", ""},
        {"no filename marker", form, "note", Part("name=\"note\"", "text") + kClose, RT_OK, "", "text"},
        {"not a form", "text/plain; boundary=XyZ", "file",
         Part("name=\"file\"; filename=\"a\"", "a") + kClose, RT_ERROR_FAILURE, "", ""},
        {"no boundary", "multipart/form-data", "file", Part("name=\"file\"; filename=\"a\"", "a") + kClose,
         RT_ERROR_FAILURE, "", ""},
        {"empty boundary", "multipart/form-data; boundary", "file",
         Part("name=\"file\"; filename=\"a\"", "a") + kClose, RT_ERROR_FAILURE, "", ""},
        {"no such field", form, "file", Part("name=\"other\"; filename=\"a\"", "a") + kClose,
         RT_ERROR_FAILURE, "", ""},
        {"field name cut by the end", form, "file-with-a-long-name", "--XyZ\r\nname=\"file", RT_ERROR_FAILURE,
         "", ""},
        {"file name not closed", form, "file",
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a", RT_ERROR_FAILURE, "", ""},
        {"no blank line", form, "file",
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n", RT_ERROR_FAILURE, "a",
         ""},
        {"no closing boundary", form, "file",
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n\r\ndata",
         RT_ERROR_FAILURE, "a", ""},
        {"closing boundary too close", form, "file",
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n\r\n-XyZ",
         RT_ERROR_FAILURE, "a", ""},
        {"dot dot", form, "file", Part("name=\"file\"; filename=\"..\"", "a") + kClose, RT_ERROR_FAILURE, "",
         ""},
        {"dot after a directory", form, "file", Part("name=\"file\"; filename=\"dir/.\"", "a") + kClose,
         RT_ERROR_FAILURE, "", ""},
        {"directory only", form, "file", Part("name=\"file\"; filename=\"C:\\dir\\\"", "a") + kClose,
         RT_ERROR_FAILURE, "", ""},
        {"empty name", form, "file", Part("name=\"file\"; filename=\"\"", "a") + kClose, RT_ERROR_FAILURE, "",
         ""},
    };
    for (CUploadCase const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        MakeChannel();
        m_Recorder.m_UploadField = c.m_pField;
        size_t const before = m_Recorder.Requests().size();
        // The length is computed from the body, so even a cut form is a complete HTTP request. A
        // failure then comes from the search in the form and not from the parser.
        Receive(std::string("POST /up HTTP/1.1\r\nContent-Type: ") + c.m_pContentType +
                "\r\nContent-Length: " + std::to_string(c.m_Body.size()) + "\r\n\r\n" + c.m_Body);
        auto const requests = m_Recorder.Requests();
        // A form that cannot be read is still delivered as a request; only the upload result tells
        // of the failure.
        ASSERT_EQ(before + 1, requests.size());
        EXPECT_EQ(c.m_nResult, requests.back().m_nUploadResult);
        EXPECT_EQ(c.m_pFileName, requests.back().m_FileName);
        EXPECT_EQ(c.m_FileData, requests.back().m_FileData);
    }
}

TEST_F(ChannelHttpServerTest, UploadFailuresAreLoggedWithTheirReason) {
    m_Recorder.m_UploadField = "file";
    // Holds only the field note and no closing delimiter, so a search for "file" runs out of
    // parts. It is posted first without a boundary parameter and then with one, to reach two
    // different messages.
    std::string const body = Part("name=\"note\"", "x");
    Receive("POST /a HTTP/1.1\r\nContent-Type: multipart/form-data\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
    Receive("POST /a HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
    // Here the field exists but has no filename. The table test expects such an upload to succeed,
    // yet the missing marker is still logged.
    std::string const nameless = Part("name=\"file\"", "x") + kClose;
    Receive("POST /a HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
            std::to_string(nameless.size()) + "\r\n\r\n" + nameless);
    // The messages are searched for in the whole log, so their order and other lines between them
    // do not matter.
    std::string const text = m_Log.Text();
    EXPECT_NE(std::string::npos,
              text.find("CRtChannelHttpServer::GetUploadFileInfo, boundary param not found! this="));
    EXPECT_NE(std::string::npos,
              text.find("CRtChannelHttpServer::GetUploadFileInfo, 'filename=\"' not found!"));
    EXPECT_NE(std::string::npos,
              text.find("CRtChannelHttpServer::GetUploadFileInfo, beginning boundary string not found!"));
}

}  // namespace
