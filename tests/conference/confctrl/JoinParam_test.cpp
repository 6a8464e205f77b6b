/*
 * Checks the way from join XML to conference state in two steps: ParseJoinParamXml turns the text
 * into a map of names and values, and SetConfParam turns that map into typed fields, the user's
 * own roster entry and the encoded user data. The tests feed the first step from fixture files and
 * the second mostly from small literal maps. The static helpers for screen sizes and start times,
 * and the reset to empty values, are checked on their own.
 */
#include "JoinParam.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "TimeZone.h"
#include "UserDataInfo.h"

namespace {

std::string Fixture(char const* aName) { return rttest::ReadFile(std::string(RT_TEST_SOURCE_DIR) + "/joinparam/" + aName); }

// Passes pointer and length, so a zero byte inside the text reaches the parser instead of ending
// the string here.
int Parse(std::string const& aXml, CJoinParamMap& aParams) {
    return CJoinParam::ParseJoinParamXml(aXml.data(), static_cast<int>(aXml.size()), aParams);
}

// Takes the map by value because SetConfParam adds the names it misses; the caller's map stays as
// it was, and literal maps can be passed.
CJoinParam FromMap(CJoinParamMap aParams, bool aMeetingBox = false) {
    CJoinParam param;
    param.SetConfParam(aParams, aMeetingBox);
    return param;
}

using CZone = rttest::CTimeZone;

}  // namespace

TEST(JoinParamTest, ParsingFollowsTheDocumentShape) {
    struct Case {
        char const* m_file;
        int m_result;
        CJoinParamMap m_map;
    };
    // The map is compared for failures too: a parse that answers 0 can leave the pairs read so
    // far, as with confId 42 and MeetingNo 1 in p_without_n.xml. Of two equal names the later
    // value stays ("second"), and an empty name is a valid key.
    std::vector<Case> const cases = {
        {"empty_ps.xml", 1, {{"confId", "42"}}},
        {"ps_before_confid.xml", 0, {{"confId", "42"}}},
        {"p_without_n.xml", 0, {{"confId", "42"}, {"MeetingNo", "1"}}},
        {"two_meeting_numbers.xml", 1, {{"confId", "42"}, {"MeetingNo", "second"}}},
        {"empty_texts.xml", 1, {{"confId", ""}, {"SiteID", ""}, {"UserID", ""}, {"", "5"}}},
        {"escapes.xml", 1, {{"confId", "42"}, {"MeetingNo", "7 < 8 A"}}},
        {"unclosed.xml", 0, {}},
        {"no_message.xml", 0, {}},
        {"no_confid.xml", 0, {}},
        {"no_ps.xml", 0, {{"confId", "42"}}},
        // Classic TinyXML gives no root after a DOCTYPE with an internal subset; nothing is expanded.
        {"doctype_entity.xml", 0, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_file);
        // No expected map holds this entry, so each case, failing ones included, also proves that
        // parsing drops earlier content.
        CJoinParamMap params = {{"stale", "from an earlier parse"}};
        EXPECT_EQ(c.m_result, Parse(Fixture(c.m_file), params));
        EXPECT_EQ(c.m_map, params);
    }
}

TEST(JoinParamTest, ParsingReadsExactlyTheGivenBytes) {
    std::string xml = Fixture("empty_ps.xml");
    CJoinParamMap params;

    // No terminator after the length: the bytes beyond it must not be read.
    std::vector<char> unterminated(xml.begin(), xml.end());
    unterminated.insert(unterminated.end(), {'<', 'j', 'u', 'n', 'k'});
    EXPECT_EQ(1, CJoinParam::ParseJoinParamXml(unterminated.data(), static_cast<int>(xml.size()), params));
    EXPECT_EQ((CJoinParamMap{{"confId", "42"}}), params);

    EXPECT_EQ(0, CJoinParam::ParseJoinParamXml(xml.data(), static_cast<int>(xml.size()) - 3, params))
        << "a length that cuts the text short";
    // Zero length, negative length and a null pointer with a positive length are all answered with
    // 0.
    EXPECT_EQ(0, CJoinParam::ParseJoinParamXml(xml.data(), 0, params));
    EXPECT_EQ(0, CJoinParam::ParseJoinParamXml(xml.data(), -1, params));
    EXPECT_EQ(0, CJoinParam::ParseJoinParamXml(nullptr, 10, params));
    // The explicit length 4 keeps the zero byte; without it the constructor would stop after "<r>"
    // and the case would test nothing.
    std::string withNul = std::string("<r>\0", 4) + xml;
    EXPECT_EQ(0, Parse(withNul, params)) << "a zero byte ends the text";
}

