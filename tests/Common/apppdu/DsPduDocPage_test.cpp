/*
 * Checks document, page and sync PDUs against hand-written bytes in both directions. One table
 * pairs a builder with the bytes it must produce; the other pairs received bytes with the field
 * values they must yield. The read table serves twice: for whole PDUs, which are also written
 * back, and for every shorter cut of them. The remaining tests cover what the tables do not show:
 * lengths that claim more than arrived, ownership of data in clones, failing allocations and the
 * log lines about page info. The allocation counter and failure switch are globals, so their order
 * around the observed calls matters.
 */
#include "DsPduDocPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DsPduCases.h"
#include "LogCapture.h"
#include "RtLog.h"

namespace {

using namespace dspdu;

// A 28-byte page info record whose count (at byte 16) is 3.
std::string const kPageInfo = CWireBytes().U32(1).U32(2).U32(3).U32(4).U32(3).U32(6).U32(7);
// The explicit length keeps all eight bytes even if one of them is later changed to zero, which
// would otherwise end the string early.
std::string const kPageStep("\x10\x20\x30\x40\x50\x60\x70\x80", 8);

// The builders run after this function has returned, and they use the three strings below without
// capturing them. That works because the strings are static; as plain locals they would be gone by
// the time a PDU is built and written.
std::vector<SentCase> SentCases() {
    static std::string info = kPageInfo;
    static std::string step = kPageStep;
    static std::string data = "ab";
    return {
        {"document new",
         [] { return Make<CDsPduPDDocument>(DocM_New, kOwnerWord, 9u, 0x44u, 10, CRtString("wb")); },
         Head(22, kOwnerWord).U8(1).U32(9).U32(0x44).I32(10).I32(2).Raw("wb")},
        {"document close", [] { return Make<CDsPduPDDocument>(DocM_Close, kOwnerWord, 9u, 0u); },
         Head(22, kOwnerWord).U8(3).U32(9).U32(0)},
        {"document v25 switch",
         [] {
             // A switch carries no document type or name: the bytes end with the depends data. The
             // page count set here lands in front of a reserved word, which senders leave 0, and
             // the data length 8 follows it.
             auto pdu = Make<CDsPduPDDocumentV25>(DocM_SwitchTo, kOwnerWord, 9u, 4u);
             pdu->SetPageCount(12);
             pdu->SetDependsDataInfo(Bytes(step), 8, 0);
             return pdu;
         },
         Head(40, kOwnerWord).U8(4).U32(9).U32(4).U32(12).U32(0).U32(8).Raw(kPageStep)},
        {"document v25 update",
         [] {
             // An update does carry type and name, and in this layout they come last, behind the
             // depends data. With no data set, its length is still written as 0, so the type 3
             // starts right after that zero word.
             auto pdu = Make<CDsPduPDDocumentV25>(DocM_Update, kOwnerWord, 9u, 0x55u, 3, CRtString("a"));
             pdu->SetPageCount(2);
             return pdu;
         },
         Head(40, kOwnerWord).U8(2).U32(9).U32(0x55).U32(2).U32(0).U32(0).I32(3).I32(1).Raw("a")},
        {"page",
         [] {
             // The order of the constructor arguments is not quite the wire order: the last
             // argument, 7, is written behind the page data size, which has its own setter. Mixing
             // up the two would swap 0x999 and 7 in the bytes.
             auto pdu = Make<CDsPduPDPage>(1, 2u, 3u, 4u, 800u, 600u, 7u);
             pdu->SetPageDataSize(0x999);
             pdu->SetDependsDataInfo(Bytes(data), 2, 1);
             return pdu;
         },
         Head(23).U8(1).U32(2).U32(3).U32(4).U32(800).U32(600).U32(0x999).U32(7).U32(2).Raw("ab")},
        {"page v25 new",
         [] {
             // Compared with the older page, two words are inserted between the data size and the
             // 7: the block ID 0x88 and a reserved word that stays 0. The depends length is 28,
             // the seven 4-byte words of the page info record.
             auto pdu = Make<CDsPduPDPageV25>(PageM_New, 2u, 3u, 4u, 800u, 600u, 7u);
             pdu->SetPageDataSize(0x999);
             pdu->SetPptBlockID(0x88);
             pdu->SetDependsDataInfo(Bytes(info), DS_PAGE_INFO_LENGTH, 1);
             return pdu;
         },
         Head(41).U8(1).U32(2).U32(3).U32(4).U32(800).U32(600).U32(0x999).U32(0x88).U32(0).U32(7).U32(28).Raw(
             kPageInfo)},
        {"sync v25 respond",
         [] {
             // The fourth constructor argument is the sync flag, which is written behind rotation,
             // zoom and position and not next to the page ID. Three zero words separate it from
             // the data length. Rotation is signed, so -90 must go out as a negative 32-bit value.
             auto pdu = Make<CDsPduSyncV25>(SYNC_Respond, 9u, 2u, 2u);
             pdu->SetRotation(-90);
             pdu->SetZoom(150);
             pdu->SetPosition(10, 20);
             pdu->SetDependsDataInfo(Bytes(step), 8, 1);
             return pdu;
         },
         Head(43)
             .U8(5)
             .U32(9)
             .U32(2)
             .I32(-90)
             .I32(150)
             .U32(10)
             .U32(20)
             .U32(2)
             .U32(0)
             .U32(0)
             .U32(0)
             .U32(8)
             .Raw(kPageStep)},
        {"sync v25 first page",
         [] {
             // Neither a position nor depends data is set here. Both still take up their place as
             // zeros, so a receiver finds every field at the same offset as in the respond case.
             auto pdu = Make<CDsPduSyncV25>(SYNC_FirstPage, 9u, 1u, 1u);
             pdu->SetRotation(180);
             pdu->SetZoom(100);
             return pdu;
         },
         Head(43).U8(2).U32(9).U32(1).I32(180).I32(100).U32(0).U32(0).U32(1).U32(0).U32(0).U32(0).U32(0)},
    };
}

// Built once and shared by reference between the whole-read test and the cut test. The last
// argument of Read marks a fixed layout; in this table just the document switch sets it, since the
// other rows end in a name or data of variable length, where a cut also changes the length that is
// written back.
std::vector<ReadCase> const& ReadCases() {
    static std::vector<ReadCase> const cases = {
        // Version 1 is read like version 2.
        Read<CDsPduPDDocument>("document new", 22,
                               Head(22, kOwnerWord, 1).U8(1).U32(9).U32(0x44).I32(10).I32(3).Raw("a.b"),
                               [](CDsPduPDDocument const& aPdu) {
                                   EXPECT_EQ(aPdu.GetVersion(), 1);
                                   EXPECT_EQ(aPdu.GetHeaderWord(), kOwnerWord);
                                   EXPECT_EQ(aPdu.GetAction(), DocM_New);
                                   EXPECT_EQ(aPdu.GetDocumentID(), 9u);
                                   EXPECT_EQ(aPdu.GetPageWord(), 0x44u);
                                   EXPECT_EQ(aPdu.GetDocumentType(), 10);
                                   EXPECT_EQ(aPdu.GetName(), "a.b");
                                   // The stored length equals the one on the wire because the name
                                   // contains no zero byte; a zero inside would end the name
                                   // earlier.
                                   EXPECT_EQ(aPdu.GetNameLength(), 3);
                               }),
        Read<CDsPduPDDocument>(
            "document switch", 22, Head(22, kOwnerWord).U8(4).U32(9).U32(5),
            [](CDsPduPDDocument const& aPdu) {
                EXPECT_EQ(aPdu.GetAction(), DocM_SwitchTo);
                EXPECT_EQ(aPdu.GetPageWord(), 5u);
                // Action 4 has no name part, so the PDU is complete after 7 + 1 + 4 + 4 = 16 bytes
                // and the name length stays 0.
                EXPECT_EQ(aPdu.GetNameLength(), 0);
            },
            true),
        Read<CDsPduPDPage>(
            "page", 23,
            Head(23).U8(1).U32(2).U32(3).U32(4).U32(800).U32(600).U32(0x999).U32(7).U32(2).Raw("xy"),
            [](CDsPduPDPage const& aPdu) {
                EXPECT_EQ(aPdu.GetAction(), 1);
                EXPECT_EQ(aPdu.GetPageID(), 2u);
                EXPECT_EQ(aPdu.GetBlockID(), 3u);
                EXPECT_EQ(aPdu.GetDocumentID(), 4u);
                EXPECT_EQ(aPdu.GetPageWidth(), 800u);
                EXPECT_EQ(aPdu.GetPageHeight(), 600u);
                EXPECT_EQ(aPdu.GetPageDataSize(), 0x999u);
                EXPECT_EQ(aPdu.GetSeventhWord(), 7u);
                // Blob turns a null pointer into an empty string, so data that was dropped shows
                // up as a failed comparison here and not as a crash.
                EXPECT_EQ(Blob(aPdu.GetDependsData(), aPdu.GetDependsDataLength()), "xy");
            }),
        Read<CDsPduPDDocumentV25>("document v25 new", 40,
                                  Head(40, kOwnerWord)
                                      .U8(1)
                                      .U32(9)
                                      .U32(0x44)
                                      .U32(12)
                                      .U32(0x99)
                                      .U32(2)
                                      .Raw("pq")
                                      .I32(10)
                                      .I32(2)
                                      .Raw("wb"),
                                  [](CDsPduPDDocumentV25 const& aPdu) {
                                      EXPECT_EQ(aPdu.GetHeaderWord(), kOwnerWord);
                                      EXPECT_EQ(aPdu.GetAction(), DocM_New);
                                      EXPECT_EQ(aPdu.GetDocumentID(), 9u);
                                      EXPECT_EQ(aPdu.GetPageWord(), 0x44u);
                                      EXPECT_EQ(aPdu.GetPageCount(), 12u);
                                      // Senders write 0 in this word, but a received value has to
                                      // be kept: the table test writes the PDU back and compares
                                      // all bytes, so dropping 0x99 would fail there too.
                                      EXPECT_EQ(aPdu.GetReserved(), 0x99u);
                                      EXPECT_EQ(Blob(aPdu.GetDependsData(), aPdu.GetDependsDataLength()),
                                                "pq");
                                      // Type and name lie behind the depends data. A reader that
                                      // took one byte too many or too few for "pq" would get both
                                      // of them wrong.
                                      EXPECT_EQ(aPdu.GetDocumentType(), 10);
                                      EXPECT_EQ(aPdu.GetName(), "wb");
                                  }),
        Read<CDsPduPDPageV25>("page v25 change", 41,
                              Head(41)
                                  .U8(4)
                                  .U32(2)
                                  .U32(3)
                                  .U32(4)
                                  .U32(800)
                                  .U32(600)
                                  .U32(0x999)
                                  .U32(0x88)
                                  .U32(0x77)
                                  .U32(7)
                                  .U32(8)
                                  .Raw(kPageStep),
                              [](CDsPduPDPageV25 const& aPdu) {
                                  EXPECT_EQ(aPdu.GetAction(), PageM_Change);
                                  EXPECT_EQ(aPdu.GetPageID(), 2u);
                                  EXPECT_EQ(aPdu.GetBlockID(), 3u);
                                  EXPECT_EQ(aPdu.GetDocumentID(), 4u);
                                  EXPECT_EQ(aPdu.GetPageWidth(), 800u);
                                  EXPECT_EQ(aPdu.GetPageHeight(), 600u);
                                  EXPECT_EQ(aPdu.GetPageDataSize(), 0x999u);
                                  EXPECT_EQ(aPdu.GetPptBlockID(), 0x88u);
                                  // As in the document, a nonzero reserved word is kept as
                                  // received. It sits in front of the seventh word, so skipping it
                                  // would also shift the 7 and the data length.
                                  EXPECT_EQ(aPdu.GetReserved(), 0x77u);
                                  EXPECT_EQ(aPdu.GetSeventhWord(), 7u);
                                  EXPECT_EQ(Blob(aPdu.GetDependsData(), aPdu.GetDependsDataLength()),
                                            kPageStep);
                              }),
        Read<CDsPduSyncV25>("sync v25", 43,
                            Head(43)
                                .U8(4)
                                .U32(9)
                                .U32(2)
                                .I32(-90)
                                .I32(150)
                                .U32(10)
                                .U32(20)
                                .U32(2)
                                .U32(0xB1)
                                .U32(0xB2)
                                .U32(0xB3)
                                .U32(8)
                                .Raw(kPageStep),
                            [](CDsPduSyncV25 const& aPdu) {
                                EXPECT_EQ(aPdu.GetAction(), SYNC_Update);
                                EXPECT_EQ(aPdu.GetDocumentID(), 9u);
                                EXPECT_EQ(aPdu.GetPageID(), 2u);
                                // The sign must survive: read as an unsigned number, -90 would
                                // come out as 4294967206.
                                EXPECT_EQ(aPdu.GetRotation(), -90);
                                EXPECT_EQ(aPdu.GetZoom(), 150);
                                EXPECT_EQ(aPdu.GetX(), 10u);
                                EXPECT_EQ(aPdu.GetY(), 20u);
                                EXPECT_EQ(aPdu.GetSyncFlag(), 2u);
                                // The senders above leave these three words 0. Distinct values are
                                // used here so that an exchange of two of them, or a word forced
                                // to zero, is noticed.
                                EXPECT_EQ(aPdu.GetWord1(), 0xB1u);
                                EXPECT_EQ(aPdu.GetWord2(), 0xB2u);
                                EXPECT_EQ(aPdu.GetWord3(), 0xB3u);
                                EXPECT_EQ(Blob(aPdu.GetDependsData(), aPdu.GetDependsDataLength()),
                                          kPageStep);
                            }),
    };
    return cases;
}

TEST(DsPduDocPage, DocumentSizesOfTheWrittenExamples) {
    std::string step = kPageStep;
    CDsPduPDDocumentV25 switchTo(DocM_SwitchTo, kOwnerWord, 9, 4);
    switchTo.SetDependsDataInfo(Bytes(step), 8, 0);
    // The fixed part is 7 header bytes, 1 action byte and five 4-byte words, which makes 28. The
    // switch adds just its 8 data bytes.
    EXPECT_EQ(Written(switchTo).size(), 28u + 8u);
    CDsPduPDDocumentV25 created(DocM_New, kOwnerWord, 9, 0, 1, "x");
    // A new document adds 4 bytes of type, 4 bytes of name length and the one character "x", hence
    // 9.
    EXPECT_EQ(Written(created).size(), 28u + 9u);
}

TEST(DsPduDocPage, SendersWriteTheLayout) {
    ExpectSendersWriteTheLayout(SentCases());
}

TEST(DsPduDocPage, ReceiverReadsEveryFieldAndWritesTheSameBytes) {
    ExpectReceiverReadsEveryField(ReadCases());
}

TEST(DsPduDocPage, EveryCutReadsWhatIsThereAndNoMore) {
    // A cut page logs; the logger's own buffers are made here, not during the reads measured.
    rttest::CLogCapture log;
    RT_ERROR_TRACE("cuts");
    ExpectEveryCutReadsWhatIsThere(ReadCases());
}

// The length field claims 4294967295 bytes while three follow. The reader must limit it before it
// allocates: the whole input is 55 bytes, so an allocation of 64 or more cannot come from what
// really arrived. The content is compared as well, because a length that wraps around in
// arithmetic could ask for very little memory and still be wrong.
TEST(DsPduDocPage, DependsLengthIsCutToTheBytesThatRemain) {
    CDsPduSyncV25 sync;
    std::string const bytes = Head(43)
                                  .U8(5)
                                  .U32(9)
                                  .U32(2)
                                  .I32(0)
                                  .I32(0)
                                  .U32(0)
                                  .U32(0)
                                  .U32(2)
                                  .U32(0)
                                  .U32(0)
                                  .U32(0)
                                  .U32(0xFFFFFFFF)
                                  .Raw("abc");
    EXPECT_LT(ReadMeasuring(sync, bytes), 64u);
    EXPECT_EQ(Blob(sync.GetDependsData(), sync.GetDependsDataLength()), "abc");
}

// The length on the wire is an upper limit for the name, not its final length. The name ends at
// the first zero byte or at the end of the input, whichever comes first, and a negative length
// gives an empty name.
TEST(DsPduDocPage, DocumentNameIsACStringOfTheBytesThatRemain) {
    struct {
        char const* name;
        std::string bytes;
        std::string expected;
    } const cases[] = {
        {"longer than the rest",
         Head(40).U8(1).U32(9).U32(0).U32(1).U32(0).U32(0).I32(10).I32(50).Raw("short"), "short"},
        {"zero inside", Head(22).U8(2).U32(9).U32(0).I32(10).I32(5).Raw(std::string("ab\0cd", 5)), "ab"},
        {"negative length", Head(22).U8(1).U32(9).U32(0).I32(10).I32(-7).Raw("abc"), ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDsPduDocumentBase> pdu;
        // Byte 1 is the low byte of the type, which follows the one-byte version with its low byte
        // first. The types used here, 22 and 40, fit in that byte, so comparing it alone is enough
        // to choose the class.
        if (c.bytes[1] == DS_PDU_TYPE_PD_DOCUMENT_V25)
            pdu.reset(new CDsPduPDDocumentV25);
        else
            pdu.reset(new CDsPduPDDocument);
        // The limit grows with the input. In the first case 41 bytes arrive, so the limit is 42,
        // and a buffer sized by the claimed 50 would exceed it. A length of -7 taken as unsigned
        // would exceed it by far.
        EXPECT_LE(ReadMeasuring(*pdu, c.bytes), c.bytes.size() + 1);
        EXPECT_EQ(pdu->GetName(), c.expected);
        // The type stands in front of the name length, so a bad length must not disturb it.
        EXPECT_EQ(pdu->GetDocumentType(), 10);
    }
}

// Classes differ in what their default constructor does. The three in the array leave the type 0
// until a header is read, so writing one of them before that would send type 0. The newer page and
// sync classes set their own type and version at once.
TEST(DsPduDocPage, HeaderOnlyConstructorsReadTypeZeroUntilTheHeaderIsRead) {
    std::unique_ptr<CDsPduBase> const unread[] = {Make<CDsPduPDDocument>(), Make<CDsPduPDPage>(),
                                                  Make<CDsPduPDDocumentV25>()};
    for (auto const& pdu : unread) EXPECT_EQ(pdu->GetPduType(), 0);
    EXPECT_EQ(CDsPduPDPageV25().GetPduType(), DS_PDU_TYPE_PD_PAGE_V25);
    EXPECT_EQ(CDsPduSyncV25().GetPduType(), DS_PDU_TYPE_SYNC_V25);
    EXPECT_EQ(CDsPduSyncV25().GetVersion(), DS_PDU_VERSION);
}

// Each source lives in an inner block and is destroyed before its clone is written. A clone that
// merely shared the pointer would then read memory that is gone. The page covers data that came
// from an archive, the document covers data set by a caller.
TEST(DsPduDocPage, ClonesOwnTheirDependsData) {
    std::string const pageBytes =
        Head(41).U8(1).U32(2).U32(3).U32(4).U32(5).U32(6).U32(7).U32(8).U32(0).U32(9).U32(28).Raw(kPageInfo);
    std::unique_ptr<CDsPduPDPageV25> page;
    {
        CReceived received(pageBytes);
        CDsPduPDPageV25 read;
        read.SerializeFromArchive(received.Get());
        page.reset(read.Clone());
    }
    // Clone can return null when memory runs out, so the test has to stop here before it
    // dereferences the result.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Written(*page), pageBytes);

    std::unique_ptr<CDsPduPDDocumentV25> document;
    {
        std::string step = kPageStep;
        CDsPduPDDocumentV25 sent(DocM_New, kOwnerWord, 9, 3, 10, "board");
        sent.SetPageCount(4);
        sent.SetDependsDataInfo(Bytes(step), 8, 0);
        document.reset(sent.Clone());
        // The caller's bytes are overwritten while the block is still open. A clone that points at
        // them would write eight X characters in place of the page step.
        step.assign(8, 'X');
    }
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Written(*document), Head(40, kOwnerWord)
                                      .U8(1)
                                      .U32(9)
                                      .U32(3)
                                      .U32(4)
                                      .U32(0)
                                      .U32(8)
                                      .Raw(kPageStep)
                                      .I32(10)
                                      .I32(5)
                                      .Raw("board")
                                      .Get());
}

// With the switch on, Clone has to give up and return null instead of a PDU whose length promises
// data it does not hold. The data is set before the switch goes on; otherwise the sources
// themselves could end up without data and there would be nothing for Clone to fail on.
TEST(DsPduDocPage, CloneThatCannotHoldItsDataIsNotMade) {
    std::string info = kPageInfo;
    CDsPduPDPageV25 page(PageM_New, 2, 3, 4, 5, 6, 7);
    page.SetDependsDataInfo(Bytes(info), DS_PAGE_INFO_LENGTH, 1);
    CDsPduPDDocumentV25 document(DocM_SwitchTo, kOwnerWord, 9, 4);
    document.SetDependsDataInfo(Bytes(info), 8, 0);
    rttest::g_failNothrowArrays = true;
    std::unique_ptr<CDsPduPDPageV25> pageClone(page.Clone());
    std::unique_ptr<CDsPduPDDocumentV25> documentClone(document.Clone());
    // The switch is global, so it goes off before the checks; they and later tests may allocate
    // arrays too.
    rttest::g_failNothrowArrays = false;
    EXPECT_EQ(pageClone, nullptr);
    EXPECT_EQ(documentClone, nullptr);
}

// Takes at most aCap bytes in all.
class CCappedArchive : public CEMMemArchive {
public:
    // The 64 is the size handed to the base archive and is unrelated to the cap, which may be
    // larger.
    explicit CCappedArchive(unsigned aCap) : CEMMemArchive(64), m_nCap(aCap) {}
    // Shortens a write to the room left and returns the base's count for the shortened length,
    // which is how the caller learns of it. The inner min keeps the unsigned subtraction from
    // wrapping once the position has reached the cap. Example: with a cap of 65 and the position
    // at 48, a write of 20 bytes is cut to 17.
    unsigned int Write(unsigned char const* aData, unsigned int aLength) override {
        unsigned room = m_nCap - std::min<unsigned>(m_nCap, static_cast<unsigned>(Tell()));
        return CEMMemArchive::Write(aData, std::min(aLength, room));
    }

private:
    // Counted from the start of the archive, header included, and compared with the position.
    unsigned m_nCap;
};

// A length other than 28 is reported but not refused: the bytes are sent, received and kept. The
// capture is created first because the setter already logs.
TEST(DsPduDocPage, PageInfoOfAnUnexpectedLengthIsLoggedAndKept) {
    rttest::CLogCapture log;
    std::string info = kPageInfo;
    CDsPduPDPageV25 page(PageM_New, 2, 3, 4, 5, 6, 7);
    // 20 bytes just include the count at bytes 16 to 19, which is why the setter can still log
    // Count = 3.
    page.SetDependsDataInfo(Bytes(info), 20, 1);
    std::string const bytes = Written(page);
    // 7 header bytes, then 1 action byte and nine words for 37, then the 4-byte length and the
    // data: 68 in all.
    EXPECT_EQ(bytes.size(), 7u + 37u + 4u + 20u);
    CReceived received(bytes);
    CDsPduPDPageV25 read;
    read.SerializeFromArchive(received.Get());
    EXPECT_EQ(Blob(read.GetDependsData(), read.GetDependsDataLength()), kPageInfo.substr(0, 20));

    // The last five data bytes are missing while the length field still says 20, so 15 arrive and
    // the PDU keeps those 15.
    CReceived cut(bytes.substr(0, bytes.size() - 5));
    CDsPduPDPageV25 cutRead;
    cutRead.SerializeFromArchive(cut.Get());
    EXPECT_EQ(cutRead.GetDependsDataLength(), 15u);

    // 68 - 3 = 65 bytes fit. The data starts at 48, so 17 of its 20 bytes are taken, and that is
    // the number in the write error.
    CCappedArchive capped(static_cast<unsigned>(bytes.size() - 3));
    page.SerializeToArchive(capped);

    std::string const text = log.Text();
    // These texts are matched letter for letter, so a changed spelling in the log output breaks
    // the test. The newline at the end makes sure that the number ends there and 20 is not found
    // inside 200.
    EXPECT_NE(text.find("SetDependsDataInfo, Length = 20, Count = 3\n"), std::string::npos);
    EXPECT_NE(text.find("CDsPduPDPageV25::SerializeToArchive, lenght: 20\n"), std::string::npos);
    EXPECT_NE(text.find("CDsPduPDPageV25::SerializeFromArchive, lenght: 20\n"), std::string::npos);
    EXPECT_NE(text.find("CDsPduPDPageV25::SerializeFromArchive, Read error: 15\n"), std::string::npos);
    EXPECT_NE(text.find("CDsPduPDPageV25::SerializeToArchive, Write Error: 17\n"), std::string::npos);
}

// At 28 bytes the setter still logs its line, but reading and writing stay silent.
TEST(DsPduDocPage, PageInfoOfTheExpectedLengthIsNotLogged) {
    rttest::CLogCapture log;
    std::string info = kPageInfo;
    CDsPduPDPageV25 page(PageM_New, 2, 3, 4, 5, 6, 7);
    page.SetDependsDataInfo(Bytes(info), DS_PAGE_INFO_LENGTH, 0);
    CReceived received(Written(page));
    CDsPduPDPageV25 read;
    read.SerializeFromArchive(received.Get());
    std::string const text = log.Text();
    EXPECT_NE(text.find("SetDependsDataInfo, Length = 28, Count = 3\n"), std::string::npos);
    // Searching for the class prefix alone rules out the length lines and the error lines of both
    // directions at once.
    EXPECT_EQ(text.find("CDsPduPDPageV25::"), std::string::npos);
}

// 24 bytes are handled like the 20 above: logged when written and when read, yet delivered
// unchanged. Of the lengths tried in these tests for a new page, 28 is the one that passes without
// such a line.
TEST(DsPduDocPage, PageInfoOfTheOlderLengthIsLogged) {
    rttest::CLogCapture log;
    std::string info = kPageInfo;
    CDsPduPDPageV25 page(PageM_New, 2, 3, 4, 5, 6, 7);
    page.SetDependsDataInfo(Bytes(info), 24, 0);
    CReceived received(Written(page));
    CDsPduPDPageV25 read;
    read.SerializeFromArchive(received.Get());
    EXPECT_EQ(Blob(read.GetDependsData(), read.GetDependsDataLength()), kPageInfo.substr(0, 24));
    std::string const text = log.Text();
    EXPECT_NE(text.find("CDsPduPDPageV25::SerializeToArchive, lenght: 24\n"), std::string::npos);
    EXPECT_NE(text.find("CDsPduPDPageV25::SerializeFromArchive, lenght: 24\n"), std::string::npos);
}

}  // namespace
