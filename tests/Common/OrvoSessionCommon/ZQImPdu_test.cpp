/*
 * Checks the instant messaging messages against hand-written bytes. Cases() ties each builder to
 * its expected bytes, its length and the way a receiver decodes it, and the table-driven tests run
 * over that list for encoding, segment splits, cuts, small blocks and trailing bytes. The later
 * tests build their own input for narrowing, limits, payload ownership, allocation failure and
 * logging. Decoded messages are held by reference count in a PduPtr, while freshly built ones
 * belong to a plain unique_ptr. The allocation hooks are global, so a test that sets them affects
 * whatever runs next.
 */
#include "ZQImPdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "AllocationHook.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "TestSupport.h"

namespace {

using rttest::COwnedBlock;
using rttest::CSplitBlock;
using rttest::CWireBytes;

// The expected bytes repeat these numbers as literals, in Head() and in the tables, so a change
// here has to be made there too.
CCmUserID const kMe(42, 1001);
CCmUserID const kPeer(43, 2002);

// Login texts that must never reach the log.
char const kLoginName[] = "alice-login";
char const kPassword[] = "pw-s3cr3t";
char const kToken[] = "tok-9f8e";
char const kVersion[] = "box-2.1";

// Every message starts with its type and the sender's identity (site, then user).
CWireBytes Head(unsigned aType) {
    // This gives 2 + 4 + 4 = 10 bytes, the base of the lengths worked out in the table.
    return CWireBytes().U16(aType).U32(42).U32(1001);
}

// A null chain counts as empty, so messages with and without a payload can be compared in the same
// way.
std::string Flatten(CRtMessageBlock const* aChain) {
    return aChain ? aChain->FlattenChained() : std::string();
}

// The sender's identity is not compared here; each body overload does that itself.
void ExpectSameHead(CZQCommonPdu const& a, CZQCommonPdu const& b) {
    EXPECT_EQ(a.GetType(), b.GetType());
    EXPECT_EQ(a.GetFamily(), b.GetFamily());
}

void ExpectSameBody(CZQBaseLoginRequestPdu const& a, CZQBaseLoginRequestPdu const& b) {
    EXPECT_EQ(a.m_userID, b.m_userID);
    EXPECT_EQ(a.m_strFirst, b.m_strFirst);
    EXPECT_EQ(a.m_strSecond, b.m_strSecond);
    EXPECT_EQ(a.m_strThird, b.m_strThird);
    EXPECT_EQ(a.m_authType, b.m_authType);
}
void ExpectSameBody(CZQBaseLoginRequestPdu_BoxVersion const& a, CZQBaseLoginRequestPdu_BoxVersion const& b) {
    // The cast picks the base class overload. Without it this function would call itself without
    // end.
    ExpectSameBody(static_cast<CZQBaseLoginRequestPdu const&>(a), b);
    EXPECT_EQ(a.m_strVersion, b.m_strVersion);
}
void ExpectSameBody(CZQBaseLoginResponsePdu const& a, CZQBaseLoginResponsePdu const& b) {
    EXPECT_EQ(a.m_userID, b.m_userID);
    EXPECT_EQ(a.m_result, b.m_result);
}
void ExpectSameBody(CZQBaseLogoffPdu const& a, CZQBaseLogoffPdu const& b) {
    EXPECT_EQ(a.m_userID, b.m_userID);
    EXPECT_EQ(a.m_reason, b.m_reason);
}
void ExpectSameBody(CZQBaseKeepLivePdu const& a, CZQBaseKeepLivePdu const& b) {
    EXPECT_EQ(a.m_userID, b.m_userID);
}
void ExpectSameBody(CZQBaseSubscribeStatusPdu const& a, CZQBaseSubscribeStatusPdu const& b) {
    EXPECT_EQ(a.m_userID, b.m_userID);
    EXPECT_EQ(a.m_nWord, b.m_nWord);
    EXPECT_EQ(a.m_users, b.m_users);
}
void ExpectSameBody(CIMBaseUserStatusPdu const& a, CIMBaseUserStatusPdu const& b) {
    EXPECT_EQ(a.m_userID, b.m_userID);
    EXPECT_EQ(a.m_status, b.m_status);
    EXPECT_EQ(a.m_time, b.m_time);
}
void ExpectSameBody(CZQBaseUpdateUserStatusListPdu const& a, CZQBaseUpdateUserStatusListPdu const& b) {
    EXPECT_EQ(a.m_userID, b.m_userID);
    // Stops here on different sizes, since the loop indexes both lists by the first one's length.
    ASSERT_EQ(a.m_entries.size(), b.m_entries.size());
    for (size_t i = 0; i < a.m_entries.size(); ++i) {
        EXPECT_EQ(a.m_entries[i].m_userID, b.m_entries[i].m_userID) << i;
        EXPECT_EQ(a.m_entries[i].m_status, b.m_entries[i].m_status) << i;
        EXPECT_EQ(a.m_entries[i].m_dwWord, b.m_entries[i].m_dwWord) << i;
    }
}
void ExpectSameBody(CZQImSendMessagePdu const& a, CZQImSendMessagePdu const& b) {
    EXPECT_EQ(a.m_userID, b.m_userID);
    EXPECT_EQ(a.m_strText, b.m_strText);
    EXPECT_EQ(a.m_dwFirst, b.m_dwFirst);
    EXPECT_EQ(a.m_dwSecond, b.m_dwSecond);
    EXPECT_EQ(a.m_dwThird, b.m_dwThird);
    EXPECT_EQ(a.m_messageType, b.m_messageType);
    EXPECT_EQ(a.m_peerID, b.m_peerID);
    EXPECT_EQ(a.m_dwLast, b.m_dwLast);
    EXPECT_EQ(Flatten(a.GetPayload()), Flatten(b.GetPayload()));
    // Without payload bytes there is no chain at all.
    EXPECT_EQ(b.GetPayload() == nullptr, Flatten(a.GetPayload()).empty());
}

using PduPtr = std::unique_ptr<CZQCommonPdu, void (*)(CZQCommonPdu*)>;

// Takes over one reference that the caller already owns and releases it at the end. It adds none
// itself, and null is accepted, so a failed decode needs no special path.
PduPtr Held(CZQCommonPdu* aPdu) {
    return PduPtr(aPdu, [](CZQCommonPdu* aHeld) {
        if (aHeld) aHeld->ReleaseReference();
    });
}

PduPtr DecodeBase(CRtMessageBlock& aBlock, int& aResult) {
    // Starts as null, so a factory that fails without setting it yields an empty holder.
    CZQBasePdu* pdu = nullptr;
    aResult = CZQBasePdu::DecodePdu(aBlock, pdu);
    return Held(pdu);
}

PduPtr DecodeIm(CRtMessageBlock& aBlock, int& aResult) {
    CZQImPdu* pdu = nullptr;
    aResult = CZQImPdu::DecodePdu(aBlock, pdu);
    return Held(pdu);
}

using Decoder = PduPtr (*)(CRtMessageBlock&, int&);

// The client-to-server messages no factory builds are read by a fresh object of their class, which
// is dropped when it fails, as a factory would.
template <class PduT>
PduPtr DecodeDirect(CRtMessageBlock& aBlock, int& aResult) {
    PduPtr pdu = Held(new PduT);
    // Adds the one reference that the holder will release. The split test expects a count of 1
    // after decoding, whether the message came from here or from a factory.
    pdu->AddReference();
    aResult = pdu->Decode(aBlock);
    // Dropping the half-read object lets the tests expect null after any failure, whichever
    // decoder was used.
    if (RT_FAILED(aResult)) pdu.reset();
    return pdu;
}

// One message as the IM client or server builds it, its layout's bytes, its exact GetLength (the
// payload excluded) and how a receiver decodes it.
struct MessageCase {
    std::string name;
    std::function<std::unique_ptr<CZQCommonPdu>()> make;
    std::string bytes;
    // Also the bound for the cut and small-block tests. The chat case has 40 here although its
    // bytes number 51, because its last 11 bytes are payload.
    int length;
    Decoder decode;
    std::function<void(CZQCommonPdu const&, CZQCommonPdu const&)> sameBody;

