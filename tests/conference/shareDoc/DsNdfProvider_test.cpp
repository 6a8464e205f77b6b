/*
 * Feeds hand-built NDF messages into a client's session sink, as if they had come off the wire,
 * and checks both the page model and the reports recorded by the application sink. NdfScene
 * prepares document 0x51 with page 1 and three annotations, and the messages address that page. In
 * the reports the document appears in decimal, so 0x51 on page 1 reads "81/1".
 */
#include "DsNdfProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnnotationMgr.h"
#include "AtnTestData.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "DsMeeting.h"
#include "PduWire.h"

namespace {

using rttest::CDsMeeting;
using rttest::CWireBytes;

const unsigned kUser = 0x00300100;
const unsigned kOther = 0x00600100;
const unsigned kPointer = 300;

// Seven bytes: a byte of 2, the 16-bit message type and a 32-bit word.
CWireBytes Head(unsigned aType, unsigned aWord = 0) { return CWireBytes().U8(2).U16(aType).U32(aWord); }

// An NDF message in its carrier.
std::string Carried(std::string const& aNdf) {
    // The length counts the NDF bytes only, not the seven-byte head or the length field itself.
    return Head(44).U32(static_cast<unsigned>(aNdf.size())).Raw(aNdf);
}

// Addresses document 0x51, page 1. The pointer flag outranks the object ID, user 0 means
// everything, and object 0 means all that the user has.
std::string Delete(unsigned aUser, unsigned aObject, unsigned char aPointer) {
    return Carried(CWireBytes().U8(1).U16(150).U32(0x51).U16(1).U8(2).U32(aUser).U32(aObject).U8(aPointer));
}

// A shown page holding a pointer and a line of one user and a line of another.
class NdfScene {
public:
    NdfScene() : m_r(m_meeting.Join(0x00400100, CDsMeeting::ROLE_ATTENDEE)) {
        CDSDocment* doc = m_r.Model().GetNewDoc();
        doc->SetID(0x51);
        doc->SetDocType(6);
        m_page = doc->AddPage(1, 2000, 1000, 1, 0);
        doc->SetCurrentPage(m_page);
        m_r.Model().SetCurrentDoc(doc);
        Add(qxnconf::ATN_OBJECT_POINTER, kPointer, kUser);
        Add(qxnconf::ATN_OBJECT_LINE, 301, kUser);
        Add(qxnconf::ATN_OBJECT_LINE, 302, kOther);
    }
    // The same number serves as object ID and model ID, so Left can look annotations up by the
    // number that the messages and reports use.
    void Add(unsigned aType, unsigned aId, unsigned aUser) {
        qxnconf::CQXAntBase* annotation = CAnnotationMgr::CreateAnnotation(aType);
        annotation->SetAtnObjectID(aId);
        annotation->SetUserID(aUser);
        annotation->SetID(aId);
        m_page->Insert(annotation);
    }
    // Taken by value because the sink wants a writable buffer; the copy lives until the call
    // returns.
    void Deliver(std::string aBytes) {
        m_r.session->m_pSink->OnReceiveData(COrvoSID(kUser), COrvoSID(), DATA_PRIORITY_URGENT, 1,
                                            static_cast<unsigned>(aBytes.size()),
                                            reinterpret_cast<unsigned char*>(&aBytes[0]), 0);
    }
    // Probes a fixed list of IDs in this order, so expected vectors must follow it, and an
    // annotation with another ID would go unnoticed.
    std::vector<unsigned> Left() const {
        std::vector<unsigned> ids;
        for (unsigned id : {kPointer, 301u, 302u, 401u, 402u})
            if (m_page->FindByID(id)) ids.push_back(id);
        return ids;
    }

    // Must stay declared before m_r: members are initialised in declaration order, and m_r is
    // bound to what m_meeting.Join returns.
    CDsMeeting m_meeting;
    CDsMeeting::Client& m_r;
    CDSPage* m_page = nullptr;
};

class NdfProviderTest : public ::testing::Test, public NdfScene {};

}  // namespace

