/*
 * Exercises whole transfers between two components on a fake bus, from the sender's block uploads
 * to the receiver's finished file. An upload stores its blocks, sends notices and is announced
 * last; the announcement gives Bob a handle, with which he fetches block after block. The tests
 * fix the order of this traffic, the bytes on the wire, the events each side sees, and the codes
 * for refusals, retries and cancellations. Bob's sink must hold no earlier file when Share is
 * called, or its wait ends at once. The final tests cover block size and file size limits.
 */
#include "Ft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FtPeers.h"
#include "IFTComponent.h"
#include "PduWire.h"
#include "TestSupport.h"

namespace {

using rttest::CFtPeer;
using rttest::CWireBytes;

const unsigned kAlice = rttest::FT_ALICE;
const unsigned kBob = rttest::FT_BOB;
const unsigned kBlock = rttest::FT_TEST_BLOCK;

std::string Bytes(size_t aCount, unsigned aSeed = 7) { return rttest::FtFileBytes(aCount, aSeed); }

// Alice and Bob in a meeting, 8 KB blocks, files in a temporary directory.
class FtTransferTest : public ::testing::Test {
protected:
    // Alice joins before Bob, and both are bound to what m_meeting.Join returns, so m_meeting has
    // to remain declared ahead of the two references.
    FtTransferTest() : m_alice(m_meeting.Join(kAlice, "Alice", 8)), m_bob(m_meeting.Join(kBob, "Bob", 8)) {}

    std::string Path(std::string const& aName) const { return m_dir.Path() + "/" + aName; }
    std::string All() const { return std::to_string(m_meeting.m_bus.AllChannel().GetBuffer()) + " "; }
    // Alice shares a file of aSize bytes, and the meeting runs until it is announced.
    int Share(size_t aSize, std::string const& aName = "data.bin") {
        rttest::WriteFile(Path(aName), Bytes(aSize));
        int handle = m_alice.Upload(Path(aName));
        EXPECT_TRUE(m_meeting.RunUntil([&] { return !m_bob.m_sink.m_files.empty(); })) << "announced";
        return handle;
    }
    // Looks for the 100 percent event, which stays in the sink until it is cleared.
    bool Downloaded(CFtPeer& aPeer, int aHandle) {
        return aPeer.m_sink.Has("downprogress " + std::to_string(aHandle) + " 100");
    }

    rttest::CTempDir m_dir;
    rttest::CFtMeeting m_meeting;
    CFtPeer& m_alice;
    CFtPeer& m_bob;
};

}  // namespace

