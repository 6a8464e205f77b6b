/*
 * Exercises the file manager as a whole: where its directories lie, what the wipe at start and
 * stop removes, how attached users keep a file alive, which calls are refused, and what the
 * periodic tick does. Manager calls that touch files and blocks run on the caller thread through
 * OnCaller, while disk work runs on a thread of its own. Most results are read from outside, as
 * files that exist or are gone and as lines counted in the captured log. The tests depend on a
 * controlled clock, which Elapse moves forward, and on Settle to let queued work finish. A server
 * is set up with a third Init argument of 1 and differs in its directories, its handling of memory
 * and its daily housekeeping.
 */
#include "filemanager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BlockStoreFixture.h"
#include "ChildProcess.h"
#include "PduWire.h"

using rttest::CWireBytes;

namespace fmtest {
namespace {

std::string Pid() {
    return std::to_string(::getpid());
}

// Makes each level in turn, so "/a/b" creates "/a" and then "/a/b". Starting at 1 skips the empty
// prefix before a leading slash, and the results are ignored because upper levels usually exist
// already.
void MakeDirs(std::string const& aPath) {
    std::string at;
    for (size_t i = 1; i <= aPath.size(); ++i)
        if (i == aPath.size() || aPath[i] == '/') ::mkdir(aPath.substr(0, i).c_str(), 0777);
}

// 0xFFFF lies above the largest value the mask lets through, 07777, so a missing path cannot match
// an expected mode.
unsigned Mode(std::string const& aPath) {
    struct stat info;
    return ::stat(aPath.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFF;
}

// ---- directories: each case is a process of its own, since the first directory set stays

struct DirCase {
    char const* name;
    char const* given;  // "~" stands for the test's root
    int isServer;
    char const* dataDir;   // relative to the root
    char const* cacheDir;  // relative to the root; "<pid>" for the process ID
};

class FileManagerDirTest : public BlockStoreTest, public ::testing::WithParamInterface<DirCase> {};

// Each search starts again from the beginning of the text, so aRoot must not contain "~" itself or
// the first loop would not end.
std::string Expand(std::string aText, std::string const& aRoot) {
    for (size_t at; (at = aText.find('~')) != std::string::npos;) aText.replace(at, 1, aRoot);
    for (size_t at; (at = aText.find("<pid>")) != std::string::npos;) aText.replace(at, 5, Pid());
    return aText;
}

TEST_P(FileManagerDirTest, DirectoriesFromTheGivenPath) {
    DirCase const& c = GetParam();
    ASSERT_EQ(RT_OK, Init(Expand(c.given, m_root.Path()), 3, c.isServer));
    EXPECT_EQ(m_root.Path() + c.dataDir, Manager()->GetDataDir());
    EXPECT_EQ(Expand(std::string("~") + c.cacheDir, m_root.Path()), Manager()->GetCacheDir());
    EXPECT_TRUE(Exists(Manager()->GetCacheDir()));
    // Neither a second Initialize nor a restart elsewhere changes anything.
    ASSERT_EQ(RT_OK, Init(m_root.Path() + "/other", 0, !c.isServer));
    EXPECT_EQ(m_root.Path() + c.dataDir, Manager()->GetDataDir());
    // The second Init passed 0 clear days and the opposite role. Both must be ignored while the
    // manager is running.
    EXPECT_EQ(c.isServer != 0, Manager()->IsServer());
    EXPECT_EQ(3u, Manager()->GetClearDays());
    ASSERT_EQ(RT_OK, UnInit());
    ASSERT_EQ(RT_OK, Init(m_root.Path() + "/other", 3, c.isServer));
    EXPECT_EQ(m_root.Path() + c.dataDir, Manager()->GetDataDir());
    EXPECT_FALSE(Exists(m_root.Path() + "/other"));
}

// An empty or blank path falls back to the default directory, outer blanks are trimmed, and a
// trailing slash makes no difference. A client adds confcache and a cache directory per process,
// while a server uses the given directory itself with one fixed sdstore below it.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileManagerDirTest,
    ::testing::Values(DirCase{"empty", "", 0, "/default/confcache/", "/default/confcache/<pid>/"},
                      DirCase{"blanks", "   ", 0, "/default/confcache/", "/default/confcache/<pid>/"},
                      DirCase{"padded", "  ~/x  ", 0, "/x/confcache/", "/x/confcache/<pid>/"},
                      DirCase{"slash", "~/x/", 0, "/x/confcache/", "/x/confcache/<pid>/"},
                      DirCase{"server", "~/data/x", 1, "/data/x/", "/data/x/sdstore/"},
                      DirCase{"server default", "", 1, "/default/", "/default/sdstore/"}),
    [](::testing::TestParamInfo<DirCase> const& aInfo) {
        std::string name = aInfo.param.name;
        // GoogleTest allows no blanks in a test name, so "server default" becomes
        // "server_default".
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

// Init is left to each test, because several must fill the directory first or choose the role and
// the clear days. DataDir is the client's location, as a server adds no confcache.
class FileManagerTest : public BlockStoreTest {
protected:
    std::string Store() { return m_root.Path() + "/store"; }
    std::string DataDir() { return Store() + "/confcache"; }
};

TEST_F(FileManagerTest, ClearDaysZeroEmptiesTheDataDirectoryAtStartAndStop) {
    struct Case {
        unsigned short clearDays;
        bool cleared;
    } const cases[] = {{0, true}, {3, false}};
    for (Case const& c : cases) {
        // The leftovers are in place before Init, so the first checks see the wipe at start and
        // those after UnInit the wipe at stop. EXPECT_NE reads as "cleared means not there".
        MakeDirs(DataDir() + "/stale/sub");
        rttest::WriteFile(DataDir() + "/stale/sub/f", "x");
        rttest::WriteFile(DataDir() + "/loose", "x");
        ASSERT_EQ(RT_OK, Init(Store(), c.clearDays));
        EXPECT_NE(c.cleared, Exists(DataDir() + "/stale/sub/f")) << c.clearDays;
        EXPECT_NE(c.cleared, Exists(DataDir() + "/loose")) << c.clearDays;
        // The permanent flag gives no protection from clear days 0: data and description go with
        // the rest.
        IFMFile* file = Create(MakeInfo(0x11, tagFileInfo::FILE_FLAG_PERMANENT));
        ASSERT_EQ(RT_OK, Write(Block(file, 1), 3, 0, "abc"));
        Settle();
        ReleaseAll();
        ASSERT_EQ(RT_OK, UnInit());
        EXPECT_NE(c.cleared, Exists(DataDir())) << c.clearDays;
        EXPECT_NE(c.cleared, Exists(DataPath(MakeId(0x11)))) << c.clearDays;
        // The description is written before the stop returns.
        EXPECT_NE(c.cleared, Exists(InfoPath(MakeId(0x11)))) << c.clearDays;
    }
}

TEST_F(FileManagerTest, TheCacheOfThisProcessIsPrivate) {
    ::umask(022);
    ASSERT_EQ(RT_OK, Init(Store(), 0));
    // The cache of the process is closed to other users whatever the umask, while the levels above
    // it keep the ordinary 0755 under umask 022.
    EXPECT_EQ(0700u, Mode(DataDir() + "/" + Pid()));
    EXPECT_EQ(0755u, Mode(DataDir()));
    EXPECT_EQ(0755u, Mode(Store()));
}

TEST_F(FileManagerTest, TheWipeUnlinksSymbolicLinksWithoutFollowingThem) {
    // The links cover a directory at the top level, a directory one level down and a file. If the
    // wipe descended through one of them, a keep file outside the data directory would vanish.
    std::string outside = m_root.Path() + "/outside";
    MakeDirs(outside + "/deep");
    rttest::WriteFile(outside + "/keep", "x");
    rttest::WriteFile(outside + "/deep/keep", "x");
    MakeDirs(DataDir() + "/old");
    ASSERT_EQ(0, ::symlink(outside.c_str(), (DataDir() + "/link").c_str()));
    ASSERT_EQ(0, ::symlink((outside + "/deep").c_str(), (DataDir() + "/old/link").c_str()));
    ASSERT_EQ(0, ::symlink((outside + "/keep").c_str(), (DataDir() + "/old/file").c_str()));
    ASSERT_EQ(RT_OK, Init(Store(), 0));
    EXPECT_FALSE(Exists(DataDir() + "/link"));
    EXPECT_FALSE(Exists(DataDir() + "/old"));
    EXPECT_TRUE(Exists(outside + "/keep"));
    EXPECT_TRUE(Exists(outside + "/deep/keep"));
}

TEST_F(FileManagerTest, TheWipeKeepsTheCachesOfRunningProcesses) {
    rttest::CChildProcess live, finished;
    ASSERT_TRUE(live.Start({"sleep", "30"}));
    ASSERT_TRUE(finished.Start({"true"}));
    // A child that has ended keeps its process ID until it is waited for, so without this its
    // directory might still count as in use.
    finished.Wait();
    std::string liveDir = DataDir() + "/" + std::to_string(live.Pid());
    std::string goneDir = DataDir() + "/" + std::to_string(finished.Pid());
    for (std::string const& dir : {liveDir, goneDir}) {
        MakeDirs(dir);
        rttest::WriteFile(dir + "/x.sdd", "x");
    }
    // A plain file named like a running process is no cache of it.
    rttest::WriteFile(DataDir() + "/1", "x");
    ASSERT_EQ(RT_OK, Init(Store(), 0));
    EXPECT_TRUE(Exists(liveDir + "/x.sdd"));
    EXPECT_FALSE(Exists(goneDir));
    EXPECT_FALSE(Exists(DataDir() + "/1"));
    // The wipe at stop follows the same rule as the one at start: the directory of the live
    // process stays and this process's own goes.
    ASSERT_EQ(RT_OK, UnInit());
    EXPECT_TRUE(Exists(liveDir + "/x.sdd"));
    EXPECT_FALSE(Exists(DataDir() + "/" + Pid()));
    live.Stop();
    // With the other process ended, nothing is left to spare, and the data directory itself can
    // go.
    ASSERT_EQ(RT_OK, Init(Store(), 0));
    ASSERT_EQ(RT_OK, UnInit());
    EXPECT_FALSE(Exists(DataDir()));
}

TEST_F(FileManagerTest, QueuedDiskWritesRunBeforeTheStopWipesTheCache) {
    ASSERT_EQ(RT_OK, Init(Store(), 0));
    IFMFile* file = Create(MakeInfo(0x11));
    CDiskGate gate;
    // With the disk thread held, the eight writes stay queued and the stop has to wait for them.
    HoldDisk(gate);
    for (unsigned id = 1; id <= 8; ++id) ASSERT_EQ(RT_OK, Write(Block(file, id), 1000, 0, Pattern(1000, id)));
    ReleaseAll();
    std::atomic<bool> stopped{false};
    // Posted rather than run through OnCaller, which would block this thread until the stop
    // returns, and the gate that the stop waits for is opened further down.
    m_pCaller->GetEventQueue()->PostEvent(new rttest::CCallEvent([&] {
        Manager()->UnInitialize();
        stopped = true;
    }));
    ::usleep(50000);
    EXPECT_FALSE(stopped.load());
    gate.Open();
    // The empty call queues behind the posted stop, so its return means the stop has finished.
    OnCaller([] {});
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(Exists(DataDir()));
}

TEST_F(FileManagerTest, AttachCountsUsersAndTheLastDetachDestroysTheFile) {
    ASSERT_EQ(RT_OK, Init(Store(), 3));
    GUID const once = MakeId(1), twice = MakeId(2), unknown = MakeId(3);
    OnCaller([&] {
        for (GUID const& id : {once, twice}) {
            IFMFile* file = nullptr;
            tagFileInfo info = MakeInfo(id.Data1);
            ASSERT_EQ(RT_OK, Manager()->CreateFile(file, info));
            // This gives back the caller's reference alone. The table holds the file until a
            // detach, and attached users are counted apart from references.
            file->ReleaseReference();
        }
        // Created, never attached: the first detach destroys it.
        EXPECT_EQ(RT_OK, Manager()->DetachFile(once));
        IFMFile* file = nullptr;
        EXPECT_EQ(RT_ERROR_NOT_FOUND, Manager()->GetFile(file, once, 0));
        EXPECT_EQ(RT_ERROR_NOT_FOUND, Manager()->DetachFile(once));

        Manager()->AttachFile(twice);
        Manager()->AttachFile(twice);
        // Two users are attached, so the first detach leaves one and the file can still be found;
        // the second removes it.
        EXPECT_EQ(RT_OK, Manager()->DetachFile(twice));
        ASSERT_EQ(RT_OK, Manager()->GetFile(file, twice, 0));
        file->ReleaseReference();
        EXPECT_EQ(RT_OK, Manager()->DetachFile(twice));
        EXPECT_EQ(RT_ERROR_NOT_FOUND, Manager()->GetFile(file, twice, 0));
        EXPECT_EQ(RT_ERROR_NOT_FOUND, Manager()->AttachFile(unknown));

        IFMBlock* block = nullptr;
        EXPECT_EQ(RT_ERROR_NOT_FOUND, Manager()->GetFileBlock(block, unknown, 1, 1));
        EXPECT_EQ(RT_ERROR_NOT_FOUND, Manager()->RemoveFileBlock(unknown, 1, block));
    });
    // Six calls above end in not found but two of them report an assertion, and each report
    // appears in two files, which makes four.
    std::string log = m_log.Text();
    // Level 0: in the info and the error file.
    EXPECT_EQ(2u * 2, Count(log, "Assert failed: m_id2files.end() != it"));
}

TEST_F(FileManagerTest, TheEmptyIdentifierIsRefusedEverywhere) {
    ASSERT_EQ(RT_OK, Init(Store(), 3));
    OnCaller([&] {
        IFMFile* file = nullptr;
        IFMBlock* block = nullptr;
        tagFileInfo info = MakeInfo(0);
        info.fileID = FMFileID_None;
        EXPECT_EQ(RT_ERROR_INVALID_ARG, Manager()->CreateFile(file, info));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, Manager()->GetFile(file, FMFileID_None, 1));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, Manager()->GetFileBlock(block, FMFileID_None, 1, 1));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, Manager()->RemoveFileBlock(FMFileID_None, 1, block));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, Manager()->AttachFile(FMFileID_None));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, Manager()->DetachFile(FMFileID_None));
        EXPECT_TRUE(Manager()->GetFileBlocks(FMFileID_None).empty());
        EXPECT_EQ(nullptr, file);
        EXPECT_EQ(nullptr, block);
    });
    std::string log = m_log.Text();
    // Level 0: in the info and the error file.
    EXPECT_EQ(2u * 1, Count(log, "Assert failed: FMFileID_None != fileInfo.fileID"));
    // Five calls besides CreateFile return the invalid argument error, which matches the five
    // reports. GetFileBlocks answers with an empty table instead of an error code.
    EXPECT_EQ(2u * 5, Count(log, "Assert failed: FMFileID_None != fileHandle"));
}

