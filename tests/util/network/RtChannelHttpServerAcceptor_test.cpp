/*
 * Runs an HTTP server acceptor against a real client: curl connects over loopback, the acceptor
 * hands the resulting channels to a recorder that acts as their sink, and the tests compare curl's
 * output with what the recorder saw. Calls on the acceptor go through OnOwner, so they run on the
 * thread it was created on, while curl runs from the test's own thread. A test sets the recorder's
 * hook first, then listens, then starts curl, and reads the recorder last. The derived fixture
 * overrides OwnerThread to repeat the setup on a user thread instead of the network thread.
 */
#include "RtChannelHttpServerAcceptor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "AcceptorPeers.h"
#include "ChildProcess.h"
#include "HttpServerRecorder.h"
#include "LogCapture.h"
#include "RtChannelManager.h"
#include "RtInetAddr.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace {

using rttest::CHttpServerRecorder;

// The largest body these tests expect to be accepted, 2 * 1024 * 1024 bytes; one byte more must be
// refused.
size_t const kPostLimit = 2097152;

// Bytes that exercise a body parser: every byte value, CR LF and hyphens included.
std::string Payload(size_t aSize) {
    std::string data(aSize, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is (7936 + 1) & 0xFF = 1. A lost or swapped block of 256 bytes therefore shows up in a
    // comparison.
    for (size_t i = 0; i < aSize; ++i) data[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    return data;
}

// Our acceptor and its channels live on the network thread; curl, started as a child process,
// is the client.
class ChannelHttpServerAcceptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pNetwork = CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK);
        ASSERT_NE(nullptr, m_pNetwork);
        // A virtual call, made here and not in a constructor so that the override of a derived
        // fixture is the one that runs.
        m_pOwner = OwnerThread();
        ASSERT_NE(nullptr, m_pOwner);
        OnOwner([this] {
            // TearDown releases one reference to this acceptor, and the fixture takes none of its
            // own, so the pointer counts as already referenced when it arrives.
            ASSERT_EQ(RT_OK, CRtChannelManager::Instance()->CreateHttpAcceptor(m_pAcceptor, 0));
        });
    }

    void TearDown() override {
        // Listening stops before the references go, so that no new channel can report to the
        // recorder while it is being emptied. This must be over before the test object, and the
        // recorder in it, is destroyed.
        OnOwner([this] {
            m_pAcceptor->StopListen(RT_OK);
            m_pAcceptor->ReleaseReference();
            m_Recorder.ReleaseAll();
        });
        // Channels, proxies and transports go through zero-delay timers and events hopping between
        // the threads; a few passes of each loop fire them all.
        for (int i = 0; i < 3; ++i) {
            OnOwner([] {});
            OnNetwork([] {});
        }
    }

    // The thread the acceptor and its channels live on.
    virtual CRtThread* OwnerThread() { return m_pNetwork; }

    // Both helpers rely on RunOn returning after the call has finished: callers pass lambdas that
    // capture locals by reference and read the results on the next line.
    void OnNetwork(std::function<void()> aCall) {
        rttest::RunOn(m_pNetwork->GetEventQueue(), std::move(aCall));
    }
    void OnOwner(std::function<void()> aCall) { rttest::RunOn(m_pOwner->GetEventQueue(), std::move(aCall)); }

    int Listen(unsigned short aPort) {
        // Starts as -1 so that a value is defined even before the lambda stores StartListen's
        // result.
        int rv = -1;
        OnOwner([&] { rv = m_pAcceptor->StartListen(&m_Recorder, CRtInetAddr("127.0.0.1", aPort)); });
        return rv;
    }
    // Picks a free port and keeps it in m_nPort, from which Url builds addresses. A failed ASSERT
    // leaves this helper only, not the test that called it.
    void Listen() {
        m_nPort = rttest::FreeTcpPort();
        ASSERT_NE(0, m_nPort);
        ASSERT_EQ(RT_OK, Listen(m_nPort));
    }
    std::string Url(std::string const& aPath) const {
        return "http://127.0.0.1:" + std::to_string(m_nPort) + aPath;
    }

    // Runs curl to its end; its stdout (the -w lines) is returned, its stderr kept in m_CurlLog.
    std::string Curl(std::vector<std::string> aArgs) {
        // A missing curl fails the test instead of skipping it, and the empty result then fails
        // the comparison in the caller too.
        if (::access("/usr/bin/curl", X_OK) != 0) {
            ADD_FAILURE() << "curl is not installed (Debian package curl): the server channel tests need it";
            return std::string();
        }
        std::string const out = m_Dir.Path() + "/curl.out";
        std::string const err = m_Dir.Path() + "/curl.err";
        // These go in front of the caller's arguments. -sS hides the progress meter but keeps
        // error messages, --max-time ends a transfer that hangs, and the empty Expect header makes
        // curl send a large body at once instead of first waiting for a 100 Continue.
        aArgs.insert(aArgs.begin(), {"curl", "-sS", "--max-time", "20", "-H", "Expect:"});
        // Only -1 counts as a failure here. Curl's own exit code is not compared, because some
        // tests expect the transfer to break off.
        EXPECT_NE(-1, rttest::RunToExit(aArgs, out, err));
        m_CurlLog = rttest::ReadFile(err);
        return rttest::ReadFile(out);
    }
    // Holds the answer of the latest transfer that was given -o BodyPath(); a curl run without
    // that option leaves the earlier content in place.
    std::string Downloaded() const { return rttest::ReadFile(m_Dir.Path() + "/body"); }
    std::string BodyPath() const { return m_Dir.Path() + "/body"; }
    // The name matters for form uploads, since curl sends the last part of the path as the file
    // name: photo.bin in the multipart test.
    std::string Upload(std::string const& aName, std::string const& aData) {
        std::string const path = m_Dir.Path() + "/" + aName;
        rttest::WriteFile(path, aData);
        return path;
    }

    // Answers each request with a line naming what it got.
    void AnswerWithSummary() {
        // The hook runs on the thread of the channel. For a 2097152 byte post to /post it answers
        // "POST /post 2097152". The header is set before Response because that call writes the
        // head, and text stays alive until Response has returned.
        m_Recorder.m_OnRequest = [](IRtChannelHttpServer* aChannel,
                                    CHttpServerRecorder::CRequest const& aRequest) {
            std::string const text =
                aRequest.m_Method + " " + aRequest.m_Path + " " + std::to_string(aRequest.m_Body.size());
            CRtMessageBlock body(static_cast<unsigned>(text.size()), text.data(), 0,
                                 static_cast<unsigned>(text.size()));
            EXPECT_EQ(RT_OK, aChannel->SetOrAddResponseHeader("Content-Type", "text/plain"));
            EXPECT_EQ(RT_OK, aChannel->PrepareResponse(body));
            EXPECT_EQ(RT_OK, aChannel->Response());
        };
    }

    rttest::CLogCapture m_Log;
    // Holds curl's stdout, stderr, the downloaded body and the files to upload.
    rttest::CTempDir m_Dir;
    CRtThread* m_pNetwork = nullptr;
    // The same thread as m_pNetwork unless a derived fixture supplies another one.
    CRtThread* m_pOwner = nullptr;
    IRtChannelServerAcceptor* m_pAcceptor = nullptr;
    CHttpServerRecorder m_Recorder;
    unsigned short m_nPort = 0;
    // Added to failure messages, so that a wrong status comes with curl's own explanation.
    std::string m_CurlLog;
};