// The file has 4 * 8192 + 1 = 32769 bytes, so it takes five blocks, the last holding a single
// byte. That gives one full batch of four and one short batch, and shows that the announcement
// waits for the final notice.
TEST_F(FtTransferTest, UploadSendsFourBlocksAtOnceThenNoticesAndAnnouncesOnceAllAreStored) {
    std::string path = Path("data.bin");
    rttest::WriteFile(path, Bytes(4 * kBlock + 1));
    // Drops the calls made while joining, so the trace below starts with the upload.
    m_alice.Session().m_calls.clear();
    int handle = -1;
    ASSERT_EQ(0, m_alice.m_ft.FT_Update_File(path, handle, 4 * kBlock + 1, "notes"));
    ASSERT_GT(handle, 0);
    std::string h = std::to_string(handle);
    // The new record is reported before the result of the upload, and both come before any block
    // has gone out.
    EXPECT_EQ((std::vector<std::string>{"new " + h + " data.bin mine=1", "up 0 " + h}), m_alice.m_sink.m_events);
    ASSERT_EQ(1u, m_alice.m_sink.m_files.size());
    tagConfQXFileInfo own = m_alice.m_sink.m_files[0];
    EXPECT_EQ("Alice", own.UpdateUser);
    EXPECT_EQ(4 * kBlock + 1, own.nFileSize);
    EXPECT_EQ("data.bin", own.saveFileName);
    EXPECT_EQ(19u, own.uploadtime.size()) << own.uploadtime;

    m_meeting.Run(10);
    std::string notice = All() + "notice " + path + " h=" + h + " ";
    std::string announce = All() + "announce data.bin h=" + h + " size=32769 blocks=1+5 owner=" +
                           std::to_string(kAlice) + " user=Alice";
    // A notice gives the number of the last block stored so far. It follows a whole batch of four
    // or the end of the file, here 4 and then 5.
    EXPECT_EQ((std::vector<std::string>{"block 1", "block 2", "block 3", "block 4", notice + "4", "block 5",
                                        notice + "5", announce}),
              rttest::SentTrace(m_alice.Session(), &m_meeting.m_bus));
    EXPECT_EQ((std::vector<std::string>{"upprogress " + h + " 20", "upprogress " + h + " 40",
                                        "upprogress " + h + " 60", "upprogress " + h + " 80",
                                        "upprogress " + h + " 100"}),
              m_alice.m_sink.Starting("upprogress"));
    // 8192 bytes in a millisecond make 8192000 bytes a second; the last block's one byte makes
    // 1000.
    EXPECT_EQ((std::vector<int>{8192000, 8192000, 8192000, 8192000, 1000}), m_alice.m_sink.m_upSpeeds)
        << "a block's bytes over the millisecond since the one before";

    // The announcement's bytes as they travel: texts enciphered, the block size always 64 KB.
    rttest::CFakeSessionBus& bus = m_meeting.m_bus;
    // Written out by hand so that a change of field order, width or encipherment shows up. The
    // sizes differ on purpose: 65536 is announced although this meeting cuts blocks of 8192.
    std::string golden = CWireBytes()
                             .U16(4103)
                             .Str(bus.Crypt(own.uploadtime))
                             .Str(bus.Crypt("data.bin"))
                             .Str(bus.Crypt("notes"))
                             .U32(4 * kBlock + 1)
                             .U32(handle)
                             .U32(65536)
                             .U32(1)
                             .U32(5)
                             .Sid(kAlice)
                             .Str("Alice")
                             .U32(0);
    EXPECT_EQ(golden, m_alice.Session().m_sent.back().m_bytes);
    // The notice carries the sender's full path, whereas the announcement carries the bare file
    // name.
    std::string noticeBytes = CWireBytes().U16(4100).Str(bus.Crypt(path)).U32(handle).U32(4);
    EXPECT_EQ(noticeBytes, m_alice.Session().m_sent.front().m_bytes);

    // Every block is stored with its 9-byte header.
    std::string last;
    ASSERT_EQ(0, bus.Store().Retrieve(handle, 5, last));
    // The header is two 32-bit lengths and a flag byte, 4 + 4 + 1 = 9. Both lengths are 1 here,
    // for the one byte past the fourth block.
    EXPECT_EQ(CWireBytes().U32(1).U32(1).U8(0).Raw(Bytes(4 * kBlock + 1).substr(4 * kBlock)).Get(), last);

    ASSERT_EQ(1u, m_bob.m_sink.m_files.size());
    tagConfQXFileInfo seen = m_bob.m_sink.m_files[0];
    EXPECT_EQ("new " + h + " data.bin mine=0", m_bob.m_sink.m_events.back());
    EXPECT_EQ("Alice", seen.UpdateUser);
    EXPECT_EQ(own.uploadtime, seen.uploadtime);
    EXPECT_EQ("notes", seen.strDescription);
    EXPECT_EQ(own.nFileSize, seen.nFileSize);
    tagConfQXFileInfo kept;
    EXPECT_EQ(0, m_bob.m_ft.FT_Get_FileInfo(handle, kept));
    EXPECT_EQ("data.bin", kept.fileName);
    EXPECT_EQ(1, m_bob.m_ft.FT_Get_FileInfo(handle + 100, kept));
}

