/*
 * Tests how the client keeps its roster and what follows from changes in it. Updates, role changes
 * and resources are injected as conference events; the outcome is read from the stored entries,
 * the sink's events, the calls made on the conference and the log of the component nodes. Much of
 * the behaviour depends on earlier state: the own role, the sharing user in resource 8 and the
 * privilege word in resource 31. Tests therefore set that state up first and then call Forget or
 * Clear, so that the checks see just the step under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConfClientRig.h"
#include "PduWire.h"

namespace {

typedef rttest::CConfClientEvent E;
typedef rttest::CJoinedConfClient Rig;

const unsigned kSelf = rttest::kRigSelfNode.GetBuffer();
// The roles are bit sets. All three share 0x10000000 and the ordinary-client bit 0x80; the
// presenter adds 0x40000000, and the host adds 0x80000000 on top of that.
const unsigned kAttendee = 0x10000080u;
const unsigned kPresenter = 0x50000080u;
const unsigned kHost = 0xD0000080u;

rttest::CJoinParams AsRole(unsigned aRole) {
    // The join parameters add the ordinary-client bit themselves.
    return rttest::WithParams(rttest::BaseJoinParams(), {{"UserRole", std::to_string(aRole & ~0x80u)}});
}

// Returns one value for every permission event, in order. Comparing with a list of one value thus
// also checks that the event was raised exactly once.
std::vector<bool> SharePermissions(rttest::CRecordingConfClientSink& aSink) {
    std::vector<bool> out;
    for (auto const& args : aSink.ArgsOf(E::AS_PRIVILEDGE)) out.push_back(args[0] != 0);
    return out;
}

}  // namespace

TEST(ConfClientRosterTest, EntriesAreStoredAndReportedWithTheirUserType) {
    // Storing and reporting are separate outcomes: an entry can be kept without being reported, as
    // the row without a user-type bit shows.
    struct Case {
        char const* m_what;
        unsigned m_role;
        bool m_stored;
        long long m_reported;  // -1: not reported
    };
    // The ordinary-client bit 0x80 gives 0x100, to which the presenter adds 2 and the host 1. The
    // host also has the presenter bit, yet gets 0x101 and not 0x103. In 0x10002084 the bits 0x80,
    // 0x4 and 0x2000 compete, and 0x80 decides.
    std::vector<Case> const cases = {
        {"ordinary client and presenter", 0x40000080u, true, 0x102},
        {"host", kHost, true, 0x101},
        {"telephone user", 0x8u, true, 0x8000},
        {"role bit 0x40 adds 0x40000", 0x100000C0u, true, 0x40100},
        {"the first bit of the table wins", 0x10002084u, true, 0x100},
        {"cloud-recording node", 0x20000u, true, 0x400000},
        {"kept out of the roster", 0x10000880u, false, -1},
        {"no user-type bit", 0x10000000u, true, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        Rig rig;
        // The name contains a zero byte, so the length is given; the report must carry all three
        // bytes.
        rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, c.m_role, std::string("n\0a", 3)));
        COrvoRosterInfo stored;
        EXPECT_EQ(c.m_stored, rig.Roster().GetRosterInfo(0x00300500, stored, true) >= 0);
        std::vector<std::vector<long long>> expected;
        if (c.m_reported >= 0) expected.push_back({0, 0x00300500, c.m_reported});
        EXPECT_EQ(expected, rig.Sink().ArgsOf(E::ROSTER));
        if (c.m_reported >= 0) EXPECT_EQ(std::string("n\0a", 3), rig.Sink().Of(E::ROSTER)[0].m_Text);

        // The sink is not cleared in between, so the expected list grows: the addition with 0 in
        // front, then the removal with 1 and the same user type.
        rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, c.m_role), UPDATE_TYPE_DELETE);
        EXPECT_LT(rig.Roster().GetRosterInfo(0x00300500, stored, true), 0);
        if (c.m_reported >= 0) expected.push_back({1, 0x00300500, c.m_reported});
        EXPECT_EQ(expected, rig.Sink().ArgsOf(E::ROSTER));
    }
}

TEST(ConfClientRosterTest, TheVideoComponentSeesEveryEntryAndTheSharingOneTheH323Flag) {
    Rig rig;
    // Role bit 0x4 is the H.323 flag. In the log, node 8 is the video component and hears of the
    // addition (0) and the removal (1), while node 2, the sharing component, is told whether an
    // H.323 user is present.
    rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, 0x10000004u));
    rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, 0x10000004u), UPDATE_TYPE_DELETE);
    EXPECT_EQ((std::vector<std::string>{"8:UpdateUserInfo(0)", "2:SetH323UserInside(1)",
                                        "8:UpdateUserInfo(1)", "2:SetH323UserInside(0)"}),
              rig.Nodes().Log());
    ASSERT_EQ(2u, rig.Sink().Count(E::ROSTER));
}

TEST(ConfClientRosterTest, TheOwnEntrySchedulesThePrivilegeTimerOnce) {
    Rig rig;
    rig.ResourceUpdate(static_cast<RESOURCE_TYPE>(31), 0xC060E000u);
    ASSERT_EQ(9u, rig.Sink().Count(E::PRIVILEDGE)) << "a conference privilege word is applied at once";
    // Applying the word has already raised nine events; they are cleared so that those counted
    // below can come from the timer alone.
    rig.Sink().Clear();

    // Two additions with a change between them must leave one timer. Nothing may happen within 1.9
    // seconds, and at 2.1 seconds the stored privilege word is applied again.
    rig.RosterUpdate(Rig::SelfEntry());
    rig.RosterUpdate(Rig::SelfEntry(), UPDATE_TYPE_MODIFY);
    rig.RosterUpdate(Rig::SelfEntry());
    rig.Run(CRtTimeValue(1, 900000));
    EXPECT_EQ(0u, rig.Sink().Count(E::PRIVILEDGE));
    rig.Run(CRtTimeValue(0, 200000));
    EXPECT_EQ((std::vector<std::vector<long long>>{
                  {3, 1}, {5, 0}, {4, 1}, {6, 0}, {9, 0}, {10, 0}, {1, 1}, {2, 1}, {2, 1}}),
              rig.Sink().ArgsOf(E::PRIVILEDGE));
    // Ten more seconds without a new event show that the timer neither repeats nor was started a
    // second time by the later addition.
    rig.Run(CRtTimeValue(10, 0));
    EXPECT_EQ(9u, rig.Sink().Count(E::PRIVILEDGE)) << "one timer for the two additions";
}

TEST(ConfClientRosterTest, SharePermissionFollowsTheSharingUserResource) {
    // A presenter may share unless somebody else in the roster is sharing. An attendee may share
    // just while being the sharing user. A sharing user who has left the roster, like 0x1300,
    // counts as nobody.
    struct Case {
        long long m_sharingUser;  // -1: no resource 8
        bool m_presenter;
        bool m_attendee;
    };
    // The local user is 1001; 0x1200 is in the roster, 0x1300 has left it.
    std::vector<Case> const cases = {
        {-1, true, false},     {0, true, false},       {1001, true, true},
        {0x1300, true, false}, {0x1200, false, false},
    };
    for (Case const& c : cases) {
        for (unsigned role : {kPresenter, kAttendee}) {
            SCOPED_TRACE("sharing user " + std::to_string(c.m_sharingUser) + ", role " +
                         std::to_string(role));
            Rig rig(AsRole(role));
            rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, kAttendee));
            rig.RosterUpdate(Rig::Entry(0x00300600, 0x1300, kAttendee));
            rig.RosterUpdate(Rig::Entry(0x00300600, 0x1300, kAttendee), UPDATE_TYPE_DELETE);
            // The roster changes above may raise permission events of their own, which would spoil
            // the comparison with a single value.
            rig.Sink().Clear();
            if (c.m_sharingUser >= 0) {
                rig.ResourceUpdate(RESOURCE_AS_USER, static_cast<unsigned>(c.m_sharingUser));
            } else {
                // The permission is worked out again on any of these resource updates, so another
                // resource is sent to trigger it while resource 8 stays unknown.
                rig.ResourceUpdate(RESOURCE_PLAYER_USER, 0);
            }
            EXPECT_EQ(std::vector<bool>{role == kPresenter ? c.m_presenter : c.m_attendee},
                      SharePermissions(rig.Sink()));
        }
    }
}

TEST(ConfClientRosterTest, OwnRoleChanges) {
    // A row gives the role before and after, the resources known beforehand, and what must follow:
    // requests to the conference, permission events and the reported role class. The classes are 1
    // for host, 2 for presenter, 4 for assistant and 0 for attendee.
    struct Case {
        char const* m_what;
        unsigned m_from;
        unsigned m_to;
        long long m_sharingUser;    // -1: no resource 8
        long long m_confPrivilege;  // -1: no resource 31
        std::vector<std::string> m_requests;
        std::vector<bool> m_share;
        long long m_class;
    };
    // This word is sent as resource 31 by a new host when the conference has none yet.
    std::string privilege = std::to_string(0x0060E000u);
    // With resource 31 known, a new host asks for that word instead, and sends nothing if the own
    // word, 0 here, already equals it. In the row with sharing user 0x1200 no permission event
    // follows at once, because the request to clear resource 8 goes out first. That user has no
    // roster entry here; the non-zero resource is enough.
    std::vector<Case> const cases = {
        {"becoming host without resource 31 sends it",
         kAttendee,
         kHost,
         -1,
         -1,
         {"UpdateResource 31=" + privilege + "/0"},
         {true},
         1},
        {"becoming host with resource 31 asks for its privilege",
         kAttendee,
         kHost,
         -1,
         0x00C00000,
         {"SetUserPriviledge 0->" + std::to_string(0x00C00000u)},
         {true},
         1},
        {"becoming host with resource 31 equal to the own word sends nothing",
         kAttendee,
         kHost,
         -1,
         0,
         {},
         {true},
         1},
        {"gaining the presenter bit without a sharing user", kAttendee, kPresenter, 0, -1, {}, {true}, 2},
        {"gaining the presenter bit while someone shares clears the sharing user",
         kAttendee,
         kPresenter,
         0x1200,
         -1,
         {"UpdateResource 8=0/2"},
         {},
         2},
        {"losing the presenter bit", kPresenter, kAttendee, -1, -1, {}, {false}, 0},
        {"an assistant", kAttendee, 0x20000080u, -1, -1, {}, {}, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        Rig rig(AsRole(c.m_from));
        if (c.m_sharingUser >= 0)
            rig.ResourceUpdate(RESOURCE_AS_USER, static_cast<unsigned>(c.m_sharingUser));
        if (c.m_confPrivilege >= 0)
            rig.ResourceUpdate(static_cast<RESOURCE_TYPE>(31), static_cast<unsigned>(c.m_confPrivilege));
        // The own entry must be in the roster before the role changes, since the new role is
        // checked in the stored entry below.
        rig.RosterUpdate(Rig::SelfEntry(c.m_from));
        rig.Forget();

        rig.Events().OnUserRole(COrvoSID(1), rttest::kRigSelfNode, c.m_from, c.m_to);
        std::vector<std::string> requests;
        for (auto const& call : rig.Conference().m_calls) {
            if (call.m_name == "SetUserPriviledge")
                requests.push_back("SetUserPriviledge " + std::to_string(call.m_args[1]) + "->" +
                                   std::to_string(call.m_args[2]));
        }
        // Privilege requests are gathered before resource updates, so the comparison says nothing
        // about the order between the two kinds.
        for (std::string const& resource : rig.SentResources())
            requests.push_back("UpdateResource " + resource);
        EXPECT_EQ(c.m_requests, requests);
        EXPECT_EQ(c.m_share, SharePermissions(rig.Sink()));
        EXPECT_EQ((std::vector<std::vector<long long>>{{kSelf, c.m_class}}), rig.Sink().ArgsOf(E::ROLE));
        COrvoRosterInfo stored;
        rig.Roster().GetRosterInfo(kSelf, stored, true);
        EXPECT_EQ(c.m_to, stored.GetRole());
        std::vector<std::string> log = rig.Nodes().Log();
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "3:SetUserInfo"));
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "8:SetUserInfo"));
        // Both sides are truth values: the video component must get the entry update exactly when
        // the new role is host.
        EXPECT_EQ(c.m_to == kHost, std::count(log.begin(), log.end(), "8:UpdateUserInfo(0)") == 1)
            << "the video component hears of the host";

        rig.Forget();
        rig.Events().OnUserRole(COrvoSID(1), rttest::kRigSelfNode, c.m_to, c.m_to);
        EXPECT_TRUE(rig.Sink().Events().empty()) << "an unchanged role does nothing";
    }
}

// Becoming host saves the own privilege word, here 0, before asking for the one in resource 31.
TEST(ConfClientRosterTest, LosingHostRestoresTheSavedPrivilege) {
    Rig rig(AsRole(kAttendee));
    rig.ResourceUpdate(static_cast<RESOURCE_TYPE>(31), 0x00C00000u);
    rig.Events().OnUserRole(COrvoSID(1), rttest::kRigSelfNode, kAttendee, kHost);
    // Changes the own word to 0x1234 while being host. The request on losing the role must
    // therefore go from 0x1234 back to the saved 0.
    rig.Client().SetUserPriviledge(0x777, 0x1234);
    rig.Forget();

    rig.Events().OnUserRole(COrvoSID(1), rttest::kRigSelfNode, kHost, kAttendee);
    auto calls = rig.Conference().CallsOf("SetUserPriviledge");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((std::vector<long long>{1, 0x1234, 0, kSelf}), calls[0].m_args)
        << "the word saved on becoming host";
}

TEST(ConfClientRosterTest, AnotherUsersRoleChangesOnlyItsEntry) {
    Rig rig;
    rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, kAttendee));
    rig.Forget();
    rig.Events().OnUserRole(COrvoSID(1), COrvoSID(0x00300500), kAttendee, kPresenter);
    COrvoRosterInfo stored;
    rig.Roster().GetRosterInfo(0x00300500, stored, true);
    EXPECT_EQ(kPresenter, stored.GetRole());
    EXPECT_EQ((std::vector<std::vector<long long>>{{0x00300500, 2}}), rig.Sink().ArgsOf(E::ROLE));
    // Sharing permission and component user data depend on the own role, so another user's change
    // must leave both alone.
    EXPECT_EQ(0u, rig.Sink().Count(E::AS_PRIVILEDGE));
    EXPECT_TRUE(rig.Nodes().Log().empty());
}

TEST(ConfClientRosterTest, KickUserEjectsPhonesAndUsers) {
    Rig rig;
    // The role has the telephone bit 0x8, which sends the removal through EjectPhone instead of
    // EjectUser.
    rig.RosterUpdate(Rig::Entry(0x08400100, 0x8400100, 0x48000008u, "desk", "5551"));
    rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, kAttendee));
    rig.Forget();

    rig.Client().KickUser(0x08400100);
    ASSERT_EQ(1u, rig.Conference().Count("EjectPhone"));
    ASSERT_EQ(1u, rig.Conference().m_phones.size());
    // The phone record is rebuilt from the roster entry: the node becomes the phone identifier,
    // the extension the number, and the role the first word.
    CPhoneInfo const& phone = rig.Conference().m_phones[0];
    EXPECT_EQ(0x08400100u, phone.GetPhoneId().GetBuffer());
    EXPECT_EQ("5551", phone.GetPhoneNumber());
    EXPECT_EQ("desk", phone.GetName());
    EXPECT_EQ(0x48000008u, phone.GetFirstWord());
    EXPECT_EQ(2u, phone.GetThirdWord());

    rig.Client().KickUser(0x00300500);
    rig.Client().KickUser(0x00999900);
    auto ejected = rig.Conference().CallsOf("EjectUser");
    ASSERT_EQ(2u, ejected.size());
    EXPECT_EQ(0x00300500, ejected[0].m_args[0]);
    EXPECT_EQ(0, ejected[1].m_args[0]) << "an unknown node gives an empty entry";

    // Without roster data the call must return before it looks anything up. The count stays at 3:
    // one phone and two users from above.
    rig.Client().SetConfdata(nullptr);
    rig.Client().KickUser(0x00300500);
    EXPECT_EQ(3u, rig.Conference().m_calls.size()) << "nothing without roster data";
}

TEST(ConfClientRosterTest, RoleRequests) {
    Rig rig;
    rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, kHost));
    rig.RosterUpdate(Rig::Entry(0x00300600, 0x1300, 0x10000080u));
    rig.Forget();

    rig.Client().UserRole2Host(0x00300500);
    EXPECT_TRUE(rig.Conference().m_calls.empty()) << "the host is host already";

    // Two requests go out in a fixed order, so that there are never two hosts: the old one drops
    // from 0xD0000080 to 0x10000080, then the new one gains 0x80000000 and 0x40000000 and gets
    // 0xD0000080.
    rig.Client().UserRole2Host(0x00300600);
    auto roles = rig.Conference().CallsOf("SetUserRole");
    ASSERT_EQ(2u, roles.size());
    EXPECT_EQ((std::vector<long long>{kHost, 0x10000080, 0x00300500}), roles[0].m_args)
        << "the old host steps down";
    EXPECT_EQ((std::vector<long long>{0x10000080, kHost, 0x00300600}), roles[1].m_args)
        << "the new host takes the old host's presenter bit";
    COrvoRosterInfo stored;
    // The stored roles change with the request, without waiting for the conference to confirm
    // them.
    rig.Roster().GetRosterInfo(0x00300500, stored, true);
    EXPECT_EQ(0x10000080u, stored.GetRole());
    rig.Roster().GetRosterInfo(0x00300600, stored, true);
    EXPECT_EQ(kHost, stored.GetRole());

    rig.Forget();
    // The second request gives 0x40000080 as the old role, which shows that the first one was
    // stored. Each of these calls replaces the role class and keeps the ordinary-client bit 0x80.
    rig.Client().UserRole2Presentor(0x00300500);
    rig.Client().UserRole2Assistant(0x00300500);
    rig.Client().UserRole2Attendee(0x00300600);
    // The roles are passed on as given, even for a node that is not in the roster.
    rig.Client().SetUserRole(0x00300700, 1, 2);
    roles = rig.Conference().CallsOf("SetUserRole");
    ASSERT_EQ(4u, roles.size());
    EXPECT_EQ((std::vector<long long>{0x10000080, 0x40000080, 0x00300500}), roles[0].m_args);
    EXPECT_EQ((std::vector<long long>{0x40000080, 0x20000080, 0x00300500}), roles[1].m_args);
    EXPECT_EQ((std::vector<long long>{kHost, 0x10000080, 0x00300600}), roles[2].m_args);
    EXPECT_EQ((std::vector<long long>{1, 2, 0x00300700}), roles[3].m_args);
}

TEST(ConfClientRosterTest, PrivilegeNameAndSharingRequests) {
    Rig rig;
    rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, kAttendee, "old"));
    rig.Forget();

    // The request names the own node and the own old word 0, not those of node 0x00300500.
    rig.Client().SetUserPriviledge(0x00300500, 0x00000042);
    auto privileges = rig.Conference().CallsOf("SetUserPriviledge");
    ASSERT_EQ(1u, privileges.size());
    EXPECT_EQ((std::vector<long long>{1, 0, 0x42, kSelf}), privileges[0].m_args)
        << "the user argument is not read";

    // Two bytes per character; the length 6 must carry the name past its zero bytes into the
    // stored entry.
    char name[] = {'n', 0, 'e', 0, 'w', 0};
    EXPECT_EQ(0, rig.Client().SetUserName(0x00300500, name, 6));
    COrvoRosterInfo stored;
    rig.Roster().GetRosterInfo(0x00300500, stored, true);
    EXPECT_EQ(std::string(name, 6), stored.GetName());
    EXPECT_EQ(1u, rig.Conference().Count("UpdateRoster"));

    rig.Client().UpdateASState(true);
    EXPECT_TRUE(rig.SentResources().empty()) << "no resource 8 known";
    // Once resource 8 is known, starting to share sends the own user number 1001 and stopping
    // sends 0.
    rig.ResourceUpdate(RESOURCE_AS_USER, 0);
    rig.Client().UpdateASState(true);
    rig.Client().UpdateASState(false);
    EXPECT_EQ((std::vector<std::string>{"8=1001/2", "8=0/2"}), rig.SentResources());
    rig.Sink().Clear();
    rig.ResourceUpdate(RESOURCE_PLAYER_USER, 0);
    EXPECT_EQ(std::vector<bool>{false}, SharePermissions(rig.Sink()))
        << "the local copy waits for the server";
}

TEST(ConfClientRosterTest, RemovingUsersClearsTheirSharingAndTheLiveNode) {
    Rig rig;
    // This one user is both the live node, by role bit 0x00400000, and the sharing user, by its
    // number 0x1200, so its removal must undo both.
    rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, 0x10400080u));
    rig.ResourceUpdate(RESOURCE_AS_USER, 0x1200);
    rig.Receive(1, rttest::CWireBytes().U8(31).U32(1));
    ASSERT_EQ(1, rig.Client().GetLiveState());
    rig.Forget();

    rig.RosterUpdate(Rig::Entry(0x00300500, 0x1200, 0x10400080u), UPDATE_TYPE_DELETE);
    EXPECT_EQ((std::vector<std::string>{"8=0/2"}), rig.SentResources());
    // The live state falls back to 2, the value before any live response, and the sink is told of
    // it.
    EXPECT_EQ((std::vector<std::vector<long long>>{{2}}), rig.Sink().ArgsOf(E::LIVE_STATE));
    EXPECT_EQ(2, rig.Client().GetLiveState());
    EXPECT_EQ(1u, rig.Sink().Count(E::AS_PRIVILEDGE)) << "the resources are looked at again";
    EXPECT_EQ(-1, rig.Client().UpdateLiveState(1)) << "no live node any more";
}

TEST(ConfClientRosterTest, ApplicationTextsAreCheckedBeforeUse) {
    Rig rig;
    char text[] = "5551";
    // Plain function pointers suffice because the lambdas capture nothing; the text is handed in
    // as an argument.
    struct Case {
        char const* m_what;
        int (*m_call)(CConfClient&, char*);
    };
    // Null pointers and negative lengths must give 10008. A null name is refused even with length
    // 0.
    std::vector<Case> const cases = {
        {"SetUserName null", [](CConfClient& c, char*) { return c.SetUserName(1, nullptr, 4); }},
        {"SetUserName negative", [](CConfClient& c, char* t) { return c.SetUserName(1, t, -1); }},
        {"InvitePhones null number",
         [](CConfClient& c, char* t) { return c.InvitePhones(nullptr, 4, t, 4); }},
        {"InvitePhones null name", [](CConfClient& c, char* t) { return c.InvitePhones(t, 4, nullptr, 0); }},
        {"InvitePhones negative", [](CConfClient& c, char* t) { return c.InvitePhones(t, -1, t, 4); }},
        {"CancelInvitePhone null", [](CConfClient& c, char*) { return c.CancelInvitePhone(nullptr, 0); }},
        {"CancelInvitePhone negative", [](CConfClient& c, char* t) { return c.CancelInvitePhone(t, -2); }},
        {"Transparent_SendUserData null",
         [](CConfClient& c, char*) { return c.Transparent_SendUserData(3, nullptr); }},
    };
    // One rig serves all rows, so a call made by an earlier row would also fail the later ones.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_what);
        EXPECT_EQ(10008, c.m_call(rig.Client(), text));
        EXPECT_TRUE(rig.Conference().m_calls.empty());
    }
}
