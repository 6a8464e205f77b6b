/*
 * Exercises the document-sharing component from its facade down to a fake session bus, and back up
 * to a recording sink. Attach only starts the enrolment; pumping the bus delivers the
 * confirmation, which fills in the channels that sending relies on. Received bytes enter through
 * the session's sink pointer and are sorted by type to the document manager or the NDF provider,
 * often visible only in the captured log. The fixture leaves the facade unattached, so a test
 * chooses whether it runs before or after enrolment.
 */
#include "Ds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AnnotationMgr.h"
#include "ConfData.h"
#include "DSCmd.h"
#include "DSDocManager.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "DsRecorders.h"
#include "FakeSession.h"
#include "IDSComponent.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "SessionKey.h"

namespace {

using rttest::CWireBytes;

const unsigned kOwnNode = 0x00300100;
const unsigned kPeerNode = 0x00400100;
const unsigned kRecorderNode = 0x00500100;
const unsigned kServerWord = 0x01000007;

// The user ID is derived from the node by dropping its low byte: 0x00300100 gives 0x3001.
COrvoRosterInfo Roster(unsigned aNode, unsigned aRole) {
    return COrvoRosterInfo(COrvoSID(aNode), CCmUserID(1, aNode >> 8), "user", aRole, 0, "");
}

// The channel's own ID is the value expected back from the component's channel getters; the action
// and type decide whether it is taken at all.
CUpdateChannel Channel(int aAction, unsigned char aType, char const* aName, unsigned aId) {
    return CUpdateChannel(COrvoChannel(COrvoSID(aId), COrvoSID(0x0A), aType, aName, 0), COrvoSID(), aAction);
}

// The document-sharing facade of this user and of a peer on one session bus, with roster data.
class DsComponentTest : public ::testing::Test {
protected:
    // Sink, roster data and user info are set before any session is attached. Only this user's
    // session gets the server word, which should come back as the top-server channel.
    DsComponentTest() {
        m_session = m_bus.AddSession(CSessionKey(0x100, 1), COrvoSID(kOwnNode), COrvoSID(kServerWord));
        m_peer = m_bus.AddSession(CSessionKey(0x100, 1), COrvoSID(kPeerNode));
        IDSComponent::CreateInstance(&m_facade);
        m_facade->SetSink(&m_sink);
        m_facade->SetConfData(&m_confData);
        m_facade->SetUserInfo(Roster(kOwnNode, 0x40000000));
        m_ds = m_facade->GetImpl();
    }
    // Runs before the members are destroyed, so the facade goes while the bus, sink and roster
    // data it was given still exist.
    ~DsComponentTest() override { IDSComponent::DestoryInstance(&m_facade); }

    // Attach queues the enrolment and Pump delivers the answer, so the flag is set only after
    // both. A failed assertion here leaves this helper, not the calling test.
    void Enrol() {
        ASSERT_EQ(m_facade->Attach(m_session), 0);
        m_bus.Pump();
        ASSERT_EQ(m_ds->DsEnrolled(), 1);
    }
    CDSDocManager& Manager() { return *m_ds->GetDocManager(); }

    rttest::CFakeSessionBus m_bus;
    rttest::CFakeSession* m_session;
    rttest::CFakeSession* m_peer;
    CConfData m_confData;
    rttest::CDsSinkRecorder m_sink;
    IDSComponent* m_facade = nullptr;
    CDs* m_ds = nullptr;
};

}  // namespace

