/*
 * Checks the server messages that carry application, share and voice data: their wire bytes, their
 * decoding, and who keeps the payload memory alive. Cases() pairs each sample message with its
 * expected bytes and a comparison, and the shared Expect functions run that one table through
 * encoding, split decoding, truncation and short blocks. Later tests compare data block addresses
 * and the largest allocation seen, to show that payloads are linked and not copied. The allocation
 * counter and failure switches are global, so a test must set them right around the call it
 * measures.
 */
#include "OrvoSvrDataPdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationHook.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "RtDataBlock.h"
#include "SvrPduCaseTable.h"

namespace {

using namespace svrpdu;

// Fills with a run of 23 characters that starts over: from 'a', index 22 is 'w' and index 23 is
// 'a' again. As 23 is not a power of two, bytes moved by 2, 4 or 8 places no longer compare equal,
// which a constant fill would hide.
std::string Pattern(size_t aSize, char aFirst = 'a') {
    std::string bytes(aSize, '\0');
    for (size_t i = 0; i < aSize; ++i) bytes[i] = static_cast<char>(aFirst + i % 23);
    return bytes;
}

std::string const kPayload = Pattern(100);
std::string const kVoice = Pattern(40, 'A');
// Far larger than any allocation a zero-copy path makes (segment objects, pool chunks).
std::string const kBigPayload = Pattern(20000);

// Borrowed by the combined messages built below, as a server's mixer lends its blocks. Made on
// first use: a data block made before main would start the logger before a test can capture it.
CRtMessageBlock& Abc() {
    static COwnedBlock s_block("abc");
    return s_block.Get();
}
// The third channel has no block at all. It stands for a silent entry that still takes a place in
// the count and goes out as a packet of length 0. The array is static because messages keep
// pointers into it.
MIX_SELECTED_CHANNEL* Channels() {
    static COwnedBlock s_defgh("defgh");
    static MIX_SELECTED_CHANNEL s_channels[] = {{&Abc()}, {&s_defgh.Get()}, {nullptr}};
    return s_channels;
}
// Matches Channels() entry by entry, with "" for the null block. Change both together.
std::vector<std::string> const kChannelBytes{"abc", "defgh", ""};

// Senders' payloads live only while the message is built: the message keeps its own share.
template <class PduT, class... ArgsT>
PduT* WithPayload(std::string const& aPayload, ArgsT const&... aArgs) {
    COwnedBlock payload(aPayload);
    // The payload is passed last, after the other arguments, so this helper fits only constructors
    // that take it in that place.
    return new PduT(aArgs..., payload.Get());
}

// The second check compares null with null, so a message without a payload cannot pass for one
// that holds an empty block, whatever Bytes makes of the two.
void SamePayload(COrvoSvrConfApplicationData const& aMade, COrvoSvrConfApplicationData const& aDecoded) {
    EXPECT_EQ(Bytes(aDecoded.GetData()), Bytes(aMade.GetData()));
    EXPECT_EQ(aDecoded.GetData() == nullptr, aMade.GetData() == nullptr);
}
std::string AppData(COrvoSvrPduBase const& aPdu) {
    // The cast is to a reference, so a decoded message of the wrong class throws and fails the
    // test. It accepts session messages too, as they derive from the conference one.
    return Bytes(dynamic_cast<COrvoSvrConfApplicationData const&>(aPdu).GetData());
}
std::string ShareData(COrvoSvrPduBase const& aPdu) {
    return Bytes(dynamic_cast<COrvoSvrShareData const&>(aPdu).GetData());
}

std::vector<std::string> Packets(COrvoSvrAudioCombineData const& aPdu) {
    std::vector<std::string> packets;
    for (unsigned i = 0; i < aPdu.GetCount(); ++i) {
        COrvoSvrVoIPData packet;
        // EXPECT and not ASSERT, since an ASSERT needs a function that returns void. After a
        // failure the loop goes on and the packet list shows which entry is wrong.
        EXPECT_EQ(aPdu.GetPacket(i, packet), RT_OK);
        packets.push_back(Bytes(packet.Get()));
    }
    return packets;
}

// The 26 bytes before the packet count: type 2, then two identifiers of 12 bytes each. The
// destination kB comes first and the source kA second, the reverse of the constructor's argument
// order. Callers add the count byte, which makes 27.
CWireBytes CombineHead() {
    return CWireBytes().U16(0xC12E).Sid(kWordB, kVipB).Sid(kWordA, kVipA);
}

// Built on first use and not as a global, because the rows make data blocks and those must not
// exist before main. Each row gives a name, a maker, the expected bytes, a number and a
// comparison. In both audio_data rows the number is 4 above the bytes: 2 + 12 + 2 + 40 = 56 stands
// beside 60, and 16 beside 20.
std::vector<MessageCase> const& Cases() {
    static std::vector<MessageCase> const cases = [] {
        std::function<void(COrvoSvrConfApplicationData const&, COrvoSvrConfApplicationData const&)> sameApp =
            SamePayload;
        // A session message binds to the conference parameters of SamePayload, so one comparison
        // serves both types. Naming the std::function type fixes the message class for each row.
        std::function<void(COrvoSvrSessApplicationData const&, COrvoSvrSessApplicationData const&)> sameSess =
            SamePayload;
        auto sameShare = [](COrvoSvrShareData const& a, COrvoSvrShareData const& b) {
            EXPECT_EQ(Bytes(b.GetData()), Bytes(a.GetData()));
        };
        auto sameAudio = [](COrvoSvrAudioDataPdu const& a, COrvoSvrAudioDataPdu const& b) {
            EXPECT_EQ(b.m_Data, a.m_Data);
        };
        // The made message holds the channels; the decoded one their bytes as packets.
        auto sameCombine = [](COrvoSvrAudioCombineData const& a, COrvoSvrAudioCombineData const& b) {
            // Must stop on a mismatch: the count is used next as an offset into kChannelBytes,
            // which has three entries. A row with more channels would need a longer list there.
            ASSERT_EQ(b.GetCount(), a.GetCount());
            EXPECT_EQ(Packets(b),
                      std::vector<std::string>(kChannelBytes.begin(), kChannelBytes.begin() + a.GetCount()));
        };
        return std::vector<MessageCase>{
            Case<COrvoSvrConfApplicationData>(
                "conf_app_data_empty",
                [] { return WithPayload<COrvoSvrConfApplicationData>("", kA, kB, DATA_PRIORITY_URGENT, 1u); },
                CWireBytes().U16(115).Sid(kWordB, kVipB).Sid(kWordA, kVipA).U32(1).U16(0), 32, sameApp)
                .Payload(32, AppData),
            Case<COrvoSvrConfApplicationData>(
                "conf_app_data_100",
                [] {
                    // The arguments run source, destination, priority, id, while the wire has
                    // destination, source, id, priority. With 2 + 12 + 12 + 4 + 2 bytes the
                    // payload starts at offset 32.
                    return WithPayload<COrvoSvrConfApplicationData>(kPayload, kA, kB, DATA_PRIORITY_NORMAL,
                                                                    2u);
                },
                CWireBytes().U16(115).Sid(kWordB, kVipB).Sid(kWordA, kVipA).U32(2).U16(1).Raw(kPayload), 32,
                sameApp)
                .Payload(32, AppData),
            Case<COrvoSvrSessApplicationData>(
                "sess_app_data",
                [] {
                    // The id has its top bit set, so a reader that took it for a signed number
                    // would show. DATA_PRIORITY_LOWEST is 3 on the wire, where URGENT is 0 and
                    // NORMAL is 1.
                    return WithPayload<COrvoSvrSessApplicationData>("chat", kB, kC, DATA_PRIORITY_LOWEST,
                                                                    0xA0000002u);
                },
                CWireBytes().U16(209).Sid(kWordC).Sid(kWordB, kVipB).U32(0xA0000002).U16(3).Raw("chat"), 32,
                sameSess)
                .Payload(32, AppData),
            Case<COrvoSvrAudioDataPdu>(
                "audio_data_40", [] { return new COrvoSvrAudioDataPdu(kA, kVoice); },
                CWireBytes().U16(0xD12C).Sid(kWordA, kVipA).Str(kVoice), 60, sameAudio),
            Case<COrvoSvrAudioDataPdu>(
                "audio_data_empty", [] { return new COrvoSvrAudioDataPdu(kB, ""); },
                CWireBytes().U16(0xD12C).Sid(kWordB, kVipB).U16(0), 20, sameAudio),
            Case<COrvoSvrAudioCombineData>(
                "audio_combine_none", [] { return new COrvoSvrAudioCombineData(kA, kB, 0); },
                CombineHead().U8(0), 27, sameCombine),
            Case<COrvoSvrAudioCombineData>(
                "audio_combine_array", [] { return new COrvoSvrAudioCombineData(kA, kB, Channels(), 2); },
                CombineHead().U8(2).U16(3).Raw("abc").U16(5).Raw("defgh"), 27, sameCombine)
                .FirstSegment(27),
            Case<COrvoSvrAudioCombineData>(
                "audio_combine_vector_with_empty_packet",
                [] {
                    // The last pointer is valid but its channel holds a null block, which encodes
                    // as U16(0) and no bytes. A null channel pointer is another matter: Encode
                    // refuses it, as a later test shows.
                    std::vector<MIX_SELECTED_CHANNEL*> channels{&Channels()[0], &Channels()[1],
                                                                &Channels()[2]};
                    return new COrvoSvrAudioCombineData(kA, kB, channels);
                },
                CombineHead().U8(3).U16(3).Raw("abc").U16(5).Raw("defgh").U16(0), 27, sameCombine)
                .FirstSegment(27),
            Case<COrvoSvrShareData>(
                "share_data", [] { return WithPayload<COrvoSvrShareData>(kPayload, kB); },
                CWireBytes().U16(0xE12D).Sid(kWordB, kVipB).Raw(kPayload), 14, sameShare)
                .Payload(14, ShareData),
        };
    }();
    return cases;
}

TEST(OrvoSvrDataPduTest, EncodesTheLayoutWithThePayloadLinkedBehindTheHeader) {
    ExpectEncodesTheLayout(Cases());
}

TEST(OrvoSvrDataPduTest, FactoryDecodesEveryFieldAcrossAnySegmentSplit) {
    ExpectDecodesAtEverySplit(Cases());
}

TEST(OrvoSvrDataPduTest, EveryTruncationFailsOrCarriesThePayloadThatIsLeft) {
    ExpectEveryTruncationFails(Cases());
}

TEST(OrvoSvrDataPduTest, EncodeIntoTooLittleRoomFails) {
    ExpectTooLittleRoomFails(Cases());
}

TEST(OrvoSvrDataPduTest, FlaggedTypesGetTheirImpliedHeaderValues) {
    // Compares addresses and not values: the derived name must refer to the very object in the
    // base class, not to a copy with equal contents.
    EXPECT_EQ(&COrvoSvrAudioDataPdu::s_DestID, &COrvoSvrPduBase::s_AudioDataDestID);
    struct Case {
        char const* name;
        std::string bytes;
        uint32_t sourceWord;
        uint32_t destinationWord;
        uint64_t destinationVip;
        unsigned id;
    } const cases[] = {
        {"audio_data", CWireBytes().U16(0xD12C).Sid(kWordA, kVipA).Str("v"), kWordA, 0x00600300,
         0xFE00000000000000ULL, 3},
        {"audio_combine", CombineHead().U8(0), kWordA, kWordB, kVipB, 4},
        {"share_data", CWireBytes().U16(0xE12D).Sid(kWordB, kVipB).Raw("x"), 0, kWordB, kVipB, 2},
    };
    // Most of these values are absent from the bytes and must come from the type. Voice data
    // carries only its source, so its destination is implied; share data carries only a
    // destination, so its source word stays 0. The ids 2, 3 and 4 and the normal priority are not
    // on the wire in any row.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes);
        int rv = -1;
        PduPtr pdu = Decoded(block.Get(), rv);
        ASSERT_EQ(rv, RT_OK);
        EXPECT_EQ(pdu->GetSource().GetBuffer(), c.sourceWord);
        EXPECT_EQ(pdu->GetDestination().GetBuffer(), c.destinationWord);
        EXPECT_EQ(pdu->GetDestination().GetVirtualIP(), c.destinationVip);
        EXPECT_EQ(pdu->GetId(), c.id);
        EXPECT_EQ(pdu->GetPriority(), DATA_PRIORITY_NORMAL);
    }
}

