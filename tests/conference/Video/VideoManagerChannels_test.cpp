// The video component following the session's channel list: which remote videos are announced,
// opened and closed for a table of channel tables, roles, sync states and changes; the changes it
// sends for opening, sync and mixed video; subscriptions to this user's channel; the mixed-channel
// rules by kind, privilege and the mixed-video selection.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VideoChannelKit.h"

using namespace videotest;

namespace {

// Feeds the video component single channel and resource changes and compares, as one text each,
// what its sink was told and what it asked of the session. Most cases are table rows: each runs on
// its own fixture, started with the row's mixed-video switch and role, and both texts must match
// exactly, order and repeats included. A row that calls Forget partway judges only what follows.
// The tests after the table call the component directly where flags, timers, threads or log lines
// count as well.
struct CScenario {
    char const* name;
    bool mix;
    unsigned ownRole;
    std::function<void(ChannelFixture&)> run;
    char const* events;
    char const* sent;
};

}  // namespace

namespace {

typedef ChannelFixture F;

void add(F& f, COrvoChannel const& c) { f.Change(c, UPDATE_TYPE_ADD); }
void mod(F& f, COrvoChannel const& c) { f.Change(c, UPDATE_TYPE_MODIFY); }
void remove(F& f, COrvoChannel const& c) { f.Change(c, UPDATE_TYPE_DELETE); }
// The value 0x8 has bit 3 set, which is the bit a later row clears to end the sync.
void syncBy(F& f, unsigned owner) { f.Resource(SyncResource(0x8, owner), UPDATE_TYPE_ADD); }

// One row: mixed video, this user's role, the changes, the events in order and the channel changes
// sent.
std::vector<CScenario> Scenarios() {
    std::vector<CScenario> const scenarios = {
        {"a camera is announced, not shown", false, 0, [](F& f) { add(f, Camera(kRemoteChannel)); },
         "dev R R1 0", ""},
        {"subscribed without must-subscribe is not shown", false, 0,
         [](F& f) { add(f, Camera(kRemoteChannel, SUB)); }, "dev R R1 0", ""},
        {"must-subscribe and subscribed is shown", false, 0,
         [](F& f) { add(f, Camera(kRemoteChannel, SUB | MUST)); }, "dev R R1 0, new R R1", ""},
        {"adding twice re-applies the rules", false, 0,
         [](F& f) {
             add(f, Camera(kRemoteChannel, SUB | MUST));
             // FULL is new here, yet no full event is expected: without a sync by another user the
             // bit is not reported.
             add(f, Camera(kRemoteChannel, SUB | MUST | FULL));
         },
         "dev R R1 0, new R R1, dev R R1 0, new R R1", ""},
        {"another user syncing: subscribed is enough, full screen is told", false, 0,
         [](F& f) {
             // The sync has to be in place before the add, because the channel's flags are judged
             // as it is added.
             syncBy(f, kRemoteNode);
             add(f, Camera(kRemoteChannel, SUB | FULL));
         },
         "dev R R1 0, full R1 1, new R R1", ""},
        {"mixed channel while mixed video is off, type 4: not kept", false, 0,
         [](F& f) {
             add(f, Mixed(kMain, "mix_1"));
             add(f, COrvoChannel(COrvoSID(kOtherChannel), COrvoSID(kOtherNode), 4, "x", SUB | MUST));
             // Names the id just added as type 4. The change must find no such channel, so the row
             // still expects no event.
             mod(f, Camera(kOtherChannel));
         },
         "", ""},
        {"an SVC user's camera raises nothing", false, 0,
         [](F& f) {
             add(f, Camera(kSvcChannel, SUB | MUST));
             mod(f, Camera(kSvcChannel, SUB | MUST | LIVE));
             // Even the removal is silent, where an ordinary camera is withdrawn and closed.
             remove(f, Camera(kSvcChannel));
         },
         "", ""},
        {"removing a camera withdraws and closes it", false, 0,
         [](F& f) {
             add(f, Camera(kRemoteChannel));
             // The last number of a dev event is 0 for an announced channel and 1 for a withdrawn
             // one. The close comes although the video was never opened.
             remove(f, Camera(kRemoteChannel));
         },
         "dev R R1 0, dev R R1 1, close R1", ""},
        {"live bit on, then off", false, 0,
         [](F& f) {
             add(f, Camera(kRemoteChannel));
             mod(f, Camera(kRemoteChannel, LIVE));
             // Repeating the same flags raises nothing: the three changes give only two live
             // events.
             mod(f, Camera(kRemoteChannel, LIVE));
             mod(f, Camera(kRemoteChannel));
         },
         "dev R R1 0, live R1 1, live R1 0", ""},
        {"must-subscribe set, then dropped", false, 0,
         [](F& f) {
             add(f, Camera(kRemoteChannel));
             mod(f, Camera(kRemoteChannel, MUST | SUB));
             // SUB stays set, but without MUST and without a sync by another user it does not keep
             // the video open.
             mod(f, Camera(kRemoteChannel, SUB));
         },
         "dev R R1 0, new R R1, close R1", ""},
        {"another channel must be watched: a subscribed one is closed", false, 0,
         [](F& f) {
             // MUST without SUB announces the camera but does not show it. Its presence is what
             // makes the later SUB on the other channel end in a close.
             add(f, Camera(kRemoteChannel, MUST));
             add(f, Camera(kOtherChannel));
             mod(f, Camera(kOtherChannel, SUB));
         },
         "dev R R1 0, dev O O1 0, close O1", ""},
        {"sync by another: same open state re-raises and ends before the live bit", false, 0,
         [](F& f) {
             syncBy(f, kRemoteNode);
             add(f, Camera(kRemoteChannel));
             // The video was closed and stays closed, yet close is raised again. The live event
             // that this change gives without a sync is not reached.
             mod(f, Camera(kRemoteChannel, LIVE));
         },
         "dev R R1 0, close R1", ""},
        {"sync by another: opening, full screen, then closing", false, 0,
         [](F& f) {
             syncBy(f, kRemoteNode);
             add(f, Camera(kRemoteChannel));
             f.Manager().OpenVideo(kRemoteNode);
             f.Forget();
             // FULL comes without SUB, so this one change reports full screen and closes the
             // video. The next one drops FULL, which gives full 0 and a second close.
             mod(f, Camera(kRemoteChannel, FULL));
             mod(f, Camera(kRemoteChannel, BIT4));
         },
         "full R1 1, close R1, full R1 0, close R1", ""},
        {"sync by this user: ModifyAllVideoChannels(0) sends every channel", false, 0,
         [](F& f) {
             add(f, Camera(kRemoteChannel, MUST | PAUSED));
             f.Forget();
             // This user's own channel is among those sent, and R1 goes out with 0x0 although it
             // was added with MUST and PAUSED.
             syncBy(f, kOwnNode);
         },
         "", "2 mine 0x0, 2 R1 0x0"},
        {"a sync modify clearing bit 3 by another closes every video", false, 0,
         [](F& f) {
             syncBy(f, kRemoteNode);
             add(f, Camera(kRemoteChannel));
             f.Forget();
             f.Resource(SyncResource(0, kRemoteNode), UPDATE_TYPE_MODIFY);
         },
         "close mine, close R1", ""},
        {"mixed: main shown, minor offered later", true, 0,
         [](F& f) {
             add(f, Mixed(kMain, "mix_1"));
             add(f, Mixed(kMinor, "mix_2"));
             // The first two adds each announce and open the main mix. The selection then closes
             // and withdraws both mixes, M1 before M2, and only after that announces and opens M2.
             f.Resource(MixSelection("minor"), UPDATE_TYPE_ADD);
         },
         "dev me M1 0, new 0 M1, dev me M1 0, new 0 M1, close M1, dev me M1 1, close M2, dev me M2 1, dev me M2 0, "
         "new 0 M2",
         ""},
        {"mixed: offered before any minor mix exists, the main is shown until the minor comes", true, 0,
         [](F& f) {
             // With no mix known yet the selection raises nothing, but it is remembered: the main
             // mix is shown on its add and gives way as soon as the minor one is added.
             f.Resource(MixSelection("minor"), UPDATE_TYPE_ADD);
             add(f, Mixed(kMain, "mix_1"));
             add(f, Mixed(kMinor, "mix_2"));
         },
         "dev me M1 0, new 0 M1, close M1, dev me M1 1, close M2, dev me M2 1, dev me M2 0, new 0 M2", ""},
        {"mixed: a privileged user keeps the main mix", true, kPrivileged,
         [](F& f) {
             f.Resource(MixSelection("minor"), UPDATE_TYPE_ADD);
             // For a privileged user this add raises nothing. Every expected event comes from the
             // main mix below, which has both mixes withdrawn before it is shown.
             add(f, Mixed(kMinor, "mix_2"));
             add(f, Mixed(kMain, "mix_1"));
         },
         "close M1, dev me M1 1, close M2, dev me M2 1, dev me M1 0, new 0 M1", ""},
        {"mixed: a plain mix replaces what is shown", true, 0,
         [](F& f) {
             add(f, Mixed(kMain, "mix_1"));
             // The new channel is withdrawn together with the one shown before, so M0 gets dev 1
             // ahead of its dev 0.
             add(f, Mixed(kPlainMix, "mix"));
         },
         "dev me M1 0, new 0 M1, close M1, dev me M1 1, close M0, dev me M0 1, dev me M0 0, new 0 M0", ""},
        {"mixed: removing the minor mix shows the main one", true, 0,
         [](F& f) {
             f.Resource(MixSelection("minor"), UPDATE_TYPE_ADD);
             add(f, Mixed(kMain, "mix_1"));
             add(f, Mixed(kMinor, "mix_2"));
             f.Forget();
             // M2 is closed twice: once when the mixes are chosen anew, and once more after the
             // main mix has opened, for the removal itself.
             remove(f, Mixed(kMinor, "mix_2"));
         },
         "close M2, dev me M2 1, dev me M1 0, new 0 M1, close M2", ""},
        {"mixed: removing the main mix shows the minor one", true, 0,
         [](F& f) {
             f.Resource(MixSelection("minor"), UPDATE_TYPE_ADD);
             add(f, Mixed(kMain, "mix_1"));
             add(f, Mixed(kMinor, "mix_2"));
             f.Forget();
             // The minor mix was already showing, but the removal still announces and opens it
             // afresh before the last close of M1.
             remove(f, Mixed(kMain, "mix_1"));
         },
         "close M1, dev me M1 1, dev me M2 0, new 0 M2, close M1", ""},
        {"mixed: a new privilege switches from the minor to the main mix", true, 0,
         [](F& f) {
             f.Resource(MixSelection("minor"), UPDATE_TYPE_ADD);
             add(f, Mixed(kMain, "mix_1"));
             add(f, Mixed(kMinor, "mix_2"));
             f.Forget();
             COrvoRosterInfo self;
             self.SetNodeId(COrvoSID(kOwnNode));
             self.SetRole(kPrivileged);
             // The role alone makes the component choose again, with no channel change. The events
             // are the same as in the row that starts out privileged.
             f.Manager().SetUserInfo(self);
         },
         "close M1, dev me M1 1, close M2, dev me M2 1, dev me M1 0, new 0 M1", ""},
        {"mixed video: opening a camera also sends the change", true, 0,
         [](F& f) {
             add(f, Camera(kRemoteChannel));
             // The change is sent at once, with no timer run. With mixed video off, the same call
             // sends nothing until the tick.
             f.Manager().OpenVideo(kRemoteNode);
         },
         "dev R R1 0", "2 R1 0x0"},
    };
    return scenarios;
}

}  // namespace