TEST_F(DsComponentTest, AttachEnrolsOnceWithTheOwnIdentifier) {
    EXPECT_EQ(m_facade->GetComponentType(), COMPONENT_TYPE_DS);
    // A null session is answered with 0 like a success, so the untouched call list is what shows
    // that nothing happened.
    EXPECT_EQ(m_facade->Attach(nullptr), 0);
    EXPECT_TRUE(m_session->m_calls.empty());
    ASSERT_EQ(m_facade->Attach(m_session), 0);
    EXPECT_EQ(m_session->m_calls, (std::vector<std::string>{"OpenWith", "OpenWithShareSink", "Enroll"}));
    EXPECT_EQ(m_session->m_roster.GetNodeId(), COrvoSID(kOwnNode));

    rttest::CFakeSession* second = m_bus.AddSession(CSessionKey(0x100, 2), COrvoSID(kOwnNode));
    EXPECT_EQ(m_facade->Attach(second), 0);
    EXPECT_TRUE(second->m_calls.empty()) << "the held session stays";
    EXPECT_EQ(m_facade->Attach(m_session), 0);
    EXPECT_EQ(m_session->m_calls.size(), 3u) << "no second enrolment";

    // Attached but not yet confirmed: enrolment counts only once the bus has delivered the answer.
    EXPECT_EQ(m_ds->DsEnrolled(), 0);
    m_bus.Pump();
    EXPECT_EQ(m_ds->DsEnrolled(), 1);
    EXPECT_EQ(m_ds->GetDsChanTopServer(), kServerWord);
    // The "all" and "user top" channels start out the same; only "user only" has its own channel.
    EXPECT_EQ(m_ds->GetDsChanAll(), m_bus.AllChannel().GetBuffer());
    EXPECT_EQ(m_ds->GetDsChanUserTop(), m_bus.AllChannel().GetBuffer());
    EXPECT_EQ(m_ds->GetDsChanUserOnly(), m_bus.AllUserChannel().GetBuffer());
}

TEST_F(DsComponentTest, EnrolConfirmEncryptsBlocksOnlyWhenTheConferenceDoes) {
    for (bool security : {false, true}) {
        // Each round has its own bus and component, because the security setting must be in place
        // before the enrolment is confirmed.
        rttest::CFakeSessionBus bus;
        bus.SetSecurity(security);
        rttest::CFakeSession* session = bus.AddSession(CSessionKey(0x100, 1), COrvoSID(kOwnNode));
        CDs ds;
        ds.SetUserInfo(Roster(kOwnNode, 0));
        ASSERT_EQ(ds.Attach(session), 0);
        bus.Pump();
        int shareEncrypt = -1;
        session->GetOption(SESSION_OPTION_SHARE_ENCRYPT, &shareEncrypt);
        EXPECT_EQ(shareEncrypt, security ? 1 : 0) << security;
        auto setOptions = std::count(session->m_calls.begin(), session->m_calls.end(), "SetOption");
        // The option is set only in the secure conference. In the other one it reads 0 without any
        // call having been made.
        EXPECT_EQ(setOptions, security ? 1 : 0) << security;
    }
    // The refusal comes with the confirmation, so Attach still answers 0 and only the state after
    // the pump tells the difference.
    m_session->m_enrollResult = 10001;
    ASSERT_EQ(m_facade->Attach(m_session), 0);
    m_bus.Pump();
    EXPECT_EQ(m_ds->DsEnrolled(), 0) << "a refused enrolment";
    EXPECT_EQ(m_ds->GetDsChanTopServer(), 0u);
}

TEST_F(DsComponentTest, DefaultChannelsComeOnlyFromAddedChannelsOfType30) {
    struct Case {
        char const* name;
        CUpdateChannel update;
        unsigned all, userTop, userOnly;
    } const cases[] = {
        {"all", Channel(0, 30, "def_channel_all", 0x71), 0x71, 0x71, 0},
        {"all users", Channel(0, 30, "def_channel_alluser", 0x72), 0, 0, 0x72},
        {"action 100", Channel(100, 30, "def_channel_all", 0x73), 0, 0, 0},
        {"deleted", Channel(1, 30, "def_channel_all", 0x73), 0, 0, 0},
        {"type 29", Channel(0, 29, "def_channel_all", 0x74), 0, 0, 0},
        {"other name", Channel(0, 30, "def_channel_all2", 0x75), 0, 0, 0},
    };
    for (Case const& c : cases) {
        // A fresh component for each row, so a channel taken from an earlier row cannot hide a
        // missing or unwanted update.
        CDs ds;
        ds.SetDefChannel(1, &c.update);
        EXPECT_EQ(ds.GetDsChanAll(), c.all) << c.name;
        EXPECT_EQ(ds.GetDsChanUserTop(), c.userTop) << c.name;
        EXPECT_EQ(ds.GetDsChanUserOnly(), c.userOnly) << c.name;
    }
}