// Downloads files of five, two and exactly one block and compares them with the source. The
// events, the fetch notice and the number of retrieves are checked on the way.
TEST_F(FtTransferTest, DownloadWritesTheFileByteForByteOverWhateverWasAtTheSavePath) {
    struct Case {
        char const* name;
        size_t size;
        std::string before;  // at the save path; none when empty
    };
    // The old file has 50000 bytes and the new one 16384, so a save path that was not emptied
    // first would keep a tail.
    for (Case const& c : {Case{"fresh path", 4 * kBlock + 1, ""}, Case{"larger file there", 2 * kBlock, Bytes(50000, 3)},
                          Case{"one block exactly", kBlock, ""}}) {
        SCOPED_TRACE(c.name);
        // Without this, Share would find the previous case's file in the sink and return before
        // the new one is announced.
        m_bob.m_sink.Clear();
        int handle = Share(c.size, std::string("f-") + c.name);
        std::string h = std::to_string(handle);
        std::string save = Path(std::string("save-") + c.name);
        if (!c.before.empty()) rttest::WriteFile(save, c.before);
        m_bob.Session().m_sent.clear();
        m_bob.Session().m_calls.clear();
        ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, save));
        EXPECT_TRUE(m_bob.m_sink.Has("down 2 " + h));
        std::string fetch = CWireBytes().U16(4098).Str(m_meeting.m_bus.Crypt(std::string("f-") + c.name)).U32(handle).I32(0).Str("");
        ASSERT_EQ(1u, m_bob.Session().m_sent.size());
        EXPECT_EQ(fetch, m_bob.Session().m_sent[0].m_bytes) << "the fetch notice goes to the owner";
        EXPECT_EQ(COrvoSID(kAlice), m_bob.Session().m_sent[0].m_dest);

        ASSERT_TRUE(m_meeting.RunUntil([&] { return Downloaded(m_bob, handle); }));
        EXPECT_TRUE(Bytes(c.size) == rttest::ReadFile(save));
        std::vector<std::string> progress = m_bob.m_sink.Starting("downprogress");
        // Rounds up: (32769 + 8191) / 8192 = 5, while exactly 8192 bytes stay one block.
        unsigned blocks = static_cast<unsigned>((c.size + kBlock - 1) / kBlock);
        ASSERT_EQ(blocks, progress.size());
        for (unsigned i = 0; i < blocks; ++i) {
            // Integer percentages of the blocks written: 20, 40, 60, 80, 100 for five blocks and a
            // single 100 for one.
            EXPECT_EQ("downprogress " + h + " " + std::to_string((i + 1) * 100 / blocks), progress[i]);
        }
        EXPECT_EQ(8192000, m_bob.m_sink.m_downSpeeds.front());
        std::vector<std::string> const& calls = m_bob.Session().m_calls;
        EXPECT_EQ(blocks, std::count(calls.begin(), calls.end(), "RetrieveShareData")) << "one retrieve per block";
        EXPECT_EQ(10012, m_bob.m_ft.FT_DownLoad_File(handle, save)) << "a finished download is not started again";
        EXPECT_EQ("down 10012 " + h, m_bob.m_sink.m_events.back());
    }
}

// The second request names another save path. It must neither redirect the running download nor
// create that file, so the directory ends with "a" and the source alone.
TEST_F(FtTransferTest, ASecondDownloadOfAnActiveFileChangesNothing) {
    int handle = Share(3 * kBlock);
    ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, Path("a")));
    m_meeting.Run(1);
    m_bob.Session().m_sent.clear();
    EXPECT_EQ(10012, m_bob.m_ft.FT_DownLoad_File(handle, Path("b")));
    EXPECT_EQ("down 10012 " + std::to_string(handle), m_bob.m_sink.m_events.back());
    EXPECT_TRUE(m_bob.Session().m_sent.empty()) << "no second fetch notice";
    ASSERT_TRUE(m_meeting.RunUntil([&] { return Downloaded(m_bob, handle); }));
    EXPECT_TRUE(Bytes(3 * kBlock) == rttest::ReadFile(Path("a")));
    EXPECT_EQ((std::vector<std::string>{"a", "data.bin"}), rttest::ListDir(m_dir.Path()));
}

