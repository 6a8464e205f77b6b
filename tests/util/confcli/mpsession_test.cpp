// The media-play session in a joined conference with its data connection bound: its frames (data
// flags 11 and 12) wait in the one send buffer while the scripted command connection is blocked; the
// first frame after a clear names the destination, whose channel's removal or unsubscription clears
// the buffer; other data bypasses it. Golden bytes by hand.
#include "mpsession.h"

#include "MediaTestKit.h"
#include "MediaWire.h"

namespace {

using namespace conftest;

unsigned short const kPlayId = 5;
unsigned const kChannelA = 0x01200205;
unsigned const kChannelB = 0x01200306;

class MPSessionTest : public CScriptedConfTest {
protected:
    // The share-data service keeps the timer queue of the thread it first ran on.
    MPSessionTest() { m_bProgramWorker = true; }

    void SetUp() override {
        CScriptedConfTest::SetUp();
        Join();
        ASSERT_NE(nullptr, OpenBoundVoice(m_voiceComp));
        m_play = EnrolledWithoutService(RT_SESS_TYPE_AV_SHARE, kPlayId, m_comp);
        ASSERT_NE(nullptr, m_play);
    }

    CConfMPSession* Play() { return static_cast<CConfMPSession*>(m_play); }

    // One complete frame (one package) to aDest.
    int Send(unsigned aDest, unsigned aFlag, unsigned aSequenceId) {
        std::string payload = rttest::MPPayload(aSequenceId, 0, 1);
        int rv = -1;
        OnConf([&] {
            rv = m_play->SendData(COrvoSID(aDest), DATA_PRIORITY_LOW, aFlag,
                                  static_cast<unsigned>(payload.size()),
                                  reinterpret_cast<unsigned char*>(&payload[0]));
        });
        return rv;
    }
    static std::string Sent(unsigned aDest, unsigned aFlag, unsigned aSequenceId) {
        return AppData(aDest, SessUser(kPlayId), aFlag, rttest::MPPayload(aSequenceId, 0, 1), 2);
    }

    size_t Buffered() {
        size_t count = 0;
        OnConf([&] { count = Play()->GetBuffer().GetPackages().size(); });
        return count;
    }
    // The destination's word, 0 while there is none.
    unsigned Destination() {
        unsigned word = 0;
        OnConf([&] { word = Play()->HasDestination() ? Play()->GetDestination().GetBuffer() : 0; });
        return word;
    }

    void ChangeChannel(unsigned aChannel, unsigned aAction) {
        Raise(SessChannelUpdate(SessUser(kPlayId), aChannel, 6, aAction));
    }

    CRecordingSessionSink m_voiceComp;
    CRecordingSessionSink m_comp;
    ISessionClient* m_play = nullptr;
};

TEST_F(MPSessionTest, FirstFrameNamesTheDestinationWhoseChannelEndClearsTheBuffer) {
    EXPECT_EQ(0, Send(kChannelA, 11, 1));
    EXPECT_EQ(kChannelA, Destination());
    m_cmd->Refuse();
    // Frames to another destination share the one buffer.
    EXPECT_EQ(0, Send(kChannelB, 12, 2));
    EXPECT_EQ(0, Send(kChannelB, 12, 3));
    EXPECT_EQ(kChannelA, Destination());
    EXPECT_EQ(2u, Buffered());
    // Only the destination's own channel counts, and only for a removal or an unsubscription.
    ChangeChannel(kChannelB, 1);
    ChangeChannel(kChannelA, 2);
    ChangeChannel(kChannelA, 3);
    EXPECT_EQ(2u, Buffered());
    ChangeChannel(kChannelA, 1);
    EXPECT_EQ(0u, Buffered());
    EXPECT_EQ(0u, Destination());
    EXPECT_EQ(4u, m_comp.Count(CSessEvent::CHANNEL));
    // The next frame names a new destination; its unsubscription clears again.
    EXPECT_EQ(0, Send(kChannelB, 11, 4));
    EXPECT_EQ(kChannelB, Destination());
    EXPECT_EQ(1u, Buffered());
    ChangeChannel(kChannelB, CConfMPSession::CHANNEL_ACTION_UNSUBSCRIBE);
    EXPECT_EQ(0u, Buffered());
    EXPECT_EQ(0u, Destination());
    // Once the connection takes data again, buffered frames leave with the next call.
    EXPECT_EQ(0, Send(kChannelA, 11, 5));
    EXPECT_EQ(0, Send(kChannelA, 12, 6));
    OnConf([&] { m_cmd->RaiseSend(); });
    EXPECT_EQ(0, Send(kChannelA, 12, 7));
    EXPECT_EQ((std::vector<std::string>{Sent(kChannelA, 11, 1), Sent(kChannelA, 11, 5),
                                        Sent(kChannelA, 12, 6), Sent(kChannelA, 12, 7)}),
              CommandSends(209));
}

// Other data flags go straight to the connection (which queues them); a message too short for the
// frame fields is refused; clearing the session forgets the buffer and the destination.
TEST_F(MPSessionTest, OtherDataBypassesTheBufferAndClearingForgetsIt) {
    m_cmd->Refuse();
    EXPECT_EQ(0, Send(kChannelA, 11, 1));
    EXPECT_EQ(0, Send(kChannelA, 1, 2));
    EXPECT_EQ(1u, Buffered());
    std::string shortFrame = "short";
    int rv = 0;
    OnConf([&] {
        rv = m_play->SendData(COrvoSID(kChannelA), DATA_PRIORITY_LOW, 12,
                              static_cast<unsigned>(shortFrame.size()),
                              reinterpret_cast<unsigned char*>(&shortFrame[0]));
    });
    EXPECT_EQ(RT_ERROR_INVALID_ARG, rv);
    EXPECT_EQ(1u, Buffered());
    OnConf([&] { m_play->Detach(0); });
    EXPECT_EQ(0u, Buffered());
    EXPECT_EQ(0u, Destination());
    OnConf([&] { m_cmd->RaiseSend(); });
    EXPECT_EQ(std::vector<std::string>{Sent(kChannelA, 1, 2)}, CommandSends(209));
}

}  // namespace