TEST_F(DsComponentTest, MessagesGoToTheUserTopChannelUrgentWithWordOne) {
    std::string message = "hello";
    auto* bytes = reinterpret_cast<unsigned char*>(&message[0]);
    // Without a session the send is refused with -1 and nothing is queued for later, as the single
    // message after enrolment shows.
    EXPECT_EQ(m_ds->SendData(5, bytes), -1) << "no session yet";
    Enrol();
    ASSERT_EQ(m_ds->SendData(5, bytes), 0);
    ASSERT_EQ(m_session->m_sent.size(), 1u);
    EXPECT_EQ(m_session->m_sent[0].m_dest, m_bus.AllChannel());
    EXPECT_EQ(m_session->m_sent[0].m_priority, DATA_PRIORITY_URGENT);
    EXPECT_EQ(m_session->m_sent[0].m_flag, 1u);

    // The model's own messages take the same road.
    CDSDocment* doc = Manager().GetNewDoc();
    doc->SetID(0x51);
    doc->AddPage(1, 0, 0, 1, 0)->SendRemoveAllAnnotation();
    ASSERT_EQ(m_session->m_sent.size(), 2u);
    EXPECT_EQ(m_session->m_sent[1].m_bytes,
              CWireBytes().U8(2).U16(24).U32(0).U8(7).U32(1).U32(0x51).U32(0).U32(kOwnNode).U32(0).U32(1).Get());
    // The sender is not among the receivers of its own message; only the peer gets it.
    EXPECT_EQ(m_bus.Receivers(*m_session, m_session->m_sent[1].m_dest), std::vector<rttest::CFakeSession*>{m_peer});
}

TEST_F(DsComponentTest, ReceivedMessagesReachTheirHandlersOnly) {
    rttest::CLogCapture log;
    Enrol();
    struct Case {
        std::string bytes;
        char const* reaches;  // the handler's log line, or none
    } const cases[] = {
        {CWireBytes().U8(2).U16(24).U32(0).U8(1).U32(1).U32(2), "CDSDocManager::Handle_Pdu_Annotation :1"},
        {CWireBytes().U8(2).U16(40).U32(0).U8(9).U32(0x51), "CDSDocManager::Handle_PDU_DocumentV25 , action = 9"},
        {CWireBytes().U8(2).U16(47).U32(0).U32(3), "CDsNdfProvider::Handle_NDF_Pdu(CDsMemArchive& dataArchive),GetPduType47"},
        {CWireBytes().U8(2).U16(25).U32(0).U8(1).U32(1).U32(2).U32(3), nullptr},
        {CWireBytes().U8(2).U16(27).U32(0).U8(1), nullptr},
        {CWireBytes().U8(2).U16(99).U32(0), nullptr},
        {CWireBytes().U8(2).U16(25), nullptr},
        {CWireBytes().U8(2), nullptr},
    };
    for (Case const& c : cases) {
        // An exact-size heap copy: a read past the message's end is caught.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.bytes.size()]);
        // The copy has no terminator or spare capacity behind it, which a std::string buffer would
        // have.
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        m_session->m_pSink->OnReceiveData(COrvoSID(kPeerNode), m_bus.AllChannel(), DATA_PRIORITY_URGENT, 1,
                                          static_cast<unsigned>(c.bytes.size()), exact.get(), 0);
    }
    // A length of 4 with a null pointer must be caught by the pointer check; the log line expected
    // at the end proves that it was.
    m_session->m_pSink->OnReceiveData(COrvoSID(kPeerNode), m_bus.AllChannel(), DATA_PRIORITY_URGENT, 1, 4, nullptr, 0);
    EXPECT_TRUE(m_sink.m_commands.empty());
    std::string const text = log.Text();
    for (Case const& c : cases) {
        if (c.reaches) EXPECT_NE(text.find(c.reaches), std::string::npos) << c.reaches;
    }
    size_t handled = 0;
    // Each prefix runs up to the punctuation after the handler's name, so the count picks out the
    // entry lines rather than every mention of the name.
    for (char const* handler : {"CDSDocManager::Handle_Pdu_Annotation :", "CDSDocManager::Handle_PDU_DocumentV25 ,",
                                "CDsNdfProvider::Handle_NDF_Pdu("}) {
        // Moving on by one character is enough to get past the match just found, so the loop ends.
        for (size_t at = 0; (at = text.find(handler, at)) != std::string::npos; ++at) ++handled;
    }
    EXPECT_EQ(handled, 3u) << "types 25, 27 and 99 and the cut messages reach no handler";
    EXPECT_NE(text.find("void CDs::OnReceiveData: Pdata is null"), std::string::npos);
}