TEST(JoinParamTest, FullParameterSetReachesTheState) {
    CJoinParamMap params;
    ASSERT_EQ(1, Parse(Fixture("full.xml"), params));
    CJoinParam param = FromMap(params);

    EXPECT_EQ("HK-MARKER-7731", param.m_hostKey);
    EXPECT_EQ("UDP", param.m_audioConnect);
    EXPECT_EQ(2048, param.m_meetingType);
    // The meeting number is stored twice, here and as the ID in the details.
    EXPECT_EQ("88001234", param.m_confNumber);
    EXPECT_EQ("88001234", param.m_detail.ID);
    EXPECT_EQ("cluster-a", param.m_detail.cluster);
    EXPECT_EQ("area-1", param.m_detail.area);
    EXPECT_EQ(16u, param.m_detail.flag);
    EXPECT_EQ("Weekly & review", param.m_detail.name);
    EXPECT_EQ("PW-MARKER-1187", param.m_detail.pass);
    EXPECT_EQ(7u, param.m_detail.siteId);
    EXPECT_EQ(90u, param.m_detail.duration);
    EXPECT_EQ("licence", param.m_detail.license);
    // 70000 - 65536 = 4464 is what remains.
    EXPECT_EQ(70000 & 0xFFFF, param.m_detail.attendee) << "kept in 16 bits";
    EXPECT_EQ(3u, param.m_detail.type);
    EXPECT_EQ(1433147400u, param.m_detail.start);
    EXPECT_EQ(4242, param.m_systemUserId);
    EXPECT_EQ(1, param.m_defaultMode);
    EXPECT_EQ(CCmUserID(7, 1001), param.m_userId);

    COrvoRosterInfo const& self = param.m_selfRoster;
    // The length 6 is needed because the text holds zero bytes: three units of two bytes each, the
    // last being 0xEB, which takes two bytes in UTF-8.
    EXPECT_EQ(CRtString("Z\0o\0\xEB\0", 6), self.GetName()) << "UTF-16LE without a terminator";
    EXPECT_EQ(0xD0000080u, self.GetRole());
    EXPECT_EQ(0xFFFF000Fu, self.GetPrivilege());
    EXPECT_EQ("user-area", self.GetArea());
    EXPECT_EQ(9u, self.GetFurtherWord());
    EXPECT_EQ(0xC0000000u, self.GetStatus());
    EXPECT_EQ(CCmUserID(7, 1001), self.GetUserID());
    EXPECT_TRUE(self.GetNodeId().IsEmpty());

    EXPECT_EQ("tcp://127.0.0.1:9001", param.m_controllers);
    EXPECT_EQ(16, param.m_integrateValue);
    EXPECT_EQ(1, param.m_securityFlag);
    EXPECT_EQ("KW-MARKER-5519", param.m_keyWord);
    EXPECT_TRUE(param.m_svc);
    EXPECT_FALSE(param.m_mixScreen);
    EXPECT_TRUE(param.m_monitorLimit);
    EXPECT_TRUE(param.m_recording);
    EXPECT_TRUE(param.m_liveByRtmp);
    EXPECT_EQ("rtmp://127.0.0.1/live", param.m_pushRtmpUrl);
    EXPECT_EQ("305", param.m_courseNum);

    // The user data: six pairs in tag order 3, 2, 5, 4, 7, 8.
    CUserDataInfo data(param.m_detail.extend);
    ASSERT_EQ(0, data.Decode());
    ASSERT_EQ(6u, data.GetCount());
    std::vector<tagUserInfoPair> const& pairs = data.GetPairs();
    std::vector<unsigned> types, numbers;
    // The first five pairs hold numbers; the sixth is text and is searched for the phone digits
    // below.
    for (size_t i = 0; i < 5; ++i) {
        types.push_back(pairs[i].type);
        numbers.push_back(pairs[i].GetNumber());
    }
    EXPECT_EQ((std::vector<unsigned>{3, 2, 5, 4, 7}), types);
    EXPECT_EQ((std::vector<unsigned>{12, 512, 96, 8, 305}), numbers);
    EXPECT_EQ(8, pairs[5].type);
    EXPECT_NE(std::string::npos, pairs[5].value.find("5550100"));
}

TEST(JoinParamTest, AbsentNamesReadAsEmptyAndAreAddedToTheMap) {
    CJoinParamMap params;
    // Calls SetConfParam directly, since FromMap works on a copy and the added names would be
    // lost.
    CJoinParam param;
    param.SetConfParam(params, false);
    EXPECT_EQ("", param.m_confNumber);
    EXPECT_EQ(0u, param.m_detail.start);
    EXPECT_EQ(0x80u, param.m_selfRoster.GetRole());
    EXPECT_FALSE(param.m_svc);
    EXPECT_EQ(1u, params.count("MeetingNo"));
    EXPECT_EQ(1u, params.count("PstnPhoneNumber"));
}

