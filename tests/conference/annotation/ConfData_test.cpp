/*
 * Exercises the store of conference participants: entries go in through one update call that adds,
 * changes or removes by node, and come back by lookup, by role query or as an XML user list. Names
 * enter as UTF-16LE bytes and are checked as the escaped UTF-8 found in that XML, so conversion,
 * replacement of bad units and the length limit are tested along the whole path. The last test
 * runs the same calls through the component interface, which has its own create and destroy
 * functions.
 */
#include "ConfData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfDataComponent.h"

namespace {

// UTF-16LE bytes of the given units.
CRtString Utf16(std::vector<unsigned> const& aUnits) {
    // Low byte first: 0x4E2D becomes 2D 4E. A unit has 16 bits, so a character above U+FFFF must
    // be passed as its two surrogates.
    CRtString out;
    for (unsigned unit : aUnits) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

CRtString Utf16(char const* aAscii) {
    std::vector<unsigned> units;
    // The cast keeps a byte above 0x7F from being sign-extended into a unit far beyond 0xFF. The
    // text ends at its first zero, so names with a zero unit need the vector form.
    for (char const* p = aAscii; *p; ++p) units.push_back(static_cast<unsigned char>(*p));
    return Utf16(units);
}

// The default role word is one that the XML lists as "attendee".
COrvoRosterInfo Entry(unsigned aNode, unsigned aUserId, CRtString const& aName, unsigned aRole = 0x10000080) {
    return COrvoRosterInfo(COrvoSID(aNode), CCmUserID(1, aUserId), aName, aRole, 0, "");
}

std::string NameInXml(CConfData& aData) {
    std::string xml = aData.GetUserInfoXml();
    // Finds the first name only, so the store should hold a single user. The result keeps its XML
    // escapes.
    size_t begin = xml.find("<name>");
    size_t end = xml.find("</name>");
    // TinyXML writes an element without text in its closed short form, so an empty name ends up
    // here as well. No real name can equal the marker, since its "<" would be escaped.
    if (begin == std::string::npos || end == std::string::npos) return "<no name element>";
    return xml.substr(begin + 6, end - begin - 6);
}

std::string XmlNameOf(CRtString const& aName) {
    // A new store for each name, so that the first name found is the one just added.
    CConfData data;
    data.UpdateCOrvoRosterInfo(Entry(0x100, 1, aName), UPDATE_ROSTER_INFO_ADD);
    return NameInXml(data);
}

}  // namespace

TEST(ConfDataTest, UserListXmlMatchesTheWrittenForm) {
    CConfData data;
    EXPECT_EQ(std::string("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
                          "<userInfo />\n"),
              data.GetUserInfoXml());

    // U+4E2D, then "&<": the text is UTF-8 with XML's escapes.
    data.UpdateCOrvoRosterInfo(Entry(0x80000100, 7, Utf16({0x4E2D, '&', '<'}), 0xD0000080), UPDATE_ROSTER_INFO_ADD);
    data.UpdateCOrvoRosterInfo(Entry(0x00300200, 8, Utf16("Bob"), 0x10000080), UPDATE_ROSTER_INFO_ADD);
    // Ids are printed as signed 32-bit numbers: 0x80000100 appears as -2147483392, while
    // 0x00300200 stays positive as 3146240. The users follow the order in which they were added.
    EXPECT_EQ(std::string("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
                          "<userInfo>\n"
                          "    <user>\n"
                          "        <id>-2147483392</id>\n"
                          "        <name>\xE4\xB8\xAD&amp;&lt;</name>\n"
                          "        <role>host</role>\n"
                          "    </user>\n"
                          "    <user>\n"
                          "        <id>3146240</id>\n"
                          "        <name>Bob</name>\n"
                          "        <role>attendee</role>\n"
                          "    </user>\n"
                          "</userInfo>\n"),
              data.GetUserInfoXml());
}

TEST(ConfDataTest, NamesInTheXmlStayValidUtf8) {
    struct Case {
        char const* m_what;
        CRtString m_name;
        std::string m_expected;
    };
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which is F0 9F 98 80. A
    // unit that cannot stand in XML becomes U+FFFD, bytes EF BF BD, and the unit after it is kept.
    // Some expected literals are split before "b", because a hex escape would otherwise take that
    // letter as a further digit.
    std::vector<Case> const cases = {
        {"a surrogate pair is one 4-byte character", Utf16({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {"a lone low surrogate", Utf16({'a', 0xDC00, 'b'}), "a\xEF\xBF\xBD" "b"},
        {"a high surrogate followed by no low one", Utf16({0xD800, 'b'}), "\xEF\xBF\xBD" "b"},
        {"a high surrogate as the last unit", Utf16({'a', 0xD800}), "a\xEF\xBF\xBD"},
        {"a control unit", Utf16({'a', 0x0001, 'b'}), "a\xEF\xBF\xBD" "b"},
        {"a zero unit", Utf16(std::vector<unsigned>{0}), "\xEF\xBF\xBD"},
        {"a non-character", Utf16({0xFFFF}), "\xEF\xBF\xBD"},
        {"tab and LF pass as character references TinyXML writes", Utf16({'\t', '\n'}), "&#x09;&#x0A;"},
        {"an odd last byte is ignored", CRtString("A\0B", 3), "A"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.m_expected, XmlNameOf(c.m_name)) << c.m_what;
    }
}

TEST(ConfDataTest, NamesAreCutAt255BytesBetweenCharacters) {
    // The limit counts bytes of UTF-8, not of the input: 300 units arrive as 600 bytes and leave
    // as 255.
    EXPECT_EQ(std::string(255, 'x'), XmlNameOf(Utf16(std::string(300, 'x').c_str())));

    // 252 ASCII bytes, then a 4-byte character that would end at byte 256: it is left out whole.
    std::vector<unsigned> units(252, 'y');
    units.push_back(0xD83D);
    units.push_back(0xDE00);
    EXPECT_EQ(std::string(252, 'y'), XmlNameOf(Utf16(units)));

    // 251 bytes and the same character end exactly at 255.
    units.erase(units.begin());
    EXPECT_EQ(std::string(251, 'y') + "\xF0\x9F\x98\x80", XmlNameOf(Utf16(units)));
}

TEST(ConfDataTest, EntriesAreAddedChangedAndRemovedByNode) {
    CConfData data;
    data.UpdateCOrvoRosterInfo(Entry(0x100, 11, Utf16("a")), UPDATE_ROSTER_INFO_ADD);
    data.UpdateCOrvoRosterInfo(Entry(0x200, 22, Utf16("b")), UPDATE_ROSTER_INFO_ADD);
    // User id 0x2100 has a zero low byte on purpose. A lookup clears that byte of the asked word,
    // so an id such as 0x2101 would not be found by this route.
    data.UpdateCOrvoRosterInfo(Entry(0x300, 0x2100, Utf16("c")), UPDATE_ROSTER_INFO_ADD);
    data.UpdateCOrvoRosterInfo(Entry(0x200, 99, Utf16("again")), UPDATE_ROSTER_INFO_ADD);

    COrvoRosterInfo out;
    // The result is the position in the list, or -1 for a miss. The last argument picks the key:
    // true for the node, false for the user id.
    EXPECT_EQ(1, data.GetRosterInfo(0x200, out, true));
    EXPECT_EQ(Utf16("b"), out.GetName()) << "adding a listed node changes nothing";

    data.UpdateCOrvoRosterInfo(Entry(0x200, 44, Utf16("new"), 0x80000000), UPDATE_ROSTER_INFO_CHANGE);
    // 0x2FF without its low byte is 0x200, the second entry, at position 1.
    EXPECT_EQ(1, data.GetRosterInfo(0x2FF, out, true)) << "the sub id of the asked word is ignored";
    EXPECT_EQ(Utf16("new"), out.GetName());
    EXPECT_EQ(44u, out.GetUserID().GetUserId()) << "a change replaces the whole entry";
    // Neither a change to an unlisted node nor an unknown update type may add an entry. The -1 for
    // 0x900 further down is the check.
    data.UpdateCOrvoRosterInfo(Entry(0x900, 1, Utf16("none")), UPDATE_ROSTER_INFO_CHANGE);
    data.UpdateCOrvoRosterInfo(Entry(0x900, 1, Utf16("none")), static_cast<UpdateRosterInfoType>(7));

    // By user id the asked word loses its sub id as well.
    EXPECT_EQ(2, data.GetRosterInfo(0x21FF, out, false)) << "by user id";
    // 0x300 is listed as a node but is nobody's user id, so the two keys do not mix.
    EXPECT_EQ(-1, data.GetRosterInfo(0x300, out, false));
    EXPECT_EQ(Utf16("c"), out.GetName()) << "a miss leaves the output alone";

    // Removal needs the node alone: the user id and the name differ from the stored ones.
    // Positions move up, 0x200 from 1 to 0 and 0x300 from 2 to 1, so a position is good only until
    // the next removal.
    data.UpdateCOrvoRosterInfo(Entry(0x100, 0, ""), UPDATE_ROSTER_INFO_REMOVE);
    EXPECT_EQ(0, data.GetRosterInfo(0x200, out, true)) << "removal keeps the order of the others";
    EXPECT_EQ(1, data.GetRosterInfo(0x300, out, true));
    EXPECT_EQ(-1, data.GetRosterInfo(0x900, out, true));

    data.ClearAllRosterInfo();
    EXPECT_EQ(-1, data.GetRosterInfo(0x300, out, true));
}

TEST(ConfDataTest, RoleQueriesPickTheRightEntry) {
    CConfData data;
    COrvoRosterInfo out;
    // An empty store answers each role query with 0 or false.
    EXPECT_EQ(0, data.GetHostInfo(out));
    EXPECT_EQ(0, data.HaveH323());
    EXPECT_FALSE(data.GetCloudRecordRosterInfo(out));
    EXPECT_FALSE(data.GetGGWRosterInfo(out));

    // The roles overlap so that order decides. 0x300 and 0x500 both have the top bit set, and the
    // host query returns the earlier one. 0x200 and 0x400 share 0x00020000, and the
    // cloud-recording query returns the later one. Only 0x400 has bit 0x4, which is enough for
    // HaveH323 in the facade test.
    data.UpdateCOrvoRosterInfo(Entry(0x100, 1, "", 0x10000080), UPDATE_ROSTER_INFO_ADD);
    data.UpdateCOrvoRosterInfo(Entry(0x200, 2, "", 0x00020000), UPDATE_ROSTER_INFO_ADD);
    data.UpdateCOrvoRosterInfo(Entry(0x300, 3, "", 0xD0000080), UPDATE_ROSTER_INFO_ADD);
    data.UpdateCOrvoRosterInfo(Entry(0x400, 4, "", 0x00024004), UPDATE_ROSTER_INFO_ADD);
    data.UpdateCOrvoRosterInfo(Entry(0x500, 5, "", 0x80000000), UPDATE_ROSTER_INFO_ADD);

    ASSERT_EQ(1, data.GetHostInfo(out));
    EXPECT_EQ(0x300u, out.GetNodeId().GetBuffer()) << "the first host";
    EXPECT_EQ(1, data.HaveH323());
    ASSERT_TRUE(data.GetCloudRecordRosterInfo(out));
    EXPECT_EQ(0x400u, out.GetNodeId().GetBuffer()) << "the last cloud-recording entry";
    ASSERT_TRUE(data.GetGGWRosterInfo(out));
    EXPECT_EQ(0x400u, out.GetNodeId().GetBuffer());
}

TEST(ConfDataTest, FacadeForwardsAndOwnsItsStore) {
    IConfDataComponent* component = nullptr;
    ASSERT_EQ(0, IConfDataComponent::CreateInstance(&component));
    ASSERT_NE(nullptr, component);
    EXPECT_EQ(COMPONENT_TYPE_CONFDATA, component->GetComponentType());
    // From here on the calls go through the narrower data interface, the way a user of the store
    // without interest in the component sees it.
    IConfData* data = component;
    data->UpdateCOrvoRosterInfo(Entry(0x100, 1, Utf16("z"), 0x4), UPDATE_ROSTER_INFO_ADD);
    EXPECT_EQ(1, data->HaveH323());
    EXPECT_NE(std::string::npos, std::string(data->GetUserInfoXml()).find("<name>z</name>"));
    // Takes the address of the pointer because it also sets the caller's pointer to null, as the
    // next line checks.
    EXPECT_EQ(0, IConfDataComponent::DestoryInstance(&component));
    EXPECT_EQ(nullptr, component);
}
