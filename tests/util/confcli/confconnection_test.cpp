// The command and data connection wrappers and the port on a scripted provider connection: queueing by
// priority while blocked, media frames never queued, the transport parameters of each kind, and the
// data wrapper re-bound to the network thread, whose loss reaches the conference once.
#include "confconnection.h"

#include <string>
#include <vector>

#include "AllocationHook.h"
#include "ConfTestKit.h"
#include "FakeConnection.h"
#include "FakeTransport.h"
#include "LogCapture.h"
#include "conference.h"

namespace {

using rttest::CConnSend;
using rttest::CFakeConnection;

// The two plain kinds. The kinds in the transport table carry the same low bits: 0x120002 ends in
// kUdp and 0x10001 in kTcp.
unsigned const kTcp = 1;
unsigned const kUdp = 2;

// The block only wraps the bytes of aText, usually a temporary that dies when the statement ends,
// so a wrapper that queues the message must hold its own copy. The priority is a plain number,
// which lets a test pass a value past the named ones, such as 7.
int Send(CConfConnection& aConnection, std::string const& aText, unsigned aPriority, unsigned aFlag) {
    CRtMessageBlock block(static_cast<unsigned>(aText.size()), aText.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                          static_cast<unsigned>(aText.size()));
    return aConnection.SendData(block, static_cast<DATA_Priority>(aPriority), aFlag);
}

// A command wrapper without a conference: sends and queues need none.
struct CWrapped {
    // m_conn must stay declared before m_wrapper: members are built in declaration order, and the
    // wrapper is given m_conn.Get(). aReliable is 1 for a command connection and 0 for a data
    // connection.
    explicit CWrapped(unsigned aKind = kTcp, int aReliable = 1)
        : m_conn(new CFakeConnection(aKind)), m_wrapper(new CConfConnection(nullptr, m_conn.Get(), aReliable)) {}
    // A test may already have called Destory(), so the wrapper has to bear a second call.
    ~CWrapped() { m_wrapper->Destory(); }

