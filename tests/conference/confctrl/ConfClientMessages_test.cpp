/*
 * Feeds conference messages to a joined client as raw bytes and checks both directions: the events
 * its sink receives and the bytes it sends back. Each helper builds one layer, with Subtitle
 * making the record that ConfMsg wraps, and Sent and Sends putting expected and real sends into
 * the same text form. State carries over between steps of a test, such as the last layout, the
 * last caller, the last subtitle and the live state, so the order of the Receive calls matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfClientRig.h"
#include "PduWire.h"

namespace {

typedef rttest::CConfClientEvent E;
typedef rttest::CJoinedConfClient Rig;

const unsigned kAllUserChannel = 0x0F000002;
const unsigned kPeer = 0x00300500;

// A conference message as the wire carries it: type 18, the text, the value, the message type.
std::string ConfMsg(unsigned aType, std::string const& aText) {
    return rttest::CWireBytes().U8(18).Str(aText).U32(0).U8(aType);
}

std::string Subtitle(std::string const& aText, unsigned aSerial, unsigned aFirst = 1, unsigned aThird = 0) {
    // The field order is that of the bullet message record: two texts, the first number, the
    // subtitle, a zero, the serial and the third number.
    return rttest::CWireBytes().Str("a").Str("bb").U32(aFirst).Str(aText).U32(0).U32(aSerial).U32(aThird);
}

// A joined rig that knows the meeting's channels.
struct CChannelRig : Rig {
    // The channel list arrives after the join. Messages meant for everybody are expected on the
    // channel named def_channel_alluser.
    explicit CChannelRig(rttest::CJoinParams const& aParams = rttest::BaseJoinParams()) : Rig(aParams) {
        std::vector<CUpdateChannel> channels = {
            CUpdateChannel(COrvoChannel(COrvoSID(0x0F000001), COrvoSID(), 0, "def_channel_all", 0),
                           COrvoSID(), 0),
            CUpdateChannel(COrvoChannel(COrvoSID(kAllUserChannel), COrvoSID(), 0, "def_channel_alluser", 0),
                           COrvoSID(), 0)};
        Events().OnChannelUpdate(static_cast<unsigned>(channels.size()), channels.data());
    }
    // "<destination word>/<flag>" and the bytes of each send.
    std::vector<std::string> Sends() {
        std::vector<std::string> out;
        auto calls = Conference().CallsOf("SendData");
        // Call i and m_sent[i] belong to the same send, so both lists must grow together; clearing
        // just one would pair the wrong bytes.
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(1, calls[i].m_args[1]) << "priority 1";
            out.push_back(std::to_string(calls[i].m_args[0]) + "/" + std::to_string(calls[i].m_args[2]) +
                          ":" + Conference().m_sent[i]);
        }
        return out;
    }
};

std::string Sent(unsigned aDestination, unsigned aFlag, std::string const& aBytes) {
    return std::to_string(aDestination) + "/" + std::to_string(aFlag) + ":" + aBytes;
}

}  // namespace

TEST(ConfClientMessagesTest, LayoutsAreReportedKeptAndAnswered) {
    CChannelRig rig;
    // The text is three numbers of ten characters. Here the first, 1, is reported as the layout,
    // and the second, 40248, as view state 2.
    rig.Receive(1, ConfMsg(2, "000000000100000402480000000000"));
    EXPECT_EQ((std::vector<std::vector<long long>>{{2}}), rig.Sink().ArgsOf(E::USER_VIEW_STATE));
    EXPECT_EQ((std::vector<std::vector<long long>>{{1}}), rig.Sink().ArgsOf(E::USER_LAYOUT));

    // An empty type 1 message asks for the current layout. The answer repeats the first two
    // numbers received above, with 1 instead of 0 as the third.
    rig.Receive(1, ConfMsg(1, ""));
    EXPECT_EQ((std::vector<std::string>{Sent(kPeer, 1, ConfMsg(2, "000000000100000402480000000001"))}),
              rig.Sends());
    EXPECT_EQ(77u, rig.Conference().m_sentTo[0].GetVirtualIP()) << "answered to the asking participant";

    rig.Forget();
    rig.Receive(1, ConfMsg(2, "00000000010000040248000000000"));
    EXPECT_TRUE(rig.Sink().Events().empty()) << "a text one character short is dropped";
    // The second number is now 40250, which has no view state, yet the layout 7 is still reported.
    rig.Receive(1, ConfMsg(2, "000000000700000402500000000000"));
    EXPECT_EQ(0u, rig.Sink().Count(E::USER_VIEW_STATE)) << "a show id without a view state";
    EXPECT_EQ((std::vector<std::vector<long long>>{{7}}), rig.Sink().ArgsOf(E::USER_LAYOUT));
    rig.Receive(2, ConfMsg(2, "000000000100000402480000000000"));
    EXPECT_EQ(1u, rig.Sink().Count(E::USER_LAYOUT)) << "conference messages travel under data flag 1";
}

TEST(ConfClientMessagesTest, SetLayoutNeedsThePresenterBit) {
    struct Case {
        char const* m_what;
        char const* m_role;
        unsigned m_type;
        int m_result;
        std::vector<std::string> m_sent;
    };
    // The role text 1342177280 is 0x50000000 and so holds the presenter bit 0x40000000; the host
    // case passes too. Types 3 and 2 select 40244 and 40248, while 8 and 7 both give 40243. The
    // layout value 5 goes into the first ten characters.
    std::vector<Case> const cases = {
        {"presenter, type 3",
         "1342177280",
         3,
         0,
         {Sent(kAllUserChannel, 1, ConfMsg(2, "000000000500000402440000000001"))}},
        {"presenter, type 2",
         "1342177280",
         2,
         0,
         {Sent(kAllUserChannel, 1, ConfMsg(2, "000000000500000402480000000001"))}},
        {"host, type 8",
         "host",
         8,
         0,
         {Sent(kAllUserChannel, 1, ConfMsg(2, "000000000500000402430000000001"))}},
        {"presenter, another type keeps the show id",
         "1342177280",
         7,
         0,
         {Sent(kAllUserChannel, 1, ConfMsg(2, "000000000500000402430000000001"))}},
        {"attendee", "attendee", 3, -1, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        CChannelRig rig(rttest::WithParams(rttest::BaseJoinParams(), {{"UserRole", c.m_role}}));
        rig.Forget();
        EXPECT_EQ(c.m_result, rig.Client().SetLayout(c.m_type, 5));
        EXPECT_EQ(c.m_sent, rig.Sends());
    }
}

TEST(ConfClientMessagesTest, CallsAndViewRequestsGoBackToTheCaller) {
    CChannelRig rig;
    rig.RosterUpdate(Rig::Entry(0x00300600, 0x1300, 0x10000080u));
    rig.Forget();
    // A call text is two numbers of ten characters, here 1 and 60. The next text has 19 characters
    // and is dropped; the third has 23, and what follows the first 20 is ignored.
    rig.Receive(1, ConfMsg(10, "00000000010000000060"));
    rig.Receive(1, ConfMsg(10, "0000000000000000003"));
    rig.Receive(1, ConfMsg(10, "00000000000000000030xyz"));
    rig.Receive(1, ConfMsg(11, ""));
    EXPECT_EQ((std::vector<std::vector<long long>>{{1, 60, kPeer}, {0, 30, kPeer}}),
              rig.Sink().ArgsOf(E::CALL_ATT));
    EXPECT_EQ((std::vector<std::vector<long long>>{{kPeer}}), rig.Sink().ArgsOf(E::CALLING_RESPONSE));

    // Node 0x00300900 is not in the roster, so its address is completed with the virtual IP of the
    // last caller. Node 0x00300600 is in the roster and is addressed by its entry, whose virtual
    // IP is 0.
    rig.Client().CallRespose(true, 9, 0x00300900);
    rig.Client().GetUserViewState(0x00300900);
    rig.Client().GetUserViewState(0x00300600);
    EXPECT_EQ(
        (std::vector<std::string>{Sent(0x00300900, 1, ConfMsg(11, "")), Sent(0x00300900, 1, ConfMsg(1, "")),
                                  Sent(0x00300600, 1, ConfMsg(1, ""))}),
        rig.Sends());
    EXPECT_EQ(77u, rig.Conference().m_sentTo[0].GetVirtualIP()) << "the last caller's virtual IP";
    EXPECT_EQ(77u, rig.Conference().m_sentTo[1].GetVirtualIP());
    EXPECT_EQ(0u, rig.Conference().m_sentTo[2].GetVirtualIP()) << "a roster entry's own identifier";
}

TEST(ConfClientMessagesTest, EachSubtitleIsRaisedOnceUntilCleared) {
    Rig rig;
    rig.Receive(1, ConfMsg(16, Subtitle("hello", 4, 9, 3)));
    // The text and serial are those of the message before, so nothing is raised although the first
    // and third numbers differ.
    rig.Receive(1, ConfMsg(16, Subtitle("hello", 4)));
    ASSERT_EQ(1u, rig.Sink().Count(E::SUBTITLES));
    E first = rig.Sink().Of(E::SUBTITLES)[0];
    EXPECT_EQ("hello", first.m_Text);
    EXPECT_EQ((std::vector<long long>{0, 9, 3}), first.m_Args);

    rig.Receive(1, ConfMsg(16, Subtitle("hello", 5)));
    // The first two texts take 3 and 4 bytes and the number 4, so byte 12 ends inside the length
    // of the subtitle.
    rig.Receive(1, ConfMsg(16, Subtitle("hello", 5).substr(0, 12)));
    EXPECT_EQ(2u, rig.Sink().Count(E::SUBTITLES)) << "a new serial is new; a cut record is dropped";

    // Type 17 raises an empty subtitle with zero arguments and forgets the kept one, which makes
    // serial 5 new again. Its own text "x" is not passed on.
    rig.Receive(1, ConfMsg(17, "x"));
    rig.Receive(1, ConfMsg(16, Subtitle("hello", 5)));
    auto subtitles = rig.Sink().Of(E::SUBTITLES);
    ASSERT_EQ(4u, subtitles.size());
    EXPECT_EQ("", subtitles[2].m_Text);
    EXPECT_EQ((std::vector<long long>{0, 0, 0}), subtitles[2].m_Args);
    EXPECT_EQ("hello", subtitles[3].m_Text) << "raised again after the clear";
}

TEST(ConfClientMessagesTest, TransparentDataAndTheLiveState) {
    CChannelRig rig;
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \x14 escape.
    rig.Receive(1, std::string("\x14"
                               "abc",
                               4));
    EXPECT_EQ(0u, rig.Sink().Count(E::TRANSPARENT)) << "transparent data under data flag 1 is ignored";
    // The explicit length keeps the zero byte, which must reach the sink as part of the three data
    // bytes.
    rig.Receive(2, std::string("\x14"
                               "a\0c",
                               4));
    ASSERT_EQ(1u, rig.Sink().Count(E::TRANSPARENT));
    EXPECT_EQ(std::string("a\0c", 3), rig.Sink().Of(E::TRANSPARENT)[0].m_Text);
    EXPECT_EQ(3, rig.Sink().Of(E::TRANSPARENT)[0].m_Args[0]);

    // The state is 2 until a live response has been taken.
    EXPECT_EQ(2, rig.Client().GetLiveState());
    rig.Receive(2, rttest::CWireBytes().U8(31).U32(1));
    EXPECT_EQ(2, rig.Client().GetLiveState()) << "the live response travels under data flag 1";
    rig.Receive(1, rttest::CWireBytes().U8(31).U32(1));
    EXPECT_EQ(1, rig.Client().GetLiveState());
    EXPECT_EQ((std::vector<std::vector<long long>>{{1}}), rig.Sink().ArgsOf(E::LIVE_STATE));

    // The bytes go out behind the type byte 0x14 under data flag 2, and the zero in the middle
    // shows that the length counts, not a terminator.
    unsigned char data[] = {1, 0, 2};
    EXPECT_EQ(0, rig.Client().Transparent_SendUserData(3, data));
    EXPECT_EQ((std::vector<std::string>{Sent(kAllUserChannel, 2, std::string("\x14\x01\x00\x02", 4))}),
              rig.Sends());
    rig.Conference().Script("SendData", 10013);
    EXPECT_EQ(10013, rig.Client().Transparent_SendUserData(3, data)) << "the send's answer";

    CConfClient alone;
    EXPECT_EQ(-1, alone.Transparent_SendUserData(3, data)) << "no conference";
}

TEST(ConfClientMessagesTest, BrokenMessagesAreDropped) {
    Rig rig;
    // The inputs stop at different depths: no type byte, a type without a body, a cut text, a
    // subtitle record of one byte, a live response with one byte where a u32 is due, and an
    // unknown type.
    std::vector<std::string> const inputs = {
        "",
        std::string(1, '\0'),
        "\x12",
        ConfMsg(2, "000000000100000402480000000000").substr(0, 20),
        ConfMsg(16, "\x05"),
        std::string("\x1f\x01", 2),
        "\xff\xff\xff",
    };
    for (unsigned flag : {1u, 2u, 3u}) {
        for (std::string const& input : inputs) rig.Receive(flag, input);
    }
    // A length of 5 with a null pointer must be refused before the data is read.
    rig.Events().OnReceiveData(COrvoSID(), COrvoSID(), DATA_PRIORITY_NORMAL, 1, 5, nullptr);
    EXPECT_TRUE(rig.Sink().Events().empty());
    EXPECT_TRUE(rig.Conference().m_calls.empty());
}