    // Tells the factories apart from DecodeDirect by comparing function pointers; each
    // instantiation of DecodeDirect answers false.
    bool ByFactory() const { return decode == &DecodeBase || decode == &DecodeIm; }
};

// PduT has to be named at the call, because it can't be deduced from a lambda passed as a
// std::function. It fixes at compile time which ExpectSameBody overload the case will use.
template <class PduT>
MessageCase Case(std::string aName, std::function<PduT*()> aMake, std::string const& aBytes, int aLength,
                 Decoder aDecode) {
    return MessageCase{aName,
                       [aMake] { return std::unique_ptr<CZQCommonPdu>(aMake()); },
                       aBytes,
                       aLength,
                       aDecode,
                       [](CZQCommonPdu const& aMade, CZQCommonPdu const& aDecoded) {
                           ExpectSameHead(aMade, aDecoded);
                           // A reference cast to the wrong class throws, so a decoded message of
                           // another class can't be compared as if it were a PduT.
                           ExpectSameBody(dynamic_cast<PduT const&>(aMade),
                                          dynamic_cast<PduT const&>(aDecoded));
                       }};
}

// The status comes as a plain number, so a test can pass one that does not fit into a byte, such
// as 0x2FE.
CZQBaseUpdateUserStatusListPdu::CUserStatus Entry(CCmUserID aUser, unsigned aStatus, unsigned aWord) {
    CZQBaseUpdateUserStatusListPdu::CUserStatus entry;
    entry.m_userID = aUser;
    entry.m_status = static_cast<RT_ZQ_STATUS>(aStatus);
    entry.m_dwWord = aWord;
    return entry;
}

// The sender's payload block is gone once the message is built.
CZQImSendMessagePdu* Chat(std::string const& aText) {
    COwnedBlock payload(aText);
    // The fields without text take 37 bytes: 10 for the head, 2 for the text's length, 12 for
    // three words, 1 for the message type, 8 for the peer and 4 for the last word. "bob" makes it
    // 40, and the payload is not counted.
    return new CZQImSendMessagePdu(kMe, "bob", 0, 1, 0, RT_ZQ_MESSAGE_TYPE(), kPeer, 2000, payload.Get());
}

std::vector<MessageCase> const& Cases() {
    // Built once on first use and kept until the program ends, so the references returned by
    // Find() stay valid. A plain login has 10 + 3 * 2 + 1 = 17 bytes besides its texts.
    static std::vector<MessageCase> const cases = {
        Case<CZQBaseLoginRequestPdu>(
            "login_request",
            [] { return new CZQBaseLoginRequestPdu(kMe, kLoginName, kPassword, RT_ZQ_AUTH_TYPE(1), kToken); },
            Head(257).Str(kLoginName).Str(kPassword).Str(kToken).U8(1), 17 + 11 + 9 + 8,
            DecodeDirect<CZQBaseLoginRequestPdu>),
        Case<CZQBaseLoginRequestPdu_BoxVersion>(
            "login_box_version",
            [] {
                // The version text adds its own 2-byte length, so the fixed part grows from 17 to
                // 19 bytes; the four texts add 11 + 9 + 8 + 7.
                return new CZQBaseLoginRequestPdu_BoxVersion(kMe, kLoginName, kPassword,
                                                             RT_ZQ_AUTH_TYPE_DEFAULT, kToken, kVersion);
            },
            Head(287).Str(kLoginName).Str(kPassword).Str(kToken).U8(0).Str(kVersion), 19 + 11 + 9 + 8 + 7,
            DecodeBase),
        Case<CZQBaseLoginRequestPdu_BoxVersion>(
            "login_box_version_empty",
            [] {
                return new CZQBaseLoginRequestPdu_BoxVersion(kMe, "", "", RT_ZQ_AUTH_TYPE_DEFAULT, "", "");
            },
            Head(287).Str("").Str("").Str("").U8(0).Str(""), 19, DecodeBase),
        Case<CZQBaseLoginResponsePdu>(
            "login_response", [] { return new CZQBaseLoginResponsePdu(kMe, -3); }, Head(258).I32(-3), 14,
            DecodeBase),
        Case<CZQBaseLogoffPdu>(
            "logoff", [] { return new CZQBaseLogoffPdu(kMe, 0x7FFFFFFF); }, Head(259).I32(0x7FFFFFFF), 14,
            DecodeBase),
        Case<CZQBaseKeepLivePdu>(
            "keep_alive", [] { return new CZQBaseKeepLivePdu(kMe); },
            std::string("\x04\x01\x2A\x00\x00\x00\xE9\x03\x00\x00", 10), 10, DecodeBase),
        Case<CZQBaseSubscribeStatusPdu>(
            "subscribe_status",
            [] {
                // The head, the signed word and the 16-bit count take 10 + 4 + 2 = 16 bytes, and
                // each user adds 8 more.
                return new CZQBaseSubscribeStatusPdu(kMe, {kPeer, CCmUserID(7, 8)}, -1);
            },
            Head(261).I32(-1).U16(2).U32(43).U32(2002).U32(7).U32(8), 16 + 16,
            DecodeDirect<CZQBaseSubscribeStatusPdu>),
        Case<CZQBaseSubscribeStatusPdu>(
            "subscribe_status_empty", [] { return new CZQBaseSubscribeStatusPdu(kMe, {}, 5); },
            Head(261).I32(5).U16(0), 16, DecodeDirect<CZQBaseSubscribeStatusPdu>),
        Case<CIMBaseUserStatusPdu>(
            "user_status",
            [] {
                auto pdu = new CIMBaseUserStatusPdu(kMe, RT_ZQ_STATUS(3));
                // The constructor stamps the current time, so the field is overwritten to make the
                // expected bytes repeatable.
                pdu->m_time = 0xA1B2C3D4;
                return pdu;
            },
            Head(262).U8(3).U32(0xA1B2C3D4), 15, DecodeBase),
        Case<CZQBaseUpdateUserStatusListPdu>(
            "status_list",
            [] {
                // The count is 32 bits wide here, unlike in the subscription. Each entry takes 8 +
                // 1 + 4 = 13 bytes, so two entries give 14 + 26 = 40.
                return new CZQBaseUpdateUserStatusListPdu(kMe,
                                                          {Entry(kPeer, 2, 0x01020304), Entry(kMe, 0, 9)});
            },
            Head(267).U32(2).U32(43).U32(2002).U8(2).U32(0x01020304).U32(42).U32(1001).U8(0).U32(9), 40,
            DecodeBase),
        Case<CZQBaseUpdateUserStatusListPdu>(
            "status_list_empty", [] { return new CZQBaseUpdateUserStatusListPdu(kMe, {}); }, Head(267).U32(0),
            14, DecodeBase),
        Case<CZQImSendMessagePdu>(
            "chat", [] { return Chat("hello, chat"); },
            Head(529).Str("bob").U32(0).U32(1).U32(0).U8(0).U32(43).U32(2002).U32(2000).Raw("hello, chat"),
            37 + 3, DecodeIm),
        Case<CZQImSendMessagePdu>(
            "chat_defaults", [] { return new CZQImSendMessagePdu; },
            CWireBytes().U16(529).U32(0).U32(0).Str("").U32(0).U32(1).U32(0).U8(0).U32(0).U32(0).U32(0), 37,
            DecodeIm),
    };
    return cases;
}

MessageCase const& Find(std::string const& aName) {
    for (MessageCase const& c : Cases())
        if (c.name == aName) return c;
    // A misspelled name ends the test with an exception, since there is no case a reference could
    // be returned to.
    throw std::invalid_argument(aName);
}

TEST(ZQImPduTest, EncodesTheLayoutWithItsExactLength) {
    for (MessageCase const& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CZQCommonPdu> pdu = c.make();
        int rv = -1;
        EXPECT_EQ(rttest::EncodeChainToBytes(*pdu, rv), c.bytes);
        EXPECT_EQ(rv, RT_OK);
        EXPECT_EQ(pdu->GetLength(), c.length);
    }
}

TEST(ZQImPduTest, DecodesEveryFieldAcrossAnySegmentSplit) {
    for (MessageCase const& c : Cases()) {
        std::unique_ptr<CZQCommonPdu> made = c.make();
        // Both ends are included, so one segment is empty in the first and the last round. In
        // between, the cut falls inside every multi-byte field once for each of its inner byte
        // borders.
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(c.name + " split " + std::to_string(split));
            PduPtr decoded = Held(nullptr);
            int rv = -1;
            {
                CSplitBlock block(c.bytes, split);
                decoded = c.decode(block.Get(), rv);
                ASSERT_EQ(rv, RT_OK);
                // Holds for the chat too, whose payload takes up whatever follows the last field.
                EXPECT_EQ(block.Get().GetChainedLength(), 0u);
            }
            // The received block is gone: whatever the message kept is its own.
            ASSERT_EQ(typeid(*decoded), typeid(*made));
            // This is the reference the holder releases; a higher count would keep the message
            // alive after the test.
            EXPECT_EQ(decoded->GetReference(), 1u);
            c.sameBody(*made, *decoded);
        }
    }
}

