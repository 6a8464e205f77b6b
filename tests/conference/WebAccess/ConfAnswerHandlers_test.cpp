/*
 * Feeds hand-written XML answers to the conference list, conference information, schedule and join
 * handlers and checks the result code together with what each one fills in. Small builders produce
 * the repeated XML, and a handler is made afresh for each Parse call. The last error text is
 * shared between handlers through Web_GetLastError, so some tests check that a parse sets it and
 * others that it stays as it was. For joins, the outputs are the text sections written from the
 * answer's parameters.
 */
#include "ConfAnswerHandlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WebAnswerReading.h"

namespace {

// Parse hands back raw records that the caller must free. The returned vector owns them from here
// on, so the pointers left in aList must not be used once it is gone.
std::vector<std::unique_ptr<WAConfInfo>> Owned(std::vector<WAConfInfo*> const& aList) {
    std::vector<std::unique_ptr<WAConfInfo>> owned;
    for (WAConfInfo* pInfo : aList) owned.emplace_back(pInfo);
    return owned;
}

// The join address is relative ("j/A"), so that the test can see the base being put in front of
// it.
std::string Conference(std::string const& aId, int aStatus) {
    return "<conference><id>" + aId + "</id><name>n" + aId + "</name><attendeeJoinUrl>j/" + aId +
           "</attendeeJoinUrl><startTime>2020-01-02T03:04:05</startTime><status>" + std::to_string(aStatus) +
           "</status><confType>1</confType></conference>";
}

TEST(ConfAnswerHandlers, ConferenceList) {
    // The second record sits in an element named "other" and has just an id and a status. It is
    // still read, which shows what absent fields turn into.
    std::string const answer = "<r><return>0</return><systemTime>2020-01-02</systemTime><myConfs>" + Conference("A", 3) +
                               "<other><id>B</id><status>4</status></other></myConfs></r>";
    struct {
        std::string base, url;
    } const bases[] = {{"http://site/", "http://sitej/A"}, {"http://site", "http://sitej/A"}};
    for (auto const& b : bases) {
        std::vector<WAConfInfo*> mine, shared;
        EXPECT_EQ(0, ConferenceListHandle(b.base).Parse(answer, mine, shared));
        auto const own = Owned(mine);
        auto const pub = Owned(shared);
        ASSERT_EQ(2u, own.size());
        EXPECT_TRUE(pub.empty());
        EXPECT_EQ(b.url, own[0]->m_strAttendeeJoinUrl);
        // The answer's status 3 is stored as 0, while the 4 of the second record stays 4.
        EXPECT_EQ(0u, own[0]->m_dwStatus);
        EXPECT_EQ(4u, own[1]->m_dwStatus);
        // 2020-01-02T03:04:05 is taken as UTC: midnight is 1577923200, and 3 h 4 min 5 s add
        // 11045. The server time has a date alone and so gives that midnight.
        EXPECT_EQ(1577934245u, own[0]->m_dwStartTime);
        EXPECT_EQ(1577923200u, own[0]->m_dwServerTime);
        EXPECT_EQ(0u, own[1]->m_dwStartTime);
        // An absent duration reads as -1 in an unsigned field, while an absent start time reads as
        // 0.
        EXPECT_EQ(4294967295u, own[1]->m_dwDuration);
    }
    std::vector<WAConfInfo*> mine, shared;
    EXPECT_EQ(4010, ConferenceListHandle("http://site/").Parse("<r><return>104</return></r>", mine, shared));
    EXPECT_EQ(4001, ConferenceListHandle("http://site/").Parse("<r>", mine, shared));
    EXPECT_EQ("Invaild Response XML", Web_GetLastError());
    EXPECT_EQ(10001, ConferenceListHandle("").Parse(answer, mine, shared));
    // None of the three failed parses added a record, so there is nothing to free here.
    EXPECT_TRUE(mine.empty() && shared.empty());
}

TEST(ConfAnswerHandlers, ConferenceInformation) {
    struct {
        std::string xml;
        int result;
        unsigned status;
    } const cases[] = {
        {"<r><return>0</return><message><confId>7</confId><status>4</status><needLogin>false</needLogin></message></r>",
         0, 0},
        {"<r><return>0</return><message><confId>7</confId><status>1</status></message></r>", 0, 2},
        {"<r><return>0</return></r>", 4001, 99},
        {"<r><return>-3</return><message/></r>", 4005, 99},
    };
    for (auto const& c : cases) {
        WAConfInfo info;
        // 99 is a marker that no answer contains: where it is still there after Parse, the failed
        // answer left the record alone.
        info.m_dwStatus = 99;
        EXPECT_EQ(c.result, ConferenceInfoHandle().Parse(c.xml, &info)) << c.xml;
        EXPECT_EQ(c.status, info.m_dwStatus) << c.xml;
    }
    // A null record is accepted, and the result is still that of the answer.
    EXPECT_EQ(0, ConferenceInfoHandle().Parse(cases[0].xml, nullptr));
}

TEST(ConfAnswerHandlers, ScheduleCodes) {
    // The last two codes, 104 and -5, share the result 4005. The same 104 gives 4010 in a
    // conference list, so the mapping belongs to the handler.
    struct {
        char const* ret;
        int result;
    } const cases[] = {{"-3", 4007},  {"-4", 4015},  {"-7", 4011},  {"-8", 4012}, {"-9", 4016}, {"-13", 4018},
                       {"-14", 4019}, {"-16", 4023}, {"-17", 4022}, {"104", 4005}, {"-5", 4005}};
    for (auto const& c : cases) {
        // The preset text shows that a refusal does not clear or overwrite the id.
        CRtString id = "kept", url = "kept";
        std::string const xml =
            std::string("<r><return>") + c.ret + "</return><ErrorMessage>why " + c.ret + "</ErrorMessage></r>";
        EXPECT_EQ(c.result, ScheduleConferenceInfoHandle().Parse(xml, id, url)) << c.ret;
        EXPECT_EQ(std::string("why ") + c.ret, Web_GetLastError());
        EXPECT_EQ("kept", id);
    }
    CRtString id, url;
    // Well-formed XML without a return element is 4005, whereas XML that does not parse is 4001.
    EXPECT_EQ(4005, ScheduleConferenceInfoHandle().Parse("<r/>", id, url));
    EXPECT_EQ(0, ScheduleConferenceInfoHandle().Parse(
                     "<r><return>0</return><message><confId>C1</confId><attendeeJoinUrl>u</attendeeJoinUrl></message></r>",
                     id, url));
    EXPECT_EQ("C1", id);
    EXPECT_EQ("u", url);
    // Plants an error text first, because a malformed schedule answer must leave it standing,
    // unlike a malformed list answer.
    Error("unchanged");
    EXPECT_EQ(4001, ScheduleConferenceInfoHandle().Parse("<r", id, url));
    EXPECT_EQ("unchanged", Web_GetLastError());
}

// Gathers the result and the four output texts of one join, which start out empty, so an empty
// text means that nothing was written.
struct CJoin {
    int result;
    CRtString url, loader, meeting, block;
};

// The display name is fixed here. It is what appears as UserInfoName in the meeting section.
CJoin Join(std::string const& aAnswer) {
    CJoin join;
    join.result = JoinConferenceInfoHandle("Dis Play").Parse(aAnswer, join.url, join.loader, join.meeting, join.block);
    return join;
}

// The name and value go in unescaped, so they must contain no markup.
std::string P(std::string const& aName, std::string const& aValue) {
    return "<p><n>" + aName + "</n><v>" + aValue + "</v></p>";
}

TEST(ConfAnswerHandlers, JoinRefusalsAndLoaderSection) {
    EXPECT_EQ(4017, Join("<r><return>-10</return></r>").result);
    EXPECT_EQ(4021, Join("<r><return>-18</return></r>").result);
    EXPECT_EQ(4005, Join("<r><return>104</return></r>").result);
    // The root is never closed, so the 0 in the return element does not count.
    EXPECT_EQ(4001, Join("<r><return>0</return>").result);
    CJoin const bare = Join("<r><return>0</return><confDownloadUrl>d</confDownloadUrl></r>");
    EXPECT_EQ(0, bare.result);
    // Both section headings are written even when the answer has nothing to put under them.
    EXPECT_EQ("[qxnloader]", bare.loader);
    EXPECT_EQ("\n\n[NetMeeting]\n", bare.meeting);
    // The empty DownFileURL gives no line at all. Each line brings its newline in front, so the
    // section does not end with one.
    CJoin const loader = Join(
        "<r><return>0</return><qxnloader><RootURL>http://root/</RootURL><DownFileURL></DownFileURL><LocalPath>lp"
        "</LocalPath></qxnloader></r>");
    EXPECT_EQ("[qxnloader]\nRootURL=http://root/\nLocalPath=lp", loader.loader);
}

TEST(ConfAnswerHandlers, MeetingSectionLines) {
    // Role and ConfId are renamed to UserRole and MeetingNo, and "$" vanishes from names and
    // values, so "2$9" becomes 29. A pair without a name is dropped, and the answer's UserInfoName
    // gives way to the display name.
    std::string const ps = "<ps>" + P("Role", "1") + P("ConfId", "88") + P("$SessionLoad", "1.5E3") +
                           P("$ServiceType", "2$9") + P("UserInfoName", "ignored") + P("", "dropped") +
                           P("Other", "x") + "</ps>";
    CJoin const join = Join("<r><return>0</return><confDownloadUrl>d</confDownloadUrl><message>" + ps +
                            "<WebServiceIP>1.2.3.4</WebServiceIP></message></r>");
    EXPECT_EQ(0, join.result);
    EXPECT_EQ(
        "\n\n[NetMeeting]\nUserRole=1\nMeetingNo=88\nSessionLoad=1500.000000\nServiceType=29\nUserInfoName=Dis Play\n"
        "Other=x\nWebServiceIP=1.2.3.4\n",
        join.meeting);
    // The block is the answer's own text from mark to mark, still with the pairs that the section
    // dropped or replaced.
    EXPECT_EQ(ps, join.block);
    // A capital E makes the load a plain decimal, as 1.5E3 became 1500.000000 above. A small e or
    // a plain number passes through as written.
    struct {
        char const* value;
        char const* line;
    } const loads[] = {{"12", "SessionLoad=12\n"}, {"1.5e3", "SessionLoad=1.5e3\n"}};
    for (auto const& l : loads) {
        CJoin const one = Join(std::string("<r><return>0</return><message><ps>") + P("$SessionLoad", l.value) +
                               "</ps></message></r>");
        EXPECT_NE(CRtString::npos, one.meeting.find(l.line)) << one.meeting;
    }
}

TEST(ConfAnswerHandlers, ParameterBlockNeedsBothMarks) {
    // "</ps >" closes the element without being the mark.
    CJoin const open = Join("<r><return>0</return><message><ps>" + P("Role", "2") + "</ps ></message></r>");
    EXPECT_EQ("", open.block);
    // The parsed element still yields its line, so the meeting section does not depend on the
    // block being found.
    EXPECT_NE(CRtString::npos, open.meeting.find("UserRole=2\n"));
}

}  // namespace
