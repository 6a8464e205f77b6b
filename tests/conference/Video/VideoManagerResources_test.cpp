// The video session's resources: a table of received changes (type, action, held copy) with the
// events and results they give; the H.323 encoder settings on the capture channel; the operations
// that publish resources; cloud recording of two channels with the second one removed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VideoChannelKit.h"
#include "VideoPattern.h"

using namespace videotest;

namespace {

// The tests feed a video manager resource changes as a session would deliver them, or call the
// operations that publish some, and compare short text forms of the sink's events, the channel
// changes and the resource changes with expected strings. The manager keeps a copy of what it was
// last told, so an earlier step in a test decides what a later one gives. Set-up ends by
// forgetting what it recorded, and longer tests forget again between phases so that each string
// covers one phase. The table's rows hold functions instead of data because many need several
// changes in a fixed order.
COrvoResource Number(unsigned aType, unsigned aValue, unsigned aOwner = kRemoteNode, unsigned aThird = 0,
                     char const* aName = "") {
    COrvoResource resource;
    resource.Reset(aType, aName, aValue, aOwner, aThird);
    return resource;
}

class ResourceFixture : public ChannelFixture {
public:
    // Forget comes last: without it, whatever starting and adding the camera recorded would stand
    // in front of each expected text.
    void StartWithCamera() {
        Start();
        Change(Camera(kRemoteChannel), UPDATE_TYPE_ADD);
        Forget();
    }
    // The action comes before the value here, unlike in Number. The owner defaults to the remote
    // node, so a change counts as another user's unless a row passes kOwnNode. The name stays
    // empty; a test that needs one calls Number itself.
    void Res(unsigned aType, int aAction, unsigned aValue, unsigned aOwner = kRemoteNode, unsigned aThird = 0) {
        Resource(Number(aType, aValue, aOwner, aThird), aAction);
    }
    // A match says the text was written at least once, not how often or in which order.
    bool Logged(char const* aText) { return m_log.Text().find(aText) != std::string::npos; }
};

// The function takes the fixture as an argument because the rows are built before any fixture
// exists, so there is nothing to capture.
struct CResourceRow {
    char const* name;
    std::function<void(ResourceFixture&)> run;
    // The whole event list in order, joined by commas; "" demands that no event came.
    char const* events;
    char const* log;  // a line the row must write, or null
};

typedef ResourceFixture F;
const int ADD = UPDATE_TYPE_ADD, REMOVE = UPDATE_TYPE_DELETE, MODIFY = UPDATE_TYPE_MODIFY;

// Each row gets a fixture of its own, so no held copy passes from row to row: a modify that should
// find one needs its own add first.
std::vector<CResourceRow> ResourceRows() {
    return {
        {"22 add of another user's channel: soft decode", [](F& f) { f.Res(22, ADD, kRemoteChannel); },
         "softdecode R1 1", "CVideoManager::AddResource not local channel"},
        {"22 add of this user's channel: soft encode", [](F& f) { f.Res(22, ADD, kOwnChannel); }, "softencode 1",
         "CVideoManager::AddResource m_pResForSendTo323: 16777733"},
        {"22 modify from this user's channel to another",
         [](F& f) {
             // The modify is judged against the copy this add leaves: leaving the own channel ends
             // encoding (softencode 0) before decoding of the remote one starts.
             f.Res(22, ADD, kOwnChannel);
             f.Res(22, MODIFY, kRemoteChannel);
         },
         "softencode 1, softencode 0, softdecode R1 1", "CVideoManager::ModifyResource not local channel"},
        {"22 modify to the same channel: nothing",
         [](F& f) {
             f.Res(22, ADD, kRemoteChannel);
             f.Res(22, MODIFY, kRemoteChannel);
         },
         "softdecode R1 1", nullptr},
        {"22 modify without a held copy", [](F& f) { f.Res(22, MODIFY, kOwnChannel); }, "",
         "CVideoManager::ModifyResource m_pResForSendTo323 NULL."},
        {"22 remove keeps the copy: a video-update request still forces a key frame",
         [](F& f) {
             f.Res(22, ADD, kOwnChannel);
             f.Res(22, REMOVE, kOwnChannel);
             f.Manager().OnUpdateVideo(7);
         },
         "softencode 1, key 7", "CVideoManager::OnUpdateVideo, bLocalChannel = 1"},
        {"video-update request while another channel goes to H.323: nothing",
         [](F& f) {
             // This first request meets no held copy, the second one a copy that names another
             // channel. Neither may give a key event.
             f.Manager().OnUpdateVideo(7);
             f.Res(22, ADD, kRemoteChannel);
             f.Manager().OnUpdateVideo(7);
         },
         "softdecode R1 1", "CVideoManager::OnUpdateVideo, bLocalChannel = 0"},
        {"23 add, modify, remove",
         [](F& f) {
             // The removal carries 5 but reports loop 0, so the value of a removed resource is not
             // passed on.
             f.Res(23, ADD, 3);
             f.Res(23, MODIFY, 5);
             f.Res(23, REMOVE, 5);
         },
         "loop 3, loop 5, loop 0", nullptr},
        {"25 add, modify, remove",
         [](F& f) {
             // Unlike type 23, removal gives no event here: the last layout reported stays 4.
             f.Res(25, ADD, 2);
             f.Res(25, MODIFY, 4);
             f.Res(25, REMOVE, 4);
         },
         "layout 2, layout 4", nullptr},
        {"24 modify without a held copy", [](F& f) { f.Res(24, MODIFY, 8); }, "",
         "CVideoManager::ModifyResource m_pResForSyncVideo NULL."},
        {"24 modify clearing bit 3 by this user: nothing more",
         [](F& f) {
             f.Res(24, ADD, 0, kOwnNode);
             f.Res(24, MODIFY, 0, kOwnNode);
         },
         "", nullptr},
        {"33 modify without a held copy", [](F& f) { f.Res(33, MODIFY, kRemoteChannel, kRemoteNode, 1); }, "",
         "CVideoManager::ModifyResource m_pResForLiveVideo NULL."},
        {"26 is not followed",
         [](F& f) {
             f.Res(26, ADD, 1);
             f.Res(26, MODIFY, 1);
             f.Res(26, REMOVE, 1);
         },
         "", "CVideoManager::RemoveResource no use or not support now."},
    };
}

}  // namespace

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test beside the fixture's.
class ResourceChanges : public ResourceFixture, public ::testing::WithParamInterface<CResourceRow> {};

