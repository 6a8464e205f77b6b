/*
 * Takes a client through a full join, a join with truncated XML, a host key change and two server
 * resource updates, all against a fake conference with the log captured. It then searches the log
 * for the markers that the fixture carries in its secret fields. The client's block closes before
 * the log is read, so lines written during its destruction are searched too.
 */
#include <gtest/gtest.h>

#include <string>

#include "ConfClient.h"
#include "FakeConference.h"
#include "LogCapture.h"
#include "TestSupport.h"

namespace {

char const* const kMarkers[] = {"PW-MARKER-1187", "KW-MARKER-5519", "HK-MARKER-7731"};

}  // namespace

TEST(ConfClientSecretsTest, NoLogLineCarriesThePasswordTheKeyWordOrTheHostKey) {
    rttest::CLogCapture log;
    CRtLog::Destroy();  // any earlier logger wrote elsewhere
    rttest::CFakeConferenceMaker maker;
    {
        CConfClient client;
        std::string xml = rttest::ReadFile(std::string(RT_TEST_SOURCE_DIR) + "/joinparam/full.xml");
        ASSERT_NE(std::string::npos, xml.find(kMarkers[0])) << "the fixture holds every marker";
        ASSERT_EQ(0, client.JoinConference(xml.c_str(), static_cast<int>(xml.size())));
        maker.Last()->Sink()->OnConferenceJoinConfirm(0, COrvoSID(0x300200), COrvoSID(), COrvoSID(), 1, "", "", "");
        // These checks show that the secrets did pass through the client: one text option is
        // stored under 4099 and the last resource sent is the host key. Without them, a join that
        // dropped the secrets would pass as well.
        ASSERT_EQ(1u, maker.Last()->m_textOptions.count(4099));
        ASSERT_FALSE(maker.Last()->m_resources.empty());
        EXPECT_EQ(RESOURCE_HOST_KEY, maker.Last()->m_resources.back().GetRecord().GetType());

        // The same text cut short does not parse: its bytes must not be logged either.
        EXPECT_EQ(-5, client.JoinConference(xml.c_str(), static_cast<int>(xml.size()) - 40));

        COrvoResource key;
        key.Reset(RESOURCE_HOST_KEY, "", 0, 0, 0);
        key.SetValueText(kMarkers[2]);
        CUpdateResource update(key, 2);
        client.SetConferenceResource(&update, 1);
        // The server's resource update carries the key to every participant.
        maker.Last()->Sink()->OnResourceUpdate(1, &update);
        CUpdateResource added(key, 0);
        maker.Last()->Sink()->OnResourceUpdate(1, &added);
    }
    std::string text = log.Text();
    ASSERT_NE(std::string::npos, text.find("ParseJoinParamXml Error! xml:")) << "the capture saw the lines";
    ASSERT_NE(std::string::npos, text.find("SetConferenceResource value = "));
    for (char const* marker : kMarkers) EXPECT_EQ(std::string::npos, text.find(marker)) << marker;
}