// Each refusal must return its code, report the same code with the handle, and tell the owner
// nothing. A refusal must also leave the file available for a later attempt.
TEST_F(FtTransferTest, DownloadRefusalsAreReportedAndSendNothing) {
    int handle = Share(kBlock);
    std::string h = std::to_string(handle);
    CFt detached;
    rttest::CRecordingFtSink sink;
    detached.SetSink(&sink);
    struct Case {
        char const* name;
        CFt* ft;
        rttest::CRecordingFtSink* sink;
        int handle;
        std::string savePath;
        int code;
    };
    for (Case const& c : {Case{"no session", &detached, &sink, handle, Path("x"), 10002},
                          Case{"no such file", &m_bob.m_ft, &m_bob.m_sink, handle + 1, Path("x"), 10011},
                          Case{"save path is a directory", &m_bob.m_ft, &m_bob.m_sink, handle, m_dir.Path(), 10001},
                          Case{"save folder missing", &m_bob.m_ft, &m_bob.m_sink, handle, Path("no/such/x"), 10001}}) {
        SCOPED_TRACE(c.name);
        m_bob.Session().m_sent.clear();
        EXPECT_EQ(c.code, c.ft->FT_DownLoad_File(c.handle, c.savePath));
        EXPECT_EQ("down " + std::to_string(c.code) + " " + std::to_string(c.handle), c.sink->m_events.back());
        EXPECT_TRUE(m_bob.Session().m_sent.empty()) << "no fetch notice";
    }
    // Gives a download that was wrongly started the time to show progress or create its file.
    m_meeting.Run(5);
    EXPECT_TRUE(m_bob.m_sink.Starting("downprogress").empty());
    EXPECT_FALSE(std::filesystem::exists(Path("x")));
    // The file can still be fetched once a path opens.
    ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, Path("good")));
    ASSERT_TRUE(m_meeting.RunUntil([&] { return Downloaded(m_bob, handle); }));
    EXPECT_TRUE(Bytes(kBlock) == rttest::ReadFile(Path("good")));
}

// The codes reveal the order of the checks: size limit, file present, session, share-data handle,
// then opening the file and comparing its size. A new check should keep this order, as later steps
// presume the earlier ones.
TEST_F(FtTransferTest, UploadRefusalsAreReportedWithTheirCodes) {
    rttest::WriteFile(Path("small"), Bytes(100));
    rttest::WriteFile(Path("empty"), "");
    CFt detached;
    rttest::CRecordingFtSink detachedSink;
    detached.SetSink(&detachedSink);
    // Enrolling, not yet enrolled: the share-data handle is refused.
    CFtPeer& late = *m_meeting.m_peers.emplace_back(new CFtPeer(m_meeting.m_bus, 0x00300300, "Late"));
    // Only asks for enrolment. The bus is not pumped before the loop ends, so this peer is still
    // unenrolled when its case runs.
    late.m_ft.Attach(&late.Session());
    struct Case {
        char const* name;
        CFtPeer* peer;  // the detached component when null
        std::string path;
        int size;
        int code;
        bool handleAllocated;
    };
    // 64 * 1048576 + 1 is one byte over the limit in force without configuration. It is refused on
    // the stated size alone, although the file has 100 bytes.
    for (Case const& c : {Case{"larger than the maximum", &m_alice, Path("small"), 64 * 1048576 + 1, 10020, false},
                          Case{"missing file", &m_alice, Path("none"), 100, 10021, false},
                          Case{"no session", nullptr, Path("small"), 100, 10002, false},
                          Case{"no share-data handle", &late, Path("small"), 100, 10022, false},
                          Case{"a directory", &m_alice, m_dir.Path(), 100, 10023, true},
                          Case{"size above the file's", &m_alice, Path("small"), 101, 10023, true},
                          Case{"size below the file's", &m_alice, Path("small"), 99, 10023, true},
                          Case{"negative size", &m_alice, Path("small"), -100, 10023, true},
                          Case{"empty file", &m_alice, Path("empty"), 0, 10023, true}}) {
        SCOPED_TRACE(c.name);
        CFt& ft = c.peer ? c.peer->m_ft : detached;
        rttest::CRecordingFtSink& sink = c.peer ? c.peer->m_sink : detachedSink;
        // Reads through c.peer, so it may be called only when the case has a peer.
        auto allocations = [&c] {
            std::vector<std::string> const& calls = c.peer->Session().m_calls;
            return std::count(calls.begin(), calls.end(), "AllocFileHandle");
        };
        long before = c.peer ? allocations() : 0;
        sink.Clear();
        // A preset value that the event must agree with, whether or not the call replaces it.
        int handle = -7;
        EXPECT_EQ(c.code, ft.FT_Update_File(c.path, handle, c.size, "d"));
        ASSERT_EQ(1u, sink.m_events.size());
        EXPECT_EQ("up " + std::to_string(c.code) + " " + std::to_string(handle), sink.m_events[0]);
        if (c.peer) {
            // Counts calls rather than handles: in the 10022 case allocation is tried once and
            // refused.
            EXPECT_EQ(before + (c.handleAllocated || c.code == 10022 ? 1 : 0), allocations());
        }
        tagConfQXFileInfo record;
        EXPECT_EQ(1, ft.FT_Get_FileInfo(handle, record)) << "no record of a refused upload";
    }
    m_meeting.Run(5);
    EXPECT_TRUE(m_alice.Session().m_shared.empty()) << "nothing refused reaches the store";
    EXPECT_TRUE(m_bob.m_sink.m_events.empty());
}

