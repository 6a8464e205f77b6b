/*
 * Drives the document-sharing model through whole clients joined to a fake meeting. A test sends a
 * command from one client, inspects the messages its session recorded, then calls Pump to deliver
 * them and inspects the other client's model and the commands its sink received. The order
 * matters: before Pump only the sender has changed. SharingTest holds a presenter and an attendee,
 * AnnotationTest adds a table of annotation kinds to it, and RemovalScene builds its own meeting
 * with a host for the removal rules.
 */
#include "DSDocManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AnnotationMgr.h"
#include "AtnPackager.h"
#include "AtnTestData.h"
#include "DSCmd.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "DsMeeting.h"
#include "PduWire.h"
#include "QXAntMultiPoints.h"

namespace {

using rttest::CDsMeeting;
using rttest::CWireBytes;

const unsigned kNodeA = 0x00300100;
const unsigned kNodeB = 0x00400100;
const unsigned kNodeH = 0x00500100;
// Ten bytes long, which the literal length in RemovalScene relies on. Upload appends the page
// number, so the image of page 2 reads 01234567892 and can be told from that of page 1.
std::string const kJpeg = "0123456789";

// The document-sharing types of what a session sent, in order.
std::vector<int> Types(rttest::CFakeSession const& aSession) {
    std::vector<int> types;
    for (auto const& sent : aSession.m_sent) {
        // The type is a 16-bit number in bytes 1 and 2, low byte first, so 0x28 0x00 gives 40. The
        // casts keep a byte above 127 from turning negative, and a message too short to hold a
        // type gives -1 instead of a read past its end.
        types.push_back(sent.m_bytes.size() >= 3 ? static_cast<unsigned char>(sent.m_bytes[1]) |
                                                     static_cast<unsigned char>(sent.m_bytes[2]) << 8
                                               : -1);
    }
    return types;
}

std::string Id(unsigned aValue) { return std::to_string(aValue); }

// A presenter A and an attendee B; A shares a document of two pages whose first page has an image.
class SharingTest : public ::testing::Test {
protected:
    explicit SharingTest(bool aSecurity = false)
        : m_meeting(aSecurity), m_a(m_meeting.Join(kNodeA, CDsMeeting::ROLE_PRESENTER)),
          m_b(m_meeting.Join(kNodeB, CDsMeeting::ROLE_ATTENDEE)) {}

    // Sends the document, then each page followed by its image, since a page is announced only
    // once its image is there. The final Pump brings the peer up to date, so a test that calls
    // Clear afterwards sees just its own traffic.
    unsigned Share(char const* aTitle = "report.pdf", int aPages = 2) {
        CDSCmdNewDoc doc(true);
        doc.Init(0, aTitle, aPages, 0);
        // A positive result is the id given to the new document; the pages need it, so the
        // document has to go first.
        int id = m_a.Send(doc);
        EXPECT_GT(id, 0);
        for (int page = 1; page <= aPages; ++page) {
            CDSCmdNewPage newPage;
            newPage.Init(static_cast<unsigned>(id), static_cast<unsigned>(page), 2000, 1000);
            m_a.Send(newPage);
            Upload(static_cast<unsigned>(id), static_cast<unsigned>(page), DS_SUPPORT_DEVICE_DEFAULT);
        }
        m_meeting.Pump();
        return static_cast<unsigned>(id);
    }
    void Upload(unsigned aDoc, unsigned aPage, int aDevice) {
        // The command is given a pointer into this local string, which lives until Send has
        // returned. For page 1 the length is 11, the ten bytes of kJpeg and the digit.
        std::string bytes = kJpeg + Id(aPage);
        CDSCmdPageData data;
        data.Init(aDoc, aPage, static_cast<unsigned>(bytes.size()), reinterpret_cast<unsigned char*>(&bytes[0]), 2000,
                  1000);
        data.SetPictureType(DS_PICTURE_JPEG);
        data.SetSupportDevice(aDevice);
        m_a.Send(data);
    }
    // Empties the records of both clients but leaves their models alone, so documents and pages
    // shared earlier remain.
    void Clear() {
        m_a.sink.m_commands.clear();
        m_b.sink.m_commands.clear();
        m_a.session->m_sent.clear();
        m_b.session->m_sent.clear();
    }
    // Gives null when the client does not have the document, so a test can check for a page before
    // its document is known to exist.
    CDSPage* PageOf(CDsMeeting::Client const& aClient, unsigned aDoc, unsigned aPage) {
        CDSDocment* doc = aClient.Model().GetDocument(aDoc);
        return doc ? doc->GetPage(aPage) : nullptr;
    }

