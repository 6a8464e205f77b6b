/*
 * Checks the fake session bus, on which sessions with the same key exchange messages and shared
 * blocks without any network. Requests return at once, while their answers and deliveries wait in
 * the bus until Pump() hands them to the sinks, which note them as lines of text. The fixture
 * opens and enrols three sessions, two with one key and a third of another type, but doesn't pump.
 * Tests that use these sessions therefore pump first to finish the enrolment, and clear the sinks
 * where the enrolment lines would get in the way.
 */
#include "FakeSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A component's side of a session: what the session told it.
class CRecordingSessionSink : public ISessionClientSink, public IShareDataSink {
public:
    void OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const&, COrvoSID const&) override {
        // Identifiers are printed in decimal, so the user 0x101 shows up as 257.
        m_events.push_back("enrolled " + std::to_string(aResult) + " " + std::to_string(aUserID.GetBuffer()));
    }
    void OnDetach(int) override {}
    void OnRosterUpdate(unsigned, CUpdateSessRoster const*) override {}
    void OnUpdateResource(unsigned, CUpdateResource const*) override {}
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aList) override {
        for (unsigned i = 0; i < aCount; ++i) m_events.push_back("channel " + aList[i].GetChannel().GetName());
    }
    void OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnReceiveData(COrvoSID const& aSrc, COrvoSID const& aDst, DATA_Priority, unsigned aFlag, unsigned aLength,
                       unsigned char* aData, unsigned) override {
        m_events.push_back("data " + std::to_string(aSrc.GetBuffer()) + ">" + std::to_string(aDst.GetBuffer()) +
                           " flag " + std::to_string(aFlag) + " " + std::string(reinterpret_cast<char*>(aData), aLength));
    }
    void OnQueryUserID(COrvoSID const&, COrvoSID const&) override {}
    void OnUpdateVideo(unsigned) override {}
    void OnSendShareDataConfirm(unsigned aFile, unsigned aBlock, int aResult) override {
        m_events.push_back("shared " + std::to_string(aFile) + "/" + std::to_string(aBlock) + " " +
                           std::to_string(aResult));
    }
    void OnRetrieveShareDataConfirm(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData) override {
        // Without data the text after the last space stays empty, whatever the length says, so a
        // missing block 1 of file 1 reads "retrieved 1/1 " with the space at the end.
        m_events.push_back("retrieved " + std::to_string(aFile) + "/" + std::to_string(aBlock) + " " +
                           std::string(reinterpret_cast<char*>(aData), aData ? aLength : 0));
    }
    std::vector<std::string> m_events;
};

class FakeSessionTest : public ::testing::Test {
protected:
    FakeSessionTest() {
        // In the expected lines these identifiers appear as 257 for 0x101 and 513 for 0x201.
        m_a = m_bus.AddSession(CSessionKey(0x100, 1), COrvoSID(0x101));
        m_b = m_bus.AddSession(CSessionKey(0x100, 1), COrvoSID(0x201));
        // The key has the same number 1 but another type, which is enough to keep this session
        // apart from the other two.
        m_other = m_bus.AddSession(CSessionKey(4, 1), COrvoSID(0x301));
        for (auto pair : {std::make_pair(m_a, &m_sinkA), std::make_pair(m_b, &m_sinkB),
                          std::make_pair(m_other, &m_sinkOther)}) {
            pair.first->OpenWith(pair.second);
            // The same sink object takes both roles, so session events and share confirmations
            // land in one list in the order they came.
            pair.first->OpenWithShareSink(pair.second);
            pair.first->Enroll(0, nullptr, CSessRosterInfo(), 0x10);
        }
    }

    rttest::CFakeSessionBus m_bus;
    rttest::CFakeSession* m_a;
    rttest::CFakeSession* m_b;
    rttest::CFakeSession* m_other;
    CRecordingSessionSink m_sinkA, m_sinkB, m_sinkOther;
};

// The session calls take a pointer to writable bytes. It is valid only until the string is
// resized, so output strings must have their full size beforehand.
unsigned char* Bytes(std::string& aText) { return reinterpret_cast<unsigned char*>(&aText[0]); }

}  // namespace

TEST_F(FakeSessionTest, TwoSessionsExchangeAMessage) {
    EXPECT_TRUE(m_sinkA.m_events.empty()) << "the enrolment answers only when pumped";
    m_bus.Pump();
    EXPECT_EQ((std::vector<std::string>{"enrolled 0 257", "channel def_channel_all", "channel def_channel_alluser"}),
              m_sinkA.m_events);
    m_sinkA.m_events.clear();
    m_sinkB.m_events.clear();
    m_sinkOther.m_events.clear();

    std::string hello = "hello";
    ASSERT_EQ(0, m_a->SendData(COrvoSID(0x201), DATA_Priority(1), 1, 5, Bytes(hello)));
    hello[0] = 'j';  // the send kept its own copy
    EXPECT_TRUE(m_sinkB.m_events.empty()) << "nothing is delivered inside the send";
    std::string all = "to all";
    ASSERT_EQ(0, m_b->SendData(m_bus.AllUserChannel(), DATA_Priority(1), 2, 6, Bytes(all)));
    // Two deliveries, one for each send: the message to all users goes to A alone, as the sender
    // doesn't hear its own and the third session has another type.
    EXPECT_EQ(2u, m_bus.Pump());
    EXPECT_EQ(std::vector<std::string>{"data 257>513 flag 1 hello"}, m_sinkB.m_events);
    // The destination stays the channel the message was sent to, 251658242 or 0x0F000002, and is
    // not replaced by the receiver's own identifier.
    EXPECT_EQ(std::vector<std::string>{"data 513>251658242 flag 2 to all"}, m_sinkA.m_events);
    EXPECT_TRUE(m_sinkOther.m_events.empty()) << "a session of another type hears nothing";
}