class ChannelScenarios : public ChannelFixture, public ::testing::WithParamInterface<CScenario> {};

TEST_P(ChannelScenarios, GiveTheirEventsAndSendsInOrder) {
    CScenario const& row = GetParam();
    // Names the row in a failure message.
    SCOPED_TRACE(row.name);
    Start(row.mix, row.ownRole);
    row.run(*this);
    EXPECT_EQ(row.events, Events());
    EXPECT_EQ(row.sent, Sent());
}

// ValuesIn copies the rows, so the temporary vector may go; the texts they point to are literals
// and stay valid.
INSTANTIATE_TEST_SUITE_P(Table, ChannelScenarios, ::testing::ValuesIn(Scenarios()));

TEST_F(ChannelFixture, TheOwnChannelsAddChangeMakesItThisUsersChannel) {
    // Has to come before Enrol, because the session announces its existing channels at enrolment.
    m_bus.AddChannel(OwnChannel(0x40));
    Enrol();
    EXPECT_EQ(kOwnChannel, m_manager.LocalChannelId().GetBuffer());
    EXPECT_EQ(CRtString("\x01"), m_manager.CamFriendName());
    EXPECT_TRUE(m_manager.IsLocalChannel(COrvoSID(kOwnChannel)));
    EXPECT_EQ(0x40u, m_manager.ChannelFlags(kOwnChannel));  // bit 6 kept
    EXPECT_EQ("dev me mine 0", Words(m_sink.Of(CEvent::DEVICE_UPDATE)));
}