TEST(ZQImPduTest, EveryCutBeforeTheLastFieldFailsWithoutAMessage) {
    for (MessageCase const& c : Cases()) {
        // Bounded by the length without payload. A chat cut at 40 bytes or later still decodes and
        // merely carries a shorter payload, because no length for it is on the wire.
        for (int n = 0; n < c.length; ++n) {
            SCOPED_TRACE(c.name + " length " + std::to_string(n));
            COwnedBlock block(c.bytes.substr(0, n));
            int rv = -1;
            PduPtr decoded = c.decode(block.Get(), rv);
            EXPECT_EQ(rv, RT_ERROR_FAILURE);
            EXPECT_EQ(decoded, nullptr);
        }
    }
}

TEST(ZQImPduTest, EncodeIntoTooLittleRoomFails) {
    for (MessageCase const& c : Cases()) {
        std::unique_ptr<CZQCommonPdu> pdu = c.make();
        // The same bound applies to encoding: the payload is linked behind the block and needs no
        // room in it, so 40 bytes are enough for the chat.
        for (int n = 0; n < c.length; ++n) {
            SCOPED_TRACE(c.name + " room " + std::to_string(n));
            CRtMessageBlock room(static_cast<unsigned>(n));
            EXPECT_EQ(pdu->Encode(room), RT_ERROR_FAILURE);
            // The payload must not be linked once the fields have failed to fit, or the caller
            // would be left with a chain that has a broken front.
            EXPECT_EQ(room.GetNext(), nullptr);
            room.DestroyChained();
        }
    }
}

