/*
 * Checks the annotation, enrol, viewing, privilege, sync and sub-conference PDUs against
 * hand-written bytes, with the same pair of tables and helpers as the document and page tests.
 * Built PDUs must produce the listed bytes; received bytes must yield the listed values, be
 * written back unchanged and survive being cut at any length. Separate tests cover oversized
 * counts, the type a blank PDU reports, and whether a data setter copies the caller's bytes or
 * just points at them.
 */
#include "DsPdu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DsPduCases.h"

namespace {

using namespace dspdu;

// Constructor order and wire order differ in several rows. The first annotation argument, 5 or 6,
// is written as the second to last word. The last sync argument, 0x60, goes into the sixth word,
// but the last argument of the extended sync, 0x40, goes into the fourth. The words in between are
// sent as 0.
std::vector<SentCase> SentCases() {
    // Static because the enrol builder uses it after this function has returned.
    static std::string data = "abc";
    return {
        {"annotation delete",
         [] { return Make<CDsPduAnnotation>(5u, ANTN_ACT_DELETE, 3u, 0x102u, 0xA0Bu, 1001u, 0u); },
         Head(24).U8(2).U32(3).U32(0x102).U32(0xA0B).U32(1001).U32(5).U32(0)},
        {"annotation remove all",
         [] { return Make<CDsPduAnnotation>(6u, ANTN_ACT_DELETEALL, 3u, 0x102u, 0u, 1001u, 1u); },
         Head(24).U8(7).U32(3).U32(0x102).U32(0).U32(1001).U32(6).U32(1)},
        {"enrol data",
         [] {
             // The constructor takes the flag first and the data kind second, while the bytes have
             // the kind first: 0 and kind 2 become 2, 0. The row without data passes 1 for both
             // and so cannot show this.
             auto pdu =
                 Make<CDsPduEnrollServerInfo>(0, CDsPduEnrollServerInfo::DATA_KIND_ANNOTATIONS, 0x11u, 0x22u);
             pdu->SetInfoData(Bytes(data), 3, 1);
             return pdu;
         },
         Head(21).U8(2).U8(0).U32(0x11).U32(0x22).U32(3).Raw("abc")},
        {"enrol no data", [] { return Make<CDsPduEnrollServerInfo>(1, 1, 0u, 0u); },
         Head(21).U8(1).U8(1).U32(0).U32(0).U32(0)},
        {"viewing", [] { return Make<CDsPduPDViewing>(1, 0x10u, 0x20u, 0x30u); },
         Head(25).U8(1).U32(0x10).U32(0x20).U32(0x30)},
        {"privilege", [] { return Make<CDsPduPrivilege>(2, 0x40u, 0x50u, 0x60u); },
         Head(27).U8(2).U32(0x40).U32(0x50).U32(0x60)},
        {"sync", [] { return Make<CDsPduSync>(3, 0x10u, 0x20u, 0x60u); },
         Head(26).U8(3).U32(0x10).U32(0x20).I32(0).U32(0).U32(0).U32(0x60)},
        {"sync ex", [] { return Make<CDsPduSyncEx>(3, 0x10u, 0x20u, 0x40u); },
         Head(39).U8(3).U32(0x10).U32(0x20).I32(0).U32(0x40).U32(0).U32(0)},
        {"sub-conference transfer", [] { return Make<CDsPduSubConfTransferV25>(); },
         Head(42).U8(1).U32(0).U32(0).U32(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0)},
    };
}

// Built once and used by two tests. The rows with a final true have every field at a fixed place,
// so after a cut the written bytes can be predicted exactly. The enrol and sub-conference rows
// lack it because their data, list and texts vary in length.
std::vector<ReadCase> const& ReadCases() {
    static std::vector<ReadCase> const cases = {
        Read<CDsPduEnrollServerInfo>(
            "enrol data", 21, Head(21, 0x77).U8(1).U8(2).U32(0xA1).U32(0xA2).U32(4).Raw("\x01\x02\x03\x04"),
            [](CDsPduEnrollServerInfo const& aPdu) {
                EXPECT_EQ(aPdu.GetHeaderWord(), 0x77u);
                EXPECT_EQ(aPdu.GetDataKind(), 1);
                EXPECT_EQ(aPdu.GetFlag(), 2);
                EXPECT_EQ(aPdu.GetWord1(), 0xA1u);
                EXPECT_EQ(aPdu.GetWord2(), 0xA2u);
                // The data holds no zero byte, so the plain literal has the right length for this
                // comparison.
                EXPECT_EQ(Blob(aPdu.GetInfoData(), aPdu.GetDataLength()), "\x01\x02\x03\x04");
            }),
        // Version 1 is read like version 2.
        Read<CDsPduAnnotation>(
            "annotation", 24, Head(24, 0, 1).U8(1).U32(2).U32(3).U32(4).U32(5).U32(6).U32(7),
            [](CDsPduAnnotation const& aPdu) {
                EXPECT_EQ(aPdu.GetVersion(), 1);
                EXPECT_EQ(aPdu.GetAction(), ANTN_ACT_NEW);
                EXPECT_EQ(aPdu.GetPageID(), 2u);
                EXPECT_EQ(aPdu.GetDocumentID(), 3u);
                EXPECT_EQ(aPdu.GetAnnotationID(), 4u);
                EXPECT_EQ(aPdu.GetUserID(), 5u);
                EXPECT_EQ(aPdu.GetAnnotationType(), 6u);
                EXPECT_EQ(aPdu.GetFlag(), 7u);
            },
            true),
        Read<CDsPduPDViewing>(
            "viewing", 25, Head(25).U8(9).U32(0xA).U32(0xB).U32(0xC),
            [](CDsPduPDViewing const& aPdu) {
                // The action is kept as the number received.
                EXPECT_EQ(aPdu.GetAction(), 9);
                EXPECT_EQ(aPdu.GetWord1(), 0xAu);
                EXPECT_EQ(aPdu.GetWord2(), 0xBu);
                EXPECT_EQ(aPdu.GetWord3(), 0xCu);
            },
            true),
        Read<CDsPduSync>(
            "sync", 26, Head(26).U8(1).U32(2).U32(3).I32(-4).U32(5).U32(6).U32(7),
            [](CDsPduSync const& aPdu) {
                EXPECT_EQ(aPdu.GetAction(), 1);
                EXPECT_EQ(aPdu.GetWord1(), 2u);
                EXPECT_EQ(aPdu.GetWord2(), 3u);
                // The third word is signed, unlike its neighbours: -4 must not turn into
                // 4294967292.
                EXPECT_EQ(aPdu.GetWord3(), -4);
                EXPECT_EQ(aPdu.GetWord4(), 5u);
                EXPECT_EQ(aPdu.GetWord5(), 6u);
                EXPECT_EQ(aPdu.GetWord6(), 7u);
            },
            true),
        Read<CDsPduPrivilege>(
            "privilege", 27, Head(27).U8(2).U32(0x40).U32(0x50).U32(0x60),
            [](CDsPduPrivilege const& aPdu) {
                EXPECT_EQ(aPdu.GetAction(), 2);
                EXPECT_EQ(aPdu.GetWord1(), 0x40u);
                EXPECT_EQ(aPdu.GetWord2(), 0x50u);
                EXPECT_EQ(aPdu.GetWord3(), 0x60u);
            },
            true),
        Read<CDsPduSyncEx>(
            "sync ex", 39, Head(39).U8(8).U32(9).U32(10).I32(-11).U32(12).U32(13).U32(14),
            [](CDsPduSyncEx const& aPdu) {
                // Words 1, 2 and 5 are not checked by getter here. They are still covered, since
                // the table test writes the PDU back and compares every byte.
                EXPECT_EQ(aPdu.GetAction(), 8);
                EXPECT_EQ(aPdu.GetWord3(), -11);
                EXPECT_EQ(aPdu.GetWord4(), 12u);
                EXPECT_EQ(aPdu.GetWord6(), 14u);
            },
            true),
        Read<CDsPduSubConfTransferV25>("sub-conference transfer", 42,
                                       Head(42)
                                           .U8(0)
                                           .U32(1)
                                           .U32(2)
                                           .U32(3)
                                           .U32(10)
                                           .U32(11)
                                           .U32(12)
                                           .Str("one")
                                           .U16(4)
                                           .U16(5)
                                           .Str("two")
                                           .U16(6)
                                           .U16(7),
                                       [](CDsPduSubConfTransferV25 const& aPdu) {
                                           // A blank PDU starts with flag 1, so reading 0 proves
                                           // that the value came from the bytes.
                                           EXPECT_EQ(aPdu.GetFlag(), 0);
                                           EXPECT_EQ(aPdu.GetWord1(), 1u);
                                           EXPECT_EQ(aPdu.GetWord2(), 2u);
                                           // The 3 in front of the list is its count, not an
                                           // entry. The first text starts right behind the third
                                           // entry, so a wrong count would spoil the texts and
                                           // values below as well.
                                           EXPECT_EQ(aPdu.GetList(), (std::vector<unsigned>{10, 11, 12}));
                                           EXPECT_EQ(aPdu.GetText1(), "one");
                                           EXPECT_EQ(aPdu.GetValue1(), 4);
                                           EXPECT_EQ(aPdu.GetValue2(), 5);
                                           EXPECT_EQ(aPdu.GetText2(), "two");
                                           EXPECT_EQ(aPdu.GetValue3(), 6);
                                           EXPECT_EQ(aPdu.GetValue4(), 7);
                                       }),
    };
    return cases;
}

TEST(DsPdu, AnnotationHeaderAndSizeOfTheWrittenExample) {
    CDsPduAnnotation annotation(1, ANTN_ACT_NEW, 2, 3, 4, 5, 0);
    std::string const bytes = Written(annotation);
    // Version 2, then type 24 (0x18) with its low byte first, then a zero word. The length 7 is
    // needed because the literal contains zero bytes.
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x02\x18\x00\x00\x00\x00\x00", 7));
    // 7 header bytes, 1 action byte and six 4-byte words.
    EXPECT_EQ(bytes.size(), 32u);
}

TEST(DsPdu, SendersWriteTheLayout) {
    ExpectSendersWriteTheLayout(SentCases());
}

TEST(DsPdu, ReceiverReadsEveryFieldAndWritesTheSameBytes) {
    ExpectReceiverReadsEveryField(ReadCases());
}

TEST(DsPdu, EveryCutReadsWhatIsThereAndNoMore) {
    ExpectEveryCutReadsWhatIsThere(ReadCases());
}

TEST(DsPdu, CountsAndLengthsAreCutToTheBytesThatRemain) {
    CDsPduEnrollServerInfo info;
    // The length claims 4294967295 bytes and five follow. The complete input is 26 bytes, so a
    // request of 64 or more would mean that the claim was believed.
    EXPECT_LT(ReadMeasuring(info, Head(21).U8(1).U8(0).U32(0).U32(0).U32(0xFFFFFFFF).Raw("12345")), 64u);
    EXPECT_EQ(Blob(info.GetInfoData(), info.GetDataLength()), "12345");

    // At most one entry per 4 remaining bytes; the strings behind the list are not there.
    CDsPduSubConfTransferV25 transfer;
    // The count is chosen so that multiplying it by 4 gives exactly 2 to the power of 32, which is
    // 0 in 32-bit arithmetic; a limit check on that product would let it pass. Nine bytes remain,
    // so two entries fit and one byte is left over.
    EXPECT_LT(ReadMeasuring(transfer, Head(42).U8(1).U32(0).U32(0).U32(0x40000000).U32(5).U32(6).Raw("\x07")),
              64u);
    EXPECT_EQ(transfer.GetList(), (std::vector<unsigned>{5, 6}));
    // The single byte left is too short for the 2-byte length of a text, so the text stays empty.
    EXPECT_EQ(transfer.GetText1(), "");
}

TEST(DsPdu, HeaderOnlyConstructorsReadTypeZeroUntilTheHeaderIsRead) {
    // These two classes take their type from a received header; written before that, they would
    // send type 0.
    std::unique_ptr<CDsPduBase> const unread[] = {Make<CDsPduPDViewing>(), Make<CDsPduPrivilege>()};
    for (auto const& pdu : unread) EXPECT_EQ(pdu->GetPduType(), 0);

    // The struct cannot be copied because it owns its PDU, so the rows are built in place and the
    // loop below takes them by reference.
    struct {
        std::unique_ptr<CDsPduBase> pdu;
        unsigned short type;
    } const typed[] = {{Make<CDsPduEnrollServerInfo>(), 21},
                       {Make<CDsPduAnnotation>(), 24},
                       {Make<CDsPduSync>(), 26},
                       {Make<CDsPduSyncEx>(), 39},
                       {Make<CDsPduSubConfTransferV25>(), 42}};
    for (auto const& c : typed) {
        EXPECT_EQ(c.pdu->GetPduType(), c.type);
        EXPECT_EQ(c.pdu->GetVersion(), DS_PDU_VERSION);
    }
    EXPECT_EQ(CDsPduSubConfTransferV25().GetFlag(), 1);
}

// The last argument of SetInfoData decides ownership: 1 makes a copy, 0 keeps the caller's
// pointer. Borrowed bytes must therefore outlive the PDU or be replaced before they go away.
TEST(DsPdu, DataIsCopiedOrBorrowed) {
    std::string source = "12345678";
    CDsPduEnrollServerInfo copied;
    copied.SetInfoData(Bytes(source), 8, 1);
    CDsPduEnrollServerInfo borrowed;
    borrowed.SetInfoData(Bytes(source), 8, 0);
    // Changing the source after both calls separates the two modes: the copy still starts with 1,
    // while the borrower has the very same address as the source.
    source[0] = 'X';
    EXPECT_EQ(Blob(copied.GetInfoData(), copied.GetDataLength()), "12345678");
    EXPECT_EQ(borrowed.GetInfoData(), Bytes(source));

    // The new bytes may lie inside the owned blob they replace.
    copied.SetInfoData(copied.GetInfoData() + 4, 4, 1);
    // The last four of eight bytes become the new content. The setter has to copy them before it
    // releases the old blob, or it would read freed memory.
    EXPECT_EQ(Blob(copied.GetInfoData(), copied.GetDataLength()), "5678");

    // A null pointer wins over the length: 8 is dropped to 0, so a later write does not try to
    // read eight bytes from null.
    copied.SetInfoData(nullptr, 8, 1);
    EXPECT_EQ(copied.GetInfoData(), nullptr);
    EXPECT_EQ(copied.GetDataLength(), 0u);
    borrowed.SetInfoData(Bytes(source), 0, 0);
    EXPECT_EQ(borrowed.GetDataLength(), 0u);
    // The reverse case, a valid pointer with length 0, is written as a zero length with nothing
    // behind it.
    EXPECT_EQ(Written(borrowed), Head(21).U8(0).U8(0).U32(0).U32(0).U32(0).Get());
}

}  // namespace