TEST(OrvoSvrDataPduTest, DefaultMessagesCarryNothing) {
    // None of these objects has been decoded or given arguments, so the ids and the voice
    // destination checked below must be set by the default constructors.
    COrvoSvrConfApplicationData conf;
    COrvoSvrSessApplicationData sess;
    COrvoSvrShareData share;
    COrvoSvrAudioDataPdu audio;
    EXPECT_EQ(conf.GetType(), 115);
    EXPECT_EQ(sess.GetType(), 209);
    EXPECT_EQ(conf.GetId(), 1u);
    EXPECT_EQ(conf.GetData(), nullptr);
    EXPECT_EQ(share.GetData(), nullptr);
    EXPECT_EQ(share.GetId(), 2u);
    EXPECT_EQ(audio.GetDestination().GetBuffer(), 0x00600300u);
    EXPECT_EQ(audio.GetId(), 3u);
    EXPECT_TRUE(audio.m_Data.empty());
}

// The first payload chain of a decoded carrier, shared into a holder of the test's own.
struct CarrierCase {
    char const* name;
    std::string bytes;
    // Wire bytes in front of the payload, counted from the base of the received data block.
    size_t payloadOffset;
    std::function<COrvoPduPayload(COrvoSvrPduBase const&)> payload;
};

// For the combined message the first packet starts at 29: 26 bytes of head, 1 of count and 2 of
// length. The payload's 20000 bytes still fit a 16-bit length.
std::vector<CarrierCase> ReceivedCarriers() {
    auto app = [](COrvoSvrPduBase const& aPdu) {
        return dynamic_cast<COrvoSvrConfApplicationData const&>(aPdu).GetPayload();
    };
    return {
        {"conf_app_data", Head(115).Raw(kBigPayload), 32, app},
        {"sess_app_data", Head(209).Raw(kBigPayload), 32, app},
        {"share_data", CWireBytes().U16(0xE12D).Sid(kWordB, kVipB).Raw(kBigPayload), 14,
         [](COrvoSvrPduBase const& aPdu) {
             return dynamic_cast<COrvoSvrShareData const&>(aPdu).GetPayload();
         }},
        {"audio_combine", CombineHead().U8(2).U16(20000).Raw(kBigPayload).U16(3).Raw("xyz"), 29,
         [](COrvoSvrPduBase const& aPdu) {
             // A local holder that ends with this lambda. The returned payload keeps a share of
             // its own, so the bytes stay valid for the caller.
             COrvoSvrVoIPData packet;
             EXPECT_EQ(dynamic_cast<COrvoSvrAudioCombineData const&>(aPdu).GetPacket(0, packet), RT_OK);
             return COrvoPduPayload(packet);
         }},
    };
}

