// The application-sharing session with its data connection bound: frames refused by the blocked
// command connection wait in the send buffer, where a new key frame replaces them, and leave with the
// next frame once the connection takes data again. Golden bytes by hand.
#include "appsharesession.h"

#include "MediaTestKit.h"
#include "MediaWire.h"

namespace {

using namespace conftest;

unsigned short const kShareId = 4;
unsigned const kViewer = 0x01200305;

class ASSessionTest : public CScriptedConfTest {
protected:
    void SetUp() override {
        CScriptedConfTest::SetUp();
        Join();
        ASSERT_NE(nullptr, OpenBoundVoice(m_voiceComp));
        m_share = OpenEnrolled(RT_SESS_TYPE_AS, kShareId, m_comp);
        ASSERT_NE(nullptr, m_share);
    }

    int Send(unsigned aFlag, unsigned char aCount, unsigned char aIndex) {
        std::string payload = rttest::ASPayload(aCount, aIndex);
        int rv = -1;
        OnConf([&] {
            rv = m_share->SendData(COrvoSID(kViewer), DATA_PRIORITY_LOW, aFlag, static_cast<unsigned>(payload.size()),
                                   reinterpret_cast<unsigned char*>(&payload[0]));
        });
        return rv;
    }
    static std::string Sent(unsigned aFlag, unsigned char aCount, unsigned char aIndex) {
        return AppData(kViewer, SessUser(kShareId), aFlag, rttest::ASPayload(aCount, aIndex), 2);
    }

    CRecordingSessionSink m_voiceComp;
    CRecordingSessionSink m_comp;
    ISessionClient* m_share = nullptr;
};

TEST_F(ASSessionTest, KeyFrameReplacesWaitingFramesWhileBlocked) {
    EXPECT_EQ(0, Send(13, 2, 0));  // sent before the connection blocks
    m_cmd->Refuse();
    EXPECT_EQ(0, Send(13, 2, 1));
    EXPECT_EQ(0, Send(14, 1, 0));
    EXPECT_EQ(0, Send(14, 1, 0));
    // The new key frame drops the waiting plain frames; the key frame being sent is finished.
    EXPECT_EQ(0, Send(13, 2, 0));
    OnConf([&] { EXPECT_EQ(2u, static_cast<CConfASSession*>(m_share)->GetBuffer().GetPackages().size()); });
    OnConf([&] { m_cmd->RaiseSend(); });
    EXPECT_EQ(0, Send(13, 2, 1));
    EXPECT_EQ((std::vector<std::string>{Sent(13, 2, 0), Sent(13, 2, 1), Sent(13, 2, 0), Sent(13, 2, 1)}),
              CommandSends(209));
}

// A message too short to carry the frame fields gives no package: 10008, nothing sent.
TEST_F(ASSessionTest, ShortFrameIsRefused) {
    std::string payload = "short";
    int rv = 0;
    OnConf([&] {
        rv = m_share->SendData(COrvoSID(kViewer), DATA_PRIORITY_LOW, 14, static_cast<unsigned>(payload.size()),
                               reinterpret_cast<unsigned char*>(&payload[0]));
    });
    EXPECT_EQ(RT_ERROR_INVALID_ARG, rv);
    EXPECT_TRUE(CommandSends(209).empty());
}

}  // namespace
