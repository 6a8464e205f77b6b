// The IM port and connection wrappers on scripted provider connections: the wrap type in front of each
// message (golden bytes), the large-message line, the choice of connection and its errors, the
// application-data path refusing while blocked, received blocks unwrapped for the session, losses,
// and the assistant connection re-bound on the network thread.
#include "imconnection.h"

#include <string>
#include <vector>

#include "FakeConnection.h"
#include "FakeTransport.h"
#include "IMTestKit.h"
#include "im.h"

namespace {

using namespace imtest;
using rttest::CFakeConnection;

// Transport kinds handed to the fake connection; ImAppDataTest shows that the port picks flush,
// channel and resend values by kind.
unsigned const kTcp = 1;
unsigned const kUdp = 2;

// Fixture owning one IM session and one port over it. Calls into the port go through OnWorker,
// except for the assistant connection's traffic, which runs through RunOnNet. Tests attach their
// own fake connections, so a test that attaches none sees the port's empty state.
class ImPortTest : public CImFixture {
protected:
    void SetUp() override {
        CImFixture::SetUp();
        OnWorker([&] {
            ASSERT_EQ(0, IIM::CreateInstance(CIM::IM_CONF_ID, CCmUserID(kSite, kUser), 0, &m_sink, m_im));
            m_port = new CIMPort(static_cast<CIM*>(m_im));
        });
    }
    void TearDown() override {
        OnWorker([&] {
            // The port was built on m_im, so it is destroyed and released before the session is.
            m_port->Destory();
            m_port = nullptr;
            IIM::DestoryInstance(m_im);
        });
        // The transport is created on the network thread, so its last fixture reference is dropped
        // there too. Settle then runs before the base fixture is taken down. Tests without an
        // assistant connection just clear a null pointer here.
        rttest::RunOnNet([&] { m_lower = nullptr; });
        rttest::Settle();
        CImFixture::TearDown();
    }

    // Installs a fake as the command connection (second argument 1) and returns a counted
    // reference, so the test can still read what was sent after the port lets go of it.
    CRtAutoPtr<CFakeConnection> Command(unsigned aKind = kTcp) {
        CRtAutoPtr<CFakeConnection> connection(new CFakeConnection(aKind));
        OnWorker([&] { EXPECT_EQ(0, m_port->SetConnection(connection.Get(), 1)); });
        return connection;
    }

    // Lines holding aText (and aAlso when given).
    size_t Count(std::string const& aText, std::string const& aAlso = "") {
        std::string const log = m_log.Text();
        size_t count = 0;
        size_t begin = 0;
        while (begin < log.size()) {
            size_t end = log.find('\n', begin);
            if (end == std::string::npos) end = log.size();
            std::string const line = log.substr(begin, end - begin);
            // Adds 0 or 1, so a line counts once however often it holds the text. An empty aAlso
            // is found at position 0 of any line and therefore filters nothing.
            count += line.find(aText) != std::string::npos && line.find(aAlso) != std::string::npos;
            // For a last line without a newline, end equals the log size, so begin lands one past
            // it and the loop stops.
            begin = end + 1;
        }
        return count;
    }