TEST(OrvoSvrDataPduTest, DecodedPayloadSharesTheReceivedDataBlockAndOutlivesIt) {
    for (CarrierCase const& c : ReceivedCarriers()) {
        SCOPED_TRACE(c.name);
        // Held on the heap so that the test can end the receiver's hold at a chosen moment, before
        // the payload is read for the last time.
        auto received = std::make_unique<COwnedBlock>(c.bytes);
        CRtDataBlock* data = received->Get().GetDataBlock();
        // Measured from the base of the data block, which does not move, whereas decoding advances
        // the read pointer.
        char const* payloadStart = data->GetBasePtr() + c.payloadOffset;
        // Reset only now, so that building the table and the received block, both with 20000-byte
        // buffers, does not count against Decoded.
        rttest::g_largestAllocation = 0;
        int rv = -1;
        PduPtr pdu = Decoded(received->Get(), rv);
        ASSERT_EQ(rv, RT_OK);
        // One copy of the payload would need a single allocation of at least 20000 bytes. Small
        // ones, such as the message and its segment objects, are allowed.
        EXPECT_LT(rttest::g_largestAllocation.load(), kBigPayload.size());
        COrvoPduPayload payload = c.payload(*pdu);
        ASSERT_NE(payload.Get(), nullptr);
        // The same data block alone could still mean a wrong offset, so the next check also pins
        // the exact address where the payload begins.
        EXPECT_EQ(payload.Get()->GetDataBlock(), data);
        EXPECT_EQ(payload.Get()->GetTopLevelReadPtr(), payloadStart);

        // Neither the received chain nor the message is needed for the bytes to stay valid.
        pdu.reset();
        // From here the payload holder has the last share. Under a memory checker, a missing
        // reference would show as a read of freed bytes below.
        received.reset();
        EXPECT_EQ(Bytes(payload.Get()), kBigPayload);
    }
}