TEST_F(ChannelHttpServerAcceptorTest, GetWithQueryIsAnswered) {
    // Hooks are set before listening: the network thread reads them.
    AnswerWithSummary();
    Listen();
    std::string const result =
        Curl({"-o", BodyPath(), "-w", "%{http_code}", Url("/svc/list?id=7&name=a%20b")});

    EXPECT_EQ("200", result) << m_CurlLog;
    // The target comes back with its query and with %20 still encoded, so the channel hands it on
    // undecoded. The closing 0 is the size of the empty body.
    EXPECT_EQ("GET /svc/list?id=7&name=a%20b 0", Downloaded());
    auto const requests = m_Recorder.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("", requests[0].m_Body);
}

TEST_F(ChannelHttpServerAcceptorTest, PostUpToTheLimitIsTakenAndOneByteMoreIsRefused) {
    AnswerWithSummary();
    Listen();
    std::string const atLimit = Payload(kPostLimit);
    std::string const result = Curl({"-o", BodyPath(), "-w", "%{http_code}", "--data-binary",
                                     "@" + Upload("limit.bin", atLimit), Url("/post")});
    EXPECT_EQ("200", result) << m_CurlLog;
    EXPECT_EQ("POST /post " + std::to_string(kPostLimit), Downloaded());
    auto requests = m_Recorder.Requests();
    ASSERT_EQ(1u, requests.size());
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print two bodies of two
    // megabytes.
    EXPECT_TRUE(requests[0].m_Body == atLimit) << "the body arrived changed";

    std::string const over = Payload(kPostLimit + 1);
    // Curl prints 000 as the status when it received no HTTP response at all.
    EXPECT_EQ("000",
              Curl({"-w", "%{http_code}", "--data-binary", "@" + Upload("over.bin", over), Url("/post")}));
    // The channel closed the connection without a request.
    // The first connection ends when curl leaves (20001), the refused one with 10001.
    ASSERT_TRUE(m_Recorder.WaitDisconnects(2));
    // The two connections may end in either order, so the refusal is counted and not looked up by
    // position.
    std::vector<int> const ends = m_Recorder.Disconnects();
    EXPECT_EQ(1, std::count(ends.begin(), ends.end(), RT_ERROR_FAILURE));
    // Still the one request from the first upload: the oversized body never reached the sink.
    EXPECT_EQ(1u, m_Recorder.Requests().size());
}