    IIM* m_im = nullptr;
    CRtAutoPtr<CIMPort> m_port;
    CRtAutoPtr<rttest::CFakeTransport> m_lower;
};

TEST_F(ImPortTest, MessagesGoOutBehindTheirWrapType) {
    CRtAutoPtr<CFakeConnection> command = Command();
    OnWorker([&] {
        // The block wraps the literal instead of owning a copy, so the bytes must outlive the
        // send.
        CRtMessageBlock text(2, "hi", CRtMessageBlock::WRAPS_CALLER_DATA, 2);
        CZQImSendMessagePdu chat(CCmUserID(kSite, kUser), kName, 0, 1, 0, RT_ZQ_MESSAGE_TYPE(), CCmUserID(kSite, 6),
                                 2000, text);
        EXPECT_EQ(0, m_port->SendData(&chat, IM_DATA_FLAG_CONTROL, IM_WRAP_CHAT));
        CIMBaseUserStatusPdu presence(CCmUserID(kSite, kUser), static_cast<RT_ZQ_STATUS>(2));
        EXPECT_EQ(0, m_port->SendData(&presence, IM_DATA_FLAG_CONTROL, IM_WRAP_CONTROL));
        CZQBaseKeepLivePdu bare(CCmUserID(kSite, kUser));
        EXPECT_EQ(0, m_port->SendData(&bare, IM_DATA_FLAG_CONTROL, IM_WRAP_NONE));
        // A typed pointer is needed: a bare nullptr would not tell the compiler which PDU type is
        // meant.
        CZQBaseKeepLivePdu* none = nullptr;
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_port->SendData(none, IM_DATA_FLAG_CONTROL, IM_WRAP_CONTROL));
    });
    // The status message carries the time in seconds, so the expected bytes are built from the
    // same test clock, which must not advance between the send and this read.
    uint32_t const now = static_cast<uint32_t>(m_clock.Now().GetSec());
    // Chat goes out behind a two-byte 1 and control behind a two-byte 0, while IM_WRAP_NONE adds
    // no bytes at all. The null PDU leaves no fourth entry.
    std::vector<std::string> const expected = {
        rttest::CWireBytes().U16(1).Raw(imwire::Chat(kSite, kUser, kName, kSite, 6, "hi")),
        rttest::CWireBytes().U16(0).Raw(imwire::Status(kSite, kUser, 2, now)),
        imwire::KeepAlive(kSite, kUser)};
    EXPECT_EQ(expected, command->Taken());
    for (rttest::CConnSend const& send : command->Sends()) {
        EXPECT_EQ(0, send.m_nFlush);
        EXPECT_EQ(RTRUDP_RELIABLE_ORDERED, send.m_nReliability);
        EXPECT_EQ(0, send.m_nChannel);
        EXPECT_EQ(-1, send.m_nResend);
    }
    EXPECT_LT(0u, Count("Assert failed: pdu"));
    // The command connection's send buffer was set.
    ASSERT_FALSE(command->Sets().empty());
    EXPECT_EQ(132u, command->Sets()[0].first);
}

// A chat message of 10241 bytes is named in a warning and still sent; one of 10240 is not named.
TEST_F(ImPortTest, LargeMessagesAreLoggedAndSent) {
    CRtAutoPtr<CFakeConnection> command = Command();
    // An empty chat gives the fixed encoding size, so a text of total minus header bytes makes the
    // encoded message exactly total bytes long.
    std::string const header = imwire::Chat(kSite, kUser, kName, kSite, 6, "");
    // Both sides of the limit: the size compared is that of the message without its wrap type.
    // With the two-byte wrap, 10240 leaves as 10242 bytes and 10241 as 10243.
    for (size_t total : {size_t(10240), size_t(10241)}) {
        std::string const text(total - header.size(), 'x');
        OnWorker([&] {
            CRtMessageBlock payload(static_cast<unsigned>(text.size()), text.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                                    static_cast<unsigned>(text.size()));
            CZQImSendMessagePdu chat(CCmUserID(kSite, kUser), kName, 0, 1, 0, RT_ZQ_MESSAGE_TYPE(),
                                     CCmUserID(kSite, 6), 2000, payload);
            EXPECT_EQ(0, m_port->SendData(&chat, IM_DATA_FLAG_CONTROL, IM_WRAP_CHAT));
        });
    }
    ASSERT_EQ(2u, command->Taken().size());
    EXPECT_EQ(10242u, command->Taken()[0].size());
    EXPECT_EQ(10243u, command->Taken()[1].size());
    // One match over both sends proves that the smaller message stayed unnamed; the next check
    // ties the same line to the warning level.
    EXPECT_EQ(1u, Count("Send So Large Data, Who?? type=529,flag=1"));
    EXPECT_EQ(1u, Count(" WARN: ", "Send So Large Data"));
}