TEST(ZQImPduTest, BytesAfterTheLastFieldAreLeftUnread) {
    for (MessageCase const& c : Cases()) {
        if (c.decode == &DecodeIm) continue;  // the chat's payload runs to the end
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes + "zz");
        int rv = -1;
        PduPtr decoded = c.decode(block.Get(), rv);
        EXPECT_EQ(rv, RT_OK);
        // Just the two added bytes remain, which also shows that decoding stopped exactly behind
        // the last field.
        EXPECT_EQ(block.Get().GetChainedLength(), 2u);
    }
}

TEST(ZQImPduTest, EachFactoryRejectsWhatItDoesNotBuildWithoutConsumingIt) {
    rttest::CLogCapture log;
    struct Case {
        char const* name;
        // Blocks of under two bytes hold no whole type and are logged as type 0, just like a
        // message that really carries 0. Types 257 and 261 are real messages of this family, but
        // the base factory does not build them and reports them as unknown.
        std::string bytes;
        bool im;  // which factory is asked
        char const* line;
    } const cases[] = {
        {"empty_base", "", false, "CZQBasePdu::DecodePdu, unknown pdu type! type=0\n"},
        {"one_byte_base", "\x04", false, "CZQBasePdu::DecodePdu, unknown pdu type! type=0\n"},
        {"one_byte_im", "\x11", true, "CZQImPdu::DecodePdu, unknown pdu type! type=0\n"},
        {"login_257", Find("login_request").bytes, false,
         "CZQBasePdu::DecodePdu, unknown pdu type! type=257\n"},
        {"subscribe_261", Find("subscribe_status").bytes, false,
         "CZQBasePdu::DecodePdu, unknown pdu type! type=261\n"},
        {"chat_to_base", Find("chat").bytes, false, "CZQBasePdu::DecodePdu, unknown pdu type! type=529\n"},
        {"keep_alive_to_im", Find("keep_alive").bytes, true,
         "CZQImPdu::DecodePdu, unknown pdu type! type=260\n"},
        {"type_2000", Head(2000), false, "CZQBasePdu::DecodePdu, unknown pdu type! type=2000\n"},
        {"type_0_im", Head(0), true, "CZQImPdu::DecodePdu, unknown pdu type! type=0\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes);
        int rv = -1;
        PduPtr decoded = c.im ? DecodeIm(block.Get(), rv) : DecodeBase(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
        EXPECT_EQ(decoded, nullptr);
        // A rejected block keeps all its bytes, including the type that was looked at. Trying a
        // second factory on the same block depends on this.
        EXPECT_EQ(block.Get().GetChainedLength(), c.bytes.size());
    }
    // The text is fetched once after all decodes, and each expected line is then searched for
    // anywhere in it, so the order of the lines is not checked.
    std::string const text = log.Text();
    for (Case const& c : cases)
        EXPECT_NE(text.find(std::string(" WARN: ") + c.line), std::string::npos) << c.line;
}

TEST(ZQImPduTest, TheImClientsTwoFactoriesSplitTheFamily) {
    // The IM client asks the chat factory first and the other on the same block.
    for (MessageCase const& c : Cases()) {
        // Messages read by DecodeDirect are skipped, since neither factory would build them.
        if (!c.ByFactory()) continue;
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes);
        int rv = -1;
        PduPtr decoded = DecodeIm(block.Get(), rv);
        // Runs only if the chat factory gave nothing, and then overwrites its failure code, so the
        // check below sees the result of the factory that was asked last.
        if (!decoded) decoded = DecodeBase(block.Get(), rv);
        ASSERT_EQ(rv, RT_OK);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->GetFamily(), typeid(*decoded) == typeid(CZQImSendMessagePdu)
                                            ? CZQCommonPdu::FAMILY_IM
                                            : CZQCommonPdu::FAMILY_BASE);
        // The type is read from a fresh block because the first one has been consumed by now.
        EXPECT_EQ(decoded->GetType(), CZQCommonPdu::DecodePduType(COwnedBlock(c.bytes).Get()));
    }
}

