/*
 * Feeds hand-built and recorded wire messages to a client's session sink and checks what the
 * document manager behind it reports, keeps and fetches. The helpers spell out the message bytes;
 * Deliver passes them in as if the presenter A had sent them and pumps the meeting. The tests then
 * read the sink's text reports, the session's call log and the model. These outlive a delivery, so
 * a test clears the reports before a step it wants to judge alone. The last test wraps messages A
 * really sent as history and replays them to a client that joins afterwards. Reports print ids in
 * decimal, so document 0x51 appears as 81.
 */
#include "DSDocManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AtnPackager.h"
#include "AtnTestData.h"
#include "DSCmd.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "DsIDObject.h"
#include "DsMeeting.h"
#include "PduWire.h"
#include "ReceivedArchive.h"

namespace {

using rttest::CDsMeeting;
using rttest::CWireBytes;

const unsigned kNodeA = 0x00300100;
const unsigned kNodeR = 0x00400100;
const unsigned kNodeC = 0x00700100;

// Seven bytes open a message: the byte 2, the 16-bit type and a 32-bit word. The type lies low
// byte first at offsets 1 and 2, where History reads it back.
CWireBytes Head(unsigned aType, unsigned aWord = 0) { return CWireBytes().U8(2).U16(aType).U32(aWord); }

// The title is preceded by its length and has no terminator, so the length word is taken from the
// string itself.
std::string NewDoc(unsigned aDoc, std::string const& aTitle, int aType = 3, unsigned aOwner = kNodeA) {
    return Head(40, aOwner).U8(1).U32(aDoc).U32(0).U32(1).U32(0).U32(0).I32(aType).I32(static_cast<int>(aTitle.size()))
        .Raw(aTitle);
}

// The page's ids and size go out twice: as message fields and again in the information record
// behind them. That record is seven words of 4 bytes, hence the 28 in front of it; adding a word
// to it means changing that number too.
std::string NewPage(unsigned aDoc, unsigned aPage, unsigned aBlock, unsigned aDevice = 7) {
    std::string info = CWireBytes().U32(aPage).U32(aBlock).U32(2000).U32(1000).U32(0).U32(aDevice).U32(0xFFFFFFFFu);
    return Head(41).U8(1).U32(aPage).U32(aBlock).U32(aDoc).U32(2000).U32(1000).U32(0).U32(0).U32(0).U32(0).U32(28).Raw(
        info);
}

std::string Sync(unsigned char aAction, unsigned aDoc, unsigned aPage, int aRotation, int aZoom, unsigned aX,
                 unsigned aY) {
    return Head(43).U8(aAction).U32(aDoc).U32(aPage).I32(aRotation).I32(aZoom).U32(aX).U32(aY).U32(2).U32(0).U32(0)
        .U32(0).U32(0);
}

// Compares whole names, so a call is counted only if its logged text is exactly aName.
size_t Count(std::vector<std::string> const& aCalls, char const* aName) {
    return static_cast<size_t>(std::count(aCalls.begin(), aCalls.end(), aName));
}

// A receiving attendee R; messages from A are delivered to it as the session would.
class ReceiveTest : public ::testing::Test {
protected:
    // Join needs a finished meeting, and members are built in the order they are declared, so
    // m_meeting must stay above m_r. A gets a roster entry but no client; its messages come from
    // Deliver.
    ReceiveTest() : m_r(m_meeting.Join(kNodeR, CDsMeeting::ROLE_ATTENDEE)) {
        m_meeting.Roster().UpdateCOrvoRosterInfo(CDsMeeting::Roster(kNodeA, CDsMeeting::ROLE_PRESENTER),
                                                 UPDATE_ROSTER_INFO_ADD);
    }
    // The bytes are taken by value because the sink wants a writable pointer. Without aTo the
    // message goes to R. The meeting is pumped before returning, so a test can check the outcome
    // straight after the call.
    void Deliver(std::string aBytes, CDsMeeting::Client* aTo = nullptr) {
        CDsMeeting::Client& to = aTo ? *aTo : m_r;
        to.session->m_pSink->OnReceiveData(COrvoSID(kNodeA), m_meeting.Bus().AllChannel(), DATA_PRIORITY_URGENT, 1,
                                           static_cast<unsigned>(aBytes.size()),
                                           reinterpret_cast<unsigned char*>(&aBytes[0]), 0);
        m_meeting.Pump();
    }
    std::vector<std::string>& Reports() { return m_r.sink.m_commands; }