TEST_F(FileManagerTest, HandOversNeedAFunctorAndARunningThread) {
    // The null functor gets its own result although no thread is known here either, so the functor
    // must be checked before the thread.
    int const results[] = {RT_ERROR_INVALID_STATE, RT_ERROR_INVALID_STATE, RT_ERROR_OUT_OF_MEMORY};
    int got[3] = {};
    // Before Initialize neither thread is known; the refused functor is freed (the leak check sees it).
    OnCaller([&] {
        got[0] = Manager()->Switch2ReadwrThread(Bind::bind(this, &BlockStoreTest::Nothing), 1);
        got[1] = Manager()->Switch2CallerThread(Bind::bind(this, &BlockStoreTest::Nothing), 0);
        got[2] = Manager()->Switch2ReadwrThread(nullptr, 0);
    });
    EXPECT_EQ(std::vector<int>(results, results + 3), std::vector<int>(got, got + 3));
    std::string log = m_log.Text();
    EXPECT_EQ(2u, Count(log, "Assert failed: m_pReadwrTd && m_pReadwrTd->GetEventQueue()"));
    EXPECT_EQ(2u, Count(log, "Assert failed: m_pCallerTd && m_pCallerTd->GetEventQueue()"));
    EXPECT_EQ(2u, Count(log, "Assert failed: aFunctor"));
}