TEST_P(ResourceChanges, GiveTheirEvents) {
    CResourceRow const& row = GetParam();
    SCOPED_TRACE(row.name);
    StartWithCamera();
    row.run(*this);
    EXPECT_EQ(row.events, Events());
    if (row.log) EXPECT_TRUE(Logged(row.log)) << row.log;
    // Receiving a change must not publish one in return, whatever the row.
    EXPECT_EQ("", Sent());
    EXPECT_EQ("", SentResources());
}

INSTANTIATE_TEST_SUITE_P(Table, ResourceChanges, ::testing::ValuesIn(ResourceRows()));

TEST_F(ResourceFixture, FailedChangesAreLoggedAndTheNextOneStillRuns) {
    StartWithCamera();
    // The first change fails as no type 24 is held, and the last has an action, 7, that no row
    // uses. The good one sits between them, so "loop 9" shows that the loop went on after a
    // failure.
    CUpdateResource changes[] = {CUpdateResource(Number(24, 8), MODIFY), CUpdateResource(Number(23, 9), ADD),
                                 CUpdateResource(Number(23, 9), 7)};
    m_manager.OnUpdateResource(3, changes);
    EXPECT_TRUE(Logged("CVideoManager::OnUpdateResource, modify res failed."));
    EXPECT_EQ("loop 9", Events());
}

TEST_F(ResourceFixture, H323SendingSetsTheEncoderUpWithItsSettings) {
    StartWithCamera();
    m_manager.SetH323SupportFlag(false, 0, 0, 0, 2);
    m_manager.InitializeMyVideo(320, 240, 15);
    std::string picture = rttest::MakeI420Pattern(320, 240, 0);
    // This frame comes before any type 22 resource, which makes slice size 0 the plain baseline
    // for the checks below.
    m_manager.SendMyVideoData(reinterpret_cast<const unsigned char*>(picture.data()), static_cast<int>(picture.size()),
                              false, 320, 240, false);
    OrvoVideoCodecParam param;
    ASSERT_TRUE(m_manager.GetEncoderParam(param));
    EXPECT_EQ(0, param.sliceSize);
    Res(22, ADD, kOwnChannel);
    ASSERT_TRUE(m_manager.GetEncoderParam(param));
    EXPECT_EQ(320, param.width);
    EXPECT_EQ(240, param.height);
    EXPECT_EQ(15, param.fps);
    EXPECT_EQ(VIDEO_FORMAT_YV12, param.inputFormat);
    EXPECT_EQ(60, param.idrInterval);  // 4 x fps
    EXPECT_EQ(1, param.referenceFrames);
    EXPECT_EQ(1, param.sliceSize);
    // Slice mode makes the capture channel's own key-frame spacing win.
    EXPECT_EQ(300, param.keyFrameInterval);
    // A later size change keeps the H.323 settings.
    m_manager.EXchange(640, 480);
    // No frame follows the size change, so EXchange itself must have set the encoder up.
    ASSERT_TRUE(m_manager.GetEncoderParam(param));
    EXPECT_EQ(640, param.width);
    EXPECT_EQ(1, param.sliceSize);
    // Another channel sent to H.323: the next set-up is the plain one.
    Res(22, MODIFY, kRemoteChannel);
    // The size has to differ from 640 x 480, since EXchange with an unchanged size does nothing.
    m_manager.EXchange(320, 240);
    ASSERT_TRUE(m_manager.GetEncoderParam(param));
    EXPECT_EQ(0, param.sliceSize);
}

