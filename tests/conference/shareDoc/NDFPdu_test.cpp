/*
 * Checks document messages byte by byte. Each starts with a version byte and a 2-byte type, and
 * variable data follows a 4-byte length. A table pairs filled messages with their expected bytes,
 * an empty reader and a check: one test writes and reads back each entry, another feeds it cut at
 * every shorter length and expects failure. The remaining tests cover what the table leaves out,
 * such as data setters, absent data, unknown actions, lengths that promise too much and trailing
 * bytes.
 */
#include "NDFPdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PduWire.h"

namespace {

std::string Contents(CNDFMemArchive& aArchive) {
    return std::string(reinterpret_cast<char const*>(aArchive.GetBuffer()), aArchive.GetArchiveSize());
}

// Writes into a fresh archive, so the result holds this message alone. EXPECT_EQ is used because
// ASSERT_EQ cannot leave a function that returns a value.
std::string Written(CNDFPduBase& aPdu) {
    CNDFMemArchive archive;
    EXPECT_EQ(aPdu.SerializeToArchive(archive), 1);
    return Contents(archive);
}

// An archive over an exact-size heap copy of the bytes, so that any over-read shows under ASan.
struct CReader {
    explicit CReader(std::string const& aBytes)
        : bytes(aBytes.begin(), aBytes.end()),
          archive(bytes.data(), static_cast<unsigned>(bytes.size()), 0) {}
    // Built before the archive, which borrows this storage and does not free it; swapping the two
    // members would hand over a pointer from an unbuilt vector.
    std::vector<unsigned char> bytes;
    CNDFMemArchive archive;
};

// Gives a view, not a copy. With a literal such as "abc" the temporary string dies at the end of
// the statement, so a setter fed this way has to copy what it keeps.
unsigned char const* Bytes(std::string const& aText) {
    return reinterpret_cast<unsigned char const*>(aText.data());
}

// A null pointer becomes an empty string, so a message without data can be compared without
// reading through null.
std::string Data(unsigned char const* aBytes, unsigned aLength) {
    return aBytes ? std::string(reinterpret_cast<char const*>(aBytes), aLength) : std::string();
}

// A 52-byte embed of a 36-byte line, as the add message carries it.
std::string const kEmbed = rttest::CWireBytes()
                               .U8(74)
                               .U32(52)
                               .U32(301)
                               .U32(7)
                               .U8(161)
                               .U16(36)
                               .U32(161)
                               .U32(7)
                               .U32(301)
                               .U32(1)
                               .U32(2)
                               .U32(3)
                               .U32(4)
                               .U8(1)
                               .U32(2)
                               .U8(0xFF)
                               .U8(0)
                               .U8(0);

TEST(NDFPdu, DeleteAnnotationIsNineteenBytes) {
    CNDFPduAnnotation pdu(5, 2);
    pdu.SetAction(NDF_PDU_ANNO_TYPE_DELETE);
    pdu.SetUserID(9);
    pdu.SetObjectID(301);
    pdu.SetPointerFlag(0);
    // Version, type, document, page, action, user, object and pointer flag: 1 + 2 + 4 + 2 + 1 + 4
    // + 4 + 1 = 19. Type 150 is 96 00 and object 301 is 2D 01 00 00, low byte first. The literal
    // holds zeros, so its length has to be given.
    std::string const expected(
        "\x01\x96\x00"
        "\x05\x00\x00\x00"
        "\x02\x00"
        "\x02"
        "\x09\x00\x00\x00"
        "\x2D\x01\x00\x00"
        "\x00",
        19);
    EXPECT_EQ(Written(pdu), expected);
}

TEST(NDFPdu, AddAnnotationCarriesTheEmbed) {
    ASSERT_EQ(kEmbed.size(), 52u);
    CNDFPduAnnotation pdu(5, 2);
    pdu.SetAction(NDF_PDU_ANNO_TYPE_ADD);
    // The length comes first: the data setter takes as many bytes as were announced.
    pdu.SetAnnoDataLength(52);
    ASSERT_EQ(pdu.SetAnnoData(Bytes(kEmbed)), 1);
    std::string bytes = Written(pdu);
    // 14 bytes of fields, up to and including the length, plus the 52 of the embed.
    EXPECT_EQ(bytes.size(), 66u);
    EXPECT_EQ(bytes, rttest::CWireBytes().U8(1).U16(150).U32(5).U16(2).U8(1).U32(52).Raw(kEmbed).Get());
}

TEST(NDFPdu, ShortForms) {
    CNDFPduPageChange change(5, 2);
    // No data was set, so a length of 0 ends the message; the field itself is not left out.
    EXPECT_EQ(Written(change), rttest::CWireBytes().U8(1).U16(120).U32(5).U16(2).U32(0).Get());

    CNDFPduAnnotation other(5, 2);
    other.SetAction(5);
    // Set but not sent: for action 5, neither an add nor a delete, the message ends after the
    // action byte.
    other.SetUserID(9);
    EXPECT_EQ(Written(other), rttest::CWireBytes().U8(1).U16(150).U32(5).U16(2).U8(5).Get());

    // A length promised without bytes goes out as 0, so the message stays readable.
    CNDFPduNewPage page(5, 2);
    page.SetPageDataLength(10);
    EXPECT_EQ(Written(page), rttest::CWireBytes().U8(1).U16(101).U32(5).U16(2).U32(0).Get());

    // The constructor takes the type first, but on the wire it follows the version. -2 is sent as
    // its low 16 bits, FFFE.
    CNDFPduBase header(-2, 3);
    EXPECT_EQ(Written(header), rttest::CWireBytes().U8(3).U16(0xFFFE).Get());
    // Without arguments a message has version 1 and type 0.
    CNDFPduBase plain;
    EXPECT_EQ(Written(plain), rttest::CWireBytes().U8(1).U16(0).Get());
}

TEST(NDFPdu, DataSetters) {
    CNDFPduCurrentPageInfo pdu(1, 2, 3);
    pdu.SetCmdDataLength(3);
    EXPECT_EQ(pdu.SetCmdData(Bytes("abc")), 1);
    EXPECT_EQ(Data(pdu.GetCmdData(), 3), "abc");
    // With length 0 the setter refuses, and afterwards the earlier abc is gone instead of
    // remaining under a length that no longer fits.
    pdu.SetCmdDataLength(0);
    EXPECT_EQ(pdu.SetCmdData(Bytes("abc")), 0);
    EXPECT_EQ(pdu.GetCmdData(), nullptr);
    pdu.SetCmdDataLength(2);
    // Null is refused even though a length of 2 is set.
    EXPECT_EQ(pdu.SetCmdData(nullptr), 0);
}

// One entry per message class: a filled message, its expected wire bytes, an empty reader and a
// check that every field came back.
struct PduCase {
    std::string name;
    // A function and not a message, because each test needs a fresh object and a unique_ptr could
    // not be copied along with the entry.
    std::function<std::unique_ptr<CNDFPduBase>()> make;
    // Spelled out through the wire builder and not taken from the message, so it stands as an
    // independent reference.
    std::string wire;
    // Makes a default-built object, so the distinctive values that the check looks for have to
    // come from the bytes.
    std::function<std::unique_ptr<CNDFPduBase>()> empty;
    std::function<void(CNDFPduBase&)> check;
};

template <class T>
T& As(CNDFPduBase& aPdu) {
    // The cast fails if an entry pairs its check with another class's reader, so both have to name
    // the same class. EXPECT_NE is used as the function returns a reference.
    T* pdu = dynamic_cast<T*>(&aPdu);
    EXPECT_NE(pdu, nullptr);
    return *pdu;
}

template <class T>
std::function<std::unique_ptr<CNDFPduBase>()> Empty() {
    // Requires a default constructor in T; the caller owns the new object through the base
    // pointer.
    return [] { return std::unique_ptr<CNDFPduBase>(new T); };
}

void ExpectHeader(CNDFPduBase& aPdu, unsigned aType) {
    // The version is fixed at 1 because no table entry sets another; a test that reads a different
    // version cannot use this helper.
    EXPECT_EQ(aPdu.GetVersion(), 1);
    EXPECT_EQ(aPdu.GetPduType(), aType);
}

std::vector<PduCase> AllCases() {
    using W = rttest::CWireBytes;
    // Document IDs differ from class to class, and some values are negative or have their top bit
    // set, so swapped fields, wrong signs and lost bytes show up. An entry added here is picked up
    // by both the round trip and the cut test.
    std::vector<PduCase> cases;
    // A 2-byte zero sits where other messages carry the page. The name follows its length without
    // a terminator, so the check compares by length.
    cases.push_back(
        {"NewDoc", [] { return std::unique_ptr<CNDFPduBase>(new CNDFPduNewDoc(0x01020304, "deck", 4)); },
         W().U8(1).U16(100).U32(0x01020304).U16(0).U32(4).Raw("deck"), Empty<CNDFPduNewDoc>(),
         [](CNDFPduBase& aPdu) {
             auto& pdu = As<CNDFPduNewDoc>(aPdu);
             ExpectHeader(pdu, 100);
             EXPECT_EQ(pdu.GetDocumentID(), 0x01020304u);
             EXPECT_EQ(
                 Data(reinterpret_cast<unsigned char const*>(pdu.GetFileName()), pdu.GetFileNameLength()),
                 "deck");
         }});
    cases.push_back({"NewPage",
                     [] {
                         // Page 0x8002 has its top bit set, which exposes a page number read as
                         // signed.
                         auto* pdu = new CNDFPduNewPage(11, 0x8002);
                         pdu->SetPageDataLength(5);
                         pdu->SetPageData(Bytes("pages"));
                         return std::unique_ptr<CNDFPduBase>(pdu);
                     },
                     W().U8(1).U16(101).U32(11).U16(0x8002).U32(5).Raw("pages"), Empty<CNDFPduNewPage>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduNewPage>(aPdu);
                         ExpectHeader(pdu, 101);
                         EXPECT_EQ(pdu.GetDocumentID(), 11u);
                         EXPECT_EQ(pdu.GetPageID(), 0x8002);
                         EXPECT_EQ(Data(pdu.GetPageData(), pdu.GetPageDataLength()), "pages");
                     }});
    cases.push_back({"EndDoc", [] { return std::unique_ptr<CNDFPduBase>(new CNDFPduEndDoc(0xFFFFFFFE)); },
                     W().U8(1).U16(102).U32(0xFFFFFFFE), Empty<CNDFPduEndDoc>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduEndDoc>(aPdu);
                         ExpectHeader(pdu, 102);
                         EXPECT_EQ(pdu.GetDocumentID(), 0xFFFFFFFEu);
                     }});
    // The document type takes a single byte, so the message is 8 bytes long.
    cases.push_back({"TypeDocument",
                     [] { return std::unique_ptr<CNDFPduBase>(new CNDFPduTypeDocument(12, 6)); },
                     W().U8(1).U16(110).U32(12).U8(6), Empty<CNDFPduTypeDocument>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduTypeDocument>(aPdu);
                         ExpectHeader(pdu, 110);
                         EXPECT_EQ(pdu.GetDocumentID(), 12u);
                         EXPECT_EQ(pdu.GetDocType(), 6);
                     }});
    // The three signed values take 4 bytes each, and -20 goes out as EC FF FF FF. With the
    // unsigned last value the message has 23 bytes.
    cases.push_back({"CurrentDocViewInfo",
                     [] {
                         return std::unique_ptr<CNDFPduBase>(
                             new CNDFPduCurrentDocViewInfo(13, 150, -20, 30, 0xA5A5A5A5));
                     },
                     W().U8(1).U16(112).U32(13).I32(150).I32(-20).I32(30).U32(0xA5A5A5A5),
                     Empty<CNDFPduCurrentDocViewInfo>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduCurrentDocViewInfo>(aPdu);
                         ExpectHeader(pdu, 112);
                         EXPECT_EQ(pdu.GetDocumentID(), 13u);
                         EXPECT_EQ(pdu.GetZoom(), 150);
                         EXPECT_EQ(pdu.GetX(), -20);
                         EXPECT_EQ(pdu.GetY(), 30);
                         EXPECT_EQ(pdu.GetValue(), 0xA5A5A5A5u);
                     }});
    // The fixed part takes 13 bytes, so the two data bytes end the message at 15.
    cases.push_back({"PageChange",
                     [] {
                         auto* pdu = new CNDFPduPageChange(14, 3);
                         pdu->SetCmdDataLength(2);
                         pdu->SetCmdData(Bytes("go"));
                         return std::unique_ptr<CNDFPduBase>(pdu);
                     },
                     W().U8(1).U16(120).U32(14).U16(3).U32(2).Raw("go"), Empty<CNDFPduPageChange>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduPageChange>(aPdu);
                         ExpectHeader(pdu, 120);
                         EXPECT_EQ(pdu.GetDocumentID(), 14u);
                         EXPECT_EQ(pdu.GetPageID(), 3);
                         EXPECT_EQ(Data(pdu.GetCmdData(), pdu.GetCmdDataLength()), "go");
                     }});
    cases.push_back({"GetCurrentPageInfo",
                     [] { return std::unique_ptr<CNDFPduBase>(new CNDFPduGetCurrentPageInfo(15)); },
                     W().U8(1).U16(121).U32(15), Empty<CNDFPduGetCurrentPageInfo>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduGetCurrentPageInfo>(aPdu);
                         ExpectHeader(pdu, 121);
                         EXPECT_EQ(pdu.GetDocumentID(), 15u);
                     }});
    // The 4-byte value stands between the page and the data length; read in the wrong order,
    // 0x10203040 would be taken as the length.
    cases.push_back({"CurrentPageInfo",
                     [] {
                         auto* pdu = new CNDFPduCurrentPageInfo(16, 4, 0x10203040);
                         pdu->SetCmdDataLength(3);
                         pdu->SetCmdData(Bytes("xyz"));
                         return std::unique_ptr<CNDFPduBase>(pdu);
                     },
                     W().U8(1).U16(122).U32(16).U16(4).U32(0x10203040).U32(3).Raw("xyz"),
                     Empty<CNDFPduCurrentPageInfo>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduCurrentPageInfo>(aPdu);
                         ExpectHeader(pdu, 122);
                         EXPECT_EQ(pdu.GetDocumentID(), 16u);
                         EXPECT_EQ(pdu.GetPageID(), 4);
                         EXPECT_EQ(pdu.GetValue(), 0x10203040u);
                         EXPECT_EQ(Data(pdu.GetCmdData(), pdu.GetCmdDataLength()), "xyz");
                     }});
    // Same 9-byte layout as the next entry; only the type, 123 or 124, tells them apart on the
    // wire.
    cases.push_back({"PageRequest",
                     [] { return std::unique_ptr<CNDFPduBase>(new CNDFPduPageRequest(17, 5)); },
                     W().U8(1).U16(123).U32(17).U16(5), Empty<CNDFPduPageRequest>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduPageRequest>(aPdu);
                         ExpectHeader(pdu, 123);
                         EXPECT_EQ(pdu.GetDocumentID(), 17u);
                         EXPECT_EQ(pdu.GetPageID(), 5);
                     }});
    cases.push_back({"SendPageFirst",
                     [] { return std::unique_ptr<CNDFPduBase>(new CNDFPduSendPageFirst(18, 6)); },
                     W().U8(1).U16(124).U32(18).U16(6), Empty<CNDFPduSendPageFirst>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduSendPageFirst>(aPdu);
                         ExpectHeader(pdu, 124);
                         EXPECT_EQ(pdu.GetDocumentID(), 18u);
                         EXPECT_EQ(pdu.GetPageID(), 6);
                     }});
    // Both add actions share one layout, so the loop makes an entry for each. The lambdas capture
    // the action by value, since they run after the loop variable is gone.
    for (unsigned char action : {NDF_PDU_ANNO_TYPE_ADD, NDF_PDU_ANNO_TYPE_ADD_AGAIN}) {
        cases.push_back({"Annotation add " + std::to_string(action),
                         [action] {
                             auto* pdu = new CNDFPduAnnotation(19, 7);
                             pdu->SetAction(action);
                             pdu->SetAnnoDataLength(52);
                             pdu->SetAnnoData(Bytes(kEmbed));
                             return std::unique_ptr<CNDFPduBase>(pdu);
                         },
                         W().U8(1).U16(150).U32(19).U16(7).U8(action).U32(52).Raw(kEmbed),
                         Empty<CNDFPduAnnotation>(),
                         [action](CNDFPduBase& aPdu) {
                             auto& pdu = As<CNDFPduAnnotation>(aPdu);
                             ExpectHeader(pdu, 150);
                             EXPECT_EQ(pdu.GetDocumentID(), 19u);
                             EXPECT_EQ(pdu.GetPageID(), 7);
                             EXPECT_EQ(pdu.GetAction(), action);
                             EXPECT_EQ(Data(pdu.GetAnnoData(), pdu.GetAnnoDataLength()), kEmbed);
                         }});
    }
    // Deleting sends IDs and a flag in place of a length and bytes. The reader therefore holds no
    // data afterwards, and the getter gives null.
    cases.push_back({"Annotation delete",
                     [] {
                         auto* pdu = new CNDFPduAnnotation(20, 8);
                         pdu->SetAction(NDF_PDU_ANNO_TYPE_DELETE);
                         pdu->SetUserID(0x01000009);
                         pdu->SetObjectID(0x8004012D);
                         pdu->SetPointerFlag(1);
                         return std::unique_ptr<CNDFPduBase>(pdu);
                     },
                     W().U8(1).U16(150).U32(20).U16(8).U8(2).U32(0x01000009).U32(0x8004012D).U8(1),
                     Empty<CNDFPduAnnotation>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduAnnotation>(aPdu);
                         ExpectHeader(pdu, 150);
                         EXPECT_EQ(pdu.GetDocumentID(), 20u);
                         EXPECT_EQ(pdu.GetPageID(), 8);
                         EXPECT_EQ(pdu.GetAction(), NDF_PDU_ANNO_TYPE_DELETE);
                         EXPECT_EQ(pdu.GetUserID(), 0x01000009u);
                         EXPECT_EQ(pdu.GetObjectID(), 0x8004012Du);
                         EXPECT_EQ(pdu.GetPointerFlag(), 1);
                         EXPECT_EQ(pdu.GetAnnoData(), nullptr);
                     }});
    cases.push_back({"PageAnnotations",
                     [] {
                         auto* pdu = new CNDFPduPageAnnotations(21, 9);
                         // The block is a 4-byte count, here 1, followed by the embed: 4 + 52 = 56
                         // bytes. The message carries it as plain data behind a length of its own.
                         std::string objects = W().I32(1).Raw(kEmbed);
                         pdu->SetPageAnnotationsDataLength(static_cast<unsigned>(objects.size()));
                         pdu->SetPageAnnotationsData(Bytes(objects));
                         return std::unique_ptr<CNDFPduBase>(pdu);
                     },
                     W().U8(1).U16(151).U32(21).U16(9).U32(56).I32(1).Raw(kEmbed),
                     Empty<CNDFPduPageAnnotations>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduPageAnnotations>(aPdu);
                         ExpectHeader(pdu, 151);
                         EXPECT_EQ(pdu.GetDocumentID(), 21u);
                         EXPECT_EQ(pdu.GetPageID(), 9);
                         EXPECT_EQ(Data(pdu.GetPageAnnotationsData(), pdu.GetPageAnnotationsDataLength()),
                                   rttest::CWireBytes().I32(1).Raw(kEmbed).Get());
                     }});
    cases.push_back({"Cmd", [] { return std::unique_ptr<CNDFPduBase>(new CNDFPduCmd(0xDEADBEEF)); },
                     W().U8(1).U16(180).U32(0xDEADBEEF), Empty<CNDFPduCmd>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduCmd>(aPdu);
                         ExpectHeader(pdu, 180);
                         EXPECT_EQ(pdu.GetCmd(), 0xDEADBEEFu);
                     }});
    // The flag takes 4 bytes on the wire, giving 7 in total like the command above.
    cases.push_back({"CmdAnnotationFlag",
                     [] { return std::unique_ptr<CNDFPduBase>(new CNDFPduCmdAnnotationFlag(1)); },
                     W().U8(1).U16(181).U32(1), Empty<CNDFPduCmdAnnotationFlag>(),
                     [](CNDFPduBase& aPdu) {
                         auto& pdu = As<CNDFPduCmdAnnotationFlag>(aPdu);
                         ExpectHeader(pdu, 181);
                         EXPECT_EQ(pdu.GetFlag(), 1u);
                     }});
    return cases;
}