    // Must stay declared ahead of the two references: members are initialised in this order, and
    // both references come from Join on this object.
    CDsMeeting m_meeting;
    CDsMeeting::Client& m_a;
    CDsMeeting::Client& m_b;
};

}  // namespace

TEST_F(SharingTest, ADocumentWithItsPagesReachesThePeer) {
    CDSCmdNewDoc doc(true);
    doc.Init(0, "report.pdf", 2, 0);
    int id = m_a.Send(doc);
    ASSERT_GT(id, 0);
    // Send writes the new id and the owner's node back into the command, so the caller's object
    // changes.
    EXPECT_EQ(doc.GetDocID(), static_cast<unsigned>(id));
    EXPECT_EQ(doc.GetOwnerNodeID(), kNodeA);
    CDSCmdNewPage page;
    page.Init(static_cast<unsigned>(id), 1, 2000, 1000);
    EXPECT_EQ(m_a.Send(page), 0);
    EXPECT_EQ(Types(*m_a.session), std::vector<int>{40}) << "a page goes out with its image";
    // The image block number is assigned when the page is created, before any image is uploaded: 1
    // for the first page and 2 for the second.
    EXPECT_EQ(PageOf(m_a, static_cast<unsigned>(id), 1)->GetImgBlockID(), 1u);
    Upload(static_cast<unsigned>(id), 1, DS_SUPPORT_DEVICE_DEFAULT);
    EXPECT_EQ(Types(*m_a.session), (std::vector<int>{40, 41, 43})) << "the presenter's page 1 brings the view";
    m_meeting.Pump();
    std::string const docs = Id(static_cast<unsigned>(id));
    EXPECT_EQ(m_b.sink.m_commands,
              (std::vector<std::string>{"1 doc " + docs + " \"report.pdf\" owner " + Id(kNodeA) + " type 3",
                                        "2 " + docs + "/1 2000x1000", "10 " + docs + "/1 kind 5 data 01234567891"}));

    page.Init(static_cast<unsigned>(id), 2, 2000, 1000);
    m_a.Send(page);
    EXPECT_EQ(PageOf(m_a, static_cast<unsigned>(id), 2)->GetImgBlockID(), 2u);
    Clear();
    // The device is still noted on the page, which then reports 3, but no message leaves. The
    // later upload for the default device is what announces page 2.
    Upload(static_cast<unsigned>(id), 2, 3);
    EXPECT_TRUE(m_a.session->m_sent.empty()) << "device 3 is neither stored nor announced";
    EXPECT_EQ(PageOf(m_a, static_cast<unsigned>(id), 2)->GetPageDeviceSupport(), 3u);
    Upload(static_cast<unsigned>(id), 2, DS_SUPPORT_DEVICE_DEFAULT);
    EXPECT_EQ(Types(*m_a.session), std::vector<int>{41}) << "page 2 brings no view";
    m_meeting.Pump();
    EXPECT_EQ(m_b.sink.m_commands, std::vector<std::string>{"2 " + docs + "/2 2000x1000"})
        << "a page that is not shown is not fetched";
}