TEST_F(DsComponentTest, CloudRecordingClientBecomesTheRecordingNode) {
    // The roster data must know the nodes first: the session update carries only a node and an
    // action, and the role is looked up here. Of the two roles, 0x20000 is the one that makes a
    // recording node.
    m_confData.UpdateCOrvoRosterInfo(Roster(kRecorderNode, 0x20000), UPDATE_ROSTER_INFO_ADD);
    m_confData.UpdateCOrvoRosterInfo(Roster(kPeerNode, 0x10000000), UPDATE_ROSTER_INFO_ADD);
    Enrol();
    auto update = [&](unsigned aNode, int aAction) {
        CUpdateSessRoster record(CSessRosterInfo(COrvoSID(aNode), 0, ""), aAction);
        m_session->m_pSink->OnRosterUpdate(1, &record);
    };
    update(kPeerNode, UPDATE_TYPE_ADD);
    EXPECT_TRUE(Manager().GetReocrdUserNodeID().IsEmpty());
    update(kRecorderNode, UPDATE_TYPE_ADD);
    EXPECT_EQ(Manager().GetReocrdUserNodeID(), COrvoSID(kRecorderNode));
    // Another node leaving must not clear the recording node; only the removal of that same node
    // does.
    update(kPeerNode, UPDATE_TYPE_DELETE);
    EXPECT_EQ(Manager().GetReocrdUserNodeID(), COrvoSID(kRecorderNode));
    update(kRecorderNode, UPDATE_TYPE_DELETE);
    EXPECT_TRUE(Manager().GetReocrdUserNodeID().IsEmpty());
    update(0x00900100, UPDATE_TYPE_ADD);
    EXPECT_TRUE(Manager().GetReocrdUserNodeID().IsEmpty()) << "not in the roster";
}

TEST_F(DsComponentTest, DetachByTheContainerDeletesTheDocumentsAndBySessionKeepsThem) {
    Enrol();
    auto addDocuments = [&] {
        for (unsigned id : {0x51u, 0x52u}) {
            CDSDocment* doc = Manager().GetNewDoc();
            doc->SetID(id);
            // Gives each document a non-zero server status, so the reset to 0 on detach can be
            // seen.
            doc->ModifyDocInServerStatus(CDSDocment::IN_SERVER_ENROLL, 0);
            Manager().SetCurrentDoc(doc);
        }
    };
    addDocuments();
    // The virtual document is held apart from the list: the count below is 2, not 3.
    ASSERT_NE(Manager().OnCreateVirtualDoc(0x60), nullptr);

    // The session ends the connection itself here. Enrolment, channels and server status are
    // dropped, but the documents and the current one remain for a later session.
    m_session->m_pSink->OnDetach(40501);
    EXPECT_EQ(m_ds->DsEnrolled(), 0);
    EXPECT_EQ(m_ds->GetDsChanUserTop(), 0u);
    EXPECT_EQ(m_session->m_pSink, nullptr) << "the session forgets the component";
    ASSERT_EQ(Manager().GetCompostorCount(), 2u);
    EXPECT_EQ(Manager().GetDocument(0x51)->GetDocInServerStatus(), 0u);
    EXPECT_EQ(Manager().GetDocument(0x52)->GetDocInServerStatus(), 0u);
    EXPECT_NE(Manager().GetCurrentDoc(), nullptr);

    // Puts the fake session back to its unattached state so that the same object can be enrolled a
    // second time.
    m_session->m_status = rttest::CFakeSession::STATUS_NONE;
    Enrol();
    EXPECT_EQ(std::count(m_session->m_calls.begin(), m_session->m_calls.end(), "Enroll"), 2)
        << "a new session is taken after the old one went";
    // Leaving through the facade goes further: it detaches the session and also deletes the
    // documents and clears the current one. A second call finds no session and answers -1.
    EXPECT_EQ(m_facade->Detach(40501), 0);
    EXPECT_EQ(m_session->m_calls.back(), "Detach");
    EXPECT_EQ(Manager().GetCompostorCount(), 0u);
    EXPECT_EQ(Manager().GetCurrentDoc(), nullptr);
    EXPECT_NE(Manager().GetVirtualDoc(), nullptr) << "the virtual document stays";
    EXPECT_EQ(m_ds->DsEnrolled(), 0);
    EXPECT_EQ(m_facade->Detach(40501), -1) << "no session left";
}