TEST_F(ChannelHttpServerAcceptorTest, ChunkedUploadIsJoinedAndCappedLikeAnyPost) {
    AnswerWithSummary();
    Listen();
    // 307217 bytes, well under the limit and not a round size, so that joining the chunks also has
    // to get a short last piece right.
    std::string const data = Payload(300 * 1024 + 17);
    std::string const result =
        Curl({"-o", BodyPath(), "-w", "%{http_code}", "-H", "Transfer-Encoding: chunked", "--data-binary",
              "@" + Upload("chunked.bin", data), Url("/chunked")});
    EXPECT_EQ("200", result) << m_CurlLog;
    EXPECT_EQ("POST /chunked " + std::to_string(data.size()), Downloaded());
    auto const requests = m_Recorder.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_TRUE(requests[0].m_Body == data) << "the body arrived changed";

    std::string const over = Payload(kPostLimit + 1);
    // Chunked framing announces no total length, so the limit has to be enforced on the bytes as
    // they add up.
    EXPECT_EQ("000", Curl({"-w", "%{http_code}", "-H", "Transfer-Encoding: chunked", "--data-binary",
                           "@" + Upload("over.bin", over), Url("/chunked")}));
    // The first connection ends when curl leaves (20001), the refused one with 10001.
    ASSERT_TRUE(m_Recorder.WaitDisconnects(2));
    std::vector<int> const ends = m_Recorder.Disconnects();
    EXPECT_EQ(1, std::count(ends.begin(), ends.end(), RT_ERROR_FAILURE));
}