TEST_F(ImPortTest, ConnectionChoiceAndItsErrors) {
    OnWorker([&] {
        CRtMessageBlock block(2, "ab", CRtMessageBlock::WRAPS_CALLER_DATA, 2);
        // With no connection set, the error depends on the flag: the control path reports an
        // invalid argument, the assistant path an invalid state.
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_port->SendData(block, IM_DATA_FLAG_CONTROL, IM_WRAP_CONTROL));
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_port->SendData(block, IM_DATA_FLAG_ASSISTANT, IM_WRAP_CONTROL));
        int value = 0;
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_port->GetOption(117, &value));
    });
    CRtAutoPtr<CFakeConnection> command = Command();
    CRtAutoPtr<CFakeConnection> second(new CFakeConnection());
    // An occupied command slot is not replaced. The refused connection gets no sink and the first
    // one keeps the port's wrapper as its sink.
    OnWorker([&] { EXPECT_EQ(RT_ERROR_INVALID_STATE, m_port->SetConnection(second.Get(), 1)); });
    EXPECT_EQ(nullptr, second->GetSink());
    // The cast makes both sides the same interface pointer, whose address may differ from that of
    // the wrapper object itself.
    EXPECT_EQ(static_cast<IConnectionSink*>(m_port->GetCommandConnection()), command->GetSink());
    // A null reliable connection drops the command connection.
    OnWorker([&] { m_port->SetConnection(nullptr, 1); });
    EXPECT_EQ(nullptr, m_port->GetCommandConnection());
    EXPECT_EQ(1u, command->Disconnects().size());
}

// One transport kind with the flush, channel and resend values expected on its application-data
// sends; m_name only labels the test case.
struct AppRow {
    char const* m_name;
    unsigned m_kind;
    int m_flush;
    int m_channel;
    int m_resend;
};

class ImAppDataTest : public ImPortTest, public ::testing::WithParamInterface<AppRow> {};

