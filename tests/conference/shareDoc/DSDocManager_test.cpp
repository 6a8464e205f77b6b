/*
 * Checks the document model without a meeting: the byte layout of the page information and step
 * records, lookups in documents and pages, removal of annotations, and the making of the virtual
 * document. The fixture puts a manager below a recorder that stands at the top of its chain;
 * commands the model reports end up in m_commands and messages for the peers in m_sent. Many tests
 * compare these lists whole, so they depend on the fixture's setup leaving both empty. Expected
 * messages are spelled out byte by byte, so a change to the wire format shows up here.
 */
#include "DSDocManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AnnotationMgr.h"
#include "DSCmd.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "DsRecorders.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "ReceivedArchive.h"

namespace {

using rttest::CWireBytes;

const unsigned kOwnNode = 0x00300100;

// The same seven-byte opening that received messages have: the byte 2, a 16-bit type and a 32-bit
// word.
CWireBytes DsHead(unsigned aType, unsigned aWord = 0) { return CWireBytes().U8(2).U16(aType).U32(aWord); }

// Hands a fresh memory archive to the given writer and returns what was written, so records can be
// compared as plain bytes.
std::string Written(std::function<void(CEMArchive&)> const& aWrite) {
    CEMMemArchive archive(64);
    aWrite(archive);
    return rttest::ArchiveBytes(archive);
}

using CReceived = rttest::CReceivedArchive;

// Both ids get the same number, so a test can name an annotation by one value whichever of them a
// lookup or a report goes by.
qxnconf::CQXAntBase* Annotation(unsigned aType, unsigned aObjectID, unsigned aUserID) {
    qxnconf::CQXAntBase* annotation = CAnnotationMgr::CreateAnnotation(aType);
    annotation->SetAtnObjectID(aObjectID);
    annotation->SetUserID(aUserID);
    annotation->SetID(aObjectID);
    return annotation;
}

// A manager at the top of a recording chain, with its own node id and one document of two pages.
class DocModelTest : public ::testing::Test {
protected:
    // The recorder is declared before the manager, so it exists when its address is passed on and
    // is destroyed after the manager.
    DocModelTest() : m_manager(&m_chain) {
        m_manager.SetRosterInfo(COrvoRosterInfo(COrvoSID(kOwnNode), CCmUserID(), "me", 0, 0, ""));
        m_manager.SetUserID(kOwnNode);
        m_doc = m_manager.GetNewDoc();
        m_doc->SetID(0x51);
        // Each page's image block has the same number as the page, so page 2 has block 2. The
        // lookups in ModelHelpers count on this.
        m_page = m_doc->AddPage(1, 800, 600, 1, kOwnNode);
        m_doc->AddPage(2, 800, 600, 2, kOwnNode);
    }

    rttest::CDsChainRecorder m_chain;
    CDSDocManager m_manager;
    CDSDocment* m_doc;
    CDSPage* m_page;
};

}  // namespace

TEST(DSPage, InformationRecordIsTwentyEightBytes) {
    CDSPage page(nullptr);
    page.SetID(3);
    page.SetImgBlockID(9);
    page.SetPageSize(1024, 768);
    page.SetPageDeviceSupport(7);
    page.SetPptDataBlockID(0x44);
    // The fifth word is reserved: written as 0 and, as the first case below shows, ignored when
    // read.
    std::string const golden = CWireBytes().U32(3).U32(9).U32(1024).U32(768).U32(0).U32(7).U32(0x44);
    EXPECT_EQ(Written([&](CEMArchive& a) { page.SerializeInfoToArchive(a); }), golden);

    struct Case {
        char const* name;
        std::string bytes;
        unsigned ppt, device, height;
    } const cases[] = {
        {"whole, reserved ignored", CWireBytes().U32(4).U32(10).U32(640).U32(480).U32(0xEEEE).U32(3).U32(0x55), 0x55,
         3, 480},
        {"24 bytes from another build", golden.substr(0, 24), 0x12, 7, 768},
        {"cut inside the height", golden.substr(0, 14), 0x12, 5, 0},
    };
    for (Case const& c : cases) {
        CDSPage read(nullptr);
        // Values that none of the records contain, so a field left untouched by a short record can
        // be told from one that was read.
        read.SetPptDataBlockID(0x12);
        read.SetPageDeviceSupport(5);
        CReceived received(c.bytes);
        // A record may end early. With 24 bytes the device is read as 7 and the PPT block keeps
        // 0x12. With 14 bytes the height has only two of its four bytes; these alone already spell
        // 768, low byte first, yet the height must stay 0, so no part of a cut word is used.
        read.SerializeInfoFromArchive(received.Get());
        EXPECT_EQ(read.GetPptDataBlockID(), c.ppt) << c.name;
        EXPECT_EQ(read.GetPageDeviceSupport(), c.device) << c.name;
        EXPECT_EQ(read.GetPageHeight(), c.height) << c.name;
    }
    CDSPage fresh(nullptr);
    EXPECT_EQ(fresh.GetPptDataBlockID(), CDSPage::NO_BLOCK);
}