TEST(ZQImPduTest, OneByteFieldsKeepTheLowByteAndReadBackZeroExtended) {
    // 0x1FF keeps only 0xFF on the wire. It must come back as 255, while a signed byte would turn
    // it into -1. The values 0x2FE and 0x381 below have the top bit of their low byte set for the
    // same reason.
    CZQBaseLoginRequestPdu_BoxVersion login(kMe, "a", "b", static_cast<RT_ZQ_AUTH_TYPE>(0x1FF), "c", "v");
    CIMBaseUserStatusPdu status(kMe, static_cast<RT_ZQ_STATUS>(0x104));
    // Replaces the stamped time so that the expected bytes are fixed.
    status.m_time = 1;
    CZQBaseUpdateUserStatusListPdu list(kMe, {Entry(kPeer, 0x2FE, 3)});
    // An empty payload block adds nothing, so the expected chat bytes end with the last field.
    COwnedBlock none("");
    CZQImSendMessagePdu chat(kMe, "", 0, 0, 0, static_cast<RT_ZQ_MESSAGE_TYPE>(0x381), kPeer, 0, none.Get());
    int rv = -1;

    std::string bytes = rttest::EncodeChainToBytes(login, rv);
    EXPECT_EQ(bytes, Head(287).Str("a").Str("b").Str("c").U8(0xFF).Str("v").Get());
    COwnedBlock loginBlock(bytes);
    PduPtr decoded = DecodeBase(loginBlock.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(static_cast<CZQBaseLoginRequestPdu&>(*decoded).m_authType, 0xFFu);

    bytes = rttest::EncodeChainToBytes(status, rv);
    EXPECT_EQ(bytes, Head(262).U8(0x04).U32(1).Get());
    COwnedBlock statusBlock(bytes);
    decoded = DecodeBase(statusBlock.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(static_cast<CIMBaseUserStatusPdu&>(*decoded).m_status, 0x04u);

    bytes = rttest::EncodeChainToBytes(list, rv);
    EXPECT_EQ(bytes, Head(267).U32(1).U32(43).U32(2002).U8(0xFE).U32(3).Get());
    COwnedBlock listBlock(bytes);
    decoded = DecodeBase(listBlock.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    // The checked access throws if the list came back empty, instead of reading past its end.
    EXPECT_EQ(static_cast<CZQBaseUpdateUserStatusListPdu&>(*decoded).m_entries.at(0).m_status, 0xFEu);

    bytes = rttest::EncodeChainToBytes(chat, rv);
    EXPECT_EQ(bytes, Head(529).Str("").U32(0).U32(0).U32(0).U8(0x81).U32(43).U32(2002).U32(0).Get());
    COwnedBlock chatBlock(bytes);
    decoded = DecodeIm(chatBlock.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(static_cast<CZQImSendMessagePdu&>(*decoded).m_messageType, 0x81u);
}

TEST(ZQImPduTest, StatusIsStampedWithTheClocksSeconds) {
    // The fake clock has to be in place before the message is built, because the constructor reads
    // the time. Only the low 32 bits of the seconds are kept, so 0x1234567890 becomes 0x34567890,
    // and the fraction of 999999 does not round it up.
    rttest::CFakeClock clock(CRtTimeValue(static_cast<long>(0x1234567890LL), 999999));
    CIMBaseUserStatusPdu status(kMe, RT_ZQ_STATUS(1));
    EXPECT_EQ(status.m_time, 0x34567890u);
    int rv = -1;
    EXPECT_EQ(rttest::EncodeChainToBytes(status, rv), Head(262).U8(1).U32(0x34567890).Get());
}

TEST(ZQImPduTest, ASubscriptionTooLongForItsCountIsNotEncoded) {
    // The count field has 16 bits, so one user beyond the limit of 65535 would wrap the count to
    // 0. Encoding has to fail rather than send such a count.
    std::vector<CCmUserID> users(CZQBaseSubscribeStatusPdu::MAX_USERS + 1, kPeer);
    CZQBaseSubscribeStatusPdu tooMany(kMe, users, 0);
    int rv = -1;
    rttest::EncodeChainToBytes(tooMany, rv);
    EXPECT_EQ(rv, RT_ERROR_FAILURE);

    // One user fewer is exactly the limit and has to pass, with 16 + 8 * 65535 = 524296 bytes.
    users.pop_back();
    CZQBaseSubscribeStatusPdu most(kMe, users, 0);
    std::string bytes = rttest::EncodeChainToBytes(most, rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(bytes.size(), 16u + 8u * 0xFFFF);
    // Skips the 10-byte head and looks at the signed word and the count right behind it.
    EXPECT_EQ(bytes.substr(10, 6), CWireBytes().I32(0).U16(0xFFFF).Get());
}

TEST(ZQImPduTest, LengthsAndCountsBeyondTheBlockFailBeforeAllocating) {
    struct Case {
        char const* name;
        // The counts and text lengths promise more than the block holds. The second case is the
        // tightest: it announces two entries and brings the 13 bytes of one.
        std::string bytes;
        bool im;
    } const cases[] = {
        {"status_list_count", Head(267).U32(0xFFFFFFFF).U32(43).U32(2002).U8(1).U32(0), false},
        {"status_list_count_one_more", Head(267).U32(2).U32(43).U32(2002).U8(1).U32(0), false},
        {"login_first_text", Head(287).U16(0x7000).Raw("alice"), false},
        {"login_version", Head(287).Str("a").Str("b").Str("c").U8(0).U16(0x7FFE).Raw("v"), false},
        {"chat_text", Head(529).U16(0x7FFE).Raw("bob").U32(0).U32(1).U32(0).U8(0).U32(0).U32(0).U32(0), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes);
        // Reset after the block is built, so only allocations made while decoding are measured.
        rttest::g_largestAllocation = 0;
        int rv = -1;
        PduPtr decoded = c.im ? DecodeIm(block.Get(), rv) : DecodeBase(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
        EXPECT_EQ(decoded, nullptr);
        // An announced text of 0x7000 bytes would need 28672 at once, so staying under 4096 shows
        // that the length was checked against the block first. For the count of two, the failure
        // code is the telling check.
        EXPECT_LT(rttest::g_largestAllocation.load(), 4096u);
    }
    // A subscription is read by the server; its count is held to the block as well.
    COwnedBlock subscribe(Head(261).I32(0).U16(0xFFFF).U32(1).U32(2));
    CZQBaseSubscribeStatusPdu pdu;
    rttest::g_largestAllocation = 0;
    // Decoded directly into a local object, since no factory builds this type. The count promises
    // 65535 users, or 524280 bytes, while two 32-bit words are left.
    EXPECT_EQ(pdu.Decode(subscribe.Get()), RT_ERROR_FAILURE);
    EXPECT_TRUE(pdu.m_users.empty());
    EXPECT_LT(rttest::g_largestAllocation.load(), 4096u);
}

TEST(ZQImPduTest, AChatKeepsItsOwnPayloadBothWays) {
    // Built from a sender's block that goes away before the message is sent.
    auto sender = std::make_unique<COwnedBlock>("hi there");
    CZQImSendMessagePdu chat(kMe, "bob", 0, 1, 0, RT_ZQ_MESSAGE_TYPE(), kPeer, 2000, sender->Get());
    // Frees the sender's block before encoding, so the message can succeed only with a payload it
    // holds for itself.
    sender.reset();
    CRtMessageBlock out(static_cast<unsigned>(chat.GetLength()));
    ASSERT_EQ(chat.Encode(out), RT_OK);
    // The fields fill the block; the payload rides behind it, not copied into it.
    EXPECT_EQ(out.GetTopLevelLength(), 40u);
    ASSERT_NE(out.GetNext(), nullptr);
    EXPECT_EQ(Flatten(out.GetNext()), "hi there");
    // Copied out now because the chain is destroyed next.
    std::string const bytes = out.FlattenChained();
    // Letting go of the encoded chain must not take the message's own payload with it; the
    // following check would fail if the two shared one owner.
    out.DestroyChained();
    EXPECT_EQ(Flatten(chat.GetPayload()), "hi there");

    PduPtr decoded = Held(nullptr);
    {
        // The added character becomes part of the payload, because the payload has no length of
        // its own and runs to the end of the block.
        COwnedBlock received(bytes + "!");
        int rv = -1;
        decoded = DecodeIm(received.Get(), rv);
        ASSERT_EQ(rv, RT_OK);
    }
    EXPECT_EQ(Flatten(static_cast<CZQImSendMessagePdu&>(*decoded).GetPayload()), "hi there!");
}

TEST(ZQImPduTest, TheRawWrapperCarriesATypeAndItsBytes) {
    auto sender = std::make_unique<COwnedBlock>("\x01\x02payload");
    // The number is 529, the chat's type, yet the wrapper does not interpret the bytes behind it:
    // they need not form a chat.
    CZQPdu wrapped(0x0211, sender->Get());
    sender.reset();
    int rv = -1;
    std::string const bytes = rttest::EncodeChainToBytes(wrapped, rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(bytes, CWireBytes().U16(0x0211).Raw("\x01\x02payload").Get());
    // Counts only the type, so a block of two bytes is enough to encode a wrapper with any
    // payload.
    EXPECT_EQ(wrapped.GetLength(), 2);

    // Covers the split inside the type, at 1, and the one exactly between type and payload, at 2,
    // as well as the empty segment at either end.
    for (size_t split = 0; split <= bytes.size(); ++split) {
        SCOPED_TRACE(split);
        CZQPdu unwrapped;
        {
            CSplitBlock block(bytes, split);
            ASSERT_EQ(unwrapped.Decode(block.Get()), RT_OK);
            EXPECT_EQ(block.Get().GetChainedLength(), 0u);
        }
        EXPECT_EQ(unwrapped.GetType(), 0x0211);
        EXPECT_EQ(Flatten(unwrapped.GetPayload()), "\x01\x02payload");
    }

    CZQPdu bare;
    COwnedBlock typeOnly(CWireBytes().U16(7));
    EXPECT_EQ(bare.Decode(typeOnly.Get()), RT_OK);
    EXPECT_EQ(bare.GetType(), 7);
    // With nothing behind the type there is no chain at all, so users of the payload have to
    // expect null.
    EXPECT_EQ(bare.GetPayload(), nullptr);
    COwnedBlock oneByte(std::string("\x07", 1));
    EXPECT_EQ(CZQPdu().Decode(oneByte.Get()), RT_ERROR_FAILURE);
    // One byte can't hold the type, and the payload must then stay unlinked.
    CRtMessageBlock room(1);
    EXPECT_EQ(wrapped.Encode(room), RT_ERROR_FAILURE);
    EXPECT_EQ(room.GetNext(), nullptr);
}

TEST(ZQImPduTest, AllocationFailuresAreReported) {
    rttest::CLogCapture log;
    // Message blocks come from nothrow allocations too: all are made beforehand.
    COwnedBlock base(Find("keep_alive").bytes);
    COwnedBlock im(Find("chat").bytes);
    COwnedBlock raw(Find("chat").bytes);
    CZQPdu unwrapped;
    int baseResult = -1;
    int imResult = -1;

    // No check stands between setting and clearing this flag: an assertion that returned early
    // would leave allocations failing for the tests that follow.
    rttest::g_failNothrowObjects = true;
    PduPtr none = DecodeBase(base.Get(), baseResult);
    PduPtr noChat = DecodeIm(im.Get(), imResult);
    // The payload cannot be cut off.
    int const rawResult = unwrapped.Decode(raw.Get());
    rttest::g_failNothrowObjects = false;

    // The factories report running out of memory under a code of its own, while the wrapper, whose
    // object already exists, reports a plain failure when its payload can't be cut off.
    EXPECT_EQ(baseResult, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(imResult, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(noChat, nullptr);
    EXPECT_EQ(rawResult, RT_ERROR_FAILURE);
    EXPECT_EQ(unwrapped.GetPayload(), nullptr);
    EXPECT_NE(log.Text().find("Assert failed: pdu\n"), std::string::npos);
}

TEST(ZQImPduTest, LoginTextsNeverReachTheLog) {
    rttest::CLogCapture log;
    for (char const* name : {"login_request", "login_box_version"}) {
        MessageCase const& c = Find(name);
        std::unique_ptr<CZQCommonPdu> pdu = c.make();
        // Includes the full length, so each login is decoded and encoded at every short size and
        // once successfully. This drives the failure paths that write to the log at each field.
        for (size_t n = 0; n <= c.bytes.size(); ++n) {
            COwnedBlock block(c.bytes.substr(0, n));
            int rv = -1;
            c.decode(block.Get(), rv);
            EXPECT_EQ(rv == RT_OK, n == c.bytes.size());
            CRtMessageBlock room(static_cast<unsigned>(n));
            EXPECT_EQ(pdu->Encode(room) == RT_OK, n == c.bytes.size());
        }
    }
    std::string const text = log.Text();
    // Shows that failures were logged and captured at all; with an empty log the search for the
    // login texts would pass without proving anything.
    EXPECT_NE(text.find("CRtByteStreamT::Read, can't read"), std::string::npos);
    for (char const* secret : {kLoginName, kPassword, kToken})
        EXPECT_EQ(text.find(secret), std::string::npos);
}

}  // namespace