    CRtAutoPtr<CFakeConnection> m_conn;
    CRtAutoPtr<CConfConnection> m_wrapper;
};

TEST(ConfConnectionTest, QueuedWhileBlockedLeaveByPriorityThenInOrder) {
    CWrapped w;
    w.m_conn->Refuse(1);
    // The first is refused and blocks the connection; the rest only queue. 7 counts as priority 3.
    EXPECT_EQ(0, Send(*w.m_wrapper, "p3-a", 3, 1));
    EXPECT_EQ(0, w.m_wrapper->IsSendReady());
    EXPECT_EQ(0, Send(*w.m_wrapper, "p0", 0, 1));
    EXPECT_EQ(0, Send(*w.m_wrapper, "p7", 7, 1));
    EXPECT_EQ(0, Send(*w.m_wrapper, "p1-a", 1, 2));
    EXPECT_EQ(0, Send(*w.m_wrapper, "p1-b", 1, 17));
    // Sends() counts attempts, refused ones included, while Taken() holds what was accepted. One
    // attempt and nothing taken shows that the four later messages went to the queue without
    // trying the connection.
    EXPECT_EQ(1u, w.m_conn->Sends().size());
    EXPECT_TRUE(w.m_conn->Taken().empty());
    w.m_conn->RaiseSend();
    // p3-a was tried first but gets no head start: priority 0 leaves first, then the two of
    // priority 1 in arrival order, then p3-a ahead of p7, which shares its level. The flags 1, 2
    // and 17 do not affect the order.
    std::vector<std::string> const expected = {"p0", "p1-a", "p1-b", "p3-a", "p7"};
    EXPECT_EQ(expected, w.m_conn->Taken());
    EXPECT_EQ(1, w.m_wrapper->IsSendReady());
}

TEST(ConfConnectionTest, FailureInsideAFlushKeepsTheMessageFirst) {
    CWrapped w;
    w.m_conn->Refuse(1);
    EXPECT_EQ(0, Send(*w.m_wrapper, "m1", 1, 1));
    EXPECT_EQ(0, Send(*w.m_wrapper, "m2", 1, 1));
    EXPECT_EQ(0, Send(*w.m_wrapper, "m3", 1, 1));
    // The flush gets one message through: m1 is taken, m2 is refused, and the flush has to stop
    // there with m2 and m3 still queued and the wrapper blocked again.
    w.m_conn->RefuseAfter(1);
    w.m_conn->GetSink()->OnSend(w.m_conn.Get());
    EXPECT_EQ(std::vector<std::string>({"m1"}), w.m_conn->Taken());
    EXPECT_EQ(0, w.m_wrapper->IsSendReady());
    // Sent while blocked: it waits behind the failed one.
    EXPECT_EQ(0, Send(*w.m_wrapper, "m4", 1, 1));
    w.m_conn->Accept();
    w.m_conn->RaiseSend();
    // m2 appears once and ahead of m3, so the refused message was neither lost, sent twice nor
    // moved to the back.
    EXPECT_EQ(std::vector<std::string>({"m1", "m2", "m3", "m4"}), w.m_conn->Taken());
}

TEST(ConfConnectionTest, MediaFramesAreNeverQueued) {
    CWrapped w;
    w.m_conn->Refuse(1);
    // A refused frame blocks the connection and is not kept.
    EXPECT_EQ(RT_ERROR_INVALID_STATE, Send(*w.m_wrapper, "frame-1", 1, 8));
    EXPECT_EQ(0, w.m_wrapper->IsSendReady());
    EXPECT_EQ(RT_ERROR_INVALID_STATE, Send(*w.m_wrapper, "frame-2", 1, 6));
    EXPECT_EQ(0, Send(*w.m_wrapper, "control", 1, 1));
    // Only frame-1 reached the connection; the wrapper itself turned frame-2 away because it was
    // already blocked. The error tells the caller that the frame is gone, whereas the queued
    // control message returned 0.
    EXPECT_EQ(1u, w.m_conn->Sends().size());
    w.m_conn->RaiseSend();
    EXPECT_EQ(std::vector<std::string>({"control"}), w.m_conn->Taken());
    EXPECT_EQ(0, Send(*w.m_wrapper, "frame-3", 1, 16));
    EXPECT_EQ(std::vector<std::string>({"control", "frame-3"}), w.m_conn->Taken());
}

TEST(ConfConnectionTest, QueuedMessageWithoutMemoryForItsCopyIsRefused) {
    CWrapped w;
    w.m_conn->Refuse();
    // The switch is global, so it is on for this one send only and off again before any assertion
    // runs. The result is kept in a local for that reason.
    rttest::g_failNothrowObjects = true;
    int const rv = Send(*w.m_wrapper, "lost", 1, 1);
    rttest::g_failNothrowObjects = false;
    EXPECT_EQ(RT_ERROR_OUT_OF_MEMORY, rv);
    w.m_conn->Accept();
    w.m_conn->RaiseSend();
    // The caller was told of the failure, so nothing of the message may remain in the queue to
    // leave later.
    EXPECT_TRUE(w.m_conn->Taken().empty());
}

TEST(ConfConnectionTest, TransportParametersOfEachKind) {
    struct Row {
        char const* m_name;
        unsigned m_kind;
        int m_reliable;
        unsigned m_flag;
        int m_flush;
        int m_reliability;
        int m_channel;
        int m_resend;
    };
    // Frames flush at once and stay ordered on every kind, with channel 1 and the 3000 resend
    // value only on the UDP kinds. For queued messages the wrapper decides: a command connection
    // does not flush even over UDP, while data over UDP or kind 0x30 gives up ordering and
    // resending, and data over TCP flushes and keeps order.
    Row const rows[] = {
        {"frame over UDP", kUdp, 1, 8, 1, RTRUDP_RELIABLE_ORDERED, 1, 3000},
        {"frame over reliable UDP", 0x120002, 1, 13, 1, RTRUDP_RELIABLE_ORDERED, 1, 3000},
        {"frame over TCP", kTcp, 1, 8, 1, RTRUDP_RELIABLE_ORDERED, 0, -1},
        {"frame over a packet layer on TCP", 0x10001, 1, 8, 1, RTRUDP_RELIABLE_ORDERED, 0, -1},
        {"queued on the command connection", kUdp, 1, 1, 0, RTRUDP_RELIABLE_ORDERED, 0, -1},
        {"queued on data over UDP", kUdp, 0, 3, 0, RTRUDP_RELIABLE, 0, 0},
        {"queued on data over HTTP", 0x30, 0, 3, 0, RTRUDP_RELIABLE, 0, 0},
        {"queued on data over TCP", kTcp, 0, 3, 1, RTRUDP_RELIABLE_ORDERED, 0, -1},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.m_name);
        // A new pair for each row, so the single recorded send belongs to that row.
        CWrapped w(row.m_kind, row.m_reliable);
        EXPECT_EQ(0, Send(*w.m_wrapper, "x", 1, row.m_flag));
        std::vector<CConnSend> const sends = w.m_conn->Sends();
        ASSERT_EQ(1u, sends.size());
        EXPECT_EQ(row.m_flush, sends[0].m_nFlush);
        EXPECT_EQ(row.m_reliability, sends[0].m_nReliability);
        EXPECT_EQ(row.m_channel, sends[0].m_nChannel);
        EXPECT_EQ(row.m_resend, sends[0].m_nResend);
    }
}