// Shows both ends of the retry rule. One refusal sends a block to the back of the queue and the
// upload still completes; a fourth refusal of the same block withdraws the upload.
TEST_F(FtTransferTest, ARefusedBlockWaitsBehindTheOthersAndOneRefusedTooOftenEndsTheUpload) {
    rttest::CFakeBlockStore& store = m_meeting.m_bus.Store();
    std::string path = Path("data.bin");
    rttest::WriteFile(path, Bytes(5 * kBlock));

    // Refuses just the next send, so block 1 fails once and is stored after blocks 2 to 4. The
    // notice for 4 has to wait for it.
    store.Fail("send", 10001, 1);
    int handle = m_alice.Upload(path);
    std::string h = std::to_string(handle);
    ASSERT_TRUE(m_meeting.RunUntil([&] { return !m_bob.m_sink.m_files.empty(); }));
    std::vector<std::string> trace = rttest::SentTrace(m_alice.Session(), &m_meeting.m_bus);
    std::string notice = All() + "notice " + path + " h=" + h + " ";
    EXPECT_EQ((std::vector<std::string>{"block 1 refused 10001", "block 2", "block 3", "block 4", "block 1",
                                        notice + "4", "block 5", notice + "5"}),
              std::vector<std::string>(trace.begin(), trace.end() - 1));
    EXPECT_EQ("up 0 " + h, m_alice.m_sink.Starting("up ").back());
    ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, Path("save")));
    ASSERT_TRUE(m_meeting.RunUntil([&] { return Downloaded(m_bob, handle); }));
    EXPECT_TRUE(Bytes(5 * kBlock) == rttest::ReadFile(Path("save")));

    // Every send refused: the first block is tried four times, then the upload is withdrawn.
    m_alice.m_sink.Clear();
    // The calls, messages and shares are cleared together so that the trace below holds the second
    // upload alone.
    m_alice.Session().m_calls.clear();
    m_alice.Session().m_sent.clear();
    m_alice.Session().m_shared.clear();
    rttest::WriteFile(Path("other.bin"), Bytes(2 * kBlock));
    // Far more refusals than the upload can use up.
    store.Fail("send", 10009, 1000);
    int other = m_alice.Upload(Path("other.bin"));
    std::string o = std::to_string(other);
    m_meeting.Run(20);
    // With two blocks taking turns, block 1 meets its fourth refusal at the seventh send, when
    // block 2 has had three.
    EXPECT_EQ((std::vector<std::string>{"block 1 refused 10009", "block 2 refused 10009", "block 1 refused 10009",
                                        "block 2 refused 10009", "block 1 refused 10009", "block 2 refused 10009",
                                        "block 1 refused 10009",
                                        All() + "status " + Path("other.bin") + " h=" + o + " 3"}),
              rttest::SentTrace(m_alice.Session(), &m_meeting.m_bus));
    EXPECT_EQ("up 10009 " + o, m_alice.m_sink.m_events.back());
    tagConfQXFileInfo record;
    EXPECT_EQ(1, m_alice.m_ft.FT_Get_FileInfo(other, record));
    // The one file is data.bin from the first half of the test.
    EXPECT_EQ(1u, m_bob.m_sink.m_files.size()) << "nothing announced";
    EXPECT_TRUE(m_bob.m_sink.Starting("deleted").empty()) << "a file never announced is nothing to withdraw";
}