TEST_F(FileManagerTest, FileBlocksReachTheFilesTable) {
    ASSERT_EQ(RT_OK, Init(Store(), 3));
    IFMFile* file = Create(MakeInfo(0x11, 0, 5, 8));
    OnCaller([&] {
        IFMBlock* block = nullptr;
        // The table starts at block 5, so block 7 sits in slot 7 - 5 = 2. Passing 1 creates the
        // block, whereas the 0 in the last lookup must not bring it back.
        ASSERT_EQ(RT_OK, Manager()->GetFileBlock(block, MakeId(0x11), 7, 1));
        EXPECT_EQ(block, Manager()->GetFileBlocks(MakeId(0x11))[2]);
        // The addresses are compared because the manager must hand out the file's own table, not a
        // copy.
        EXPECT_EQ(&file->GetBlocks(), &Manager()->GetFileBlocks(MakeId(0x11)));
        IFMBlock* removed = nullptr;
        // The removed block comes back with a reference of its own, so it is released here in
        // addition to the one from GetFileBlock.
        ASSERT_EQ(RT_OK, Manager()->RemoveFileBlock(MakeId(0x11), 7, removed));
        EXPECT_EQ(block, removed);
        removed->ReleaseReference();
        block->ReleaseReference();
        EXPECT_EQ(RT_ERROR_NOT_FOUND, Manager()->GetFileBlock(block, MakeId(0x11), 7, 0));
    });
}