TEST(ConfConnectionTest, DestroyedWrapperDropsItsQueueAndConnection) {
    CWrapped w;
    w.m_conn->Refuse();
    EXPECT_EQ(0, Send(*w.m_wrapper, "kept", 1, 1));
    w.m_wrapper->Destory();
    EXPECT_EQ(std::vector<int>({0}), w.m_conn->Disconnects());
    // With the sink cleared, a late event of the connection cannot reach the destroyed wrapper.
    EXPECT_EQ(nullptr, w.m_conn->GetSink());
    // Queued sends only queue now; direct ones are refused.
    EXPECT_EQ(RT_ERROR_INVALID_STATE, Send(*w.m_wrapper, "frame", 1, 8));
    // The one attempt is the refused send of "kept"; the frame never got as far as the connection.
    EXPECT_EQ(1u, w.m_conn->Sends().size());
}

// ---- the port and the data wrapper, with a conference on its thread

class ConfPortTest : public conftest::CConfThreadTest {
protected:
    void SetUp() override {
        CConfThreadTest::SetUp();
        OnConf([&] {
            IConference* conf = nullptr;
            ASSERT_EQ(0, IConference::CreateInstance("1001", CCmUserID(1, 2), 0, &m_sink, conf));
            m_conf = static_cast<CConference*>(conf);
            m_port = new CConfPort(*m_conf);
        });
    }
    void TearDown() override {
        // The port was built on a reference to the conference, so it goes first, and both go on
        // the conference's thread before the base class tears down.
        OnConf([&] {
            m_port->Destory();
            m_port = nullptr;
            IConference::DestoryInstance(m_conf);
        });
        CConfThreadTest::TearDown();
    }

    size_t Count(std::string const& aText) {
        std::string const text = m_log.Text();
        size_t count = 0;
        for (size_t at = text.find(aText); at != std::string::npos; at = text.find(aText, at + 1)) ++count;
        return count;
    }

    rttest::CLogCapture m_log;
    conftest::CRecordingConfSink m_sink;
    CConference* m_conf = nullptr;
    CRtAutoPtr<CConfPort> m_port;
};

