/*
 * Runs the chat component on a fake session bus, with another chat and a plain member listening on
 * the same session. A message goes from SendData through the session as a packed PDU, and the
 * receiving side unpacks it and calls its sink. The tests pump the bus before they look at what
 * arrived, then compare the recorded events, raw bytes, destinations and session calls. Other
 * tests hand PDUs straight to the receiver or count the references held on a session.
 */
#include "Chat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EventLog.h"
#include "FakeSession.h"
#include "IChatComponent.h"
#include "PduWire.h"
#include "QuietConfSinks.h"

namespace {

// One record for the three callbacks. In a PERMISSION event m_Node holds the permission value, and
// long long has room for both an unsigned node id and a signed permission.
struct ChatEvent {
    enum EKind { READY, DATA, PERMISSION };
    EKind m_Kind;
    long long m_Node;
    std::string m_Sender;
    std::string m_Message;
    bool m_ToAll;
};

class CRecordingChatSink : public IChatSink, public rttest::CEventLogT<ChatEvent> {
public:
    void OnChannelReady() override { Add({ChatEvent::READY, 0, "", "", false}); }
    void OnReceiveData(unsigned int aNode, char const* aSender, int aSenderLength, char const* aMessage,
                       int aMessageLength, bool aToAll) override {
        // Copies by the given lengths, so zero bytes inside a text survive and the record does not
        // depend on the caller's buffers after the callback returns.
        Add({ChatEvent::DATA, aNode, std::string(aSender, aSenderLength),
             std::string(aMessage, aMessageLength), aToAll});
    }
    void OnReceivePermission(int aPermission) override {
        Add({ChatEvent::PERMISSION, aPermission, "", "", false});
    }
};

// A plain member of the chat session that keeps what reaches it.
class CRawMember : public rttest::CQuietComponent {
public:
    void OnReceiveData(COrvoSID const&, COrvoSID const& aDst, DATA_Priority aPriority, unsigned aFlag,
                       unsigned aLength, unsigned char* aData, unsigned) override {
        // Keeps the destination beside the payload, because the tests check both what was sent and
        // how it was addressed. The payload starts with priority and flag, so "1/2:" means
        // priority 1 and flag 2.
        m_dest.push_back(aDst);
        m_received.push_back(std::to_string(aPriority) + "/" + std::to_string(aFlag) + ":" +
                             std::string(reinterpret_cast<char*>(aData), aLength));
    }
    std::vector<COrvoSID> m_dest;
    std::vector<std::string> m_received;
};

COrvoSID Sid(unsigned aWord, uint64_t aVirtualIP) {
    COrvoSID sid(aWord);
    sid.SetVirtualIP(aVirtualIP);
    return sid;
}

// The chat PDU as the wire carries it: public flag, sender, message, permission, an empty text.
std::string ChatPdu(bool aToAll, std::string const& aSender, std::string const& aMessage,
                    unsigned aPermission = 0, std::string const& aThird = "") {
    return rttest::CWireBytes().U8(aToAll).Str(aSender).Str(aMessage).U8(aPermission).Str(aThird);
}

// The length is explicit because the marker contains zero bytes, at which a plain C string would
// end. Its 12 bytes are six UTF-16LE units.
const std::string kMarker("~\0%\0)\0{\0;\0<\0", 12);

// Two chat components (A: session 0x00300201, B: 0x00300301) and a raw member (0x00300401) on one bus.
class ChatTest : public ::testing::Test {
protected:
    ChatTest()
        : m_a(m_bus.AddSession(CSessionKey(4, 1), Sid(0x00300201, 0xA1))),
          m_b(m_bus.AddSession(CSessionKey(4, 1), Sid(0x00300301, 0xB1))),
          m_raw(m_bus.AddSession(CSessionKey(4, 1), Sid(0x00300401, 0xC1))) {
        m_chatA.SetSink(&m_sinkA);
        m_chatB.SetSink(&m_sinkB);
    }
    // The raw member makes by hand the two calls a chat makes in Attach, OpenWith and then Enroll.
    // One Pump at the end completes the three enrolments together.
    void Enrol() {
        ASSERT_EQ(0, m_chatA.Attach(m_a));
        ASSERT_EQ(0, m_chatB.Attach(m_b));
        m_raw->OpenWith(&m_rawMember);
        m_raw->Enroll(0, nullptr, CSessRosterInfo(), 17);
        m_bus.Pump();
    }
    // Tells A's chat who is in the session.
    void Members(std::vector<std::pair<COrvoSID, int>> const& aMembers) {
        // The number beside each member is the kind of change: the tests use 0 for a member that
        // is present and 1 for one that has left. Only A is told, so B's view of the session does
        // not change.
        std::vector<CUpdateSessRoster> updates;
        for (auto const& member : aMembers)
            updates.push_back(CUpdateSessRoster(CSessRosterInfo(member.first, 0, ""), member.second));
        m_chatA.OnRosterUpdate(static_cast<unsigned>(updates.size()), updates.data());
    }