TEST_F(FileManagerTest, StatisticsOnTheSecondTickThenEveryThird) {
    ASSERT_EQ(RT_OK, Init(Store(), 3));
    for (int tick = 1; tick <= 8; ++tick) {
        Elapse(60);
        // The marker follows the output of its tick, so the text between two markers belongs to
        // the later one.
        RT_INFO_TRACE("test tick " << tick);
    }
    std::string log = m_log.Text();
    std::vector<int> ticksWithStatistics;
    size_t from = 0;
    for (int tick = 1; tick <= 8; ++tick) {
        size_t marker = log.find("test tick " + std::to_string(tick) + "\n", from);
        ASSERT_NE(std::string::npos, marker);
        if (Count(log.substr(from, marker - from), "CFileManager::OnTimer, statistics  cache: [memo-Max=67108864 Cur=0]"))
            ticksWithStatistics.push_back(tick);
        from = marker;
    }
    EXPECT_EQ(std::vector<int>({2, 5, 8}), ticksWithStatistics);
}

TEST_F(FileManagerTest, TheClientWarnsOnEveryTickAboveTheCap) {
    ASSERT_EQ(RT_OK, Init(Store(), 3));
    // One byte above the cap of 67108864 gives the 67108865 in the expected line. Two ticks see it
    // and the third, after the subtraction, does not, so the warning repeats while the excess
    // lasts and then ends.
    OnCaller([&] { Manager()->AddMemory(Manager()->GetMemoryCap() + 1); });
    Elapse(60);
    Elapse(60);
    OnCaller([&] { Manager()->SubMemory(Manager()->GetMemoryCap() + 1); });
    Elapse(60);
    EXPECT_EQ(2u, Count(m_log.Text(), "CFileManager::MemoyCollect, Max=67108864, Size=67108865"));
}