TEST_F(ResourceFixture, PublishingOperations) {
    StartWithCamera();
    m_manager.SetH323View(true, kRemoteChannel);
    m_manager.SetH323View(false, kRemoteChannel);
    m_manager.SetVideoSyncAll(1);
    m_manager.SetVideoSyncAll(0);
    m_manager.SetVideoLayout(3);
    m_manager.SetLiveVideo(kRemoteChannel, 1);  // not recording: nothing
    // An entry reads: update type, resource type, name (empty here) before "=", value, owner, and
    // a third number if there is one. Sync on sets bit 3, hence 0x8, and sync off publishes 0. No
    // entry of type 33 appears, as recording is off.
    EXPECT_EQ("0 22 =R1/me/0, 2 22 =0/me/0, 0 24 =0x8/me/0, 2 24 =0/me/0, 0 25 =0x3/me/0", SentResources());
    EXPECT_EQ("", Sent());
    Forget();
    m_manager.BeginRecord(true);
    m_manager.SetLiveVideo(kRemoteChannel, 1);
    m_manager.SetLiveVideo(kRemoteChannel, 0);
    // 0x01000999 is 16779673, the number in the log line; no such channel was added, so only the
    // log shows the call.
    m_manager.SetLiveVideo(0x01000999, 1);
    // Going live sets bit 17 (0x20000) on the channel itself, besides the resource of type 33.
    EXPECT_EQ("2 R1 0x20000, 2 R1 0x0", Sent());
    EXPECT_EQ("0 33 =R1/me/1, 2 33 =R1/me/0", SentResources());
    EXPECT_EQ("live R1 1, live R1 0", Events());
    EXPECT_TRUE(Logged("CVideoManager::SetLiveVideo not find  , channelID = 16779673"));
    Forget();
    m_manager.SetH323SupportFlag(true, 0, 0, 0, 1);
    m_manager.SetH323View(true, kRemoteChannel);
    EXPECT_EQ("", SentResources());
    EXPECT_TRUE(Logged("CVideoManager::SetH323View this conference not support h323!"));
}

// The recorded channels are told apart by name: removing the second one leaves the first, which is
// what taking recording back then sends.
TEST_F(ResourceFixture, CloudRecordingOfTwoChannelsWithTheSecondRemoved) {
    StartWithCamera();
    Change(Camera(kOtherChannel), UPDATE_TYPE_ADD);
    m_manager.OpenVideo(kRemoteNode);
    m_manager.OpenVideo(kOtherNode);
    Forget();
    m_manager.EnableCloudRecordAll();
    // Both names start with 16777728, so only the channel number after the underscore tells them
    // apart.
    std::string remote = "16777728_16777985", other = "16777728_16778497";
    EXPECT_EQ("0 35 " + remote + "=R1/me/0, 0 35 " + other + "=O1/me/0", SentResources());
    // The server announces both, then the second one's end.
    for (CUpdateResource const& change : std::vector<CUpdateResource>(m_pSession->m_resources.end() - 2,
                                                                      m_pSession->m_resources.end()))
        Resource(change.GetRecord(), ADD);
    // Built with Number because Res would leave the name empty, and the name is what selects the
    // entry to drop.
    Resource(Number(35, kOtherChannel, kOwnNode, 0, other.c_str()), REMOVE);
    Forget();
    m_manager.DisableCloudRecordALL();
    EXPECT_EQ("1 35 " + remote + "=R1/me/0", SentResources());
    Forget();
    // Enabling again first takes back what is recorded.
    m_manager.EnableCloudRecordAll();
    // The session never confirmed the earlier removal, so the remote channel's copy is still held
    // and is taken back once more before both are added.
    EXPECT_EQ("1 35 " + remote + "=R1/me/0, 0 35 " + remote + "=R1/me/0, 0 35 " + other + "=O1/me/0",
              SentResources());
    Forget();
    m_manager.EnableCloudRecord(kRemoteChannel);
    m_manager.DisableCloudRecord(kRemoteChannel);
    m_manager.EnableCloudRecord(0x01000999);
    // Recording one channel takes nothing back first, and the unknown channel adds no entry.
    EXPECT_EQ("0 35 " + remote + "=R1/me/0, 1 35 " + remote + "=R1/me/0", SentResources());
}