TEST_F(SharingTest, WhiteboardsAreNumberedAndTheirPagesAnnouncedAtOnce) {
    for (unsigned number = 1; number <= 3; ++number) {
        CDSCmdNewDoc board(true);
        board.SetDocType(DS_DOCTYPE_WHITEBOARD);
        board.Init(0, "board", 1, 0);
        unsigned id = static_cast<unsigned>(m_a.Send(board));
        // Whiteboards are counted from 1 in the order they are made, and the number travels to the
        // peer, where the same value is expected.
        EXPECT_EQ(m_a.Model().GetDocument(id)->GetDocParam(), number);
        CDSCmdNewPage page;
        page.SetDocType(DS_DOCTYPE_WHITEBOARD);
        page.Init(id, 1, 640, 480);
        m_a.Send(page);
        // A whiteboard page has no image to wait for, so its block number is 0 and it is announced
        // without an upload. That is why each round adds 40 and 41 straight away.
        EXPECT_EQ(PageOf(m_a, id, 1)->GetImgBlockID(), 0u);
        m_meeting.Pump();
        ASSERT_NE(m_b.Model().GetDocument(id), nullptr);
        EXPECT_EQ(m_b.Model().GetDocument(id)->GetDocParam(), number);
        ASSERT_NE(PageOf(m_b, id, 1), nullptr) << number;
        EXPECT_EQ(PageOf(m_b, id, 1)->GetPageDeviceSupport(), 7u);
    }
    EXPECT_EQ(Types(*m_a.session), (std::vector<int>{40, 41, 40, 41, 40, 41}));
}

namespace {

// Each kind picks the document, the page and the annotation for one run. The two long kinds are
// meant to stay with the sender, one because of encryption and one because of the slide format.
enum Kind { SHARED, SLIDES, NO_DOCUMENT, OTHER_PAGE, TOO_LONG_TO_ENCRYPT, TOO_LONG_TO_EMBED };

struct AnnotationCase {
    char const* name;
    Kind kind;
    bool security;
};

class AnnotationTest : public SharingTest, public ::testing::WithParamInterface<AnnotationCase> {
protected:
    AnnotationTest() : SharingTest(GetParam().security) {}
};

// Returns an object that the caller must own. The points all differ, so a lost or swapped point
// would show in a comparison.
qxnconf::CQXAntBase* LongPolyline(int aPoints) {
    auto* line = new qxnconf::CQXAntPolyline;
    for (int i = 0; i < aPoints; ++i) line->AddPoint({i, -i});
    return line;
}

}  // namespace