TEST_F(FileManagerTest, AServerBelowItsCapKeepsIdleBlocksInMemory) {
    ASSERT_EQ(RT_OK, Init(Store(), 3, 1));
    IFMBlock* block = Block(Create(MakeInfo(0x11)), 1);
    ASSERT_EQ(RT_OK, Write(block, 3, 0, "abc"));
    Settle();
    // Five minutes idle are not enough to drop the block while the server has memory to spare.
    // Adding the whole cap to the count then makes the next tick drop it.
    Elapse(300);
    EXPECT_TRUE(block->IsInMemory());
    OnCaller([&] { Manager()->AddMemory(Manager()->GetMemoryCap()); });
    Elapse(60);
    EXPECT_FALSE(block->IsInMemory());
    // Takes the artificial amount out again, so that the count matches the real blocks when the
    // test ends.
    OnCaller([&] { Manager()->SubMemory(Manager()->GetMemoryCap()); });
}

// ---- server housekeeping

std::string DescriptionBytes(GUID const& aId, unsigned aFlag, uint32_t aCreateTime) {
    std::string id = CWireBytes().U32(aId.Data1).U16(aId.Data2).U16(aId.Data3);
    id += std::string(reinterpret_cast<char const*>(aId.Data4), 8);
    // The smallest description that loads: handle 1, the name "f", first block 1 and a table of
    // one slot, which stays empty. Flag and creation time are the two values that housekeeping
    // decides by.
    std::string file = CWireBytes().U32(1).Raw(id).Str("f").U32(aFlag).U32(1).U32(1).U32(aCreateTime);
    std::string blocks = CWireBytes().U16(1).U32(0);
    return CWireBytes()
        .Raw("IFSD")
        .U32(static_cast<uint32_t>(file.size()))
        .Raw(file)
        .U32(static_cast<uint32_t>(blocks.size()))
        .Raw(blocks);
}