TEST_F(ChannelHttpServerAcceptorTest, MultipartUploadYieldsTheFileOfItsField) {
    AnswerWithSummary();
    // Names the form field whose file the recorder extracts from each request. Like the hooks, it
    // is set before listening.
    m_Recorder.m_UploadField = "file";
    Listen();
    std::string const data = Payload(64 * 1024 + 3);
    // The note field goes first, so the search has to pass over a part before it finds the file.
    // The summary answer is not compared, because the body size includes a boundary that curl
    // chooses.
    std::string const result = Curl({"-o", BodyPath(), "-w", "%{http_code}", "-F", "note=first part", "-F",
                                     "file=@" + Upload("photo.bin", data), Url("/upload")});
    EXPECT_EQ("200", result) << m_CurlLog;
    auto const requests = m_Recorder.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(RT_OK, requests[0].m_nUploadResult);
    EXPECT_EQ("photo.bin", requests[0].m_FileName);
    EXPECT_TRUE(requests[0].m_FileData == data)
        << "the file arrived changed, " << requests[0].m_FileData.size() << " bytes";
}

TEST_F(ChannelHttpServerAcceptorTest, EmptyResponsesKeepTheConnectionForTheNextRequest) {
    // With nothing prepared, Response sends a head alone. It has to carry a length of zero, or
    // curl could not tell where the answer ends and reuse the connection.
    m_Recorder.m_OnRequest = [](IRtChannelHttpServer* aChannel, CHttpServerRecorder::CRequest const&) {
        EXPECT_EQ(RT_OK, aChannel->Response());
    };
    Listen();
    std::string const result =
        Curl({"-v", "-w", "%{http_code} %{num_connects}\n", Url("/one"), Url("/two"), Url("/three")});

    // The second number is how many new connections a transfer opened: one for the first, none for
    // the two that follow.
    EXPECT_EQ("200 1\n200 0\n200 0\n", result) << m_CurlLog;
    EXPECT_NE(std::string::npos, m_CurlLog.find("Re-using existing connection")) << m_CurlLog;
    EXPECT_EQ(1, m_Recorder.Created());
    auto const requests = m_Recorder.Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("/three", requests[2].m_Path);
}

TEST_F(ChannelHttpServerAcceptorTest, ListenFailuresAreReturned) {
    OnOwner([this] {
        // A null sink is refused, and the acceptor remains usable: the Listen below works on the
        // same object.
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_pAcceptor->StartListen(nullptr, CRtInetAddr("127.0.0.1", 0)));
    });
    Listen();
    // A second acceptor on the same port.
    OnOwner([this] {
        CRtChannelHttpServerAcceptor* pSecond = new CRtChannelHttpServerAcceptor(0);
        pSecond->AddReference();
        // The port is held by m_pAcceptor at this point. The test asks only for a failure and does
        // not pin the code.
        EXPECT_NE(RT_OK, pSecond->StartListen(&m_Recorder, CRtInetAddr("127.0.0.1", m_nPort)));
        pSecond->ReleaseReference();
        // The packet flag asks for a listener type that does not exist.
        CRtChannelHttpServerAcceptor* pPacket =
            new CRtChannelHttpServerAcceptor(CRtChannelHttpServerAcceptor::FLAG_PACKET);
        pPacket->AddReference();
        EXPECT_EQ(RT_ERROR_FAILURE, pPacket->StartListen(&m_Recorder, CRtInetAddr("127.0.0.1", 0)));
        pPacket->ReleaseReference();
    });
}

TEST_F(ChannelHttpServerAcceptorTest, StoppedAcceptorTakesNoConnections) {
    Listen();
    OnOwner([this] { EXPECT_EQ(RT_OK, m_pAcceptor->StopListen(RT_OK)); });
    EXPECT_EQ(-1, rttest::ConnectTcp(m_nPort));
    // Listening again works on the same object.
    AnswerWithSummary();
    // Taking the same port again shows that StopListen gave it up. Changing the hook just before
    // is in order, as nothing is listening at that moment.
    ASSERT_EQ(RT_OK, Listen(m_nPort));
    EXPECT_EQ("200", Curl({"-o", BodyPath(), "-w", "%{http_code}", Url("/again")})) << m_CurlLog;
}