// Each case replaces block 2 of a good upload with one that cannot be used. Block 1 is written
// normally, block 2 is asked for four times, and then the download ends with 10001 and removes
// what it had written.
TEST_F(FtTransferTest, AnUnusableBlockIsAskedForAgainThenTheDownloadEndsWithoutItsPartialFile) {
    struct Case {
        char const* name;
        std::string block2;
    };
    std::string body = Bytes(kBlock, 11);
    // Every case but the five-byte one has a full header and spoils one thing. The fourth is
    // consistent in itself, but 8192 + 8193 = 16385 bytes exceed the announced 16384.
    for (Case const& c :
         {Case{"flag set", CWireBytes().U32(kBlock).U32(kBlock).U8(1).Raw(body)},
          Case{"shorter than its header says", CWireBytes().U32(kBlock).U32(kBlock).U8(0).Raw(body.substr(0, 100))},
          Case{"too short for a header", std::string("\x01\x02\x03\x04\x05", 5)},
          Case{"past the announced size", CWireBytes().U32(kBlock + 1).U32(kBlock + 1).U8(0).Raw(body + "x")},
          Case{"larger than any block", CWireBytes().U32(131073).U32(131073).U8(0).Raw(std::string(131073, 'z'))}}) {
        SCOPED_TRACE(c.name);
        int handle = Share(2 * kBlock, std::string("u-") + c.name);
        // Overwrites the stored block after the upload has been announced, so the sender's side is
        // not involved.
        m_meeting.m_bus.Store().Store(handle, 2, c.block2);
        m_bob.m_sink.Clear();
        m_bob.Session().m_calls.clear();
        std::string save = Path(std::string("save-") + c.name);
        ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, save));
        std::string failed = "down 10001 " + std::to_string(handle);
        ASSERT_TRUE(m_meeting.RunUntil([&] { return m_bob.m_sink.Has(failed); }, 100));
        std::vector<std::string> const& calls = m_bob.Session().m_calls;
        // One retrieve for block 1 and four for block 2.
        EXPECT_EQ(5, std::count(calls.begin(), calls.end(), "RetrieveShareData")) << "block 1, then block 2 four times";
        EXPECT_FALSE(std::filesystem::exists(save));
        EXPECT_EQ(1u, m_bob.m_sink.Starting("downprogress").size());
        m_meeting.Run(5);
        EXPECT_EQ(5, std::count(calls.begin(), calls.end(), "RetrieveShareData")) << "nothing asked for after";
    }
}