TEST_F(ConfPortTest, RoutesByFlagAndRefusesWithoutItsConnection) {
    CRtAutoPtr<CFakeConnection> command(new CFakeConnection(kTcp));
    OnConf([&] {
        std::string const big(10241, 'b');
        CRtMessageBlock block(static_cast<unsigned>(big.size()), big.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                              static_cast<unsigned>(big.size()));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_port->SendData(block, DATA_PRIORITY_NORMAL, 1));
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_port->SendData(block, DATA_PRIORITY_NORMAL, 3));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_port->SendData(static_cast<COrvoSvrPduBase*>(nullptr),
                                                         DATA_PRIORITY_NORMAL, 1));
        EXPECT_EQ(0, m_port->SetConnection(command.Get(), 1));
        // A connection already set is not replaced; the slot is emptied by setting null, as the
        // data test does at its end.
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_port->SetConnection(command.Get(), 1));
        EXPECT_EQ(0, m_port->SendData(block, DATA_PRIORITY_NORMAL, 1));
        // Voice still has no data connection.
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_port->SendData(block, DATA_PRIORITY_NORMAL, 3));
    });
    ASSERT_EQ(1u, command->Taken().size());
    EXPECT_EQ(10241u, command->Taken()[0].size());
    // The command connection's send buffer was set.
    auto const sets = command->Sets();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(132u, sets[0].first);
    EXPECT_EQ(8192u, command->SetValueOf(132));
    // 25186 is 0x6262, the first two 'b' bytes read as a 16-bit type. Both sends with flag 1 are
    // logged, the one refused for want of a connection too, so size is checked before the
    // connection; a large message is reported but still sent.
    EXPECT_EQ(2u, Count("CConfPort::SendData, Send So Large Data, Who?? type=25186,flag=1")) << m_log.Text();
}

TEST_F(ConfPortTest, DataWrapperRunsOnTheNetworkThreadAndItsLossIsReportedOnce) {
    // A transport is counted on the network thread and deleted through its timer queue.
    CRtAutoPtr<rttest::CFakeTransport> lower;
    rttest::RunOnNet([&] { lower = new rttest::CFakeTransport(); });
    CRtAutoPtr<CFakeConnection> data(new CFakeConnection(kUdp));
    data->SetLower(lower.Get());
    OnConf([&] { EXPECT_EQ(0, m_port->SetConnection(data.Get(), 0)); });
    // Its send buffer set, re-bound onto the transport beneath the proxy, and the transport tells the
    // conference of loss.
    auto const sets = data->Sets();
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(132u, sets[0].first);
    EXPECT_EQ(65536u, data->SetValueOf(132));
    EXPECT_EQ(112u, sets[1].first);
    EXPECT_EQ(static_cast<void*>(lower.Get()), sets[1].second);
    EXPECT_EQ(std::vector<unsigned>({116}), lower->Options());

    // Voice queued while blocked is freed with the wrapper.
    rttest::RunOnNet([&] {
        data->Refuse();
        CRtMessageBlock block(5, "voice", CRtMessageBlock::WRAPS_CALLER_DATA, 5);
        EXPECT_EQ(0, m_port->SendData(block, DATA_PRIORITY_URGENT, 3));
        EXPECT_EQ(0, m_port->SendData(block, DATA_PRIORITY_URGENT, 3));
        data->RaiseDisconnect(20001);
    });
    Kick();
    EXPECT_EQ(1u, Count("isCommand=0"));
    // The first voice message was refused and queued, and the second was queued without an
    // attempt. Unlike the frame flags, flag 3 is kept while blocked.
    EXPECT_EQ(1u, data->Sends().size());
    OnConf([&] { m_port->SetConnection(nullptr, 0); });
    EXPECT_EQ(nullptr, m_port->GetDataConnection());
    // Left to the end of the test, the local would be released on the test's own thread instead.
    rttest::RunOnNet([&] { lower = nullptr; });
    rttest::Settle();
}

}  // namespace