// One path serves all kinds: draw at A, look up the annotation in A's model, check the message,
// pump, then look it up in B's model by the same id. The long kinds leave after the check that
// nothing was sent, and a page that is not shown goes on to a switch that brings out the withheld
// report.
TEST_P(AnnotationTest, AnAnnotationReachesThePeerAsDrawn) {
    AnnotationCase const& c = GetParam();
    unsigned doc = Share();
    if (c.kind == SLIDES || c.kind == TOO_LONG_TO_EMBED) {
        // The type is changed directly in the models, which sends nothing, so B's copy has to be
        // changed by hand as well.
        m_a.Model().GetDocument(doc)->SetDocType(DS_DOCTYPE_PPT);
        m_b.Model().GetDocument(doc)->SetDocType(DS_DOCTYPE_PPT);
    }
    Clear();
    atntest::AtnPtr drawn;
    if (c.kind == TOO_LONG_TO_ENCRYPT) {
        // The length needed depends on the limit under test: 300000 points are used for the
        // encrypted case and 10000 for the slide case, which runs with security off.
        drawn.reset(LongPolyline(300000));
    } else if (c.kind == TOO_LONG_TO_EMBED) {
        drawn.reset(LongPolyline(10000));
    } else if (c.kind == NO_DOCUMENT) {
        // Relies on the last entry of the shared case list being of the custom type, and the
        // assertion stops the test if that list is reordered.
        drawn.reset(atntest::AnnotationCases().back().make());
        ASSERT_EQ(drawn->GetAtnType(), qxnconf::ATN_OBJECT_COUSTOM);
    } else {
        drawn.reset(atntest::AnnotationCases().front().make());
    }
    unsigned page = c.kind == OTHER_PAGE ? 2 : 1;
    CDSCmdNewAnt command;
    // Document id 0 places the annotation in the virtual document, which is fetched with
    // GetVirtualDoc instead of by id.
    command.Init(c.kind == NO_DOCUMENT ? 0 : doc, page, drawn.get());
    EXPECT_EQ(m_a.Send(command), 0);
    unsigned id = drawn->GetAtnObjectID();
    CDSDocment* aDoc = c.kind == NO_DOCUMENT ? m_a.Model().GetVirtualDoc() : m_a.Model().GetDocument(doc);
    ASSERT_NE(aDoc, nullptr);
    auto* kept = dynamic_cast<qxnconf::CQXAntBase*>(aDoc->GetPage(page)->FindByID(id));
    ASSERT_NE(kept, nullptr) << "A keeps its annotation";
    EXPECT_EQ(kept->GetUserID(), kNodeA);
    // Send returned 0 and A holds the annotation although nothing went out, so a result of 0 does
    // not prove that the peer will get it.
    if (c.kind == TOO_LONG_TO_ENCRYPT || c.kind == TOO_LONG_TO_EMBED) {
        EXPECT_TRUE(m_a.session->m_sent.empty()) << c.name;
        return;
    }
    std::vector<int> expected = {c.kind == SLIDES ? 44 : 24};
    // The virtual document is announced by the first annotation that uses it, so 40 comes before
    // 24. The other kinds use a document that Share has already announced.
    if (c.kind == NO_DOCUMENT) expected.insert(expected.begin(), 40);
    EXPECT_EQ(Types(*m_a.session), expected);
    if (c.kind == SHARED) {
        CRtString plain;
        CAtnPackager::AntBaseSerializeToData(plain, kept);
        std::string const& sent = m_a.session->m_sent.back().m_bytes;
        // The payload starts at byte 32 and has the same length encrypted or not. Bytes 28 to 31
        // hold the plain length when security is on and 0 when it is off, so the field also tells
        // the two forms apart.
        ASSERT_EQ(sent.size(), 32 + plain.size());
        // Compares two truth values: the payload must equal the plain bytes with security off and
        // must differ from them with security on.
        EXPECT_EQ(sent.substr(32) == plain, !c.security) << "encrypted only with security on";
        EXPECT_EQ(sent.substr(28, 4), CWireBytes().U32(c.security ? static_cast<unsigned>(plain.size()) : 0).Get());
    }
    m_meeting.Pump();
    CDSDocment* bDoc = c.kind == NO_DOCUMENT ? m_b.Model().GetVirtualDoc() : m_b.Model().GetDocument(doc);
    ASSERT_NE(bDoc, nullptr);
    EXPECT_EQ(bDoc->GetID(), aDoc->GetID());
    // B already holds the annotation here, even for a page it does not show. Only the report to
    // the sink waits for the page.
    auto* copy = dynamic_cast<qxnconf::CQXAntBase*>(bDoc->GetPage(page)->FindByID(id));
    ASSERT_NE(copy, nullptr);
    atntest::ExpectSameAnnotation(*kept, *copy, false);
    EXPECT_EQ(copy->GetID(), id);
    std::string const reported = "7 " + Id(aDoc->GetID()) + "/" + Id(page) + " ant " + Id(id);
    if (c.kind != OTHER_PAGE) {
        EXPECT_EQ(m_b.sink.m_commands, std::vector<std::string>{reported});
        return;
    }
    EXPECT_TRUE(m_b.sink.m_commands.empty()) << "a page not shown keeps its annotations";
    CDSCmdSwitchPage switchPage;
    switchPage.Init(doc, 2);
    m_a.Send(switchPage);
    m_meeting.Pump();
    // The switch is reported first and the annotation last, so the page is known to the sink
    // before anything is drawn on it.
    ASSERT_GE(m_b.sink.m_commands.size(), 2u);
    EXPECT_EQ(m_b.sink.m_commands[0], "4 " + Id(doc) + "/2");
    EXPECT_EQ(m_b.sink.m_commands.back(), reported) << "reported with its page's image";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AnnotationTest,
    ::testing::Values(AnnotationCase{"shared", SHARED, false}, AnnotationCase{"shared secure", SHARED, true},
                      AnnotationCase{"slides", SLIDES, false}, AnnotationCase{"no document", NO_DOCUMENT, false},
                      AnnotationCase{"other page", OTHER_PAGE, false},
                      AnnotationCase{"other page secure", OTHER_PAGE, true},
                      AnnotationCase{"too long to encrypt", TOO_LONG_TO_ENCRYPT, true},
                      AnnotationCase{"too long to embed", TOO_LONG_TO_EMBED, false}),
    [](::testing::TestParamInfo<AnnotationCase> const& aInfo) {
        // GoogleTest takes only letters, digits and underscores in a generated name, so "other
        // page secure" becomes other_page_secure.
        std::string name = aInfo.param.name;
        for (char& ch : name) ch = ch == ' ' ? '_' : ch;
        return name;
    });

