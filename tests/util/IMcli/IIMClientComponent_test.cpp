// The IM component over its session: type 16, every operation refused before the first login and
// without its implementation, the session made at the first login under the fixed conference id and
// reused by the next, a null server text, the events passed to the component's sink (never the
// session's data event), and no chat text in the log.
#include "IIMClientComponent.h"

#include "IMClient.h"
#include "IMTestKit.h"
#include "im.h"
#include "improvider.h"

namespace {

using namespace imtest;

class ImComponentTest : public CImFixture {
protected:
    void SetUp() override {
        CImFixture::SetUp();
        OnWorker([&] {
            ASSERT_EQ(0, IIMClientComponent::CreateInstance(&m_component));
            m_component->SetSink(&m_sink);
        });
    }
    void TearDown() override {
        OnWorker([&] { IIMClientComponent::DestoryInstance(&m_component); });
        CImFixture::TearDown();
    }

    int Login(char const* aServer) {
        int rv = -1;
        OnWorker([&] {
            rv = m_component->LoginIM_(kCluster, 1, aServer, kName, "site-a", kUser, kSite, kSecond, kThird, false, 0);
        });
        return rv;
    }

    static CIM* Listed() { return CIMProvider::Instance()->GetIM("85693212", CCmUserID(kSite, kUser), 0); }

    // Each operation that needs a session, with its result.
    std::vector<int> Operations() {
        std::vector<int> results;
        OnWorker([&] {
            results.push_back(m_component->Logoff());
            results.push_back(m_component->SetPresence(1));
            results.push_back(m_component->SendIMChat(5, "x", 1));
            results.push_back(m_component->SubscribeUserStatus({{"5"}}));
        });
        return results;
    }

    IIMClientComponent* m_component = nullptr;
};

TEST_F(ImComponentTest, RefusedBeforeTheFirstLoginAndWithoutItsImplementation) {
    EXPECT_EQ(COMPONENT_TYPE_IMCLIENT, m_component->GetComponentType());
    std::vector<int> const refused(4, RT_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(refused, Operations());
    EXPECT_EQ(nullptr, Listed());
    EXPECT_TRUE(Logged("CIMClient::SubscribeUserStatus, RT_ERROR_NOT_INITIALIZED !"));
    OnWorker([&] {
        m_component->DestroyComponent();
        EXPECT_EQ(nullptr, m_component->GetSink());
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, m_component->LoginIM_(kCluster, 1, "", kName, "", kUser, kSite, "", "",
                                                                   false, 0));
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, m_component->GetSelfID(nullptr));
    });
    EXPECT_EQ(refused, Operations());
}

// The session is made once, keyed by "85693212" and {site id, user id}; a null server text pings
// nothing; the next login runs on the same session.
TEST_F(ImComponentTest, FirstLoginMakesTheSessionTheNextReusesIt) {
    EXPECT_EQ(0, Login(nullptr));
    CIM* session = Listed();
    ASSERT_NE(nullptr, session);
    EXPECT_EQ(CIM::IM_STATUS_PINGING, session->GetStatus());
    EXPECT_EQ(1u, CIMProvider::Instance()->GetIMCount());
    // A count above 1 still names the one text given.
    rttest::CFakeController& controller = ControllerToServer();
    int rv = -1;
    OnWorker([&] {
        rv = m_component->LoginIM_(kCluster, 4, controller.Text().c_str(), kName, "site-a", kUser, kSite, kSecond,
                                   kThird, false, 0);
    });
    EXPECT_EQ(0, rv);
    EXPECT_EQ(session, Listed());
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN));
    EXPECT_EQ(std::vector<int>({0}), m_sink.LoginResults());
    // Destroying the component ends its session.
    OnWorker([&] { IIMClientComponent::DestoryInstance(&m_component); });
    EXPECT_EQ(nullptr, m_component);
    EXPECT_EQ(0u, CIMProvider::Instance()->GetIMCount());
}

// The session's events reach the component's sink, its data event does not; chat texts stay out of
// the log.
TEST_F(ImComponentTest, EventsReachTheComponentSink) {
    rttest::CFakeController& controller = ControllerToServer();
    ASSERT_EQ(0, Login(controller.Text().c_str()));
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN));
    m_server.SendToAll(imwire::Wrap(imwire::WRAP_CHAT, imwire::Chat(kSite, 5, "bob", kSite, kUser, "private-words")));
    m_server.SendToAll(imwire::Wrap(imwire::WRAP_CONTROL, imwire::StatusList({{kSite, 5, 1}})));
    m_server.SendToAll(imwire::Wrap(imwire::WRAP_CONTROL, imwire::Status(kSite, 5, 2)));
    m_server.SendToAll(imwire::Wrap(imwire::WRAP_CONTROL, imwire::Logoff(kSite, kUser)));
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::OFFLINE));
    EXPECT_EQ("private-words", m_sink.Of(CImEvent::MESSAGE)[0].m_text);
    EXPECT_EQ(1u, m_sink.Count(CImEvent::USER_STATUS));
    EXPECT_EQ(5u, m_sink.Of(CImEvent::PRESENCE)[0].m_user);
    int rv = -1;
    OnWorker([&] { rv = m_component->SendIMChat(5, "outgoing-words", 14); });
    EXPECT_EQ(0, rv);
    ASSERT_TRUE(m_server.WaitRequests(2));
    EXPECT_EQ(imwire::Wrap(imwire::WRAP_CHAT, imwire::Chat(kSite, kUser, kName, kSite, 5, "outgoing-words")),
              m_server.Requests()[1]);
    std::string const log = m_log.Text();
    EXPECT_EQ(std::string::npos, log.find("private-words"));
    EXPECT_EQ(std::string::npos, log.find("outgoing-words"));
}

TEST_F(ImComponentTest, SessionDataNeverReachesTheSink) {
    OnWorker([&] {
        CIMClient client;
        client.SetSink(&m_sink);
        unsigned char data[] = {1, 2, 3, 4};
        client.OnReceiveData(COrvoSID(), COrvoSID(), DATA_PRIORITY_NORMAL, 1, sizeof(data), data);
        client.OnOfflineNotice();
    });
    EXPECT_EQ(0u, m_sink.Count(CImEvent::DATA));
    EXPECT_EQ(1u, m_sink.Count(CImEvent::OFFLINE));
    EXPECT_TRUE(Logged("CIMClient::OnReceiveData from user="));
}

}  // namespace