    CDsMeeting m_meeting;
    CDsMeeting::Client& m_r;
};

}  // namespace

TEST_F(ReceiveTest, DocumentsThatCannotBeShownOrAreKnownAreNotReported) {
    // The refusal ignores case and is not tied to the end of the title: ".EMF" at the end and
    // ".emf" in the middle of "slides.emf.pdf" both keep the document out of the model.
    Deliver(NewDoc(0x51, "slides.EMF"));
    Deliver(NewDoc(0x52, "slides.emf.pdf"));
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(m_r.Model().GetCompostorCount(), 0u);
    Deliver(NewDoc(0x53, "report.pdf"));
    ASSERT_EQ(Reports().size(), 1u);
    // A second announcement of id 0x53 is neither reported nor allowed to replace the title.
    Deliver(NewDoc(0x53, "again.pdf"));
    EXPECT_EQ(Reports().size(), 1u);
    EXPECT_EQ(m_r.Model().GetDocument(0x53)->GetDocTitle(), "report.pdf");
}

TEST_F(ReceiveTest, PagesAreFetchedOnlyWhereTheyAreShown) {
    Deliver(NewDoc(0x51, "shown.pdf"));
    Deliver(NewDoc(0x52, "other.pdf"));
    ASSERT_EQ(m_r.Model().GetCurrentDoc(), m_r.Model().GetDocument(0x51)) << "the first stays current";
    Deliver(NewPage(0x51, 1, 1));
    EXPECT_EQ(Count(m_r.session->m_calls, "RetrieveShareData"), 1u);
    Deliver(NewPage(0x52, 2, 2));
    Deliver(NewPage(0x52, 1, 1));
    EXPECT_EQ(Count(m_r.session->m_calls, "RetrieveShareData"), 1u) << "a document not shown is not fetched";
    // Device 8 shares no bit with the 7 used for the other pages (4+2+1). Such a page is not even
    // added to the model.
    Deliver(NewPage(0x51, 3, 3, 8));
    EXPECT_EQ(m_r.Model().GetDocument(0x51)->GetPage(3), nullptr) << "a page for no shown device";

    Reports().clear();
    // Page 1 is already on view and its block has been asked for, so the sync repeats report 4
    // without a second fetch.
    Deliver(Sync(4, 0x51, 1, 0, 0, 0, 0));
    EXPECT_EQ(Reports(), std::vector<std::string>{"4 81/1"}) << "the view shown";
    EXPECT_EQ(Count(m_r.session->m_calls, "RetrieveShareData"), 1u);
    Reports().clear();
    // Page, angle, position and zoom are reported in this order. The position is converted on the
    // way: 500,100 arrives and 2500,1000 is reported. The extra parentheses around the expected
    // list keep the preprocessor from splitting the macro's arguments at its commas.
    Deliver(Sync(5, 0x51, 1, 90, 3, 500, 100));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"4 81/1", "12 81/1 angle 90", "14 81/1 at 2500,1000",
                                                   "13 81/1 zoom 3"}));
}

TEST_F(ReceiveTest, ABlockOfAnUnknownKindIsNotReported) {
    Deliver(NewDoc(0x51, "shown.pdf"));
    CDsWmfObject wmf(reinterpret_cast<unsigned char const*>("wmf"), 3);
    CEMMemArchive image(64);
    wmf.SerializeToArchive(image);
    // The block is stored before the page is announced, because the announcement starts the fetch.
    // Otherwise a missing picture report would say nothing about the picture's kind.
    m_meeting.Bus().Store().Store(0x51, 1, rttest::ArchiveBytes(image));
    Reports().clear();
    Deliver(NewPage(0x51, 1, 1));
    EXPECT_EQ(Reports(), std::vector<std::string>{"2 81/1 2000x1000"});
    CDsJpegObject jpeg;
    jpeg.SetJpegBits(reinterpret_cast<unsigned char const*>("jpg"), 3);
    CEMMemArchive jpegImage(64);
    jpeg.SerializeToArchive(jpegImage);
    m_meeting.Bus().Store().Store(0x51, 2, rttest::ArchiveBytes(jpegImage));
    // Type 41 with action 4 turns to a page. The last word is the length of the data behind it,
    // here 0, so no step record follows.
    Deliver(Head(41).U8(4).U32(2).U32(0).U32(0x51).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0));
    Deliver(NewPage(0x51, 2, 2));
    Deliver(Head(41).U8(4).U32(2).U32(0).U32(0x51).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0));
    // The counterpart to the WMF block: a JPEG taken through the same store does end in report 10,
    // so the silence above comes from the kind.
    EXPECT_EQ(Reports().back(), "10 81/2 kind 5 data jpg");
}