// Flags 6 to 16 take the application-data path: refused once, the connection stays blocked (10015,
// nothing tried) until it may send again; the parameters follow the transport kind.
TEST_P(ImAppDataTest, BlockedUntilOnSend) {
    AppRow const& row = GetParam();
    CRtAutoPtr<CFakeConnection> command = Command(row.m_kind);
    auto send = [&](unsigned aFlag) {
        // Starts at -1 so that a lambda that never ran cannot pass for a successful send, which
        // returns 0.
        int rv = -1;
        OnWorker([&] {
            CRtMessageBlock block(2, "ab", CRtMessageBlock::WRAPS_CALLER_DATA, 2);
            rv = m_port->SendData(block, aFlag, IM_WRAP_NONE);
        });
        return rv;
    };
    // Only the first attempt is refused. Flag 6 reaches the connection and fails, then flag 16 is
    // turned away by the wrapper, which is why a single attempt is recorded although two calls
    // failed.
    command->Refuse(1);
    EXPECT_EQ(RT_ERROR_INVALID_STATE, send(6));
    EXPECT_EQ(RT_ERROR_INVALID_STATE, send(16));
    EXPECT_EQ(1u, command->Sends().size());
    // Other flags go out directly even while blocked.
    EXPECT_EQ(0, send(17));
    OnWorker([&] { command->RaiseSend(); });
    EXPECT_EQ(0, send(7));
    std::vector<rttest::CConnSend> const sends = command->Sends();
    // The entries are the refused flag 6, the direct flag 17 and flag 7 after the unblocking, so
    // index 2 is the application-data send that succeeded.
    ASSERT_EQ(3u, sends.size());
    EXPECT_EQ(row.m_flush, sends[2].m_nFlush);
    EXPECT_EQ(row.m_channel, sends[2].m_nChannel);
    EXPECT_EQ(row.m_resend, sends[2].m_nResend);
    EXPECT_EQ(RTRUDP_RELIABLE_ORDERED, sends[2].m_nReliability);
    // The log holds the connection's own code, 10013, while the caller got RT_ERROR_INVALID_STATE.
    // A count of one also shows that the blocked call logged no such failure.
    EXPECT_EQ(1u, Count("CIMConnection::SendData, SendData Failed. ret=10013"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImAppDataTest,
                         ::testing::Values(AppRow{"Tcp", kTcp, 0, 0, -1}, AppRow{"Udp", kUdp, 1, 1, 3000}),
                         [](::testing::TestParamInfo<AppRow> const& aInfo) { return std::string(aInfo.param.m_name); });

// What arrives loses its wrap type and reaches the session; a block too short for one is dropped;
// nothing reaches a session once the wrapper is destroyed.
TEST_F(ImPortTest, ReceivedBlocksReachTheSessionUnwrapped) {
    CRtAutoPtr<CFakeConnection> command = Command();
    // Three blocks: a wrapped login answer with result 7, one byte that cannot hold the two-byte
    // wrap type, and a bare wrap type 0 with no message behind it. Only the first may produce an
    // event.
    OnWorker([&] {
        command->RaiseReceive(imwire::Wrap(imwire::WRAP_CONTROL, imwire::LoginAnswer(7)));
        command->RaiseReceive(std::string(1, '\0'));
        command->RaiseReceive(std::string(2, '\0'));
    });
    EXPECT_EQ(std::vector<int>({7}), m_sink.LoginResults());
    EXPECT_EQ(1u, m_sink.Events().size());
    CIMConnection* wrapper = m_port->GetCommandConnection();
    OnWorker([&] {
        // The extra reference keeps the wrapper alive through Destory, because it is called once
        // more afterwards.
        CRtAutoPtr<CIMConnection> held(wrapper);
        wrapper->Destory();
        rttest::COwnedBlock block(imwire::Wrap(imwire::WRAP_CONTROL, imwire::LoginAnswer(8)));
        // Delivered straight to the wrapper, bypassing the fake connection, so the wrapper's own
        // check of its session pointer is what stops result 8.
        wrapper->OnReceiveData(block.Get(), command.Get());
    });
    EXPECT_EQ(1u, m_sink.Events().size());
    EXPECT_LT(0u, Count("Assert failed: m_im.Get()"));
}

TEST_F(ImPortTest, CommandLossReachesTheSession) {
    CRtAutoPtr<CFakeConnection> command = Command();
    OnWorker([&] { command->RaiseDisconnect(20003); });
    EXPECT_EQ(1u, Count("CIM::OnDisconnect, m_im_status=0,isCommand=1,reason=20003"));
    // The wrapper stays in the port without its connection: its sends go nowhere.
    OnWorker([&] {
        CRtMessageBlock block(2, "ab", CRtMessageBlock::WRAPS_CALLER_DATA, 2);
        // Success is returned although nothing is sent, so a caller cannot learn of the loss from
        // this result.
        EXPECT_EQ(0, m_port->SendData(block, IM_DATA_FLAG_CONTROL, IM_WRAP_CONTROL));
    });
    EXPECT_TRUE(command->Taken().empty());
}

TEST_F(ImPortTest, AssistantRunsOnTheNetworkThreadAndItsLossIsPostedBack) {
    rttest::RunOnNet([&] { m_lower = new rttest::CFakeTransport(); });
    CRtAutoPtr<CFakeConnection> data(new CFakeConnection(kUdp));
    // The lower transport has to be in place before SetConnection, which hands that same pointer
    // back to the connection under option 112 and sets option 116 on the transport itself.
    data->SetLower(m_lower.Get());
    OnWorker([&] { EXPECT_EQ(0, m_port->SetConnection(data.Get(), 0)); });
    auto const sets = data->Sets();
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ(112u, sets[0].first);
    EXPECT_EQ(static_cast<void*>(m_lower.Get()), sets[0].second);
    EXPECT_EQ(std::vector<unsigned>({116}), m_lower->Options());
    CRtAutoPtr<CFakeConnection> other(new CFakeConnection());
    // The assistant slot, like the command slot, refuses a second connection while one is set.
    OnWorker([&] { EXPECT_EQ(RT_ERROR_INVALID_STATE, m_port->SetConnection(other.Get(), 0)); });

    // Sending and losing the assistant connection both happen on the network thread, unlike the
    // command connection's traffic.
    rttest::RunOnNet([&] {
        CRtMessageBlock block(5, "voice", CRtMessageBlock::WRAPS_CALLER_DATA, 5);
        EXPECT_EQ(0, m_port->SendData(block, IM_DATA_FLAG_ASSISTANT, IM_WRAP_NONE));
        data->RaiseDisconnect(20001);
    });
    // The loss is only posted from the network thread, so the log is read after Kick has let the
    // session handle it.
    Kick();
    EXPECT_EQ(1u, Count("isCommand=0,reason=20001"));
    EXPECT_EQ(std::vector<std::string>({"voice"}), data->Taken());
    OnWorker([&] { m_port->SetConnection(nullptr, 0); });
    EXPECT_EQ(nullptr, m_port->GetAssistantConnection());
}

}  // namespace
