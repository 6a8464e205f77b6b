/*
 * Feeds hand-written XML answers to the web answer readers and checks the number Parse returns,
 * the output objects it fills and the text Web_GetLastError gives afterwards. That text is shared
 * state outside the readers, so several tests set it first with NoError or Error to tell a reader
 * that writes it from one that leaves it alone. Outputs are seeded with marker values such as
 * "keep" or 9 for the same reason. The readers differ in what they do on a refusal, and the tables
 * pin those differences.
 */
#include "WebAnswerHandlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebAnswerReading.h"

namespace {

// The root element is never closed, so the text is not well-formed; every reader given it here
// returns 4001.
char const kMalformed[] = "<r><return>0</return>";

TEST(WebAnswerHandlers, SiteInformation) {
    // In the first row the empty siteName becomes "box", the CAS address falls back to entryURL,
    // and "False" with a capital F still counts as true, giving single 1. A return of 104 maps to
    // 4010 and a missing return to 4005, both with the answer's ErrorMessage as the error text. In
    // single and canJoin, -1 means the row does not check the value.
    struct {
        std::string xml;
        int result;
        std::string siteName, cas, entry, error;
        int single, canJoin;
    } const cases[] = {
        {"<r><return>0</return><siteName></siteName><URLList><entryURL>http://e/</entryURL></URLList>"
         "<SingleServer>False</SingleServer><canJoinBefore>0</canJoinBefore><siteId>9</siteId></r>",
         0, "box", "http://e/", "http://e/", "no error", 1, 0},
        {"<r><return>0</return><siteName>s</siteName><URLList><CASURL>http://c/</CASURL><entryURL>http://e/"
         "</entryURL></URLList><SingleServer>false</SingleServer></r>",
         0, "s", "http://c/", "http://e/", "no error", 0, 1},
        {"<r><return>0</return><siteName>s</siteName></r>", 0, "s", "keep", "keep", "no error", 1, 1},
        {"<r><return>104</return><ErrorMessage>busy</ErrorMessage></r>", 4010, "", "keep", "keep", "busy", -1, -1},
        {"<r><ErrorMessage>no code</ErrorMessage></r>", 4005, "", "keep", "keep", "no code", -1, -1},
        {kMalformed, 4001, "", "keep", "keep", "Invaild Response XML", -1, -1},
    };
    for (auto const& c : cases) {
        CRtString sms, fix, repeat;
        int canJoin = -1;
        WASiteInfo info;
        // "keep" is an address no answer contains, so finding it afterwards proves that Parse left
        // the server alone.
        WAServer cas{0, "keep", ""}, entry{0, "keep", ""};
        NoError();
        EXPECT_EQ(c.result, WASiteInfoHandler(sms, fix, repeat, canJoin).Parse(c.xml, info, cas, entry)) << c.xml;
        EXPECT_EQ(c.siteName, info.m_strSiteName) << c.xml;
        EXPECT_EQ(c.cas, cas.m_strAddress) << c.xml;
        EXPECT_EQ(c.entry, entry.m_strAddress) << c.xml;
        EXPECT_EQ(c.error, Web_GetLastError()) << c.xml;
        if (c.single >= 0) EXPECT_EQ(c.single, info.m_nSingleServer) << c.xml;
        if (c.canJoin >= 0) EXPECT_EQ(c.canJoin, canJoin) << c.xml;
        // The type is checked just where the CAS address was replaced, which includes the row that
        // took it from entryURL.
        if (c.cas != "keep") EXPECT_EQ(unsigned(WA_SERVER_TYPE_CAS), cas.m_dwType);
    }
}

TEST(WebAnswerHandlers, SingleSignOnLogin) {
    // aAttributes is spliced straight after the tag name, so a non-empty value must begin with a
    // space.
    auto const answer = [](std::string const& aAttributes, std::string const& aSite, std::string const& aRoles) {
        return "<cas:serviceResponse><cas:authenticationSuccess" + aAttributes + "><cas:ticket>TK</cas:ticket>"
               "<cas:siteId>" + aSite + "</cas:siteId><cas:userid>5</cas:userid><cas:siteName>s</cas:siteName>"
               "<cas:userName>u</cas:userName><cas:roles>" + aRoles + "</cas:roles></cas:authenticationSuccess>"
               "</cas:serviceResponse>";
    };
    // A code of "003" still succeeds but raises the flag. Both role names followed by a semicolon
    // give host 1 and monitor 1, while the second row, whose host role has no semicolon, expects 0
    // for both. Site id 0 fails with 4002 even inside authenticationSuccess, and leaves the
    // earlier error text standing.
    struct {
        std::string xml;
        int result, flag, host, monitor;
        std::string error;
    } const cases[] = {
        {answer("", "3", "meeting.role.init.host;meeting.role.init.monitor;"), 0, 0, 1, 1, "no error"},
        {answer(" code=\"003\"", "3", "meeting.role.init.host"), 0, 1, 0, 0, "no error"},
        {answer(" code=\"004\"", "0", ""), 4002, 0, 0, 0, "before"},
        {"<cas:serviceResponse><cas:authenticationFailure>no</cas:authenticationFailure></cas:serviceResponse>", 4002,
         0, 0, 0, "Authentication failure"},
        {"<other><cas:authenticationSuccess/></other>", 4002, 0, 0, 0, "Authentication failure"},
        {kMalformed, 4001, 0, 0, 0, "Invaild Response XML"},
    };
    for (auto const& c : cases) {
        WAUserInfo user;
        // No row expects 9, so Parse must write the flag on failures too, malformed text included.
        int flag = 9;
        Error("before");
        EXPECT_EQ(c.result, WAUserInfoHandle().Parse(c.xml, user, flag)) << c.xml;
        EXPECT_EQ(c.flag, flag) << c.xml;
        EXPECT_EQ(c.host, user.m_nHost) << c.xml;
        EXPECT_EQ(c.monitor, user.m_nMonitor) << c.xml;
        EXPECT_EQ(c.error, Web_GetLastError()) << c.xml;
    }
}

TEST(WebAnswerHandlers, PasswordChange) {
    // The verdict is read from err here, not from return. An answer without err is refused with
    // 4002, just like a nonzero one.
    struct {
        char const* xml;
        int result;
        char const* error;
    } const cases[] = {
        {"<r><err>0</err></r>", 0, "no error"},
        {"<r><err>2</err></r>", 4002, "Authentication failure"},
        {"<r/>", 4002, "Authentication failure"},
        {kMalformed, 4001, "Invaild Response XML"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.result, ChangePasswordHandle().Parse(c.xml)) << c.xml;
        EXPECT_EQ(c.error, Web_GetLastError()) << c.xml;
    }
}

TEST(WebAnswerHandlers, ServerTypesAndServerLists) {
    // Two codes can share a type: 002 and 405 both give 1, 201 and 402 both give 32. Unknown and
    // empty codes give 0.
    struct {
        char const* code;
        unsigned type;
    } const types[] = {{"001", 2},  {"002", 1},  {"101", 8},  {"102", 4},  {"201", 32}, {"202", 16},
                       {"402", 32}, {"403", 16}, {"404", 64}, {"405", 1},  {"999", 0},  {"", 0}};
    for (auto const& t : types) EXPECT_EQ(t.type, WAServerHandle::ServerType(t.code)) << t.code;

    // Elements count by position and not by name: the entry called other and the block called
    // extra each yield a server, while the empty service yields none. That makes three, with types
    // 1, 1 and 32.
    std::string const services =
        "<service><servers><server><serverType>002</serverType><serverAddress>a</serverAddress>"
        "<domainId>d</domainId></server><other><serverType>405</serverType></other></servers></service>"
        "<extra><servers><server><serverType>201</serverType></server></servers></extra><service/>";
    // Starts with three blank entries. The size must still be 3 after Parse, not 6, so the reader
    // drops old entries before it fills the list.
    std::vector<WAServer> servers(3);
    EXPECT_EQ(0, WAServerHandle().Parse("<r>" + services + "</r>", servers));
    ASSERT_EQ(3u, servers.size());
    EXPECT_EQ("a", servers[0].m_strAddress);
    EXPECT_EQ("d", servers[0].m_strDomainId);
    EXPECT_EQ(1u, servers[1].m_dwType);
    EXPECT_EQ(32u, servers[2].m_dwType);

    WAIMServerHandle im;
    // Calling through the base reference shows that the IM variant takes effect by virtual
    // dispatch. It looks for a services element around the list; without one it succeeds and
    // leaves the list empty.
    WAServerHandle& reader = im;
    EXPECT_EQ(0, reader.Parse("<r>" + services + "</r>", servers));
    EXPECT_TRUE(servers.empty());
    EXPECT_EQ(0, reader.Parse("<r><services>" + services + "</services></r>", servers));
    EXPECT_EQ(3u, servers.size());
    EXPECT_EQ(4001, reader.Parse(kMalformed, servers));
}

TEST(WebAnswerHandlers, UpdateAndInvitingReadersReportRefusalsAsSuccess) {
    // A refusal such as return 3 still yields 0, so a caller can notice it by the emptied output
    // or the error text. Malformed text yields 4001, also empties the output, and leaves the error
    // text as it was.
    struct {
        char const* xml;
        int result;
        char const* text;
        char const* error;
    } const cases[] = {
        {"<r><return>0</return><updateUrl>u</updateUrl><result>srv</result></r>", 0, "u", "no error"},
        {"<r><return>3</return><updateUrl>u</updateUrl><ErrorMessage>refused</ErrorMessage></r>", 0, "", "refused"},
        {kMalformed, 4001, "", "unchanged"},
    };
    for (auto const& c : cases) {
        CRtString url = "x", server = "x";
        Error("unchanged");
        EXPECT_EQ(c.result, VersionUpdateHandle().Parse(c.xml, url)) << c.xml;
        EXPECT_EQ(c.text, url) << c.xml;
        EXPECT_EQ(c.error, Web_GetLastError()) << c.xml;
        Error("unchanged");
        EXPECT_EQ(c.result, WAInvitingServerInfoHandle().Parse(c.xml, server)) << c.xml;
        EXPECT_EQ(std::string(c.text).empty() ? "" : "srv", server) << c.xml;
    }
    WAZqUpdateInfo info;
    EXPECT_EQ(0, WAZQUpdateInfoHandle().Parse(
                     "<r><return>0</return><Updatable>1</Updatable><LatestVersion>2.0</LatestVersion>"
                     "<updateUrl>u</updateUrl></r>",
                     info));
    EXPECT_EQ("1", info.m_strUpdatable);
    EXPECT_EQ("2.0", info.m_strLatestVersion);
    WATerminalUpdateInfo terminal;
    // This reader also returns 0 on a refusal but keeps the old URL, where VersionUpdateHandle
    // clears its output.
    terminal.m_strUpdateUrl = "kept";
    EXPECT_EQ(0, WATerminalUpdateInfoHandle().Parse("<r><return>1</return><updateUrl>u</updateUrl></r>", terminal));
    EXPECT_EQ("kept", terminal.m_strUpdateUrl);
}

TEST(WebAnswerHandlers, ImOrganisationFillsListsWhateverTheCode) {
    std::vector<IMOrg> orgs;
    // One blank user is there beforehand and the answer adds one at index 1, so this reader
    // appends to users. Return 7 gives 4005, yet both lists are filled; the x element inside orgs
    // counts as a second organisation.
    std::vector<IMUser> users(1);
    EXPECT_EQ(4005, IMOrgniztionHandle().Parse(
                        "<r><return>7</return><ErrorMessage>partial</ErrorMessage><orgs><org><orgId>1</orgId>"
                        "<orgName>n</orgName></org><x/></orgs><users><user><userId>u1</userId><userRealname>R"
                        "</userRealname><extension>12</extension></user></users></r>",
                        orgs, users));
    ASSERT_EQ(2u, orgs.size());
    EXPECT_EQ("1", orgs[0].m_strOrgId);
    EXPECT_EQ("n", orgs[0].m_strOrgName);
    ASSERT_EQ(2u, users.size());
    EXPECT_EQ("u1", users[1].m_strUserId);
    EXPECT_EQ("R", users[1].m_strRealName);
    EXPECT_EQ("12", users[1].m_strExtension);
}

TEST(WebAnswerHandlers, UserTextsAndFields) {
    CRtString user = "kept";
    EXPECT_EQ(0, WAUserOrgHandle().Parse("<r><return>0</return><user>the user</user></r>", user));
    EXPECT_EQ("the user", user);
    // A refusal returns 0 and leaves the string untouched. A user element that holds a child
    // element instead of text is a success that sets the string to empty.
    user = "kept";
    EXPECT_EQ(0, WAUserOrgHandle().Parse("<r><return>2</return><user>x</user></r>", user));
    EXPECT_EQ("kept", user);
    EXPECT_EQ(0, WAUserOrgHandle().Parse("<r><return>0</return><user><id>1</id></user></r>", user));
    EXPECT_EQ("", user);

    int id = 0;
    CRtString duty;
    EXPECT_EQ(0, WAImGetUserInfoHandle().Parse("<r><return>0</return><user><id>12</id><duty>lead</duty></user></r>",
                                               id, duty));
    EXPECT_EQ(12, id);
    EXPECT_EQ("lead", duty);

    EXPECT_EQ(0, WAImSetUserInfoHandle().Parse("<r><return>0</return></r>"));
    EXPECT_EQ(4010, WAImSetUserInfoHandle().Parse("<r><return>104</return></r>"));
    EXPECT_EQ(4001, WAImSetUserInfoHandle().Parse(kMalformed));
}

}  // namespace