TEST_F(ReceiveTest, LengthsBeyondTheMessageAreDropped) {
    Deliver(NewDoc(0x51, "shown.pdf"));
    Deliver(NewPage(0x51, 1, 1));
    Reports().clear();
    // An NDF carrier announcing more than follows it.
    std::string const removeAll = CWireBytes().U8(1).U16(150).U32(0x51).U16(1).U8(2).U32(0).U32(0).U8(0);
    // The carrier is 19 bytes long (1+2+4+2+1+4+4+1) but 20 are announced.
    Deliver(Head(44).U32(static_cast<unsigned>(removeAll.size()) + 1).Raw(removeAll));
    // The same whole: every annotation of the page goes, reported.
    Deliver(Head(44).U32(static_cast<unsigned>(removeAll.size())).Raw(removeAll));
    // Both deliveries carry the same removal, so acting on the short one as well would have left
    // two entries here.
    EXPECT_EQ(Reports(), std::vector<std::string>{"11 81/1"});
    Reports().clear();
    // An encrypted history entry longer than the history.
    m_meeting.Bus().SetSecurity(true);
    // The entry has 32 bytes before its data and claims 1000 bytes of data, of which 4 follow. The
    // history around it states its own length correctly, 36, so only the inner length is wrong.
    std::string entry = Head(24).U8(1).U32(1).U32(0x51).U32(9).U32(kNodeA).U32(161).U32(1000).Raw("abcd");
    Deliver(Head(21).U8(2).U8(0).U32(0).U32(0).U32(static_cast<unsigned>(entry.size())).Raw(entry));
    EXPECT_EQ(m_r.Model().GetDocument(0x51)->GetPage(1)->GetCompostorCount(), 0u);
    // A live encrypted annotation longer than the scratch buffer.
    std::string huge = Head(24).U8(1).U32(1).U32(0x51).U32(9).U32(kNodeA).U32(161).U32(0).Get() +
                       std::string(CDSDocManager::SCRATCH_SIZE + 1, 'x');
    // The data is one byte over SCRATCH_SIZE. The reports were last cleared before the history
    // message, so the check below covers both encrypted messages.
    Deliver(huge);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ReceiveTest, AStepOfAPageIsShownWithItsImage) {
    Deliver(NewDoc(0x51, "slides.ppt"));
    Deliver(NewPage(0x51, 1, 1));
    CDsJpegObject jpeg;
    jpeg.SetJpegBits(reinterpret_cast<unsigned char const*>("step"), 4);
    CEMMemArchive image(64);
    jpeg.SerializeToArchive(image);
    m_meeting.Bus().Store().Store(0x51, 20, rttest::ArchiveBytes(image));
    Reports().clear();
    // For action 8 the word that elsewhere holds the annotation's id holds the step, 5, and the
    // last word holds the block with its image, 20.
    Deliver(Head(24).U8(8).U32(1).U32(0x51).U32(5).U32(kNodeA).U32(0).U32(20));
    EXPECT_EQ(Reports(), std::vector<std::string>{"16 81/1 step 5"});
    EXPECT_EQ(m_r.Model().GetDocument(0x51)->GetPage(1)->GetBlockIDbyStepID(5), 20u);
    Reports().clear();
    std::string const step5 = CWireBytes().I32(5).U8(0).U8(0).U16(0);
    // The same page turn as without steps, but with the length word set to 8 and a step record of
    // that size behind it.
    Deliver(Head(41).U8(4).U32(1).U32(0).U32(0x51).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(8).Raw(step5));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"17 81/1 step 5", "18 81/1 step 5 data step"}));
    Reports().clear();
    std::string const noStep = CWireBytes().I32(-1).U8(0).U8(0).U16(0);
    Deliver(Head(41).U8(4).U32(1).U32(0).U32(0x51).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(8).Raw(noStep));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"4 81/1", "18 81/1 step 5 data step"}))
        << "a negative step keeps the step shown";
}