TEST(OrvoSvrDataPduTest, EncodeLinksTheSendersBytesWithoutCopyingThem) {
    struct Case {
        char const* name;
        std::function<COrvoSvrPduBase*(CRtMessageBlock const&)> make;
        std::string head;
    } const cases[] = {
        {"conf_app_data",
         [](CRtMessageBlock const& aPayload) {
             return new COrvoSvrConfApplicationData(kA, kB, DATA_PRIORITY_NORMAL, 1, aPayload);
         },
         Head(115)},
        {"sess_app_data",
         [](CRtMessageBlock const& aPayload) {
             return new COrvoSvrSessApplicationData(kA, kB, DATA_PRIORITY_NORMAL, 1, aPayload);
         },
         Head(209)},
        {"share_data", [](CRtMessageBlock const& aPayload) { return new COrvoSvrShareData(kB, aPayload); },
         CWireBytes().U16(0xE12D).Sid(kWordB, kVipB)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto payload = std::make_unique<COwnedBlock>(kBigPayload);
        CRtDataBlock* data = payload->Get().GetDataBlock();
        // Reset after the sender's block is made, so that the constructor and the first encoding
        // are measured together.
        rttest::g_largestAllocation = 0;
        std::unique_ptr<COrvoSvrPduBase> pdu(c.make(payload->Get()));
        // The sender lets go before anything is encoded, so the bytes linked below can only be
        // alive through the message's own share.
        payload.reset();
        // Twice: encoding leaves the message's own share in place.
        for (int round = 0; round < 2; ++round) {
            // This allocation falls inside the measured stretch too. GetLength must therefore
            // leave out the 20000 payload bytes, or the limit below would be broken even without a
            // copy.
            CRtMessageBlock block(static_cast<unsigned>(pdu->GetLength()));
            ASSERT_EQ(pdu->Encode(block), RT_OK);
            EXPECT_LT(rttest::g_largestAllocation.load(), kBigPayload.size());
            ASSERT_NE(block.GetNext(), nullptr);
            EXPECT_EQ(block.GetNext()->GetDataBlock(), data);
            EXPECT_EQ(block.FlattenChained(), c.head + kBigPayload);
            // The chain that Encode built is given up explicitly before the stack block leaves
            // scope, here and in the other tests that encode successfully with linked data.
            block.DestroyChained();
            // FlattenChained has just built a string with the whole payload. Without this reset,
            // its allocation would fail the check in the second round.
            rttest::g_largestAllocation = 0;
        }
    }
}

TEST(OrvoSvrDataPduTest, CombinedEncodeSharesEachChannelsBlock) {
    COwnedBlock big(kBigPayload);
    MIX_SELECTED_CHANNEL channels[] = {{&big.Get()}, {&Abc()}};
    // The message borrows the array and the blocks in it, so both are declared first and outlive
    // it.
    COrvoSvrAudioCombineData pdu(kA, kB, channels, 2);
    rttest::g_largestAllocation = 0;
    CRtMessageBlock block(static_cast<unsigned>(pdu.GetLength()));
    ASSERT_EQ(pdu.Encode(block), RT_OK);
    EXPECT_LT(rttest::g_largestAllocation.load(), kBigPayload.size());
    EXPECT_EQ(block.FlattenChained(),
              CombineHead().U8(2).U16(20000).Raw(kBigPayload).U16(3).Raw("abc").Get());
    // Length prefix, then the channel's bytes on its own data block.
    ASSERT_NE(block.GetNext(), nullptr);
    // The chain is header, 2-byte length, packet bytes, and then the same pair again for the next
    // channel. Keeping the length in a segment of its own lets the channel's block be shared
    // untouched.
    EXPECT_EQ(block.GetNext()->GetTopLevelLength(), 2u);
    ASSERT_NE(block.GetNext()->GetNext(), nullptr);
    EXPECT_EQ(block.GetNext()->GetNext()->GetDataBlock(), big.Get().GetDataBlock());
    block.DestroyChained();
}

TEST(OrvoSvrDataPduTest, EncodePacketLinksPacketsAlreadyInWireForm) {
    std::string const packets = CWireBytes().U16(2).Raw("hi").U16(1).Raw("!");
    COwnedBlock wire(packets);
    // Given a count and no channels. The 2 must agree with the packets handed to EncodePacket,
    // whose bytes already hold each length: 2 + 2 + 2 + 1 = 7 bytes for "hi" and "!".
    COrvoSvrAudioCombineData pdu(kA, kB, 2);
    CRtMessageBlock block(static_cast<unsigned>(pdu.GetLength()));
    ASSERT_EQ(pdu.EncodePacket(block, wire.Get()), RT_OK);
    ASSERT_NE(block.GetNext(), nullptr);
    EXPECT_EQ(block.GetNext()->GetDataBlock(), wire.Get().GetDataBlock());
    // Copied out flat before the chain is destroyed; the decoding below works on this copy.
    std::string const bytes = block.FlattenChained();
    block.DestroyChained();
    EXPECT_EQ(bytes, CombineHead().U8(2).Raw(packets).Get());

    // What the server sent decodes into those packets.
    COwnedBlock received(bytes);
    int rv = -1;
    PduPtr decoded = Decoded(received.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(Packets(dynamic_cast<COrvoSvrAudioCombineData&>(*decoded)),
              (std::vector<std::string>{"hi", "!"}));

    // One byte short of the 27 that the head and count need. The failure must come before the
    // packets are linked, so no next segment may appear.
    CRtMessageBlock tooSmall(26);
    EXPECT_EQ(pdu.EncodePacket(tooSmall, wire.Get()), RT_ERROR_FAILURE);
    EXPECT_EQ(tooSmall.GetNext(), nullptr);
}

TEST(OrvoSvrDataPduTest, EncodeRefusesWhatTheLayoutCannotSay) {
    // 0x10000 is 65536, one more than a 16-bit length can say. Both objects are static because the
    // lambdas in the table capture nothing and can still name them.
    static COwnedBlock tooLong(std::string(0x10000, 'x'));
    static MIX_SELECTED_CHANNEL longChannel[] = {{&tooLong.Get()}};
    struct Case {
        char const* name;
        std::function<COrvoSvrPduBase*()> make;
    } const cases[] = {
        // A count without channels goes out through EncodePacket only.
        {"combine_count_only", [] { return new COrvoSvrAudioCombineData(kA, kB, 2); }},
        {"combine_null_channels", [] { return new COrvoSvrAudioCombineData(kA, kB, nullptr, 1); }},
        // 256 would wrap the count byte to 0.
        {"combine_256_channels",
         [] {
             return new COrvoSvrAudioCombineData(kA, kB,
                                                 std::vector<MIX_SELECTED_CHANNEL*>(256, &Channels()[0]));
         }},
        {"combine_missing_channel",
         [] {
             return new COrvoSvrAudioCombineData(kA, kB,
                                                 std::vector<MIX_SELECTED_CHANNEL*>{&Channels()[0], nullptr});
         }},
        {"combine_packet_over_16_bits", [] { return new COrvoSvrAudioCombineData(kA, kB, longChannel, 1); }},
        {"audio_data_over_string_limit",
         [] { return new COrvoSvrAudioDataPdu(kA, std::string(0x7FFF, 'v')); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<COrvoSvrPduBase> pdu(c.make());
        // Sized by the message itself, so a refusal comes from the contents and not from a lack of
        // room. The voice string has 32767 characters: its length would fit 16 bits, but it is
        // over the limit for strings.
        CRtMessageBlock block(static_cast<unsigned>(pdu->GetLength()));
        EXPECT_EQ(pdu->Encode(block), RT_ERROR_FAILURE);
        // Holds also for combine_missing_channel, whose first channel is fine: a later bad entry
        // must not leave the earlier one linked behind the block.
        EXPECT_EQ(block.GetNext(), nullptr);
    }
}

TEST(OrvoSvrDataPduTest, LengthsAndCountsBeyondTheBlockFailBeforeAllocating) {
    struct Case {
        char const* name;
        std::string bytes;
        // Upper bound for any single allocation while the bad bytes are decoded. A buffer sized
        // from a claimed 0xFFFF or 0x7000 would go far over 4096. For the count of 255, the bound
        // is the size of the full holder array.
        size_t allocationLimit;
    } const cases[] = {
        {"second_packet_longer_than_the_rest", CombineHead().U8(2).U16(3).Raw("abc").U16(9).Raw("defgh"),
         4096},
        {"first_packet_of_64k", CombineHead().U8(1).U16(0xFFFF).Raw("abc"), 4096},
        // 255 holders are never made for two bytes.
        {"count_beyond_the_bytes", CombineHead().U8(255).U16(0), 255 * sizeof(COrvoSvrVoIPData)},
        {"voice_string_beyond_the_bytes", CWireBytes().U16(0xD12C).Sid(kWordA, kVipA).U16(0x7000).Raw("abc"),
         4096},
    };
    // The second packet claims 9 bytes where 5 remain, so decoding fails after a good first
    // packet. The count row has 2 bytes left, enough for one empty packet at most, since each
    // needs a 2-byte length.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes);
        rttest::g_largestAllocation = 0;
        int rv = -1;
        PduPtr pdu = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
        EXPECT_EQ(pdu, nullptr);
        EXPECT_LT(rttest::g_largestAllocation.load(), c.allocationLimit);
    }
}

TEST(OrvoSvrDataPduTest, PacketArrayThatCannotBeMadeAnswers10007) {
    // Must exist before decoding, as the text checked at the end is logged during that call.
    rttest::CLogCapture log;
    COwnedBlock block(CombineHead().U8(1).U16(1).Raw("z"));
    rttest::g_failNothrowArrays = true;
    int rv = -1;
    PduPtr pdu = Decoded(block.Get(), rv);
    // Switched off before the checks, since the flag is global and would reach array allocations
    // outside the decoding as well.
    rttest::g_failNothrowArrays = false;
    EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(pdu, nullptr);
    // The log line holds the asserted expression as text, so renaming the member m_pPacket breaks
    // this check.
    EXPECT_NE(log.Text().find("Assert failed: m_pPacket\n"), std::string::npos);
}

TEST(OrvoSvrDataPduTest, PacketsAreCopiedOutByIndexAndOutliveTheMessage) {
    COwnedBlock block(CombineHead().U8(2).U16(3).Raw("abc").U16(5).Raw("defgh"));
    int rv = -1;
    PduPtr pdu = Decoded(block.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    auto& combine = dynamic_cast<COrvoSvrAudioCombineData&>(*pdu);
    COrvoSvrVoIPData first;
    COrvoSvrVoIPData second;
    // Each call hands a packet to a holder owned by the caller. Two holders are filled so that one
    // can later be assigned over the other.
    ASSERT_EQ(combine.GetPacket(0, first), RT_OK);
    ASSERT_EQ(combine.GetPacket(1, second), RT_OK);
    // Out of range leaves the holder as it was.
    EXPECT_EQ(combine.GetPacket(2, second), RT_ERROR_FAILURE);
    EXPECT_EQ(Bytes(second.Get()), "defgh");
    // Assignment frees the old packet (a leak shows under ASan); self-assignment keeps it.
    second = first;
    second = *&second;
    COrvoSvrVoIPData copy(first);
    // The three holders now keep "abc" alive by themselves; they are read again only after the
    // message is gone.
    pdu.reset();
    EXPECT_EQ(Bytes(first.Get()), "abc");
    EXPECT_EQ(Bytes(second.Get()), "abc");
    EXPECT_EQ(Bytes(copy.Get()), "abc");
    EXPECT_EQ(second.Get()->GetDataBlock(), first.Get()->GetDataBlock());
}

TEST(OrvoSvrDataPduTest, DecodeAgainReplacesWhatTheMessageHeld) {
    COrvoSvrSessApplicationData sess;
    COrvoSvrAudioCombineData combine;
    // The same two objects decode twice. The second body is longer than the first, 7 bytes against
    // 5, so a leftover or appended payload would change the result.
    for (char const* body : {"first", "second!"}) {
        SCOPED_TRACE(body);
        COwnedBlock data(Head(209).Raw(body));
        ASSERT_EQ(sess.Decode(data.Get()), RT_OK);
        EXPECT_EQ(Bytes(sess.GetData()), body);
        // Str writes a 16-bit length and the characters, which is just the form of one packet.
        COwnedBlock packets(CombineHead().U8(1).Str(body));
        ASSERT_EQ(combine.Decode(packets.Get()), RT_OK);
        EXPECT_EQ(Packets(combine), std::vector<std::string>{body});
    }
    // A message that ends after its header has no payload any more.
    COwnedBlock bare(Head(209));
    ASSERT_EQ(sess.Decode(bare.Get()), RT_OK);
    EXPECT_EQ(sess.GetData(), nullptr);
}

TEST(OrvoSvrDataPduTest, PeeksidSendReadsTheWordBehindTheTypeWithoutConsuming) {
    COwnedBlock block(CombineHead().U8(0));
    COrvoSID sid = kC;
    ASSERT_EQ(COrvoSvrAudioCombineData::PeeksidSend(block.Get(), sid), RT_OK);
    EXPECT_EQ(sid.GetBuffer(), kWordB);
    // Only the 4-byte word is read. The wire has kVipB right behind it, yet the virtual IP comes
    // back as 0.
    EXPECT_EQ(sid.GetVirtualIP(), 0u);
    EXPECT_EQ(block.Get().GetChainedLength(), 27u);

    // The shortest input that works is 6 bytes, 2 of type and 4 of word. Split at 3, the word lies
    // with one byte in the first segment and three in the second.
    CSplitBlock split(CombineHead().Get().substr(0, 6), 3);
    ASSERT_EQ(COrvoSvrAudioCombineData::PeeksidSend(split.Get(), sid), RT_OK);
    EXPECT_EQ(sid.GetBuffer(), kWordB);

    COwnedBlock shorter(CombineHead().Get().substr(0, 5));
    // Set back to kC so that the last check can tell an untouched identifier from one that still
    // holds the word read before.
    sid = kC;
    EXPECT_EQ(COrvoSvrAudioCombineData::PeeksidSend(shorter.Get(), sid), RT_ERROR_FAILURE);
    EXPECT_EQ(sid.GetBuffer(), kWordC);
}

}  // namespace

// A payload that could not be copied when the message was built never leaves without its bytes.
TEST(OrvoSvrDataPduTest, PayloadLostToMemoryFailsTheEncodeWith10007) {
    std::string const bytes = Pattern(64);
    // This block only wraps the bytes of the local string, so a message cannot simply share it and
    // has to make a copy. That copy is what the switch below makes fail.
    CRtMessageBlock payload(static_cast<unsigned>(bytes.size()), bytes.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                            static_cast<unsigned>(bytes.size()));
    std::vector<std::function<COrvoSvrConfApplicationData*()>> const makers = {
        [&] { return new COrvoSvrConfApplicationData(COrvoSID(), COrvoSID(), DATA_PRIORITY_NORMAL, 1, payload); },
        [&] { return new COrvoSvrSessApplicationData(COrvoSID(), COrvoSID(), DATA_PRIORITY_NORMAL, 1, payload); },
    };
    for (auto const& make : makers) {
        // Covers the construction alone. The message is made with plain new and so still succeeds;
        // just its nothrow allocations fail, and the constructor has no result to report that
        // with.
        rttest::g_failNothrowObjects = true;
        std::unique_ptr<COrvoSvrConfApplicationData> pdu(make());
        rttest::g_failNothrowObjects = false;
        CRtMessageBlock out(static_cast<unsigned>(pdu->GetLength()));
        // Memory is available again by now. The error must therefore come from a loss the message
        // remembered, which keeps it from going out as a valid message with an empty payload.
        EXPECT_EQ(RT_ERROR_OUT_OF_MEMORY, pdu->Encode(out)) << pdu->GetType();
        // A copy of the payload keeps the loss.
        COrvoPduPayload copy(pdu->GetPayload());
        // One byte is enough, as AppendTo is expected to fail before it adds anything.
        CRtMessageBlock again(1);
        EXPECT_EQ(RT_ERROR_OUT_OF_MEMORY, copy.AppendTo(again)) << pdu->GetType();
    }
}