TEST(DsNdfProviderTable, DeletesByPointerFlagUserAndObject) {
    struct Case {
        char const* name;
        std::string message;
        std::vector<unsigned> left;
        std::vector<std::string> reports;
    } const cases[] = {
        {"the user's pointers", Delete(kUser, 301, 1), {301, 302}, {"8 81/1 ant 300"}},
        {"everything, for user 0", Delete(0, 301, 0), {}, {"11 81/1"}},
        {"one by object id", Delete(kUser, 301, 0), {kPointer, 302}, {"8 81/1 ant 301"}},
        {"a missing object", Delete(kUser, 999, 0), {kPointer, 301, 302}, {}},
        {"all of a user", Delete(kUser, 0, 0), {302}, {"9 81/1 user " + std::to_string(kUser), "8 81/1 ant 300", "8 81/1 ant 301"}},
        {"another document", Carried(CWireBytes().U8(1).U16(150).U32(0x52).U16(1).U8(2).U32(0).U32(0).U8(0)),
         {kPointer, 301, 302}, {}},
    };
    for (Case const& c : cases) {
        // A new scene for each row, since a delete changes the page and the recorder keeps earlier
        // reports.
        NdfScene fixture;
        fixture.Deliver(c.message);
        EXPECT_EQ(fixture.Left(), c.left) << c.name;
        EXPECT_EQ(fixture.m_r.sink.m_commands, c.reports) << c.name;
    }
}

TEST_F(NdfProviderTest, APageMessagePlacesItsEmbedsUpToAnotherObject) {
    std::string const line = atntest::AnnotationCases().front().bytes;
    auto embed = [&](unsigned aId) {
        // The size covers the whole record: 1 tag byte, 4 for the size, 4 + 4 for the IDs, 1 + 2
        // before the line, 16 in all, plus the line.
        return CWireBytes().U8(74).U32(16 + static_cast<unsigned>(line.size())).U32(aId).U32(kOther).U8(161)
            .U16(static_cast<unsigned>(line.size())).Raw(line).Get();
    };
    // The count says three, but placing stops at the record tagged 75, so 402 behind it never
    // reaches the page.
    std::string data = CWireBytes().I32(3).Raw(embed(401)).U8(75).U32(9).U32(0).Raw(embed(402));
    Deliver(Carried(CWireBytes().U8(1).U16(151).U32(0x51).U16(1).U32(static_cast<unsigned>(data.size())).Raw(data)));
    EXPECT_EQ(Left(), (std::vector<unsigned>{kPointer, 301, 302, 401}));
    EXPECT_EQ(m_r.sink.m_commands, std::vector<std::string>{"7 81/1 ant 401"});
    auto* placed = dynamic_cast<qxnconf::CQXAntBase*>(m_page->FindByID(401));
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->GetIsNdfAtn());
    EXPECT_EQ(placed->GetUserID(), kOther);

    // A count beyond the embeds that are there, and an embed cut short.
    std::string cut = CWireBytes().I32(1000).Raw(embed(403).substr(0, 20));
    Deliver(Carried(CWireBytes().U8(1).U16(151).U32(0x51).U16(1).U32(static_cast<unsigned>(cut.size())).Raw(cut)));
    // Still the three annotations of the scene plus 401. The 20 bytes held the 16 leading bytes of
    // the embed and only 4 of its line, so nothing was added.
    EXPECT_EQ(m_page->GetCompostorCount(), 4u);
}

TEST_F(NdfProviderTest, AViewMessageMovesTheCurrentPageOnly) {
    std::string view = CWireBytes().U8(1).U16(112).U32(0x51).I32(150).I32(10).I32(20).U32(7);
    Deliver(Carried(view));
    EXPECT_EQ(m_r.sink.m_commands,
              (std::vector<std::string>{"13 81/1 zoom 150", "14 81/1 at 10,20"}));
    m_r.sink.m_commands.clear();
    // The document has only page 1, so number 5 leaves it without a current page and the same
    // message now changes nothing.
    m_r.Model().GetDocument(0x51)->SetCurrentPageNo(5);
    Deliver(Carried(view));
    EXPECT_TRUE(m_r.sink.m_commands.empty()) << "no current page";
}