// An answer is matched by both handle and block number before it is written, and one without data
// leads to the same block being asked for again.
TEST_F(FtTransferTest, ABlockNotAskedForIsDroppedAndAnEmptyAnswerIsAskedForAgain) {
    int handle = Share(3 * kBlock);
    std::string save = Path("save");
    // Fails one retrieve, so the first step yields no data and the second brings block 1.
    m_meeting.m_bus.Store().Fail("retrieve", 10011, 1);
    ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, save));
    m_meeting.Run(1);
    EXPECT_EQ(0u, rttest::ReadFile(save).size()) << "the first answer came without data";
    m_meeting.Run(1);
    ASSERT_EQ(kBlock, rttest::ReadFile(save).size());

    std::string block3;
    // Takes a genuine block 3 from the store, so that only its arrival out of turn can cause its
    // rejection. It is delivered once early for this file and once as block 2 of another handle.
    ASSERT_EQ(0, m_meeting.m_bus.Store().Retrieve(handle, 3, block3));
    IShareDataSink* sink = m_bob.Session().m_pShareSink;
    sink->OnRetrieveShareDataConfirm(handle, 3, static_cast<unsigned>(block3.size()),
                                     reinterpret_cast<unsigned char*>(&block3[0]));
    sink->OnRetrieveShareDataConfirm(handle + 9, 2, static_cast<unsigned>(block3.size()),
                                     reinterpret_cast<unsigned char*>(&block3[0]));
    EXPECT_EQ(kBlock, rttest::ReadFile(save).size()) << "block 2 is the one asked for";

    ASSERT_TRUE(m_meeting.RunUntil([&] { return Downloaded(m_bob, handle); }));
    EXPECT_TRUE(Bytes(3 * kBlock) == rttest::ReadFile(save));
    std::vector<std::string> const& calls = m_bob.Session().m_calls;
    // Three blocks plus the one repeated request; the uninvited answers cause no extra retrieves.
    EXPECT_EQ(4, std::count(calls.begin(), calls.end(), "RetrieveShareData"));
}

// The second upload of a path returns the handle of the first and reports success, without a "new"
// event or another handle allocation. This holds after the first upload has finished.
TEST_F(FtTransferTest, UploadingAPathAlreadySharedReportsTheFirstHandle) {
    std::string path = Path("data.bin");
    rttest::WriteFile(path, Bytes(kBlock));
    int first = m_alice.Upload(path);
    ASSERT_GT(first, 0);
    m_meeting.Run(5);
    m_alice.m_sink.Clear();
    int again = -1;
    EXPECT_EQ(0, m_alice.m_ft.FT_Update_File(path, again, kBlock, "again"));
    EXPECT_EQ(first, again);
    EXPECT_EQ(std::vector<std::string>{"up 0 " + std::to_string(first)}, m_alice.m_sink.m_events);
    std::vector<std::string> const& calls = m_alice.Session().m_calls;
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "AllocFileHandle"));
}

// Covers an unknown handle, a download cancelled and started again, and an upload cancelled before
// its first batch is complete. A cancelled download tells the owner, with status 4; a cancelled
// upload tells the whole channel, with status 3.
TEST_F(FtTransferTest, CancellingEndsATransferOnBothSidesAndTellsThePeer) {
    int handle = Share(6 * kBlock);
    std::string h = std::to_string(handle);
    EXPECT_EQ(10011, m_bob.m_ft.FT_Cancel_DownLoadFile(handle + 1));
    EXPECT_EQ(10011, m_alice.m_ft.FT_Cancel_UpdateFile(handle + 1));

    std::string save = Path("save");
    ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, save));
    m_meeting.Run(2);
    ASSERT_EQ(2 * kBlock, rttest::ReadFile(save).size());
    // Earlier events and messages go, so that what follows belongs to the cancellation.
    m_bob.Session().m_sent.clear();
    m_bob.Session().m_calls.clear();
    m_bob.m_sink.Clear();
    EXPECT_EQ(0, m_bob.m_ft.FT_Cancel_DownLoadFile(handle));
    // Cancelling reports twice, first code 0 and then code 1.
    EXPECT_EQ((std::vector<std::string>{"down 0 " + h, "down 1 " + h}), m_bob.m_sink.Starting("down "));
    EXPECT_FALSE(std::filesystem::exists(save)) << "the partial file is removed";
    EXPECT_EQ((std::vector<std::string>{std::to_string(kAlice) + " status data.bin h=" + h + " 4"}),
              rttest::SentTrace(m_bob.Session(), &m_meeting.m_bus))
        << "the announced name goes back to the owner";
    m_meeting.Run(5);
    std::vector<std::string> const& calls = m_bob.Session().m_calls;
    EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "RetrieveShareData"));

    // Started again, the download fetches from the first block into a fresh file.
    ASSERT_EQ(0, m_bob.m_ft.FT_DownLoad_File(handle, save));
    ASSERT_TRUE(m_meeting.RunUntil([&] { return Downloaded(m_bob, handle); }));
    EXPECT_TRUE(Bytes(6 * kBlock) == rttest::ReadFile(save));

    // Alice cancels an upload half way: its blocks stop and everyone is told.
    rttest::WriteFile(Path("big"), Bytes(12 * kBlock));
    int upload = m_alice.Upload(Path("big"));
    // Three of twelve blocks are out, one short of a batch, so no notice has been sent and the
    // file is not announced.
    m_meeting.Run(3);
    m_alice.m_sink.Clear();
    m_alice.Session().m_calls.clear();
    m_alice.Session().m_sent.clear();
    // With the sent blocks cleared, any block that still goes out after the cancellation would
    // appear in the trace.
    m_alice.Session().m_shared.clear();
    EXPECT_EQ(0, m_alice.m_ft.FT_Cancel_UpdateFile(upload));
    EXPECT_EQ(std::vector<std::string>{"up 1 " + std::to_string(upload)}, m_alice.m_sink.m_events);
    m_meeting.Run(10);
    EXPECT_EQ((std::vector<std::string>{All() + "status " + Path("big") + " h=" + std::to_string(upload) + " 3"}),
              rttest::SentTrace(m_alice.Session(), &m_meeting.m_bus));
    tagConfQXFileInfo record;
    EXPECT_EQ(1, m_alice.m_ft.FT_Get_FileInfo(upload, record));
    // The first cancellation removed the upload, so the handle is now unknown.
    EXPECT_EQ(10011, m_alice.m_ft.FT_Cancel_UpdateFile(upload));
}

