// Conference control joins through the real conference core, a fake controller and a fake
// conference server on loopback, on a thread of its own standing in for the main worker thread.
#include <memory>
#include <string>

#include "../../util/confcli/ConfTestKit.h"
#include "ConfClient.h"
#include "FakeConfServer.h"
#include "FakeController.h"
#include "LogCapture.h"
#include "RecordingConfClientSink.h"

namespace {

using namespace conftest;
using rttest::CServerAction;
typedef rttest::CConfClientEvent E;

// Runs a client against the fake controller and server. Calls into the client go through OnConf,
// which puts them on the conference thread, while the test thread waits for events and reads the
// results.
class ConfClientEndToEndTest : public CConfThreadTest {
protected:
    void SetUp() override {
        CConfThreadTest::SetUp();
        ASSERT_TRUE(m_controller.IsListening());
        ASSERT_TRUE(m_server.IsListening());
        // The sink is attached in the same step that creates the client, so it is in place before
        // a join can report anything.
        OnConf([&] {
            m_client.reset(new CConfClient);
            m_client->SetSink(&m_sink);
        });
    }

    void TearDown() override {
        // The client is destroyed on the thread it was used on, and before the base class ends
        // that thread's set-up.
        OnConf([&] { m_client.reset(); });
        CConfThreadTest::TearDown();
    }

    int Join(std::string const& aControllers) {
        std::string xml = "<answer><message><confId>1001</confId><ps>"
                          "<p><n>MeetingNo</n><v>1001</v></p><p><n>SiteID</n><v>1</v></p>"
                          "<p><n>UserID</n><v>77</v></p><p><n>UserRole</n><v>attendee</v></p>"
                          "<p><n>MeetingPassword</n><v>PW-MARKER-1187</v></p>"
                          "<p><n>ControllerList</n><v>" + aControllers + "</v></p></ps></message></answer>";
        // The starting value -100 differs from the 0 of an accepted join, so a call that did not
        // run cannot pass for success.
        int result = -100;
        OnConf([&] { result = m_client->JoinConference(xml.c_str(), static_cast<int>(xml.size())); });
        return result;
    }

    // First: it must see the first log line.
    rttest::CLogCapture m_log;
    rttest::CFakeController m_controller;
    rttest::CFakeConfServer m_server;
    rttest::CRecordingConfClientSink m_sink;
    std::unique_ptr<CConfClient> m_client;
};

}  // namespace

TEST_F(ConfClientEndToEndTest, JoinsThroughTheControllerAndTheServer) {
    // The controller's answer carries the server's address, which is how the client finds the
    // server. The server then answers request 101 (join) and request 106 (enroll), and the
    // first-join event follows the enroll answer.
    m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {m_server.Address()}, 42)}));
    m_server.On(101, CServerAction::Reply({JoinAnswer(0)}));
    m_server.On(106, CServerAction::Reply({EnrollAnswer(0, 1)}));
    ASSERT_EQ(0, Join("tcp://" + m_controller.Text()));
    ASSERT_TRUE(m_sink.WaitCount(E::FIRST_JOIN));
    EXPECT_EQ((std::vector<std::vector<long long>>{{0}}), m_sink.ArgsOf(E::JOIN));
    EXPECT_EQ((std::vector<std::vector<long long>>{{1}}), m_sink.ArgsOf(E::FIRST_JOIN));
    unsigned node = 0;
    OnConf([&] { m_client->GetSelfID(&node); });
    EXPECT_EQ(kNodeId, node);

    EXPECT_EQ(1u, m_controller.Requests().size());
    std::vector<std::string> requests = m_server.Requests();
    // Further requests may follow, so the check is for at least two, and it must stop the test
    // before the indexes below are used.
    ASSERT_LE(2u, requests.size());
    EXPECT_EQ(101, rttest::CFakeConfServer::TypeOf(requests[0]));
    EXPECT_EQ(106, rttest::CFakeConfServer::TypeOf(requests[1]));
    // The password from the join text must not appear in the captured log.
    EXPECT_EQ(std::string::npos, m_log.Text().find("PW-MARKER-1187"));
}

TEST_F(ConfClientEndToEndTest, EmptyControllerListEndsInOneJoinEvent) {
    int result = Join("");
    // Whether the core refuses at once or later, the application hears exactly one outcome.
    for (int i = 0; i < 40 && m_sink.Count(E::JOIN) == 0; ++i) Elapse(15);
    // Waiting on after the first event gives a second, wrong join event time to show up before the
    // count is checked.
    Elapse(60);
    ASSERT_EQ(1u, m_sink.Count(E::JOIN)) << "returned " << result;
    EXPECT_NE(0, m_sink.ArgsOf(E::JOIN)[0][0]);
    EXPECT_EQ(0u, m_sink.Count(E::FIRST_JOIN));
    EXPECT_TRUE(m_controller.Requests().empty());
}