namespace {

// What A sent, as the server keeps it for a client that enrols later.
std::string History(rttest::CFakeSession const& aFrom, unsigned char aKind, std::vector<int> const& aTypes) {
    std::string data;
    for (auto const& sent : aFrom.m_sent) {
        // The casts to unsigned char come first because plain char may be signed, and a byte of
        // 128 or more would then turn the whole type negative.
        int type = static_cast<unsigned char>(sent.m_bytes[1]) | static_cast<unsigned char>(sent.m_bytes[2]) << 8;
        if (std::find(aTypes.begin(), aTypes.end(), type) != aTypes.end()) data += sent.m_bytes;
    }
    // The chosen messages are joined whole, heads included and in sending order, and the length
    // word covers them together.
    return Head(21).U8(aKind).U8(0).U32(0).U32(0).U32(static_cast<unsigned>(data.size())).Raw(data);
}

// The parameter is handed to the meeting's constructor, so the replay runs once with false and
// once with true.
class HistoryTest : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(HistoryTest, ALateClientReplaysWhatWasShared) {
    CDsMeeting meeting(GetParam());
    CDsMeeting::Client& a = meeting.Join(kNodeA, CDsMeeting::ROLE_PRESENTER);
    CDSCmdNewDoc doc(true);
    doc.Init(0, "report.pdf", 2, 0);
    unsigned id = static_cast<unsigned>(a.Send(doc));
    std::string bytes = "jpg";
    for (unsigned page = 1; page <= 2; ++page) {
        CDSCmdNewPage newPage;
        newPage.Init(id, page, 2000, 1000);
        a.Send(newPage);
        CDSCmdPageData data;
        data.Init(id, page, 3, reinterpret_cast<unsigned char*>(&bytes[0]), 2000, 1000);
        data.SetPictureType(DS_PICTURE_JPEG);
        a.Send(data);
    }
    std::vector<unsigned> drawn;
    for (auto const& sample : atntest::AnnotationCases()) {
        if (sample.type == qxnconf::ATN_OBJECT_COUSTOM) continue;
        atntest::AtnPtr annotation(sample.make());
        CDSCmdNewAnt command;
        command.Init(id, 2, annotation.get());
        a.Send(command);
        drawn.push_back(annotation->GetAtnObjectID());
    }
    meeting.Pump();

    CDsMeeting::Client& c = meeting.Join(kNodeC, CDsMeeting::ROLE_ATTENDEE);
    // Joining may already have produced reports; dropping them leaves only what the replay causes.
    c.sink.m_commands.clear();
    // Documents and pages go first so that the annotations find their page. The loop copies each
    // message because elements of an initializer list are const and the sink wants a writable
    // pointer.
    for (std::string message : {History(*a.session, 1, {40, 41}), History(*a.session, 2, {24})}) {
        c.session->m_pSink->OnReceiveData(COrvoSID(0x01000000), meeting.Bus().AllChannel(), DATA_PRIORITY_URGENT, 1,
                                          static_cast<unsigned>(message.size()),
                                          reinterpret_cast<unsigned char*>(&message[0]), 0);
    }
    // The annotations do reach the model, as the checks below show, yet none of them is reported
    // here.
    EXPECT_EQ(c.sink.m_commands, (std::vector<std::string>{"1 doc " + std::to_string(id) + " \"report.pdf\" owner " +
                                                               std::to_string(kNodeA) + " type 3",
                                                           "2 " + std::to_string(id) + "/1 2000x1000",
                                                           "2 " + std::to_string(id) + "/2 2000x1000"}))
        << "no view change, no annotation before its image";
    CDSDocment* cDoc = c.Model().GetDocument(id);
    ASSERT_NE(cDoc, nullptr);
    EXPECT_EQ(cDoc->GetDocInServerStatus(), 1u);
    EXPECT_EQ(cDoc->GetPage(1)->GetPageDataFlag(), 1u);
    CDSPage* aPage = a.Model().GetDocument(id)->GetPage(2);
    CDSPage* cPage = cDoc->GetPage(2);
    // Equal counts rule out extra children on the replayed page; the loop then rules out missing
    // or altered annotations.
    ASSERT_EQ(cPage->GetCompostorCount(), aPage->GetCompostorCount());
    for (unsigned annotation : drawn) {
        auto* kept = dynamic_cast<qxnconf::CQXAntBase*>(aPage->FindByID(annotation));
        auto* replayed = dynamic_cast<qxnconf::CQXAntBase*>(cPage->FindByID(annotation));
        ASSERT_NE(replayed, nullptr) << annotation;
        atntest::ExpectSameAnnotation(*kept, *replayed, false);
        EXPECT_EQ(replayed->GetID(), annotation);
    }
    // Rebuilding both pages from history must not ask for their images.
    EXPECT_EQ(Count(c.session->m_calls, "RetrieveShareData"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Security, HistoryTest, ::testing::Bool());