// Sizes from 1 to 64 KB are taken as given; 65, 0 and -3 all end at 65536 bytes. Both ways of
// configuring must agree, and each gets a component of its own so that neither result comes from
// the other call.
TEST(FtConfigTest, BlockSizeAndLimitFollowTheConfiguration) {
    struct Case {
        int kilobytes;
        unsigned blockSize;
    };
    for (Case const& c : {Case{8, 8192}, Case{1, 1024}, Case{64, 65536}, Case{65, 65536}, Case{0, 65536},
                          Case{-3, 65536}}) {
        SCOPED_TRACE(c.kilobytes);
        CFt ft;
        EXPECT_EQ(0, ft.FT_init(99, c.kilobytes, 1));
        EXPECT_EQ(c.blockSize, ft.GetBlockSize());
        CFt other;
        EXPECT_EQ(0, other.FT_Set_TransferConfig(99, c.kilobytes, 1));
        EXPECT_EQ(c.blockSize, other.GetBlockSize());
    }
}

// A limit of zero or below refuses even a one-byte file. The limit itself is allowed: at 1 MB a
// file of 1048576 bytes passes and one of 1048577 does not.
TEST_F(FtTransferTest, TheSizeLimitRefusesLargerFilesBeforeAnyHandle) {
    rttest::WriteFile(Path("one"), "1");
    rttest::WriteFile(Path("mega"), Bytes(1048576));
    rttest::WriteFile(Path("mega+1"), Bytes(1048577));
    int handle = -1;
    for (int megabytes : {0, -1}) {
        EXPECT_EQ(0, m_alice.m_ft.FT_Set_MaxFileSize(megabytes));
        EXPECT_EQ(10020, m_alice.m_ft.FT_Update_File(Path("one"), handle, 1, ""));
    }
    EXPECT_EQ(0, m_alice.m_ft.FT_Set_MaxFileSize(1));
    EXPECT_EQ(10020, m_alice.m_ft.FT_Update_File(Path("mega+1"), handle, 1048577, ""));
    std::vector<std::string> const& calls = m_alice.Session().m_calls;
    // Checked before the accepted upload below, which allocates a handle and would be counted
    // through the same reference.
    EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "AllocFileHandle"));
    EXPECT_EQ(0, m_alice.m_ft.FT_Update_File(Path("mega"), handle, 1048576, ""));
    EXPECT_EQ(0, m_alice.m_ft.FT_init(0, 8, 0));
    EXPECT_EQ(10020, m_alice.m_ft.FT_Update_File(Path("mega+1"), handle, 1048577, "")) << "FT_init sets the limit";
}