TEST(NDFPdu, EveryMessageWritesItsLayoutAndReadsBack) {
    for (PduCase const& c : AllCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CNDFPduBase> pdu = c.make();
        EXPECT_EQ(Written(*pdu), c.wire);
        // Reads from the expected bytes and not from what was just written, so a writing error
        // cannot cause or hide a reading error.
        CReader reader(c.wire);
        std::unique_ptr<CNDFPduBase> back = c.empty();
        ASSERT_EQ(back->SerializeFromArchive(reader.archive), 1);
        // The reader has to stop exactly at the end, or the next item in an archive would be read
        // from the wrong place.
        EXPECT_EQ(reader.archive.Tell(), static_cast<int>(c.wire.size()));
        c.check(*back);
    }
}

TEST(NDFPdu, EveryCutMessageFailsToRead) {
    for (PduCase const& c : AllCases()) {
        // Starts with an empty archive and stops one byte before the whole message. Since each cut
        // has to fail, no field at the end may be treated as optional.
        for (size_t length = 0; length < c.wire.size(); ++length) {
            SCOPED_TRACE(c.name + " cut to " + std::to_string(length));
            CReader reader(c.wire.substr(0, length));
            std::unique_ptr<CNDFPduBase> back = c.empty();
            EXPECT_EQ(back->SerializeFromArchive(reader.archive), 0);
        }
    }
}