TEST_F(ChannelHttpServerAcceptorTest, ChannelNobodyKeepsIsClosed) {
    OnOwner([this] {
        // Listen() is not used here, because it would register the recorder as the sink.
        m_nPort = rttest::FreeTcpPort();
        // A sink that takes no reference: the channel goes, and with it the connection.
        static struct CIgnoringSink : IRtChannelServerSink {
            void OnServerCreation(IRtChannelHttpServer*) override {}
        } s_Ignoring;
        // The sink is static because it is called when a connection arrives, after this lambda has
        // returned.
        ASSERT_EQ(RT_OK, m_pAcceptor->StartListen(&s_Ignoring, CRtInetAddr("127.0.0.1", m_nPort)));
    });
    int const fd = rttest::ConnectTcp(m_nPort);
    ASSERT_NE(-1, fd);
    // The client sends nothing, so the end of the connection can come only from the server's side.
    EXPECT_TRUE(rttest::WaitTcpEnd(fd));
    ::close(fd);
}

// Off the network thread the listener and the transports are thread proxies: every event of
// the channels still reaches their user on the user's thread.
class ChannelHttpServerAcceptorUserThreadTest : public ChannelHttpServerAcceptorTest {
protected:
    // Called from SetUp, so each test gets a user thread of its own. It is kept in m_pUser for
    // TearDown to end.
    CRtThread* OwnerThread() override {
        CRtThread* pUser = nullptr;
        EXPECT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(pUser));
        m_pUser = pUser;
        return pUser;
    }
    void TearDown() override {
        // The base goes first because it still runs calls on the user thread to release the
        // acceptor. Only then can the loop be stopped, joined and destroyed, in that order.
        ChannelHttpServerAcceptorTest::TearDown();
        if (!m_pUser) return;
        m_pUser->Stop();
        m_pUser->Join();
        m_pUser->Destory(RT_OK);
    }

    CRtThread* m_pUser = nullptr;
};

TEST_F(ChannelHttpServerAcceptorUserThreadTest, RequestsAreServedOnTheOwnersThread) {
    pthread_t owner = pthread_t();
    OnOwner([&] { owner = ::pthread_self(); });
    std::vector<bool> onOwner;
    // The hook captures locals by reference, which works because curl has finished, and with it
    // the requests, before the test body returns.
    m_Recorder.m_OnRequest = [&](IRtChannelHttpServer* aChannel, CHttpServerRecorder::CRequest const&) {
        onOwner.push_back(::pthread_equal(owner, ::pthread_self()) != 0);
        std::string const text = "served";
        CRtMessageBlock body(static_cast<unsigned>(text.size()), text.data(), 0,
                             static_cast<unsigned>(text.size()));
        EXPECT_EQ(RT_OK, aChannel->SendData(body));
    };
    Listen();
    char const* const format = "%{http_code} %{num_connects}\n";
    // --next gives the second transfer options of its own: without it --data-binary would turn the
    // first request into a POST as well. Output file and format are therefore repeated.
    std::string const result = Curl({"-o", BodyPath(), "-w", format, Url("/a?x=1"), "--next", "-o",
                                     BodyPath(), "-w", format, "--data-binary", "posted", Url("/b")});

    EXPECT_EQ("200 1\n200 0\n", result) << m_CurlLog;
    EXPECT_EQ("served", Downloaded());
    // Curl can leave as soon as it has its answer, while the hook is still returning. A pass
    // through the owner's queue puts the end of the hook before the read of onOwner.
    OnOwner([] {});
    EXPECT_EQ((std::vector<bool>{true, true}), onOwner);
    auto const requests = m_Recorder.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/a?x=1", requests[0].m_Path);
    EXPECT_EQ("posted", requests[1].m_Body);
}

}  // namespace