TEST(DSPage, StepRecordIsEightBytesAndNegativeMeansNoStep) {
    tagCmdPageChange record;
    record.nStepID = 6;
    record.byData = 0xAB;
    // Four bytes of step, one of data and three zero bytes make up the eight.
    EXPECT_EQ(Written([&](CEMArchive& a) { record.SerializeToArchive(a); }), CWireBytes().I32(6).U8(0xAB).U8(0).U16(0).Get());

    // A negative step is a valid record: reading succeeds and uses up all eight bytes, and only
    // HasStep tells that there is no step.
    CReceived none(CWireBytes().I32(-1).U8(1).U8(0).U16(0));
    tagCmdPageChange read;
    ASSERT_TRUE(read.SerializeFromArchive(none.Get()));
    EXPECT_FALSE(read.HasStep());
    EXPECT_EQ(none.Get().GetRemainSize(), 0u);
    // Seven bytes, one too few. The step 4 could be read in full, but a failed read must leave the
    // record at its initial 0.
    CReceived cut(CWireBytes().I32(4).U8(1).U16(0));
    tagCmdPageChange unread;
    EXPECT_FALSE(unread.SerializeFromArchive(cut.Get()));
    EXPECT_EQ(unread.nStepID, 0);
}

TEST_F(DocModelTest, ModelHelpers) {
    // Step 5 is entered twice with different blocks to show that the first, 20, is kept. Page 1
    // gets no steps, which makes its lookups differ: a page without steps answers an unknown step
    // with its image block, a page with steps answers 0.
    CDSPage* stepped = m_doc->GetPage(2);
    stepped->InsetStepInfo(5, 20);
    stepped->InsetStepInfo(5, 30);
    stepped->InsetStepInfo(6, 21);
    CDSDocment* other = m_manager.GetNewDoc();
    other->SetID(0x52);
    // One foreign page shares its id with a page of m_doc and the other does not. Setting the
    // first as current selects m_doc's own page 2; setting the second changes nothing.
    CDSPage* foreignSame = other->AddPage(2, 1, 1, 1, 0);
    CDSPage* foreignOnly = other->AddPage(9, 1, 1, 1, 0);
    // The gap at 2 is deliberate: the next number is one above the highest, 4, and does not fill
    // the gap. The 40 set on m_doc would give 41 if documents of other types were counted.
    for (unsigned param : {1u, 3u}) {
        CDSDocment* board = m_manager.GetNewDoc();
        board->SetDocType(DS_DOCTYPE_WHITEBOARD);
        board->SetDocParam(param);
    }
    m_doc->SetDocParam(40);  // not a whiteboard: its parameter is no number
    m_page->Insert(Annotation(qxnconf::ATN_OBJECT_LINE, 301, 7));
    // A child that is no annotation, with the id and user of the one after it.
    auto* plain = new CDSPage(nullptr);
    plain->SetID(302);
    m_page->Insert(plain);
    m_page->Insert(Annotation(qxnconf::ATN_OBJECT_POINTER, 302, 7));
    // Has nothing above it in the chain, so its calls have nowhere to go and must return 10001, or
    // null for the roster.
    CDSUpHandler endless;
    unsigned file = 0;

    struct Case {
        char const* name;
        std::function<long long()> run;
        // The cases run in table order on shared objects, so the order matters. The unknown
        // foreign page expects the page 2 chosen by the case before it, and the pointer must be
        // found before it is removed. Conditions count as 1 when true.
        long long expected;
    } const cases[] = {
        {"next whiteboard after 1 and 3", [&] { return m_manager.GetWBNameIndex(); }, 4},
        {"first whiteboard", [] { return CDSDocManager().GetWBNameIndex(); }, 1},
        {"block of a page without steps", [&] { return m_page->GetBlockIDbyStepID(7); }, 1},
        {"block of an unknown step", [&] { return stepped->GetBlockIDbyStepID(7); }, 0},
        {"block of step 0 is the image", [&] { return stepped->GetBlockIDbyStepID(0); }, 2},
        {"a step keeps its first block", [&] { return stepped->GetBlockIDbyStepID(5); }, 20},
        {"page found by a step block", [&] { return m_doc->GetPageByBlockID(21) == stepped; }, 1},
        {"no page for the none block", [&] { return m_doc->GetPageByBlockID(0xFFFFFFFFu) == nullptr; }, 1},
        {"another document's page of a known id",
         [&] {
             m_doc->SetCurrentPage(foreignSame);
             return m_doc->GetCurrentPageNo();
         },
         2},
        {"another document's page of an unknown id",
         [&] {
             m_doc->SetCurrentPage(foreignOnly);
             return m_doc->GetCurrentPageNo();
         },
         2},
        {"annotation found past a plain child",
         [&] { return dynamic_cast<qxnconf::CQXAntBase*>(m_page->FindByID(302, 7)) != nullptr; }, 1},
        {"no annotation of another user", [&] { return m_page->FindByID(302, 8) == nullptr; }, 1},
        {"pointers only removed",
         [&] {
             m_page->RemovePointByuserId(7);
             return m_page->FindByID(301, 7) != nullptr && m_page->FindByID(302, 7) == nullptr &&
                    m_page->FindByID(302) == plain;
         },
         1},
        {"chain without an end", [&] { return endless.AllocFileHandle(file, CRtString(), 1, 0); }, 10001},
        {"chain without an end sends", [&] { return endless.SendData(1, reinterpret_cast<unsigned char*>(&file)); },
         10001},
        {"chain without an end has no roster", [&] { return endless.GetDsRosterInfo() == nullptr; }, 1},
        {"a document is found by id", [&] { return m_manager.GetDocument(0x52) == other; }, 1},
    };
    for (Case const& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
    EXPECT_EQ(m_chain.m_commands, std::vector<std::string>{"8 81/1 ant 302"}) << "the pointer's removal was reported";
    // Removing the pointer is reported locally but not announced to the peers.
    EXPECT_TRUE(m_chain.m_sent.empty());
}

TEST_F(DocModelTest, RemovingAUsersAnnotationsReportsEachAndTellsThePeersWhenAsked) {
    m_page->Insert(Annotation(qxnconf::ATN_OBJECT_LINE, 301, 7));
    m_page->Insert(Annotation(qxnconf::ATN_OBJECT_RECT, 302, 8));
    m_page->Insert(Annotation(qxnconf::ATN_OBJECT_POINTER, 303, 7));
    // With false the removal stays local: one report for each annotation of user 7, in the order
    // of insertion, and no message. User 8's rectangle remains.
    m_page->RemoveAntByUserID(7, false);
    EXPECT_EQ(m_chain.m_commands, (std::vector<std::string>{"8 81/1 ant 301", "8 81/1 ant 303"}));
    EXPECT_TRUE(m_chain.m_sent.empty());
    EXPECT_EQ(m_page->GetCompostorCount(), 1u);

    m_page->RemoveAntByUserID(8, true);
    // Action 3 removes one user's annotations. The seven-byte head, the action byte and six words
    // give the 32 bytes checked below.
    CWireBytes const removeMine = DsHead(24).U8(3).U32(1).U32(0x51).U32(0).U32(8).U32(0).U32(1);
    ASSERT_EQ(m_chain.m_sent.size(), 1u);
    EXPECT_EQ(m_chain.m_sent[0], removeMine.Get()) << "the user named, not the own node";
    EXPECT_EQ(m_chain.m_sent[0].size(), 32u);
    EXPECT_EQ(m_page->GetCompostorCount(), 0u);

    m_page->Insert(Annotation(qxnconf::ATN_OBJECT_LINE, 304, 7));
    // Inserting alone reports nothing, as the exact list above shows; this call is what brings an
    // existing annotation to the interface.
    m_page->PushPageAllObjectsToUI();
    EXPECT_EQ(m_chain.m_commands.back(), "7 81/1 ant 304");
}

TEST_F(DocModelTest, RemoveAllIsAnnouncedUnderTheOwnNode) {
    // Action 7 takes the node id given to the manager in the fixture, while action 3 takes the id
    // passed to it.
    m_page->SendRemoveAllAnnotation();
    m_page->SendRemoveMyAnnotation(0x00400100);
    ASSERT_EQ(m_chain.m_sent.size(), 2u);
    EXPECT_EQ(m_chain.m_sent[0], DsHead(24).U8(7).U32(1).U32(0x51).U32(0).U32(kOwnNode).U32(0).U32(1).Get());
    EXPECT_EQ(m_chain.m_sent[1], DsHead(24).U8(3).U32(1).U32(0x51).U32(0).U32(0x00400100).U32(0).U32(1).Get());

    CDSPage orphan(nullptr);
    orphan.SendRemoveAllAnnotation();
    EXPECT_EQ(m_chain.m_sent.size(), 2u) << "a page without document sends nothing";
}

TEST_F(DocModelTest, VirtualDocumentMadeHereIsAnnounced) {
    // The recorder hands out 0x51, the id m_doc already has. Because the virtual document is kept
    // apart from the list, looking up 0x51 must still find m_doc.
    CDSDocment* virtualDoc = m_manager.CreateVirtualDoc();
    ASSERT_NE(virtualDoc, nullptr);
    ASSERT_EQ(m_chain.m_sent.size(), 1u);
    std::string const golden = DsHead(40, kOwnNode)
                                   .U8(1)
                                   .U32(0x51)
                                   .U32(0)
                                   .U32(0)
                                   .U32(0)
                                   .U32(0)
                                   .I32(10)
                                   .I32(7)
                                   .Raw("Virtual");
    EXPECT_EQ(m_chain.m_sent[0], golden);
    // 7 bytes of head, 1 of action, five words, the type, the title's length and its 7 characters:
    // 7+1+20+4+4+7 = 43.
    EXPECT_EQ(m_chain.m_sent[0].size(), 43u);
    EXPECT_EQ(m_manager.GetDocument(0x51), m_doc) << "the virtual document is not in the list";
    EXPECT_EQ(virtualDoc->GetDocType(), static_cast<unsigned>(DS_DOCTYPE_VIRTUAL));
    EXPECT_EQ(virtualDoc->GetOwerUserNodeID(), kOwnNode);
    ASSERT_NE(virtualDoc->GetCurrentPage(), nullptr);
    EXPECT_EQ(virtualDoc->GetCurrentPage()->GetID(), 1u);
    EXPECT_EQ(virtualDoc->GetCurrentPage()->GetImgBlockID(), 1u);

    // There is at most one virtual document: once it exists, an announcement with another id
    // neither replaces nor renumbers it, and nothing is sent.
    m_manager.OnCreateVirtualDoc(0x99);
    EXPECT_EQ(m_manager.GetVirtualDoc(), virtualDoc);
    EXPECT_EQ(virtualDoc->GetID(), 0x51u) << "another id is ignored";
    EXPECT_EQ(m_chain.m_sent.size(), 1u);
}

TEST_F(DocModelTest, VirtualDocumentAnnouncedByAPeerSendsNothing) {
    // The id comes from the peer, so none is allocated here, and announcing the document again
    // would only echo the message.
    CDSDocment* virtualDoc = m_manager.OnCreateVirtualDoc(0x77);
    ASSERT_NE(virtualDoc, nullptr);
    EXPECT_EQ(virtualDoc->GetID(), 0x77u);
    EXPECT_EQ(virtualDoc->GetDocTitle(), "Virtual");
    EXPECT_NE(virtualDoc->GetCurrentPage(), nullptr);
    EXPECT_TRUE(m_chain.m_sent.empty());
    // The first announcement wins, just as a document made here does.
    m_manager.OnCreateVirtualDoc(0x78);
    EXPECT_EQ(m_manager.GetVirtualDoc()->GetID(), 0x77u);
}

TEST_F(DocModelTest, NoVirtualDocumentWithoutAFileHandle) {
    // A document's id comes from the file handle allocated through the chain. If that fails, the
    // id is 0, no document is made and nothing is announced.
    m_chain.m_allocResult = 10015;
    EXPECT_EQ(m_manager.CreateVirtualDoc(), nullptr);
    EXPECT_EQ(m_manager.ObtainNewDocID(), 0u);
    EXPECT_TRUE(m_chain.m_sent.empty());
}