namespace {

// A host, the presenter and an attendee; the presenter and the attendee each drew one line on the
// presenter's page.
struct RemovalScene {
    // The first Pump gives the attendee the page it is about to draw on, and the second spreads
    // both lines to all three clients. The sent records are emptied last, so what a test finds
    // there comes from the removal alone.
    RemovalScene()
        : h(meeting.Join(kNodeH, CDsMeeting::ROLE_HOST)),
          a(meeting.Join(kNodeA, CDsMeeting::ROLE_PRESENTER)),
          b(meeting.Join(kNodeB, CDsMeeting::ROLE_ATTENDEE)) {
        CDSCmdNewDoc newDoc(true);
        newDoc.Init(0, "doc", 1, 0);
        doc = static_cast<unsigned>(a.Send(newDoc));
        CDSCmdNewPage page;
        page.Init(doc, 1, 100, 100);
        a.Send(page);
        std::string bytes = kJpeg;
        CDSCmdPageData data;
        data.Init(doc, 1, 10, reinterpret_cast<unsigned char*>(&bytes[0]), 100, 100);
        data.SetPictureType(DS_PICTURE_JPEG);
        a.Send(data);
        meeting.Pump();
        ofA = Draw(a);
        ofB = Draw(b);
        meeting.Pump();
        for (auto* client : {&h, &a, &b}) client->session->m_sent.clear();
    }
    unsigned Draw(CDsMeeting::Client& aClient) {
        // Both clients draw the same shape, so the lines can be told apart only by id. The id is
        // read after Send and before the local object goes away.
        atntest::AtnPtr line(atntest::AnnotationCases().front().make());
        CDSCmdNewAnt command;
        command.Init(doc, 1, line.get());
        aClient.Send(command);
        return line->GetAtnObjectID();
    }
    bool Has(CDsMeeting::Client& aClient, unsigned aId) {
        // Needs the document and its page 1 to exist at the client, which the constructor has
        // ensured; neither pointer is checked.
        return aClient.Model().GetDocument(doc)->GetPage(1)->FindByID(aId) != nullptr;
    }

    // Comes first because the three references are initialised from it, and doc must be set before
    // Draw is called.
    CDsMeeting meeting;
    CDsMeeting::Client& h;
    CDsMeeting::Client& a;
    CDsMeeting::Client& b;
    unsigned doc = 0;
    unsigned ofA = 0;
    unsigned ofB = 0;
};

}  // namespace

