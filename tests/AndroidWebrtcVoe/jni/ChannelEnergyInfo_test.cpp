#include "ChannelEnergyInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace {

// A 16-byte voice header whose level word carries aEnergy.
std::string Packet(unsigned aEnergy) {
    std::string out(16, '\0');
    out[14] = static_cast<char>(aEnergy >> 8);
    out[15] = static_cast<char>(aEnergy);
    return out;
}

class ChannelEnergyInfoTest : public ::testing::Test {
protected:
    void Input(unsigned aSender, unsigned aEnergy) {
        std::string packet = Packet(aEnergy);
        m_energy.InputAudioData(reinterpret_cast<unsigned char const*>(packet.data()),
                                static_cast<unsigned>(packet.size()), aSender);
    }
    void Advance(long aMs) { m_clock.Advance(CRtTimeValue(aMs / 1000, (aMs % 1000) * 1000)); }

    rttest::CFakeClock m_clock;
    CChannelEnergyInfo m_energy;
};

}  // namespace

TEST_F(ChannelEnergyInfoTest, LoudestSumWinsFirstOfEqualsAndSilenceKeepsThePrevious) {
    Input(1, 0);
    EXPECT_EQ(0u, m_energy.GetMaxVoiceChannel()) << "every sum 0: nobody yet";
    Input(2, 50);
    Input(3, 50);
    EXPECT_EQ(2u, m_energy.GetMaxVoiceChannel()) << "the first of equal sums";
    Input(3, 1);
    EXPECT_EQ(3u, m_energy.GetMaxVoiceChannel());
    // Everyone's energy ages out: the sums fall to 0 and the last loudest stays.
    Advance(3000);
    Input(1, 0);
    EXPECT_EQ(3u, m_energy.GetMaxVoiceChannel());
}

TEST_F(ChannelEnergyInfoTest, SilentSenderFallsToZeroAfter3Seconds) {
    Input(1, 500);
    for (int i = 0; i < 5; ++i) {
        Advance(700);
        Input(2, 100);
    }
    EXPECT_EQ(2u, m_energy.GetMaxVoiceChannel()) << "sender 1's 500 left the 3 s window";
}

TEST_F(ChannelEnergyInfoTest, ShortPacketsAreIgnored) {
    std::string packet = Packet(900).substr(0, 15);
    m_energy.InputAudioData(reinterpret_cast<unsigned char const*>(packet.data()), 15, 7);
    EXPECT_EQ(0u, m_energy.GetSenderCount());
}

// Every packet gives the other senders a silent sample and a sender keeps at most 151 samples, so
// the early senders' energy has left by the time the list is full: they make room for newcomers.
TEST_F(ChannelEnergyInfoTest, SendersAreBoundedAndThoseWithoutEnergyMakeRoom) {
    for (unsigned sender = 1; sender <= 300; ++sender) {
        Input(sender, sender <= 256 ? 100 : 9000);
        ASSERT_LE(m_energy.GetSenderCount(), 256u) << sender;
    }
    EXPECT_EQ(256u, m_energy.GetSenderCount());
    EXPECT_EQ(257u, m_energy.GetMaxVoiceChannel()) << "the first loud newcomer took a silent sender's place";
}

TEST_F(ChannelEnergyInfoTest, ReportsComeOnlyAfterMoreThan3000MsWithTheNodeIdWord) {
    Input(0x01000305, 100);
    unsigned node = 0;
    ASSERT_TRUE(m_energy.TakeReport(node));
    EXPECT_EQ(0x01000300u, node);
    Advance(3000);
    EXPECT_FALSE(m_energy.TakeReport(node));
    Advance(1);
    EXPECT_TRUE(m_energy.TakeReport(node));
}
