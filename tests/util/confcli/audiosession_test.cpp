// The voice session over a bound data connection to the fake data port: voice sent from the network
// thread, the conference's thread and a third thread, received one by one and combined, encrypted
// both ways, and the telephony server's identifier taken from its resource.
#include "audiosession.h"

#include <thread>

#include "CryptoHex.h"
#include "MediaTestKit.h"
#include "OrvoSvrPduBase.h"
#include "RtMd5.h"
#include "confconnection.h"

namespace {

using namespace conftest;

unsigned const kPeerVoice = 0x01200302;

class AudioSessionTest : public CScriptedConfTest {
protected:
    void SetUp() override {
        CScriptedConfTest::SetUp();
        Join();
        m_voice = OpenBoundVoice(m_comp);
        ASSERT_NE(nullptr, m_voice);
        // The server routes voice for the session through its sub channel, the voice destination.
        Raise(SessChannelUpdate(SessUser(2), COrvoSvrPduBase::s_AudioDataDestID.GetBuffer(), 0, 3,
                                0xFE00000000000000ULL));
    }

    int SendVoice(std::string aData) {
        return m_voice->SendData(COrvoSID(kPeerVoice), DATA_PRIORITY_NORMAL, CONF_DATA_FLAG_VOICE,
                                 static_cast<unsigned>(aData.size()), reinterpret_cast<unsigned char*>(&aData[0]));
    }

