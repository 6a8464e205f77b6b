// The fixture of the end-to-end share-data tests of a conference: joined on a fake controller
// answering by message type and the fake conference server, the group pings answered with a fake
// share-data server that accepts the group's join with the node IDs of CSDNodes; sessions announced
// by the conference server and opened with recording sinks; the block store under a temporary root.
#pragma once

#include <string>

#include "ConfJoinTest.h"
#include "FakeSDPeers.h"
#include "MediaTestKit.h"
#include "SDClientRig.h"
#include "confsession.h"
#include "filemanager.h"
#include "sdservice.h"

namespace conftest {

class CSDConferenceTest : public ConferenceJoinTest, public rttest::CSDNodes {
protected:
    // The share-data service keeps the timer queue of the thread it first ran on.
    CSDConferenceTest() { m_bProgramWorker = true; }

    void SetUp() override {
        // One root for the program: the store keeps the first directory it was given.
        static rttest::CTempDir s_root;
        CFileManager::SetDefaultDataRoot(s_root.Path().c_str());
        ConferenceJoinTest::SetUp();
        ASSERT_TRUE(m_sdServer.IsListening());
        m_sdServer.On(
            413, CServerAction::Reply({rttest::CSDJoinAnswer::Accepting(kServerNode, kLocalNode).Bytes()}));
    }

    void TearDown() override {
        OnConf([&] {
            if (m_conf) IConference::DestoryInstance(m_conf);
            m_conf = nullptr;
            CSDService::Instance()->StopService();
        });
        ConferenceJoinTest::TearDown();
    }

    CConference* Conf() { return static_cast<CConference*>(m_conf); }

    // Joined through the controllers answering by type: the conference server for every conference
    // ping, the share-data server for every group ping.
    void JoinForGroup() {
        m_controllers.On(10111, CServerAction::Reply({ConfPingAnswer(0, {m_server.Address()}, 42)}));
        m_controllers.On(10113, rttest::SDGroupPingReply(0, {m_sdServer.Address()}));
        m_server.On(101, CServerAction::Reply({JoinAnswer(0)}));
        m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
        m_server.On(103, CServerAction::Reply({LeaveAnswer()}));
        ASSERT_EQ(0, Join({m_controllers.Text()}));
        ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
        Kick();
    }

    // The session announced by the server, opened with both sinks and enrolled once the group joined.
    ISessionClient* OpenEnrolled(unsigned aType, unsigned short aId) {
        m_server.On(201, CServerAction::Reply({SessionEnrollAnswer(aType, aId)}));
        size_t const before = m_sink.Events().size();
        m_server.SendToAll(SessionCreateNotice(aType, aId));
        if (!m_sink.WaitAny(before + 1)) return nullptr;
        ISessionClient* session = m_sink.Events().back().m_session;
        if (!session) return nullptr;
        int rv = -1;
        OnConf([&] {
            session->OpenWith(&m_comp);
            session->OpenWithShareSink(&m_share);
            rv = session->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 7, "me"), 0);
        });
        EXPECT_EQ(0, rv);
        if (!m_comp.WaitCount(CSessEvent::ENROLL)) return nullptr;
        Kick();
        EXPECT_EQ(0, m_comp.Of(CSessEvent::ENROLL).back().m_nResult);
        return session;
    }

    int OnConfCall(std::function<int()> aCall) {
        int rv = -1;
        OnConf([&] { rv = aCall(); });
        return rv;
    }

    // The share-data server's messages of one type once at least aCount arrived (10 s at most), the
    // group's tick running a fake tenth of a second at a time meanwhile.
    std::vector<std::string> SDRequests(unsigned short aType, size_t aCount) {
        for (int i = 0; i < 1000 && m_sdServer.RequestsOf(aType).size() < aCount; ++i) {
            m_clock.Advance(CRtTimeValue(0, 100000));
            Kick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Kick();
        return m_sdServer.RequestsOf(aType);
    }

    rttest::CFakeConfServer m_controllers;
    rttest::CFakeSDServer m_sdServer;
    CRecordingSessionSink m_comp;
    CRecordingShareSink m_share;
};

}  // namespace conftest