    // Declared first and so destroyed last: the chats release their sessions in their destructors
    // and need them to be alive then. The sinks likewise outlive the chats that point to them.
    rttest::CFakeSessionBus m_bus;
    rttest::CFakeSession* m_a;
    rttest::CFakeSession* m_b;
    rttest::CFakeSession* m_raw;
    CRawMember m_rawMember;
    CRecordingChatSink m_sinkA;
    CRecordingChatSink m_sinkB;
    CChat m_chatA;
    CChat m_chatB;
};

}  // namespace

TEST_F(ChatTest, EnrolmentTurnsOnEncryptionOnlyForASecureConference) {
    for (bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "secure" : "plain");
        rttest::CFakeSessionBus bus;
        bus.SetSecurity(secure);
        rttest::CFakeSession* session = bus.AddSession(CSessionKey(4, 1), Sid(0x00300201, 0xA1));
        CRecordingChatSink sink;
        CChat chat;
        chat.SetSink(&sink);
        ASSERT_EQ(0, chat.Attach(session));
        EXPECT_EQ((std::vector<std::string>{"OpenWith", "Enroll"}), session->m_calls);
        EXPECT_TRUE(session->m_roster.GetNodeId().IsEmpty())
            << "no own identifier before the first enrolment";
        bus.Pump();
        EXPECT_EQ(1u, sink.Count(ChatEvent::READY));
        // Starts at a value that is neither on nor off, so an option that GetOption did not fill
        // in would show.
        int encrypt = -1;
        session->GetOption(SESSION_OPTION_DATA_ENCRYPT, &encrypt);
        EXPECT_EQ(secure ? 1 : 0, encrypt);
        // A plain conference gets no SetOption call at all, not a call that sets the option to 0.
        EXPECT_EQ(secure ? 1 : 0, std::count(session->m_calls.begin(), session->m_calls.end(), "SetOption"));
    }

    // Attach still returns 0, because the result of the enrolment arrives only when the bus is
    // pumped. The failure shows as a missing ready event.
    m_a->m_enrollResult = 10015;
    ASSERT_EQ(0, m_chatA.Attach(m_a));
    m_bus.Pump();
    EXPECT_EQ(0u, m_sinkA.Count(ChatEvent::READY)) << "a failed enrolment is not reported";
}

TEST_F(ChatTest, MessagesReachEverybodyOrOneUser) {
    Enrol();
    // The zero inside the message shows that the lengths count and not a terminator: four bytes
    // must arrive.
    EXPECT_EQ(0, m_chatA.SendData(0, "al", 2, "hi\0!", 4, true));
    m_bus.Pump();
    ASSERT_EQ(1u, m_sinkB.Count(ChatEvent::DATA));
    ChatEvent received = m_sinkB.Of(ChatEvent::DATA)[0];
    // A sends from session 0x00300201, but the sink gets the node id, which is the same word with
    // its low byte cleared.
    EXPECT_EQ(0x00300200, received.m_Node) << "the sender's node id";
    EXPECT_EQ("al", received.m_Sender);
    EXPECT_EQ(std::string("hi\0!", 4), received.m_Message);
    EXPECT_TRUE(received.m_ToAll);
    EXPECT_EQ((std::vector<std::string>{"1/2:" + ChatPdu(true, "al", std::string("hi\0!", 4))}),
              m_rawMember.m_received);
    EXPECT_EQ(0x0F000002u, m_rawMember.m_dest[0].GetBuffer()) << "the all-user channel";

    // A member is reached at its session identifier; another node at its node id, both with the
    // own virtual IP.
    Members({{Sid(0x00300301, 0xB1), 0}, {Sid(0x00300401, 0xC1), 0}});
    // Drops the message to everybody, so that what follows holds the private one alone.
    m_rawMember.m_received.clear();
    m_rawMember.m_dest.clear();
    // The caller names the node 0x00300400. The roster has 0x00300401 on that node, so the message
    // goes there, yet with A's virtual IP 0xA1 and not the member's 0xC1.
    EXPECT_EQ(0, m_chatA.SendData(0x00300400, "al", 2, "psst", 4, false));
    m_bus.Pump();
    ASSERT_EQ((std::vector<std::string>{"1/2:" + ChatPdu(false, "al", "psst")}), m_rawMember.m_received);
    EXPECT_EQ(0x00300401u, m_rawMember.m_dest[0].GetBuffer());
    EXPECT_EQ(0xA1u, m_rawMember.m_dest[0].GetVirtualIP());

    Members({{Sid(0x00300401, 0xC1), 1}});
    // A session whose identifier is the bare node id, to catch what is sent once the roster no
    // longer offers a match.
    rttest::CFakeSession* node = m_bus.AddSession(CSessionKey(4, 1), Sid(0x00300400, 0xD1));
    CRawMember nodeMember;
    node->OpenWith(&nodeMember);
    node->Enroll(0, nullptr, CSessRosterInfo(), 17);
    m_bus.Pump();
    EXPECT_EQ(0, m_chatA.SendData(0x00300400, "al", 2, "psst", 4, false));
    m_bus.Pump();
    ASSERT_EQ(1u, nodeMember.m_dest.size()) << "a node that left the members goes by its node id";
    EXPECT_EQ(0x00300400u, nodeMember.m_dest[0].GetBuffer());
    EXPECT_EQ(0xA1u, nodeMember.m_dest[0].GetVirtualIP());
    // Still the one earlier message: the member that was taken off the roster did not get the
    // second.
    EXPECT_EQ(1u, m_rawMember.m_received.size());
    EXPECT_EQ(0u, m_sinkB.Count(ChatEvent::DATA) - 1) << "B heard only the message to all";
}