    CRecordingSessionSink m_comp;
    ISessionClient* m_voice = nullptr;
};

// Voice leaves on the data connection as 0xD12C for the identifier the caller gave, from whichever
// thread sends it; the call returns only once it was sent.
TEST_F(AudioSessionTest, VoiceFromEveryThreadLeavesOnTheDataConnection) {
    int fromNet = -1;
    int fromConf = -1;
    int fromOther = -1;
    rttest::RunOnNet([&] { fromNet = SendVoice("net"); });
    OnConf([&] { fromConf = SendVoice("conf"); });
    std::thread other([&] { fromOther = SendVoice("other"); });
    other.join();
    EXPECT_EQ(0, fromNet);
    EXPECT_EQ(0, fromConf);
    EXPECT_EQ(0, fromOther);
    ASSERT_TRUE(m_data.WaitRequests(4));
    EXPECT_EQ((std::vector<std::string>{Voice(kPeerVoice, "net"), Voice(kPeerVoice, "conf"), Voice(kPeerVoice, "other")}),
              m_data.RequestsOf(0xD12C));
    EXPECT_TRUE(CommandSends(0xD12C).empty());
}

TEST_F(AudioSessionTest, VoiceNeedsEnrolmentAndData) {
    std::string empty;
    int rv = 0;
    OnConf([&] { rv = m_voice->SendData(COrvoSID(kPeerVoice), DATA_PRIORITY_NORMAL, 3, 0, nullptr); });
    EXPECT_EQ(RT_ERROR_INVALID_ARG, rv);
    OnConf([&] { m_voice->Detach(40398); });
    EXPECT_EQ(RT_ERROR_INVALID_STATE, SendVoice("late"));
}

// Voice before the data connection is bound: the session is not yet enrolled (opened only, the
// conference without a data connection; or enrolling while the bind is unanswered). The send is
// refused and nothing leaves: the first voice the data port sees is the one sent once bound.
struct CVoiceBeforeDataRow {
    char const* m_name;
    bool m_enrolling;
    int m_dataStatus;
};

class VoiceBeforeDataTest : public AudioSessionTest,
                            public ::testing::WithParamInterface<CVoiceBeforeDataRow> {
protected:
    void SetUp() override {
        CScriptedConfTest::SetUp();
        Join();
        m_voice = Open(RT_SESS_TYPE_VOIP_PC, 2, m_comp);
        ASSERT_NE(nullptr, m_voice);
    }
};

TEST_P(VoiceBeforeDataTest, IsRefusedAndSendsNothing) {
    CVoiceBeforeDataRow const& row = GetParam();
    if (row.m_enrolling) {
        ASSERT_EQ(0, Enroll(m_voice));
        ASSERT_TRUE(m_data.WaitRequests(1));
        EXPECT_EQ(SESSION_STATUS_DATA_CONNECTING, StatusOf(m_voice));
    }
    EXPECT_EQ(row.m_dataStatus, DataStatus());
    int fromConf = 0;
    OnConf([&] { fromConf = SendVoice("conf"); });
    EXPECT_EQ(RT_ERROR_INVALID_STATE, fromConf);
    EXPECT_EQ(RT_ERROR_INVALID_STATE, SendVoice("other"));
    EXPECT_TRUE(CommandSends(0xD12C).empty());

    if (row.m_enrolling) {
        m_data.SendToAll(BindAnswer(0));
    } else {
        m_data.On(203, CServerAction::Reply({BindAnswer(0)}));
        ASSERT_EQ(0, Enroll(m_voice));
    }
    ASSERT_TRUE(WaitFor([&] { return StatusOf(m_voice) == SESSION_STATUS_ENROLLING; }));
    Raise(SessionEnrollAnswer(RT_SESS_TYPE_VOIP_PC, 2));
    ASSERT_EQ(0, SendVoice("bound"));
    ASSERT_TRUE(m_data.WaitRequests(2));
    EXPECT_EQ(std::vector<std::string>{Voice(kPeerVoice, "bound")}, m_data.RequestsOf(0xD12C));
    EXPECT_TRUE(CommandSends(0xD12C).empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, VoiceBeforeDataTest,
                         ::testing::Values(CVoiceBeforeDataRow{"Opened", false, CConference::DATA_CONN_NONE},
                                           CVoiceBeforeDataRow{"BindUnanswered", true,
                                                               CConference::DATA_CONN_CONNECTED}),
                         [](::testing::TestParamInfo<CVoiceBeforeDataRow> const& aInfo) {
                             return std::string(aInfo.param.m_name);
                         });

// Received voice reaches the component packet by packet, combined packets each as voice.
TEST_F(AudioSessionTest, ReceivedAndCombinedVoiceReachTheComponent) {
    m_data.SendToAll(Voice(kPeerVoice, "one"));
    m_data.SendToAll(CombinedVoice(COrvoSvrPduBase::s_AudioDataDestID.GetBuffer(), {"two", "", "three"}));
    ASSERT_TRUE(m_comp.WaitCount(CSessEvent::DATA, 3));
    std::vector<CSessEvent> const data = m_comp.Of(CSessEvent::DATA);
    EXPECT_EQ("one", data[0].m_data);
    EXPECT_EQ(kPeerVoice, data[0].m_values[0]);
    EXPECT_EQ("two", data[1].m_data);
    EXPECT_EQ("three", data[2].m_data);
    for (CSessEvent const& event : data) EXPECT_EQ(3u, event.m_values[3]);
}

// With the session's encryption on, voice goes out under the conference key (AES-256 in output
// feedback: the same operation both ways) and comes in decrypted.
TEST_F(AudioSessionTest, EncryptedVoiceBothWays) {
    int on = 1;
    OnConf([&] {
        m_conf->SetOption(CConference::OPT_SECURITY, &on);
        m_conf->SetOption(CConference::OPT_PASSWORD, const_cast<char*>("secret"));
        m_voice->SetOption(SESSION_OPTION_DATA_ENCRYPT, &on);
    });
    std::string plain = "voice-bytes";
    std::string cipher(plain.size(), '\0');
    unsigned produced = 0;
    OnConf([&] {
        m_conf->EncryptData(reinterpret_cast<unsigned char*>(&plain[0]), static_cast<unsigned>(plain.size()),
                            reinterpret_cast<unsigned char*>(&cipher[0]), produced);
    });
    ASSERT_EQ(plain.size(), produced);
    ASSERT_NE(plain, cipher);
    OnConf([&] { EXPECT_EQ(0, SendVoice(plain)); });
    ASSERT_TRUE(m_data.WaitRequests(2));
    EXPECT_EQ(std::vector<std::string>{Voice(kPeerVoice, cipher)}, m_data.RequestsOf(0xD12C));
    m_data.SendToAll(Voice(kPeerVoice, cipher));
    ASSERT_TRUE(m_comp.WaitCount(CSessEvent::DATA));
    EXPECT_EQ(plain, m_comp.Of(CSessEvent::DATA)[0].m_data);
}

// A voice packet that cannot be encrypted (the conference has no key) is not sent and its error comes
// back; one that cannot be decrypted is dropped.
TEST_F(AudioSessionTest, UnencryptableVoiceIsNotSent) {
    int on = 1;
    OnConf([&] { m_voice->SetOption(SESSION_OPTION_DATA_ENCRYPT, &on); });
    EXPECT_NE(0, SendVoice("clear"));
    m_data.SendToAll(Voice(kPeerVoice, "cipher?"));
    bool dropped = false;
    for (int i = 0; i < 30 && !dropped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        dropped = m_log.Text().find("dropped undecryptable data") != std::string::npos;
    }
    EXPECT_TRUE(dropped);
    Kick();
    EXPECT_TRUE(m_data.RequestsOf(0xD12C).empty());
    EXPECT_EQ(0u, m_comp.Count(CSessEvent::DATA));
}

// A type-32 resource added names the telephony server; with another action it does not. The list
// reaches the component either way.
TEST_F(AudioSessionTest, TelephonyServerFromItsResource) {
    unsigned const tcs = 0x05400000;
    auto resources = [&](unsigned aAction) {
        CWireBytes text;
        text.Sid(tcs).Raw(std::string(256 - 12, '\0'));
        CWireBytes wire;
        Header(wire, 212, SessUser(2), kSrcServerId);
        return std::string(wire.U16(1).U8(32).Str("tcs").Str(text).U32(0).U32(0).U8(aAction));
    };
    std::string tcsData = "to-tcs";
    int rv = 0;
    Raise(resources(2));
    OnConf([&] { rv = m_conf->Send2TCSData(static_cast<unsigned>(tcsData.size()),
                                           reinterpret_cast<unsigned char*>(&tcsData[0])); });
    EXPECT_EQ(RT_ERROR_INVALID_STATE, rv);
    Raise(resources(0));
    OnConf([&] { rv = m_conf->Send2TCSData(static_cast<unsigned>(tcsData.size()),
                                           reinterpret_cast<unsigned char*>(&tcsData[0])); });
    EXPECT_EQ(0, rv);
    std::vector<std::string> const sent = CommandSends(514);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(tcs, static_cast<unsigned>(static_cast<unsigned char>(sent[0][2])) |
                       (static_cast<unsigned char>(sent[0][3]) << 8) | (static_cast<unsigned char>(sent[0][4]) << 16) |
                       (static_cast<unsigned>(static_cast<unsigned char>(sent[0][5])) << 24));
    EXPECT_EQ(2u, m_comp.Count(CSessEvent::RESOURCE));
}

}  // namespace