TEST_F(DsComponentTest, CommandsAreRefusedOrHandedToTheModel) {
    rttest::CLogCapture log;
    // Only a null command gets an error code. The refused types below answer 0 like the accepted
    // ones, so the log has to tell them apart.
    EXPECT_EQ(m_facade->SendCommend(nullptr), 10001);
    struct Case {
        int type;
        char const* log;
    } const cases[] = {
        {0, "CDs::SendCommend receive a DSCMD_BASE commend is crazy!!"},
        {18, "CDs::SendCommend the cmd type is not find.!!"},
        {10, "CDSDocManager::PageData can't find doc:0"},
    };
    for (Case const& c : cases) {
        std::unique_ptr<CDSCmdBase> command(CDSCmdFactory::CreateCmd(c.type));
        EXPECT_EQ(m_facade->SendCommend(command.get()), 0) << c.type;
    }
    CDSCmdNewPageStep newStep;
    EXPECT_EQ(m_facade->SendCommend(&newStep), 0);
    CDSCmdCloudRecord cloud;
    EXPECT_EQ(m_facade->SendCommend(&cloud), 0);
    // No session is attached in this test, so the commands must neither touch one nor create a
    // document as a side effect.
    EXPECT_TRUE(m_session->m_calls.empty());
    EXPECT_EQ(Manager().GetCompostorCount(), 0u);
    std::string const text = log.Text();
    for (Case const& c : cases) EXPECT_NE(text.find(c.log), std::string::npos) << c.log;
    EXPECT_NE(text.find("CDSDocManager::CloudRecord docid:0"), std::string::npos);
    // The component and the model use the same wording for an unknown type, so the class name in
    // front is what shows which of them refused it.
    EXPECT_EQ(text.find("CDSDocManager::SendCommend the cmd type is not find"), std::string::npos)
        << "types 16 and 18 never reach the model";
}

TEST_F(DsComponentTest, ModelReportsReachTheApplicationThroughTheChain) {
    CDSDocment* doc = Manager().GetNewDoc();
    doc->SetID(0x51);
    CDSPage* page = doc->AddPage(2, 0, 0, 1, 0);
    qxnconf::CQXAntBase* line = CAnnotationMgr::CreateAnnotation(qxnconf::ATN_OBJECT_LINE);
    line->SetAtnObjectID(301);
    page->Insert(line);
    // Inserting the line reported nothing; the report comes from this push, which goes from the
    // page up to the application's sink.
    page->PushPageAllObjectsToUI();
    EXPECT_EQ(m_sink.m_commands, std::vector<std::string>{"7 81/2 ant 301"});
    m_facade->SetSink(nullptr);
    // With the sink taken away the same push must simply get lost, so the recorder keeps its one
    // entry.
    page->PushPageAllObjectsToUI();
    EXPECT_EQ(m_sink.m_commands.size(), 1u);
}