TEST(NDFPdu, LengthsBeyondTheBytesFail) {
    using W = rttest::CWireBytes;
    // The claimed lengths are 0xFFFFFFFF against 3 bytes, 0x80000000, which does not fit a signed
    // int, 57 against 4 + 52 = 56, and 5 against the 4 characters of deck. They must be measured
    // against the bytes that are left; the last two are off by just one.
    struct Case {
        char const* name;
        std::string bytes;
        std::function<std::unique_ptr<CNDFPduBase>()> empty;
    } cases[] = {
        {"page data", W().U8(1).U16(101).U32(1).U16(2).U32(0xFFFFFFFF).Raw("abc"), Empty<CNDFPduNewPage>()},
        {"annotation data", W().U8(1).U16(150).U32(1).U16(2).U8(1).U32(0x80000000).Raw(kEmbed),
         Empty<CNDFPduAnnotation>()},
        {"page annotations", W().U8(1).U16(151).U32(1).U16(2).U32(57).I32(1).Raw(kEmbed),
         Empty<CNDFPduPageAnnotations>()},
        {"file name", W().U8(1).U16(100).U32(1).U16(0).U32(5).Raw("deck"), Empty<CNDFPduNewDoc>()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CReader reader(c.bytes);
        EXPECT_EQ(c.empty()->SerializeFromArchive(reader.archive), 0);
    }
}

TEST(NDFPdu, ReaderAcceptsAnyVersionAndIgnoresTrailingBytes) {
    // 1 + 2 + 4 = 7 bytes belong to the message, so the position stops there and the tail is left
    // unread. Version 7 comes back as read: it is reported, not enforced.
    CReader reader(rttest::CWireBytes().U8(7).U16(102).U32(33).Raw("tail"));
    CNDFPduEndDoc pdu;
    ASSERT_EQ(pdu.SerializeFromArchive(reader.archive), 1);
    EXPECT_EQ(pdu.GetVersion(), 7);
    EXPECT_EQ(pdu.GetDocumentID(), 33u);
    EXPECT_EQ(reader.archive.Tell(), 7);

    // An annotation of an unknown action ends after the action.
    CReader other(rttest::CWireBytes().U8(1).U16(150).U32(5).U16(2).U8(5));
    // The 10 bytes given are enough, because action 5 is followed by neither a data length nor
    // IDs.
    CNDFPduAnnotation annotation;
    EXPECT_EQ(annotation.SerializeFromArchive(other.archive), 1);
    EXPECT_EQ(annotation.GetAction(), 5);
}

}  // namespace