class HouseKeepingTest : public FileManagerTest {
protected:
    void SetUp() override {
        FileManagerTest::SetUp();
        // Ages and expected pass times are counted from this moment, and the first tick comes 60
        // seconds later.
        m_now = static_cast<uint32_t>(m_clock.Now().GetSec());
        // Clear days 1: an ordinary file goes once it is two whole days old.
        ASSERT_EQ(RT_OK, Init(Store(), 1, 1));
    }
    void Put(GUID const& aId, std::string const& aDescription) {
        rttest::WriteFile(InfoPath(aId), aDescription);
        rttest::WriteFile(DataPath(aId), "data");
    }
    // Kept and Gone are not opposites. If one file of the pair were left behind, both would be
    // false and either expectation would fail.
    bool Kept(GUID const& aId) { return Exists(InfoPath(aId)) && Exists(DataPath(aId)); }
    bool Gone(GUID const& aId) { return !Exists(InfoPath(aId)) && !Exists(DataPath(aId)); }

    uint32_t m_now = 0;
};

TEST_F(HouseKeepingTest, TheFirstTickDecidesEveryCacheFile) {
    uint32_t const day = 86400;
    // Ages are given at m_now and grow by 60 seconds before the pass. An age of 2 * day - 60 is
    // then exactly two days and the file goes, while 2 * day - 61 is 172799 seconds, still one
    // whole day, and it stays.
    struct Case {
        char const* name;
        uint32_t id;
        unsigned flag;
        uint32_t age;
        bool kept;
    } const cases[] = {
        {"temporary", 1, tagFileInfo::FILE_FLAG_TEMPORARY, 0, false},
        {"permanent", 2, tagFileInfo::FILE_FLAG_PERMANENT, 100 * day, true},
        {"ordinary, two days", 3, 0, 2 * day - 60, false},
        {"ordinary, a second short of two days at the pass", 4, 0, 2 * day - 61, true},
        {"ordinary, new", 5, 2, 0, true},
    };
    for (Case const& c : cases) Put(MakeId(c.id), DescriptionBytes(MakeId(c.id), c.flag, m_now - c.age));
    // A description that cannot be read does not protect its files: both are removed.
    Put(MakeId(6), "not a description");
    // In use: kept whatever its description says.
    Create(MakeInfo(7, tagFileInfo::FILE_FLAG_TEMPORARY));
    Put(MakeId(7), DescriptionBytes(MakeId(7), tagFileInfo::FILE_FLAG_TEMPORARY, m_now));
    rttest::WriteFile(CacheDir() + "abc", "short name");
    // A directory is left alone even though its name ends like a description, and so is the file
    // above whose name is too short.
    MakeDirs(CacheDir() + "subdir.sdi");

    Elapse(60);
    for (Case const& c : cases) EXPECT_TRUE(c.kept ? Kept(MakeId(c.id)) : Gone(MakeId(c.id))) << c.name;
    EXPECT_TRUE(Gone(MakeId(6)));
    EXPECT_TRUE(Kept(MakeId(7)));
    EXPECT_TRUE(Exists(CacheDir() + "abc"));
    EXPECT_TRUE(Exists(CacheDir() + "subdir.sdi"));
    EXPECT_EQ(m_now + 60, Manager()->GetLastHouseKeeping());
    std::string log = m_log.Text();
    EXPECT_NE(std::string::npos, log.find("CFileManager::IsHouseKeeping. is permanent file. no clear file="));
    EXPECT_NE(std::string::npos, log.find("CFileManager::IsHouseKeeping. aDay=2"));
}

TEST_F(HouseKeepingTest, ThePassRunsAgainOnlyADayAfterTheLastOne) {
    Elapse(60);
    EXPECT_EQ(m_now + 60, Manager()->GetLastHouseKeeping());
    Put(MakeId(1), DescriptionBytes(MakeId(1), tagFileInfo::FILE_FLAG_TEMPORARY, m_now));
    // Three more ticks bring the time to m_now + 240, still well within the day after the first
    // pass.
    for (int i = 0; i < 3; ++i) Elapse(60);
    EXPECT_TRUE(Kept(MakeId(1)));
    // Brings the time to m_now + 86400, which is 86340 seconds after the pass at m_now + 60 and so
    // a minute short of a day. The next 60 seconds complete it.
    Elapse(86400 - 240);
    EXPECT_TRUE(Kept(MakeId(1)));
    Elapse(60);
    EXPECT_TRUE(Gone(MakeId(1)));
    EXPECT_EQ(m_now + 60 + 86400, Manager()->GetLastHouseKeeping());
}

}  // namespace
}  // namespace fmtest