TEST(DocumentRemoval, OnlyAHostRemovesWhatOthersDrew) {
    enum Actor { HOST, PRESENTER, ATTENDEE };
    enum Action { ONE, MINE, ALL };
    struct Case {
        char const* name;
        Actor actor;
        Action action;
        bool ofA;  // the target is A's line (else B's)
        bool removed;
    } const cases[] = {
        {"attendee removes the presenter's line", ATTENDEE, ONE, true, false},
        {"attendee removes the presenter's lines", ATTENDEE, MINE, true, false},
        {"attendee removes its own line", ATTENDEE, ONE, false, true},
        {"attendee removes its own lines", ATTENDEE, MINE, false, true},
        {"host removes the presenter's line", HOST, ONE, true, true},
        {"host removes the attendee's lines", HOST, MINE, false, true},
        {"presenter removes the attendee's line", PRESENTER, ONE, false, false},
        {"attendee removes every line", ATTENDEE, ALL, true, true},
    };
    for (Case const& c : cases) {
        // A removal changes every client's model, so each row needs a meeting of its own.
        RemovalScene scene;
        CDsMeeting::Client* actor = c.actor == HOST ? &scene.h : c.actor == PRESENTER ? &scene.a : &scene.b;
        unsigned target = c.ofA ? scene.ofA : scene.ofB;
        unsigned other = c.ofA ? scene.ofB : scene.ofA;
        if (c.action == ONE) {
            CDSCmdRemoveAnt command;
            command.Init(scene.doc, 1, target);
            actor->Send(command);
        } else if (c.action == MINE) {
            CDSCmdRemoveMyAnt command;
            // The node is that of the target's author, not of the actor, which is how the attendee
            // comes to ask for the presenter's lines.
            command.Init(scene.doc, 1, c.ofA ? kNodeA : kNodeB);
            actor->Send(command);
        } else {
            CDSCmdRemoveAllAnt command;
            command.Init(scene.doc, 1);
            actor->Send(command);
        }
        // A refused removal must leave no message at all. An allowed one sends a single message of
        // type 24, the same type that carries a drawn annotation.
        EXPECT_EQ(Types(*actor->session), c.removed ? std::vector<int>{24} : std::vector<int>{}) << c.name;
        scene.meeting.Pump();
        for (auto* client : {&scene.h, &scene.a, &scene.b}) {
            // The actor is included, so a refused removal must not take the line from its own
            // model either.
            EXPECT_EQ(scene.Has(*client, target), !c.removed) << c.name;
            EXPECT_EQ(scene.Has(*client, other), c.action != ALL) << c.name;
        }
    }
}

TEST_F(SharingTest, SwitchingAndClosingFollowThePresenter) {
    unsigned doc = Share();
    Clear();
    CDSCmdSwitchPage switchPage;
    switchPage.Init(doc, 1);
    EXPECT_EQ(m_a.Send(switchPage), 0);
    EXPECT_TRUE(m_a.session->m_sent.empty()) << "the page shown already";
    switchPage.Init(doc, 2);
    m_a.Send(switchPage);
    EXPECT_EQ(Types(*m_a.session), std::vector<int>{41});
    m_meeting.Pump();
    EXPECT_EQ(m_b.Model().GetDocument(doc)->GetCurrentPageNo(), 2);
    ASSERT_FALSE(m_b.sink.m_commands.empty());
    EXPECT_EQ(m_b.sink.m_commands.front(), "4 " + Id(doc) + "/2");
    // The image of page 2 was not fetched while page 1 was shown; the switch is what brings it,
    // after the report of the switch itself.
    EXPECT_EQ(m_b.sink.m_commands.back(), "10 " + Id(doc) + "/2 kind 5 data 01234567892");

    unsigned second = Share("second.pdf", 1);
    Clear();
    CDSCmdCloseDoc close;
    close.Init(second, doc);
    m_a.Send(close);
    EXPECT_EQ(m_a.Model().GetCurrentDoc(), m_a.Model().GetDocument(doc));
    // Bytes 8 to 15 hold two 32-bit ids, the closed document and then the one to show next.
    EXPECT_EQ(m_a.session->m_sent.back().m_bytes.substr(8, 8), CWireBytes().U32(second).U32(doc).Get());
    m_meeting.Pump();
    EXPECT_EQ(m_b.Model().GetDocument(second), nullptr);
    std::vector<std::string> const& told = m_b.sink.m_commands;
    // Searched for instead of compared with the whole list, because the sink may receive other
    // commands around the close.
    EXPECT_NE(std::find(told.begin(), told.end(), "6 doc " + Id(second) + " next " + Id(doc)), told.end());
    EXPECT_EQ(m_b.Model().GetCurrentDoc(), m_b.Model().GetDocument(doc));

    // A next id of 0 means that no document follows, so both sides end with no current document.
    close.Init(doc, 0);
    m_a.Send(close);
    EXPECT_EQ(m_a.Model().GetCurrentDoc(), nullptr);
    EXPECT_EQ(m_a.session->m_sent.back().m_bytes.substr(8, 8), CWireBytes().U32(doc).U32(0).Get());
    m_meeting.Pump();
    EXPECT_EQ(m_b.Model().GetCompostorCount(), 0u);
    EXPECT_EQ(m_b.Model().GetCurrentDoc(), nullptr);
}