TEST_F(ChatTest, ReceivedMessages) {
    struct Case {
        char const* m_what;
        std::string m_bytes;
        std::vector<long long> m_permissions;
        bool m_delivered;
        std::string m_message;
    };
    std::string const hi("h\0i\0", 4);
    // The text ends at the first complete marker, and the search goes byte by byte: "h" puts the
    // marker at offset 1 and it is still found. Eleven of its bytes, or ten at the end, are
    // ordinary text. A permission is reported in addition to the message, even an empty one, and
    // the third text is read past. A PDU that ends too early delivers nothing.
    std::vector<Case> const cases = {
        {"marker at an even offset, bytes after it",
         ChatPdu(true, "s", hi + kMarker + "x\0y\0"),
         {},
         true,
         hi},
        {"marker at an odd offset", ChatPdu(true, "s", "h" + kMarker + "zz"), {}, true, "h"},
        {"the marker alone", ChatPdu(true, "s", kMarker), {}, true, ""},
        {"fewer than 12 bytes", ChatPdu(true, "s", kMarker.substr(0, 11)), {}, true, kMarker.substr(0, 11)},
        {"a marker cut by the end",
         ChatPdu(true, "s", hi + kMarker.substr(0, 10)),
         {},
         true,
         hi + kMarker.substr(0, 10)},
        {"permission 3", ChatPdu(false, "s", "", 3), {3}, true, ""},
        {"a third text", ChatPdu(true, "s", "ok", 0, "extra"), {}, true, "ok"},
        {"cut short", ChatPdu(true, "s", "hello").substr(0, 6), {}, false, ""},
        {"a length beyond the bytes", rttest::CWireBytes().U8(1).U16(40).Raw("ab"), {}, false, ""},
        {"no bytes", "", {}, false, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        CRecordingChatSink sink;
        m_chatA.SetSink(&sink);
        std::string bytes = c.m_bytes;
        // Calls the receiver directly, so neither a session nor a pump is needed. With no bytes it
        // gets a null pointer and length 0, since there is no first element to point to.
        m_chatA.OnReceiveData(Sid(0x00300305, 0xB1), COrvoSID(0x0F000002), DATA_PRIORITY_NORMAL, 2,
                              static_cast<unsigned>(bytes.size()),
                              bytes.empty() ? nullptr : reinterpret_cast<unsigned char*>(&bytes[0]), 0);
        std::vector<long long> permissions;
        for (ChatEvent const& event : sink.Of(ChatEvent::PERMISSION)) permissions.push_back(event.m_Node);
        EXPECT_EQ(c.m_permissions, permissions);
        auto data = sink.Of(ChatEvent::DATA);
        ASSERT_EQ(c.m_delivered ? 1u : 0u, data.size());
        // Leaves before data[0], which does not exist when nothing was delivered.
        if (!c.m_delivered) continue;
        EXPECT_EQ(c.m_message, data[0].m_Message);
        EXPECT_EQ("s", data[0].m_Sender);
        // The sender 0x00300305 is reported without its low byte.
        EXPECT_EQ(0x00300300, data[0].m_Node);
        if (!c.m_permissions.empty())
            EXPECT_EQ(ChatEvent::PERMISSION, sink.Events()[0].m_Kind) << "permission first";
    }
}

TEST_F(ChatTest, SessionsAndApplicationInput) {
    // The missing session gives -1, while a null session gives 10005 and unusable texts give 10008
    // below, so a caller can tell the cases apart.
    EXPECT_EQ(-1, m_chatA.SendData(0, "a", 1, "b", 1, true)) << "no session";
    EXPECT_EQ(10005, m_chatA.Attach(nullptr));

    ASSERT_EQ(0, m_chatA.Attach(m_a));
    EXPECT_EQ(2u, m_a->m_references) << "held while attached";
    // Attaching again without a Detach must swap the references: the count of the first session
    // falls back to 1 and that of the second rises to 2. Otherwise the first session would stay
    // held.
    ASSERT_EQ(0, m_chatA.Attach(m_b));
    EXPECT_EQ(1u, m_a->m_references) << "the first session is let go";
    EXPECT_EQ(2u, m_b->m_references);
    m_bus.Pump();
    // Joins as a listener, so that the empty list further down really shows that nothing was sent.
    m_raw->OpenWith(&m_rawMember);
    m_raw->Enroll(0, nullptr, CSessRosterInfo(), 17);
    m_bus.Pump();

    struct Case {
        char const* m_what;
        char const* m_sender;
        int m_senderLength;
        char const* m_message;
        int m_messageLength;
    };
    std::vector<Case> const cases = {
        {"null sender", nullptr, 1, "m", 1},
        {"null message", "s", 1, nullptr, 0},
        {"negative sender length", "s", -1, "m", 1},
        {"negative message length", "s", 1, "m", -5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        EXPECT_EQ(10008,
                  m_chatA.SendData(0, c.m_sender, c.m_senderLength, c.m_message, c.m_messageLength, true));
    }
    // Reports success without sending: the session sees no SendData call and the listener gets
    // nothing after the pump.
    EXPECT_EQ(0, m_chatA.SendChatPermission(3));
    EXPECT_EQ(0, std::count(m_b->m_calls.begin(), m_b->m_calls.end(), "SendData"));
    m_bus.Pump();
    EXPECT_TRUE(m_rawMember.m_received.empty());

    // Length 0 is valid as long as the pointer is not null. The null message with length 0 above
    // was refused.
    EXPECT_EQ(0, m_chatA.SendData(0, "", 0, "", 0, true)) << "empty texts are a message";
    m_bus.Pump();
    EXPECT_EQ((std::vector<std::string>{"1/2:" + ChatPdu(true, "", "")}), m_rawMember.m_received);

    {
        // The inner scope ends the chat's life without a Detach, so the count after it shows the
        // release done by the destructor.
        CChat gone;
        gone.Attach(m_a);
        EXPECT_EQ(2u, m_a->m_references);
    }
    EXPECT_EQ(1u, m_a->m_references) << "released with the component";
}

TEST_F(ChatTest, TheFacadeForwardsToItsChat) {
    IChatComponent* facade = nullptr;
    ASSERT_EQ(0, IChatComponent::CreateInstance(&facade));
    ASSERT_NE(nullptr, facade);
    EXPECT_EQ(COMPONENT_TYPE_CHAT, facade->GetComponentType());
    facade->SetSink(&m_sinkA);
    EXPECT_EQ(0, facade->Attach(m_a));
    // A second chat on the same bus listens, so the facade's SendData is judged by what another
    // member receives and not only by its result.
    ASSERT_EQ(0, m_chatB.Attach(m_b));
    m_bus.Pump();
    EXPECT_EQ(1u, m_sinkA.Count(ChatEvent::READY));
    EXPECT_EQ(0, facade->SendData(0, "f", 1, "x", 1, true));
    m_bus.Pump();
    EXPECT_EQ(1u, m_sinkB.Count(ChatEvent::DATA));
    // Comes before the facade is destroyed. The reference count at the end shows that the two
    // steps together release the session once and not twice.
    EXPECT_EQ(0, facade->Detach(0));
    EXPECT_EQ(0, IChatComponent::DestoryInstance(&facade));
    EXPECT_EQ(nullptr, facade);
    EXPECT_EQ(1u, m_a->m_references);
}