TEST(JoinParamTest, RoleWordTakesTheDeviceBit) {
    struct Case {
        char const* m_role;
        bool m_meetingBox;
        unsigned m_word;
    };
    // The device bit is 0x2000 for a meeting box and 0x80 otherwise, joined to the role's own
    // bits: host gives 0xD0000000 | 0x2000. A numeric role is taken as a number, so "5" gives 0x80
    // | 5 = 0x85. Unknown words, and "Host" with its capital, add nothing to 0x80.
    std::vector<Case> const cases = {
        {"host", true, 0xD0002000u},
        {"attendee", false, 0x10000080u},
        {"5", false, 0x00000085u},
        {"presenter", false, 0x80u},
        {"Host", false, 0x80u},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.m_word, FromMap({{"UserRole", c.m_role}}, c.m_meetingBox).m_selfRoster.GetRole()) << c.m_role;
    }
}

TEST(JoinParamTest, HardwareResolutionIndexGivesTheSize) {
    struct Case {
        char const* m_text;  // null: absent
        int m_width;
        int m_height;
    };
    // An index outside the table (13, -1) falls back to 320x240, while an absent or non-numeric
    // text gives 0x0.
    std::vector<Case> const cases = {
        {nullptr, 0, 0}, {"1", 176, 144}, {"8", 1280, 720}, {"12", 1920, 1080}, {"13", 320, 240}, {"-1", 320, 240},
        {"x", 0, 0},
    };
    for (Case const& c : cases) {
        CJoinParamMap params;
        if (c.m_text) params["hardwareresolution"] = c.m_text;
        CJoinParam param = FromMap(params);
        // Starting at -1 shows that both sizes are written even when the result is 0.
        int width = -1, height = -1;
        CJoinParam::GetResolutionSize(param.m_hwResolution, width, height);
        EXPECT_EQ(c.m_width, width) << (c.m_text ? c.m_text : "absent");
        EXPECT_EQ(c.m_height, height) << (c.m_text ? c.m_text : "absent");
    }
}

TEST(JoinParamTest, NameIsCutAt128Units) {
    CJoinParam param = FromMap({{"UserInfoName", std::string(200, 'a')}});
    // 128 units of two bytes make 256; uncut, the 200 letters would take 400.
    EXPECT_EQ(256u, param.m_selfRoster.GetName().size());
    // 0xFF can't occur in valid UTF-8. The escape ends before "r" because that is no hex digit; a
    // letter from a to f there would become part of it.
    param = FromMap({{"UserInfoName", "ok\xFFrest"}});
    EXPECT_EQ(CRtString("o\0k\0", 4), param.m_selfRoster.GetName()) << "cut at the first bad byte";
}

TEST(JoinParamTest, StartTimeIsReadAsUtcInEveryZone) {
    for (char const* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
        CZone tz(zone);
        SCOPED_TRACE(zone);
        // The fraction of a second is optional and doesn't count: with ".000" or without it the
        // result is the same, and ".5" below isn't rounded up.
        EXPECT_EQ(1433147400, CJoinParam::GetTimeFromString("2015-06-01 08:30:00.000"));
        EXPECT_EQ(1433147400, CJoinParam::GetTimeFromString("2015-06-01 08:30:00"));
        // A date in the zone's winter: no daylight saving enters.
        EXPECT_EQ(1420101000, CJoinParam::GetTimeFromString("2015-01-01 08:30:00.5"));
    }
    // 0 stands for unreadable text: empty, a date without a time, words, month 13, and a year so
    // low that subtracting 1900 from it would overflow an int.
    for (char const* bad : {"", "2015-06-01", "yesterday", "2015-13-01 08:30:00", "-2147483648-1-1 0:0:0"}) {
        EXPECT_EQ(0, CJoinParam::GetTimeFromString(bad)) << bad;
    }
}

TEST(JoinParamTest, ResetClearsTheJoinParameters) {
    CJoinParamMap params;
    ASSERT_EQ(1, Parse(Fixture("full.xml"), params));
    CJoinParam param = FromMap(params);
    // Set by hand so that the check for an empty extend text below has something to clear.
    param.m_selfRoster.SetExtend("join data");
    param.ResetParam();
    EXPECT_EQ("", param.m_confNumber);
    EXPECT_EQ("", param.m_detail.ID);
    EXPECT_EQ("", param.m_detail.pass);
    EXPECT_EQ("", param.m_detail.extend);
    EXPECT_EQ(0u, param.m_detail.siteId);
    EXPECT_EQ(0u, param.m_detail.start);
    EXPECT_EQ(CCmUserID(), param.m_userId);
    EXPECT_EQ("", param.m_selfRoster.GetName());
    // Reset gives 0, unlike SetConfParam on an empty map, which still sets the device bit 0x80.
    EXPECT_EQ(0u, param.m_selfRoster.GetRole());
    EXPECT_EQ(0u, param.m_selfRoster.GetStatus());
    EXPECT_EQ("", param.m_selfRoster.GetExtend());
    EXPECT_EQ("", param.m_controllers);
}