TEST_F(SharingTest, ViewChangesGoToAllOrToTheRecordingNode) {
    unsigned doc = Share();
    Clear();
    CDSCmdMovePage move;
    move.Init(static_cast<int>(doc), 1, 2000, 1000, 500, 250);
    m_a.Send(move);
    ASSERT_EQ(m_a.session->m_sent.size(), 1u);
    // With sharing of the view off, the move is still sent, but to a default COrvoSID, and B hears
    // nothing of it.
    EXPECT_EQ(m_a.session->m_sent[0].m_dest, COrvoSID()) << "share-sync off and no recording client";
    m_meeting.Pump();
    EXPECT_TRUE(m_b.sink.m_commands.empty());

    CDSCmdSync sync;
    sync.Init(true);
    m_a.Send(sync);
    CDSCmdRotatePage rotate;
    rotate.Init(static_cast<int>(doc), 1, 2000, 1000, 90);
    m_a.Send(rotate);
    EXPECT_EQ(m_a.session->m_sent.back().m_dest, m_meeting.Bus().AllChannel());
    m_meeting.Pump();
    // The move made before the sync now reaches B too. 500 of 2000 and 250 of 1000 are both a
    // quarter, reported as 2500 on a scale of 10000.
    EXPECT_EQ(m_b.sink.m_commands, (std::vector<std::string>{"4 " + Id(doc) + "/1",
                                                               "12 " + Id(doc) + "/1 angle 90",
                                                               "14 " + Id(doc) + "/1 at 2500,2500"}));
    m_b.sink.m_commands.clear();
    // Only B's copy loses its size, so B's own page size takes part in the scaling. The move to
    // 700,300 is then reported as 0,0 instead of dividing by zero.
    PageOf(m_b, doc, 1)->SetPageSize(0, 0);
    move.Init(static_cast<int>(doc), 1, 2000, 1000, 700, 300);
    m_a.Send(move);
    m_meeting.Pump();
    EXPECT_EQ(m_b.sink.m_commands.back(), "14 " + Id(doc) + "/1 at 0,0") << "a page of size 0 has no scale";
}

TEST_F(SharingTest, TheComponentHandsTheModelOnlyItsCommands) {
    // Gives a base command any type number, for types such as 20 that have no class of their own
    // in this list.
    struct Typed : CDSCmdBase {
        explicit Typed(int aType) : CDSCmdBase(aType) {}
    };
    std::vector<std::unique_ptr<CDSCmdBase>> commands;
    commands.emplace_back(new CDSCmdBase);
    commands.emplace_back(new CDSCmdNewPage);
    commands.emplace_back(new CDSCmdSwitchDoc);
    commands.emplace_back(new CDSCmdSwitchPage);
    commands.emplace_back(new Typed(DSCMD_CLOSEPAGE));
    commands.emplace_back(new CDSCmdCloseDoc);
    commands.emplace_back(new CDSCmdNewAnt);
    commands.emplace_back(new CDSCmdRemoveAnt);
    commands.emplace_back(new CDSCmdRemoveMyAnt);
    commands.emplace_back(new CDSCmdPageData);
    commands.emplace_back(new CDSCmdRemoveAllAnt);
    commands.emplace_back(new CDSCmdRotatePage);
    commands.emplace_back(new CDSCmdZoomPage);
    commands.emplace_back(new CDSCmdMovePage);
    commands.emplace_back(new CDSCmdSync);
    commands.emplace_back(new CDSCmdNewPageStep);
    commands.emplace_back(new CDSCmdSwitchPageStep);
    commands.emplace_back(new CDSCmdPageStepData);
    commands.emplace_back(new CDSCmdCloudRecord);
    commands.emplace_back(new Typed(20));
    // Commands left as constructed are accepted with 0 yet must have no effect, so 0 does not mean
    // that something was done. A null pointer alone gets the error 10001.
    for (auto const& command : commands) EXPECT_EQ(m_a.facade->SendCommend(command.get()), 0) << command->GetCmdType();
    EXPECT_EQ(m_a.facade->SendCommend(nullptr), 10001);
    EXPECT_TRUE(m_a.session->m_sent.empty()) << "none of them names anything";
    EXPECT_TRUE(m_a.sink.m_commands.empty());
}