// Who watches this user's video: every subscriber counts, the last one leaving ends it; while this
// user syncs, only its own unsubscribe does (unless the sync value keeps the watchers).
TEST_F(ChannelFixture, SubscribersOfThisUsersChannel) {
    // In the first row each subscriber gives "open 1, key 0". The first one leaving gives nothing
    // because the other still watches, and the second gives "open 0".
    struct {
        char const* name;
        int syncValue;  // -1: no sync resource; else one of this user
        std::vector<std::pair<int, unsigned>> changes;  // action, subscriber
        char const* events;
    } const rows[] = {
        {"two subscribers, both leave", -1,
         {{3, kRemoteNode}, {3, kOtherNode}, {4, kRemoteNode}, {4, kOtherNode}},
         "open 1, key 0, open 1, key 0, open 0"},
        {"an unknown subscriber leaving changes nothing", -1, {{3, kRemoteNode}, {4, kOtherNode}}, "open 1, key 0"},
        {"syncing: another user's unsubscribe is ignored", 0x8, {{3, kRemoteNode}, {4, kRemoteNode}}, "open 1, key 0"},
        {"syncing: this user's own unsubscribe ends the watching", 0x8,
         {{3, kRemoteNode}, {3, kOtherNode}, {4, kOwnNode}}, "open 1, key 0, open 1, key 0, open 0"},
        {"syncing with bit 1: even its own does not", 0xA, {{3, kRemoteNode}, {4, kOwnNode}}, "open 1, key 0"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        Start();
        if (row.syncValue >= 0) Resource(SyncResource(static_cast<unsigned>(row.syncValue), kOwnNode), UPDATE_TYPE_ADD);
        // Drops the events of the start and of the sync resource, so the row's text covers the
        // subscriptions alone.
        Forget();
        for (auto const& change : row.changes) Change(OwnChannel(), change.first, change.second);
        EXPECT_EQ(row.events, Events());
        // All rows share one fixture, so the component is detached and the session's recorded
        // calls are cleared before the next Start.
        m_manager.Detach(0);
        m_pSession->m_calls.clear();
    }
}

TEST_F(ChannelFixture, SubscribeChangesForAnotherUsersChannelOrWithoutSinkFail) {
    Start();
    Change(Camera(kRemoteChannel), UPDATE_TYPE_ADD);
    Forget();
    Change(Camera(kRemoteChannel), 3, kOtherNode);
    Change(Camera(kRemoteChannel), 4, kOtherNode);
    // Without a sink a subscription fails even on this user's own channel, which the third log
    // line shows.
    m_manager.SetSink(nullptr);
    Change(OwnChannel(), 3, kOtherNode);
    EXPECT_EQ("", Events());
    // The log prints ids in decimal: 16777985 is 0x01000301, the remote channel, and 16777733 is
    // 0x01000205, this user's own.
    EXPECT_NE(std::string::npos, m_log.Text().find("CVideoManager::OnChannelUpdate, sub channel: 16777985 failed."));
    EXPECT_NE(std::string::npos, m_log.Text().find("CVideoManager::OnChannelUpdate, unsub channel: 16777985 failed."));
    EXPECT_NE(std::string::npos, m_log.Text().find("CVideoManager::OnChannelUpdate, sub channel: 16777733 failed."));
}

// Opening marks the channel and lets the tick ask for it; closing pauses the decoder and the tick
// sends the unsubscribe; a video id of no channel does nothing.
TEST_F(ChannelFixture, OpenAndCloseAskThroughTheTick) {
    Start();
    // Taken before any video is opened, so that a decoder thread shows up as one more.
    size_t threads = ThreadCount();
    Change(Camera(kRemoteChannel), UPDATE_TYPE_ADD);
    Forget();
    // No channel of this node has been added, so no thread may start.
    m_manager.OpenVideo(kOtherNode);
    EXPECT_EQ(threads, ThreadCount());
    m_manager.OpenVideo(kRemoteNode);
    EXPECT_EQ(SUB, m_manager.ChannelFlags(kRemoteChannel));
    EXPECT_EQ(threads + 1, ThreadCount());
    EXPECT_EQ("", Sent());
    // One step of 500 ms on the fake clock is enough for the tick to send the subscribe, action 3.
    RunTimers(500, 1);
    EXPECT_EQ("3 R1 0x1", Sent());
    RunTimers(500, 20);  // waiting on the source has no time-out
    EXPECT_EQ("3 R1 0x1", Sent());
    // The SUB flag goes at once, while the unsubscribe, action 4, waits for the tick.
    m_manager.CloseVideo(kRemoteNode);
    EXPECT_EQ(0u, m_manager.ChannelFlags(kRemoteChannel));
    EXPECT_EQ(threads + 1, ThreadCount());  // paused, kept
    RunTimers(500, 2);
    EXPECT_EQ("3 R1 0x1, 4 R1 0x0", Sent());
    EXPECT_TRUE(m_sink.WaitCount(CEvent::DECODER_RELEASE));
    // The sum is zero only if both counts are: opening and closing by call raises neither event.
    EXPECT_EQ(0u, m_sink.Count(CEvent::NEW_VIDEO) + m_sink.Count(CEvent::VIDEO_CLOSE));
}

TEST_F(ChannelFixture, VideoSyncRequests) {
    Start();
    Change(Camera(kRemoteChannel), UPDATE_TYPE_ADD);
    Change(Camera(kOtherChannel), UPDATE_TYPE_ADD);
    // Makes the other camera a watched channel, so the sync request below has one to clear.
    m_manager.OpenVideo(kOtherNode);
    Forget();
    m_manager.SetVideoSync(kRemoteChannel, 1);
    // The request carries sync bits; every other watched channel is asked with its bit cleared.
    EXPECT_EQ("2 R1 0x10003, 2 O1 0x0", Sent());
    EXPECT_EQ(0u, m_manager.ChannelFlags(kRemoteChannel));
    Forget();
    // Turning the sync off sends 0x10000, without the low bits 0x3 that turning it on adds, and
    // asks no other channel.
    m_manager.SetVideoSync(kOtherChannel, 0);
    EXPECT_EQ("2 O1 0x10000", Sent());
    EXPECT_EQ(0u, m_manager.ChannelFlags(kOtherChannel));
    Forget();
    // No channel has this id, so nothing is sent and the log names it in decimal.
    m_manager.SetVideoSync(0x01000999, 1);
    EXPECT_EQ("", Sent());
    EXPECT_NE(std::string::npos, m_log.Text().find("CVideoManager::SetVideoSync , channelIDd = 16779673 not exit"));
    // On this user's channel the own video opens again.
    m_manager.CloseMyVideo();
    // The own video was closed just before, so the SUB flag checked below is the work of this
    // call.
    m_manager.SetVideoSync(kOwnChannel, 1);
    // Now subscribed itself, it is also among the channels asked with the bit cleared.
    EXPECT_EQ("2 mine 0x10003, 2 mine 0x0", Sent());
    EXPECT_EQ(SUB, m_manager.ChannelFlags(kOwnChannel));
}

TEST_F(ChannelFixture, ANullSinkClosesEveryVideoAndReportsNothing) {
    Start();
    Change(Camera(kRemoteChannel, SUB | MUST), UPDATE_TYPE_ADD);
    Forget();
    m_manager.SetSink(nullptr);
    // Without a sink the changes are still processed, only not reported: the delete below has to
    // drop the channel, which HasChannel confirms.
    Change(Camera(kRemoteChannel, LIVE), UPDATE_TYPE_MODIFY);
    Change(Camera(kRemoteChannel), UPDATE_TYPE_DELETE);
    EXPECT_EQ("", Events());
    EXPECT_NE(std::string::npos, m_log.Text().find("CVideoManager::CloseAllVideo enter."));
    EXPECT_FALSE(m_manager.HasChannel(kRemoteChannel));
}
