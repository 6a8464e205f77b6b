/*
 * Drives the file transfer component mostly from the receiving end, over a fake session bus. Alice
 * uploads, Bob's component records the announcement and downloads, and Carol injects hand-built
 * messages to show which of them may change the others' state. Messages arrive when the bus is
 * pumped and blocks move as the meeting runs, so a test arranges state, pumps or runs, then reads
 * the recording sinks, the sent messages and the files on disk. Those records pile up until
 * cleared, so many steps begin by clearing them. Later tests cover reconnection, detaching,
 * destruction, the facade and the choice of channel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Ft.h"
#include "FtPeers.h"
#include "IFTComponent.h"
#include "PduWire.h"
#include "TestSupport.h"

namespace {

using rttest::CFtPeer;
using rttest::CWireBytes;

const unsigned kAlice = rttest::FT_ALICE;
const unsigned kBob = rttest::FT_BOB;
const unsigned kCarol = rttest::FT_CAROL;
const unsigned kBlock = rttest::FT_TEST_BLOCK;

std::string Bytes(size_t aCount, unsigned aSeed = 7) { return rttest::FtFileBytes(aCount, aSeed); }

size_t CountOf(std::vector<std::string> const& aCalls, char const* aName) {
    return static_cast<size_t>(std::count(aCalls.begin(), aCalls.end(), aName));
}

// Alice shares, Bob fetches, Carol speaks raw messages written here byte by byte.
class FtReceiveTest : public ::testing::Test {
protected:
    FtReceiveTest()
        : m_alice(m_meeting.Join(kAlice, "Alice", 8)),
          m_bob(m_meeting.Join(kBob, "Bob", 8)),
          m_carol(m_meeting.Join(kCarol, "Carol", 8)) {}

    std::string Path(std::string const& aName) const { return m_dir.Path() + "/" + aName; }
    std::string Crypt(std::string const& aText) { return m_meeting.m_bus.Crypt(aText); }
    // Builds message 4103 field by field in wire order. The file size is aCount * kBlock in
    // unsigned arithmetic, so it wraps for the huge counts used in the range test. With
    // aEncryptName false the name goes out as plain text, which the receiver cannot decipher.
    std::string Announcement(std::string const& aName, unsigned aHandle, unsigned aFirst, unsigned aCount,
                             unsigned aOwner, bool aEncryptName = true) {
        return CWireBytes()
            .U16(4103)
            .Str(Crypt("2026-01-02 03:04:05"))
            .Str(aEncryptName ? Crypt(aName) : aName)
            .Str(Crypt("from carol"))
            .U32(aCount * kBlock)
            .U32(aHandle)
            .U32(65536)
            .U32(aFirst)
            .U32(aCount)
            .Sid(aOwner)
            .Str("Carol")
            .U32(0);
    }
    // Message 4099 with status 3, the status an owner's component sends when it cancels an upload.
    std::string Withdrawal(std::string const& aName, unsigned aHandle) {
        return CWireBytes().U16(4099).Str(Crypt(aName)).U32(aHandle).I32(3);
    }
    // Carol's session sends raw bytes to everyone.
    void CarolSends(std::string aBytes) {
        // The text is taken by value because SendData wants a pointer to writable bytes. It must
        // not be empty, since &aBytes[0] is passed as the data.
        m_carol.Session().SendData(m_meeting.m_bus.AllChannel(), DATA_Priority(1), 2,
                                   static_cast<unsigned>(aBytes.size()), reinterpret_cast<unsigned char*>(&aBytes[0]));
        m_meeting.m_bus.Pump();
    }
    // Waits until Bob's sink holds a file. If it still holds one from an earlier share, the wait
    // ends at once and the new file may not be announced yet, so clear his sink first. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    int Share(size_t aSize) {
        rttest::WriteFile(Path("data.bin"), Bytes(aSize));
        int handle = m_alice.Upload(Path("data.bin"));
        EXPECT_TRUE(m_meeting.RunUntil([&] { return !m_bob.m_sink.m_files.empty(); }));
        return handle;
    }
    bool Known(CFtPeer& aPeer, int aHandle) {
        tagConfQXFileInfo record;
        return aPeer.m_ft.FT_Get_FileInfo(aHandle, record) == 0;
    }

    rttest::CTempDir m_dir;
    // Must stay above the three references: members are initialised in declaration order, and the
    // constructor binds them to what m_meeting.Join returns.
    rttest::CFtMeeting m_meeting;
    CFtPeer& m_alice;
    CFtPeer& m_bob;
    CFtPeer& m_carol;
};

}  // namespace

// Each case stops Bob's download after two of six blocks, lets one party act, and checks who
// forgets the file and whether the partial file survives. The deciding rule is ownership: a
// withdrawal counts when it comes from the owner Bob first recorded, and a delete by anyone else
// stays on that person's side.
TEST_F(FtReceiveTest, OnlyTheOwnerWithdrawsAFileAndDeletingSomeoneElsesIsLocal) {
    enum Who { ALICE_WITHDRAWS, CAROL_WITHDRAWS, BOB_DELETES, ALICE_DELETES, CAROL_REOWNS };
    struct Case {
        char const* name;
        Who who;
        bool bobForgets;   // Bob's record and download go
        bool partialGone;  // Bob's partial file is removed
    };
    for (Case const& c : {Case{"the owner cancels her upload", ALICE_WITHDRAWS, true, true},
                          Case{"a third party's withdrawal", CAROL_WITHDRAWS, false, false},
                          Case{"Bob deletes Alice's file", BOB_DELETES, true, false},
                          Case{"the owner deletes her file", ALICE_DELETES, true, true},
                          Case{"a third party re-announces as owner, then withdraws", CAROL_REOWNS, false, false}}) {
        SCOPED_TRACE(c.name);
        rttest::CFtMeeting& meeting = m_meeting;
        // One meeting serves all the cases, so events and messages from the case before must go. A
        // file left in Bob's sink would also make Share return too early.
        for (CFtPeer* peer : {&m_alice, &m_bob, &m_carol}) {
            peer->m_sink.Clear();
            peer->Session().m_sent.clear();
        }
        int handle = Share(6 * kBlock);
        std::string h = std::to_string(handle);
        std::string save = Path(std::string("save-") + c.name);
        ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, save));
        meeting.Run(2);
        ASSERT_EQ(2 * kBlock, rttest::ReadFile(save).size());
        // Drops Bob's fetch notice so that the empty check under BOB_DELETES sees only what the
        // deletion sends.
        m_bob.Session().m_sent.clear();

        switch (c.who) {
            case ALICE_WITHDRAWS: EXPECT_EQ(0, m_alice.m_ft.FT_Cancel_UpdateFile(handle)); break;
            case ALICE_DELETES: EXPECT_EQ(0, m_alice.m_ft.FT_Delete_File(handle)); break;
            case CAROL_WITHDRAWS: CarolSends(Withdrawal("data.bin", handle)); break;
            case BOB_DELETES:
                EXPECT_EQ(0, m_bob.m_ft.FT_Delete_File(handle));
                EXPECT_TRUE(m_bob.Session().m_sent.empty()) << "nothing goes out";
                break;
            case CAROL_REOWNS:
                // Same handle, new owner. Bob must keep Alice as the owner, which makes the
                // withdrawal that follows a third party's and leaves his download running.
                CarolSends(Announcement("data.bin", handle, 1, 6, kCarol));
                CarolSends(Withdrawal("data.bin", handle));
                break;
        }
        meeting.m_bus.Pump();
        EXPECT_EQ(!c.bobForgets, Known(m_bob, handle));
        bool withdrawnFromBob = c.who == ALICE_WITHDRAWS || c.who == ALICE_DELETES;
        // Bob deleting the file himself raises no "deleted" event on his sink; the event tells of
        // a withdrawal by the owner.
        EXPECT_EQ(withdrawnFromBob, m_bob.m_sink.Has("deleted " + h));
        EXPECT_EQ(withdrawnFromBob, m_carol.m_sink.Has("deleted " + h));
        EXPECT_EQ(!c.partialGone, std::filesystem::exists(save));
        bool aliceStillShares = c.who != ALICE_WITHDRAWS && c.who != ALICE_DELETES;
        EXPECT_EQ(aliceStillShares, Known(m_alice, handle)) << "no one else ends Alice's upload";

        // Enough steps for the four blocks still due where the download goes on.
        meeting.Run(10);
        if (c.bobForgets) {
            EXPECT_EQ(10011, m_bob.m_ft.FT_DownLoad_File(handle, save + "-again"));
        } else {
            EXPECT_TRUE(Bytes(6 * kBlock) == rttest::ReadFile(save)) << "the download went on";
        }
        if (c.who == CAROL_REOWNS) {
            // Alice stays the owner: Bob's cancel goes to her, and her withdrawal still counts.
            m_bob.Session().m_sent.clear();
            // The download has finished by now, yet cancelling it still returns 0 and sends one
            // status message, whose destination shows whom Bob takes for the owner.
            EXPECT_EQ(0, m_bob.m_ft.FT_Cancel_DownLoadFile(handle));
            ASSERT_EQ(1u, m_bob.Session().m_sent.size());
            EXPECT_EQ(COrvoSID(kAlice), m_bob.Session().m_sent[0].m_dest);
            EXPECT_EQ(0, m_alice.m_ft.FT_Delete_File(handle));
            meeting.m_bus.Pump();
            EXPECT_TRUE(m_bob.m_sink.Has("deleted " + h));
        }
        // The re-owning case is left out because Alice has just deleted her file in the block
        // above.
        if (aliceStillShares && c.who != CAROL_REOWNS) {
            // Carol can still fetch the whole file from Alice.
            std::string carolSave = Path(std::string("carol-") + c.name);
            ASSERT_EQ(0, m_carol.m_ft.FT_DownLoad_File(handle, carolSave));
            ASSERT_TRUE(meeting.RunUntil([&] { return m_carol.m_sink.Has("downprogress " + h + " 100"); }));
            EXPECT_TRUE(Bytes(6 * kBlock) == rttest::ReadFile(carolSave));
        }
        // The cases all upload data.bin, and a path still shared is answered with its old handle
        // and no new announcement. Emptying the lists lets the next Share get a fresh one.
        m_alice.m_ft.FT_CleanUpFileList();
        m_bob.m_ft.FT_CleanUpFileList();
        m_carol.m_ft.FT_CleanUpFileList();
        meeting.m_bus.Pump();
    }
}

// The name shown and offered for saving is reduced to its last path part without control
// characters, and becomes "file-" plus the handle when nothing usable remains. The fetch notice
// back to the owner must still carry the name exactly as announced, so Bob's component has to keep
// both.
TEST_F(FtReceiveTest, ReceivedNamesBecomePlainFileNamesWhileMessagesKeepTheAnnouncedName) {
    struct Case {
        std::string announced;
        std::string shown;  // "<h>" stands for the handle
        bool encrypted;
    };
    unsigned handle = 500;
    for (Case const& c : {Case{"..\\..\\x.txt", "x.txt", true}, Case{"a/../../b", "b", true}, Case{"..", "", true},
                          Case{"", "", true}, Case{"dir\\.", "", true},
                          Case{std::string("a\x01" "b\x7f c\0d\n", 9), "ab cd", true},
                          Case{"C:\\Users\\me\\report.pdf", "report.pdf", true},
                          Case{std::string(3000, 'n'), "", false}}) {
        SCOPED_TRACE(c.announced.substr(0, 40));
        ++handle;
        std::string h = std::to_string(handle);
        std::string shown = c.shown.empty() ? "file-" + h : c.shown;
        m_bob.m_sink.Clear();
        CarolSends(Announcement(c.announced, handle, 1, 2, kCarol, c.encrypted));
        ASSERT_EQ(1u, m_bob.m_sink.m_files.size());
        EXPECT_EQ(shown, m_bob.m_sink.m_files[0].fileName);
        EXPECT_EQ(shown, m_bob.m_sink.m_files[0].saveFileName);
        EXPECT_EQ("from carol", m_bob.m_sink.m_files[0].strDescription);
        EXPECT_EQ("2026-01-02 03:04:05", m_bob.m_sink.m_files[0].uploadtime);
        m_bob.Session().m_sent.clear();
        ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, Path("n-" + h)));
        ASSERT_EQ(1u, m_bob.Session().m_sent.size());
        // A name that did not decipher is kept as an empty text, and that is what the fetch notice
        // enciphers.
        std::string announced = c.encrypted ? c.announced : std::string();
        EXPECT_EQ(CWireBytes().U16(4098).Str(Crypt(announced)).U32(handle).I32(0).Str("").Get(),
                  m_bob.Session().m_sent[0].m_bytes);
        m_bob.m_ft.FT_Cancel_DownLoadFile(handle);
    }
}

// An announcement is taken when its count is not zero and first + count still fits in 32 bits. For
// example 0xFFFFFFEF + 0x10 = 0xFFFFFFFF is taken, while 0xFFFFFFF0 + 0x10 wraps to 0 and is
// dropped. Neither the sink nor the records may show a dropped one.
TEST_F(FtReceiveTest, AnnouncementsWithoutABlockRangeOrWrappingItAreDropped) {
    struct Case {
        unsigned first;
        unsigned count;
        bool taken;
    };
    unsigned handle = 700;
    for (Case const& c : {Case{1, 0, false}, Case{0xFFFFFFEFu, 0x10, true}, Case{0xFFFFFFF0u, 0x10, false},
                          Case{0xFFFFFFFEu, 1, true}, Case{0xFFFFFFFFu, 1, false}, Case{1, 0xFFFFFFFFu, false},
                          Case{0, 0xFFFFFFFFu, true}}) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        ++handle;
        m_bob.m_sink.Clear();
        CarolSends(Announcement("f", handle, c.first, c.count, kCarol));
        EXPECT_EQ(c.taken, !m_bob.m_sink.m_files.empty());
        EXPECT_EQ(c.taken, Known(m_bob, static_cast<int>(handle)));
    }
}

// Alice's component already holds this handle as her own upload, so Carol's announcement must not
// turn it into a file to download. The 10011 shows that her own files cannot be fetched by handle.
TEST_F(FtReceiveTest, AnnouncementOfAFileThisUserSharesChangesNothing) {
    int handle = Share(kBlock);
    m_alice.m_sink.Clear();
    CarolSends(Announcement("data.bin", static_cast<unsigned>(handle), 1, 1, kCarol));
    EXPECT_TRUE(m_alice.m_sink.m_events.empty());
    EXPECT_EQ(10011, m_alice.m_ft.FT_DownLoad_File(handle, Path("mine")));
}

// Covers a message too short to be whole, a type with nothing to act on, and well-formed messages
// that concern no transfer here, such as status 4 for an unknown file or a search answer for
// handle 99. The extra steps give any wrongly started work time to show.
TEST_F(FtReceiveTest, GarbageAndUnhandledMessagesChangeNothing) {
    for (std::string bytes : {std::string("\x01"), std::string("\x01\x10\x00", 3), CWireBytes().U16(4097).U16(500).Get(),
                              CWireBytes().U16(4100).Str("x").U32(1).U32(2).Get(),
                              CWireBytes().U16(4101).Str("x").U32(1).U16(8193).Get(),
                              CWireBytes().U16(4099).Str("x").U32(1).I32(4).Get(),
                              CWireBytes().U16(4102).Str("x").U32(99).U16(8194).U16(0).Get()}) {
        CarolSends(bytes);
    }
    m_meeting.Run(3);
    EXPECT_TRUE(m_bob.m_sink.m_events.empty());
    EXPECT_TRUE(m_alice.m_sink.m_events.empty());
}

// Follows one session through loss and return. Work begun before the enrolment is confirmed must
// wait; afterwards the upload is searched for at once and the download after 30 seconds, and the
// answers decide whether each resumes or ends.
TEST_F(FtReceiveTest, AfterAReconnectionUploadsAndDownloadsAreSearchedForAndResumed) {
    rttest::CFakeSession& session = m_bob.Session();
    m_bob.Session().m_pSink->OnDetach(1);
    EXPECT_EQ(nullptr, session.m_pSink) << "the component left the session";
    // The session comes back: enrolment asked, answered only at the next pump.
    session.m_status = rttest::CFakeSession::STATUS_NONE;
    ASSERT_EQ(0, m_bob.m_ft.Attach(&session));
    // Lets the upload below obtain its share-data handle while the confirm is still waiting in the
    // bus, so the component itself does not yet count as enrolled.
    session.m_status = rttest::CFakeSession::STATUS_ENROLLED;
    session.m_sent.clear();

    // Before the confirm: a file is announced, its download started, and an upload started.
    std::string announcement = Announcement("remote.bin", 77, 1, 3, kCarol);
    // Handed straight to Bob's sink, because CarolSends pumps the bus and would deliver the
    // enrolment confirm too early.
    session.m_pSink->OnReceiveData(COrvoSID(kCarol), m_meeting.m_bus.AllChannel(), DATA_Priority(1), 2,
                                   static_cast<unsigned>(announcement.size()),
                                   reinterpret_cast<unsigned char*>(&announcement[0]), 0);
    std::string save = Path("remote-save");
    ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(77, save));
    rttest::WriteFile(Path("up.bin"), Bytes(10 * kBlock));
    int upload = m_bob.Upload(Path("up.bin"));
    ASSERT_GT(upload, 0);
    // Advances the timers without pumping, so the confirm stays undelivered.
    m_meeting.Tick(3);
    EXPECT_TRUE(session.m_shared.empty()) << "the ticks wait for the enrolment";
    session.m_sent.clear();

    m_meeting.m_bus.Pump();
    std::string top = std::to_string(0x02000000);
    std::string all = std::to_string(m_meeting.m_bus.AllChannel().GetBuffer());
    std::string u = std::to_string(upload);
    EXPECT_EQ((std::vector<std::string>{top + " search " + Path("up.bin") + " h=" + u + " 8193"}),
              rttest::SentTrace(session, &m_meeting.m_bus))
        << "the upload is searched for at once, unenciphered, to the third identifier of the confirm";

    // Five blocks go; the downloads are searched for after 30 s.
    m_meeting.Run(5);
    EXPECT_EQ(5u, session.m_shared.size());
    auto searches = [&] {
        std::vector<std::string> out;
        for (std::string const& sent : rttest::SentTrace(session, &m_meeting.m_bus)) {
            if (sent.find(" search ") != std::string::npos) out.push_back(sent);
        }
        return out;
    };
    session.m_sent.clear();
    session.m_shared.clear();
    session.m_calls.clear();
    // 29.99 seconds are not enough; the further 10 ms bring the search.
    m_meeting.Step(CRtTimeValue(29, 990000));
    EXPECT_TRUE(searches().empty());
    m_meeting.Step(CRtTimeValue(0, 10000));
    // A download is searched for under its save path, with kind 8194, where an upload uses its own
    // path and 8193.
    EXPECT_EQ((std::vector<std::string>{all + " search " + save + " h=77 8194"}), searches());

    // The server still has the download: the owner is told and its next block asked for.
    auto answer = [&](unsigned aHandle, unsigned aKind, unsigned aResult) {
        std::string bytes = CWireBytes().U16(4102).Str("x").U32(aHandle).U16(aKind).U16(aResult);
        session.m_pSink->OnReceiveData(COrvoSID(0x01000000), COrvoSID(kBob), DATA_Priority(1), 2,
                                       static_cast<unsigned>(bytes.size()), reinterpret_cast<unsigned char*>(&bytes[0]),
                                       0);
    };
    session.m_sent.clear();
    session.m_calls.clear();
    answer(77, 8194, 0);
    EXPECT_EQ((std::vector<std::string>{std::to_string(kCarol) + " fetch remote.bin h=77"}),
              rttest::SentTrace(session, &m_meeting.m_bus));
    EXPECT_EQ(1u, CountOf(session.m_calls, "RetrieveShareData"));
    // It does not: the download ends and its file goes.
    answer(77, 8194, 1);
    EXPECT_FALSE(std::filesystem::exists(save));
    EXPECT_EQ(10011, m_bob.m_ft.FT_DownLoad_File(77, save));

    // The upload restarts behind its last whole batch of four and completes.
    session.m_sent.clear();
    session.m_shared.clear();
    session.m_calls.clear();
    // Five blocks had gone out, and the last whole batch ends at 4. The component repeats the
    // notice for 4 and sends block 5 a second time.
    answer(static_cast<unsigned>(upload), 8193, 0);
    std::string notice = all + " notice " + Path("up.bin") + " h=" + u + " ";
    EXPECT_EQ((std::vector<std::string>{notice + "4"}), rttest::SentTrace(session, &m_meeting.m_bus));
    m_alice.m_sink.Clear();
    ASSERT_TRUE(m_meeting.RunUntil([&] { return !m_alice.m_sink.m_files.empty(); }));
    std::vector<std::string> trace = rttest::SentTrace(session, &m_meeting.m_bus);
    EXPECT_EQ((std::vector<std::string>{notice + "4", "block 5", "block 6", "block 7", "block 8", notice + "8",
                                        "block 9", "block 10", notice + "10"}),
              std::vector<std::string>(trace.begin(), trace.end() - 1));
    // Reads the result back through a real download, which shows that block 5 being stored twice
    // does no harm to the content.
    ASSERT_EQ(0, m_alice.m_ft.FT_DownLoad_File(upload, Path("alice-copy")));
    ASSERT_TRUE(m_meeting.RunUntil([&] { return m_alice.m_sink.Has("downprogress " + u + " 100"); }));
    EXPECT_TRUE(Bytes(10 * kBlock) == rttest::ReadFile(Path("alice-copy")));
    session.m_sent.clear();
    session.m_shared.clear();
    session.m_calls.clear();
    m_meeting.Step(CRtTimeValue(60, 0));
    EXPECT_TRUE(searches().empty()) << "the downloads are searched for once";
}

// Compares what survives a detach: the record can still be read and the block already written
// stays on disk, but no further block is fetched and a new download answers 10002 for want of a
// session. Detaching once more returns 0.
TEST_F(FtReceiveTest, ADetachEmptiesTheListsButKeepsTheRecords) {
    int handle = Share(4 * kBlock);
    ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, Path("save")));
    m_meeting.Run(1);
    m_bob.Session().m_pSink->OnDetach(0);
    EXPECT_TRUE(Known(m_bob, handle));
    m_meeting.Run(10);
    EXPECT_EQ(kBlock, rttest::ReadFile(Path("save")).size()) << "nothing more is fetched";
    EXPECT_EQ(10002, m_bob.m_ft.FT_DownLoad_File(handle, Path("again")));
    EXPECT_EQ(0, m_bob.m_ft.Detach(40501));
}

// Destroys the components while Bob is downloading one file and Alice is still uploading another.
// Running on afterwards would reach a timer or a queued delivery that still pointed at a destroyed
// component.
TEST_F(FtReceiveTest, DestroyingComponentsWithTransfersInFlightLeavesNothingBehind) {
    rttest::WriteFile(Path("up.bin"), Bytes(9 * kBlock));
    int handle = m_alice.Upload(Path("up.bin"));
    ASSERT_TRUE(m_meeting.RunUntil([&] { return !m_bob.m_sink.m_files.empty(); }));
    ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, Path("save")));
    rttest::WriteFile(Path("second.bin"), Bytes(9 * kBlock));
    m_alice.Upload(Path("second.bin"));
    m_meeting.Run(2);
    // The fixture's peer references must not be used past this point; the sessions are reached
    // through the bus instead.
    for (auto& peer : m_meeting.m_peers) peer.reset();
    m_meeting.Run(20);
    for (rttest::CFakeSession* session : m_meeting.m_bus.Sessions()) {
        EXPECT_EQ(nullptr, session->m_pSink);
        EXPECT_EQ(nullptr, session->m_pShareSink);
    }
}

// Uses the component through its interface alone, from CreateInstance to DestoryInstance, which
// also sets the caller's pointer to null.
TEST(FtFacadeTest, TheFacadeIsTheFileTransferComponent) {
    IFTComponent* ft = nullptr;
    ASSERT_EQ(0, IFTComponent::CreateInstance(&ft));
    ASSERT_NE(nullptr, ft);
    EXPECT_EQ(COMPONENT_TYPE_FT, ft->GetComponentType());
    EXPECT_EQ(10008, ft->Attach(nullptr)) << "no session yet";
    tagConfQXFileInfo record;
    EXPECT_EQ(1, ft->FT_Get_FileInfo(1, record));
    rttest::CRecordingFtSink sink;
    ft->SetSink(&sink);
    int handle = 0;
    // There is no session either, but the missing file is what gets reported: that check comes
    // first. The handle stays 0.
    EXPECT_EQ(10021, ft->FT_Update_File("/nonexistent/file", handle, 1, ""));
    EXPECT_EQ(std::vector<std::string>{"up 10021 0"}, sink.m_events);
    EXPECT_EQ(10002, ft->FT_DownLoad_File(3, "/tmp/x"));
    EXPECT_EQ(0, ft->FT_init(0, 8, 1));
    EXPECT_EQ(0, IFTComponent::DestoryInstance(&ft));
    EXPECT_EQ(nullptr, ft);
}

// The channel's type, its exact name and an empty requester must all match before it replaces the
// one that notices and announcements go to. Each rejected case spoils one of the three.
TEST_F(FtReceiveTest, TheAllChannelIsTheDefaultChannelOfType30AnnouncedByNoOne) {
    struct Case {
        char const* name;
        CUpdateChannel channel;
        bool taken;
    };
    COrvoSID const channelId(0x0F000099);
    // The matching channel has to come last. Once taken it stays the destination, so a rejected
    // case after it would no longer see the bus's own channel.
    for (Case const& c :
         {Case{"type 0", CUpdateChannel(COrvoChannel(channelId, COrvoSID(), 0, "def_channel_all", 0), COrvoSID(), 0), false},
          Case{"another name", CUpdateChannel(COrvoChannel(channelId, COrvoSID(), 30, "def_channel_alluser", 0), COrvoSID(), 0),
               false},
          Case{"a longer name", CUpdateChannel(COrvoChannel(channelId, COrvoSID(), 30, "def_channel_all2", 0), COrvoSID(), 0),
               false},
          Case{"with a requester", CUpdateChannel(COrvoChannel(channelId, COrvoSID(), 30, "def_channel_all", 0), COrvoSID(kCarol), 0),
               false},
          Case{"the default channel", CUpdateChannel(COrvoChannel(channelId, COrvoSID(), 30, "def_channel_all", 0), COrvoSID(), 0),
               true}}) {
        SCOPED_TRACE(c.name);
        m_alice.Session().m_pSink->OnChannelUpdate(1, &c.channel);
        m_alice.Session().m_sent.clear();
        // A new path for each case, since uploading a shared path again would announce nothing.
        // Ten bytes make one block, hence exactly one notice and one announcement.
        std::string path = Path(std::string("c-") + c.name);
        rttest::WriteFile(path, Bytes(10));
        m_alice.Upload(path);
        m_meeting.Run(2);
        ASSERT_EQ(2u, m_alice.Session().m_sent.size()) << "the last notice and the announcement";
        COrvoSID expected = c.taken ? channelId : m_meeting.m_bus.AllChannel();
        EXPECT_EQ(expected, m_alice.Session().m_sent[0].m_dest);
        EXPECT_EQ(expected, m_alice.Session().m_sent[1].m_dest);
    }
}