TEST_F(FakeSessionTest, EncryptedDataTravelsWithTheTestKey) {
    m_bus.SetSecurity(true);
    m_bus.Pump();
    m_sinkB.m_events.clear();
    int on = 1, read = 0;
    EXPECT_EQ(0, m_a->GetOption(SESSION_OPTION_CONF_SECURITY, &read));
    EXPECT_EQ(1, read);
    ASSERT_EQ(0, m_a->SetOption(SESSION_OPTION_DATA_ENCRYPT, &on));
    ASSERT_EQ(0, m_b->SetOption(SESSION_OPTION_DATA_ENCRYPT, &on));
    EXPECT_EQ(10015, m_a->GetOption(SESSION_OPTION_REFUSED, &read));

    std::string secret = "secret";
    // The cipher text is as long as the plain text, so six bytes of room are enough.
    std::string cipher(secret.size(), '\0');
    unsigned length = 0;
    ASSERT_EQ(0, m_a->EncryptData(Bytes(secret), 6, Bytes(cipher), length));
    EXPECT_NE(secret, cipher);
    std::string plain(cipher.size(), '\0');
    ASSERT_EQ(0, m_b->DecryptData(Bytes(cipher), length, Bytes(plain), length));
    EXPECT_EQ(secret, plain) << "OFB: the same operation reverses itself";

    // The bytes go in unencrypted and B's sink sees them the same way, although the option is on
    // at both ends: callers don't encrypt messages themselves.
    m_a->SendData(COrvoSID(0x201), DATA_Priority(1), 1, 6, Bytes(secret));
    m_bus.Pump();
    EXPECT_EQ(std::vector<std::string>{"data 257>513 flag 1 secret"}, m_sinkB.m_events);
}

TEST_F(FakeSessionTest, ABlockStoredByOneIsRetrievedByTheOther) {
    m_bus.Pump();
    m_sinkA.m_events.clear();
    m_sinkB.m_events.clear();
    int on = 1;
    m_a->SetOption(SESSION_OPTION_SHARE_ENCRYPT, &on);
    m_b->SetOption(SESSION_OPTION_SHARE_ENCRYPT, &on);
    unsigned file = 0;
    ASSERT_EQ(0, m_a->AllocFileHandle(file, "doc", 0, 2));
    std::string page = "page one";
    ASSERT_EQ(0, m_a->SendShareData(file, 0, static_cast<unsigned>(page.size()), Bytes(page), 0));
    // The place between the two sends matters: block 0 is already stored and confirms with 0, and
    // only block 1 gets the error 10001. Both confirmations still wait for Pump().
    m_bus.Store().Fail("store", 10001);
    std::string lost = "lost";
    m_a->SendShareData(file, 1, 4, Bytes(lost), 0);
    m_bus.Pump();
    EXPECT_EQ((std::vector<std::string>{"shared 1/0 0", "shared 1/1 10001"}), m_sinkA.m_events);

    // Asks for two blocks starting at 0, and each gets an answer of its own.
    ASSERT_EQ(0, m_b->RetrieveShareData(file, 0, 2, IShareData::RETRIVE_PRIVILEDGE_NORMAL, 0));
    m_bus.Pump();
    EXPECT_EQ((std::vector<std::string>{"retrieved 1/0 page one", "retrieved 1/1 "}), m_sinkB.m_events)
        << "a block the store does not hold comes back without data";
    // A count of 65537, one more than 65536, is refused by the return value itself, so no pump is
    // needed to see it.
    EXPECT_EQ(10008, m_b->RetrieveShareData(file, 0, 65537, IShareData::RETRIVE_PRIVILEDGE_NORMAL, 0));
}

TEST_F(FakeSessionTest, RequestsNeedTheEnrolment) {
    rttest::CFakeSession* late = m_bus.AddSession(CSessionKey(0x100, 1), COrvoSID(0x401));
    // Enroll() still returns 0 with this set; the refusal arrives as the result of the confirm
    // when the bus is pumped.
    late->m_enrollResult = 40300;
    CRecordingSessionSink sink;
    late->OpenWith(&sink);
    std::string data = "x";
    EXPECT_EQ(10015, late->SendData(COrvoSID(0x101), DATA_Priority(1), 1, 1, Bytes(data)));
    ASSERT_EQ(0, late->Enroll(0, nullptr, CSessRosterInfo(), 0));
    EXPECT_EQ(10015, late->Enroll(0, nullptr, CSessRosterInfo(), 0)) << "already enrolling";
    m_bus.Pump();
    // A refused session gets user 0 instead of its own 0x401, and no channel lines follow the
    // confirm.
    EXPECT_EQ(std::vector<std::string>{"enrolled 40300 0"}, sink.m_events);
    unsigned file = 0;
    // Having asked is not enough: after the refusal, requests fail with 10015 just as they did
    // before the enrolment.
    EXPECT_EQ(10015, late->AllocFileHandle(file, "f", 0, 1));
    EXPECT_EQ(0, late->Enroll(0, nullptr, CSessRosterInfo(), 0)) << "a refused enrolment may be tried again";
}
