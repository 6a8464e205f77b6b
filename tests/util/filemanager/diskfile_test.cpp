/*
 * Checks the bytes that a cached file leaves on disk and which bytes the loader takes back. Small
 * builders put a description together by hand, so the tests can compare saved output with it or
 * plant it for loading without relying on the writer. A description is a marker, a sized file
 * section and a sized block section, while the block contents lie in a separate data file at the
 * places the slots name. The fixture tests go through the manager on the caller thread, using
 * Settle before they inspect written files and Elapse to move time on. The last two tests drive
 * CDiskFile and CInfoFile directly.
 */
#include "diskfile.h"

#include <gtest/gtest.h>

#include "BlockStoreFixture.h"
#include "PduWire.h"

using rttest::CWireBytes;

namespace fmtest {
namespace {

// The three integer fields go through the wire writer and Data4 is copied as it stands, giving 4 +
// 2 + 2 + 8 = 16 bytes.
std::string IdBytes(GUID const& aId) {
    CWireBytes wire;
    wire.U32(aId.Data1).U16(aId.Data2).U16(aId.Data3);
    return wire.Raw(std::string(reinterpret_cast<char const*>(aId.Data4), 8));
}

// The file section of a description: the record, then the creation time.
std::string FileSection(tagFileInfo const& aInfo, uint32_t aCreateTime) {
    // For "a.txt" this is 4 + 16 + 7 + 16 = 43 bytes. The name takes 7 because a two-byte length
    // precedes its five characters, and the last four numbers take four bytes each.
    return CWireBytes()
        .U32(aInfo.fileHandle)
        .Raw(IdBytes(aInfo.fileID))
        .Str(aInfo.fileName)
        .U32(aInfo.flag)
        .U32(aInfo.blockBeg)
        .U32(aInfo.num)
        .U32(aCreateTime);
}

// Slot k of a table belongs to block blockBeg + k, so blockID repeats what the position already
// says and the loader can check one against the other.
struct Slot {
    uint32_t blockID;  // 0: empty
    uint32_t length;
    uint64_t place;
};

// aHeld pairs a zero-based slot index with its content. An unlisted slot is a lone zero of 4 bytes
// and a listed one takes 16, so 64 slots with two held give 2 + 62 * 4 + 2 * 16 = 282 bytes. A
// listed slot is written in full even if its blockID is 0, which the wrapping case below needs.
std::string BlockSection(unsigned aSlotCount, std::vector<std::pair<unsigned, Slot> > const& aHeld) {
    CWireBytes wire;
    wire.U16(aSlotCount);
    for (unsigned k = 0; k < aSlotCount; ++k) {
        auto it = std::find_if(aHeld.begin(), aHeld.end(), [k](auto const& aEntry) { return aEntry.first == k; });
        if (it == aHeld.end())
            wire.U32(0);
        else
            wire.U32(it->second.blockID).U32(it->second.length).U64(it->second.place);
    }
    return wire;
}

// The sizes are taken from the sections as passed. A section cut before the call therefore has a
// matching size but too little content, which tests the parser rather than the file read.
std::string Description(std::string const& aFileSection, std::string const& aBlockSection,
                        std::string const& aMarker = "IFSD") {
    return CWireBytes()
        .Raw(aMarker)
        .U32(static_cast<uint32_t>(aFileSection.size()))
        .Raw(aFileSection)
        .U32(static_cast<uint32_t>(aBlockSection.size()))
        .Raw(aBlockSection);
}

// Also the creation time expected of files made through Create. It stays the same after Elapse, so
// a description records when the file was created, not when it was saved.
uint32_t const kStart = 1700000000;

// The example: a.txt (5 bytes), 64 slots, blocks 1 and 2 at 0 and 4096, 4096 and 1000 bytes long.
std::string ExampleDescription(tagFileInfo const& aInfo) {
    return Description(FileSection(aInfo, kStart), BlockSection(64, {{0, {1, 4096, 0}}, {1, {2, 1000, 4096}}}));
}

// Tests plant their files after SetUp. The 3 clear days matter, since 0 would empty the data
// directory at start and stop.
class CacheFilesTest : public BlockStoreTest {
protected:
    void SetUp() override {
        BlockStoreTest::SetUp();
        ASSERT_EQ(RT_OK, Init(m_root.Path() + "/store", 3));
        OnCaller([this] { Manager()->CheckDirectory(); });
    }

    // Passing 1 lets GetFile bring in a file from its description when the table does not have it.
    // The reference it hands out is kept in m_files for a later release.
    int Load(GUID const& aId, IFMFile*& aFile) {
        int ret = -1;
        OnCaller([&] { ret = Manager()->GetFile(aFile, aId, 1); });
        if (aFile) m_files.push_back(aFile);
        return ret;
    }

    std::string ReadBlock(IFMBlock* aBlock) {
        CRtMessageBlock* data = nullptr;
        OnCaller([&] { EXPECT_EQ(RT_OK, aBlock->ReadData(0, aBlock->GetBlockLen(), data)); });
        return Flatten(data);
    }

    // Expects the block to be in the table already, as restored by a load or written earlier.
    IFMBlock* Held(IFMFile* aFile, unsigned aBlockID) {
        IFMBlock* block = nullptr;
        OnCaller([&] { EXPECT_EQ(RT_OK, aFile->GetBlock(block, aBlockID, 0)); });
        if (block) m_blocks.push_back(block);
        return block;
    }
};

TEST_F(CacheFilesTest, TheLastDetachSavesTheDescriptionOfTheCompleteBlocks) {
    tagFileInfo info = MakeInfo(0x11, 0, 1, 0, "a.txt");
    std::string one = Pattern(4096, 1), two = Pattern(1000, 2);
    IFMFile* file = Create(info);
    ASSERT_EQ(RT_OK, Write(Block(file, 1), 4096, 0, one));
    ASSERT_EQ(RT_OK, Write(Block(file, 2), 1000, 0, two));
    // Filling, so not recorded (and it keeps the file from saving while idle).
    ASSERT_EQ(RT_OK, Write(Block(file, 3), 50, 0, "partial"));
    Settle();
    // The same wait does save the description in the shorter-description test below, where no
    // block is partly filled.
    Elapse(241);
    EXPECT_FALSE(Exists(InfoPath(info.fileID)));
    OnCaller([&] { Manager()->DetachFile(info.fileID); });
    Settle();

    // The file was created with a table size of 0, but the record carries the size the table has
    // grown to.
    info.num = 64;
    std::string golden = ExampleDescription(info);
    EXPECT_EQ(4u + 4 + 43 + 4 + 282, golden.size());
    EXPECT_EQ(golden, rttest::ReadFile(InfoPath(info.fileID)));
    EXPECT_EQ(one + two, rttest::ReadFile(DataPath(info.fileID)));
}

TEST_F(CacheFilesTest, TheExampleLoadsAndItsBlocksReadFromTheDataFile) {
    tagFileInfo info = MakeInfo(0x11, 0, 1, 64, "a.txt");
    std::string one = Pattern(4096, 1), two = Pattern(1000, 2);
    rttest::WriteFile(InfoPath(info.fileID), ExampleDescription(info));
    rttest::WriteFile(DataPath(info.fileID), one + two);

    IFMFile* file = nullptr;
    ASSERT_EQ(RT_OK, Load(info.fileID, file));
    EXPECT_EQ("a.txt", file->GetFileInfo().fileName);
    EXPECT_EQ(7u, file->GetFileInfo().fileHandle);
    EXPECT_EQ(64u, file->GetBlocks().size());
    EXPECT_EQ(kStart, static_cast<CFMFile*>(file)->GetCreateTime());
    IFMBlock* first = Held(file, 1);
    IFMBlock* second = Held(file, 2);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(second->IsComplete());
    // Loading restores the slots and leaves the contents on disk, so the reads below have to fetch
    // them from the data file.
    EXPECT_FALSE(second->IsInMemory());
    EXPECT_EQ(CFMBlock::STATUS_COMPLETE, static_cast<CFMBlock*>(second)->GetStatus());
    EXPECT_EQ(one, ReadBlock(first));
    EXPECT_EQ(two, ReadBlock(second));
    EXPECT_EQ(nullptr, file->GetBlocks()[2]);

    // New places go after the furthest restored block.
    IFMBlock* third = Block(file, 3);
    ASSERT_EQ(RT_OK, Write(third, 3, 0, "new"));
    EXPECT_EQ(5096, static_cast<CFMBlock*>(third)->GetPosInFile());
    Settle();
    EXPECT_EQ(one + two + "new", rttest::ReadFile(DataPath(info.fileID)));

    // A second look finds the loaded file in the table.
    IFMFile* again = nullptr;
    ASSERT_EQ(RT_OK, Load(info.fileID, again));
    EXPECT_EQ(file, again);
}

TEST_F(CacheFilesTest, AShorterDescriptionOverALongerOneLeavesATailThatIsIgnored) {
    tagFileInfo info = MakeInfo(0x11, 0, 1, 64, "a-much-longer-name-than-before.txt");
    std::string old = Description(FileSection(info, kStart), BlockSection(64, {{5, {6, 10, 0}}}));
    // The old file is 12 + 72 + 270 bytes plus 100 of filler, 454 in all, and the new description
    // needs 12 + 43 + 46 = 101. It is written over the start without truncation, so the loader
    // must go by the section sizes and not by the file length.
    rttest::WriteFile(InfoPath(info.fileID), old + std::string(100, 'T'));

    tagFileInfo shorter = MakeInfo(0x11, 0, 1, 8, "a.txt");
    IFMFile* file = Create(shorter);
    ASSERT_EQ(RT_OK, Write(Block(file, 2), 3, 0, "abc"));
    Settle();
    Elapse(241);
    std::string now = rttest::ReadFile(InfoPath(info.fileID));
    std::string written = Description(FileSection(shorter, kStart), BlockSection(8, {{1, {2, 3, 0}}}));
    ASSERT_EQ(old.size() + 100, now.size());
    EXPECT_EQ(written, now.substr(0, written.size()));

    // With the references dropped and the file detached, the next Load has to read the description
    // instead of finding the file in the table.
    ReleaseAll();
    OnCaller([&] { Manager()->DetachFile(info.fileID); });
    Settle();
    IFMFile* loaded = nullptr;
    ASSERT_EQ(RT_OK, Load(info.fileID, loaded));
    EXPECT_EQ("a.txt", loaded->GetFileInfo().fileName);
    EXPECT_EQ(8u, loaded->GetBlocks().size());
    EXPECT_EQ("abc", ReadBlock(Held(loaded, 2)));
}

TEST_F(CacheFilesTest, DescriptionsThatDoNotFitAreRefusedLikeForeignFiles) {
    tagFileInfo info = MakeInfo(0x11, 0, 100, 4, "x");
    std::string file = FileSection(info, kStart);
    tagFileInfo otherInfo = MakeInfo(0x12, 0, 100, 4, "x");
    tagFileInfo hugeInfo = MakeInfo(0x11, 0, 100, CFMFile::cmax_check_blocks + 1, "x");
    // Slots 2 and 3 would be blocks 0xFFFFFFFE + 2 and + 3, which wrap to 0 and 1 in 32 bits. The
    // case stores just those IDs, so a plain comparison with the wrapped sum would accept them.
    tagFileInfo wrapInfo = MakeInfo(0x11, 0, 0xFFFFFFFEu, 4, "x");
    // Each case breaks one rule for a table of blocks 100 to 103. A block may end at 1 GiB at the
    // latest: place 0x40000000 - 9 with length 10 ends one byte beyond. The negative place is -16
    // as a signed number and would end at -6, so checking the end alone would not catch it.
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"foreign marker", Description(file, BlockSection(4, {}), "XFSD")},
        {"empty file", ""},
        {"file section cut short", Description(file.substr(0, 20), BlockSection(4, {}))},
        {"file section above 2048 bytes", Description(file + std::string(2048, 'p'), BlockSection(4, {}))},
        {"identifier other than the name", Description(FileSection(otherInfo, kStart), BlockSection(4, {}))},
        {"table above the bound", Description(FileSection(hugeInfo, kStart), BlockSection(4, {}))},
        {"block section above 819200 bytes",
         CWireBytes().Raw("IFSD").U32(static_cast<uint32_t>(file.size())).Raw(file).U32(819201).Raw(std::string(64, '\0'))},
        {"no block section", CWireBytes().Raw("IFSD").U32(static_cast<uint32_t>(file.size())).Raw(file)},
        {"block section cut short", Description(file, BlockSection(4, {{1, {101, 10, 0}}}).substr(0, 12))},
        {"more slots than the table", Description(file, BlockSection(5, {{4, {104, 10, 0}}}))},
        {"slot holding another block", Description(file, BlockSection(4, {{1, {102, 10, 0}}}))},
        {"slot ID wrapping past 2^32", Description(FileSection(wrapInfo, kStart), BlockSection(4, {{2, {0, 10, 0}}, {3, {1, 10, 0}}}))},
        {"length above the bound", Description(file, BlockSection(4, {{1, {101, CFMBlock::cmax_block_data_len + 1, 0}}}))},
        {"place beyond 1 GiB", Description(file, BlockSection(4, {{1, {101, 10, 0x40000000ull - 9}}}))},
        {"negative place", Description(file, BlockSection(4, {{1, {101, 10, 0xFFFFFFFFFFFFFFF0ull}}}))},
    };
    // A refused description gives the same result as an absent one and must leave no half-built
    // file in the table, or the next case would find that instead of reading its own bytes.
    for (Case const& c : cases) {
        rttest::WriteFile(InfoPath(info.fileID), c.bytes);
        IFMFile* loaded = nullptr;
        EXPECT_EQ(RT_ERROR_NOT_FOUND, Load(info.fileID, loaded)) << c.name;
        EXPECT_EQ(nullptr, loaded) << c.name;
        EXPECT_TRUE(Manager()->GetFileBlocks(info.fileID).empty()) << c.name;
    }
    // The same file at the edges of the bounds loads.
    rttest::WriteFile(InfoPath(info.fileID),
                      Description(file, BlockSection(4, {{0, {100, 10, 0}}, {3, {103, 10, 0x40000000ull - 10}}})));
    IFMFile* loaded = nullptr;
    EXPECT_EQ(RT_OK, Load(info.fileID, loaded));
    // The running length is the end of the furthest block, here 0x40000000 - 10 + 10, not the sum
    // of the two lengths.
    EXPECT_EQ(0x40000000ll, static_cast<CFMFile*>(loaded)->GetRunningLength());
    EXPECT_NE(std::string::npos, m_log.Text().find("CInfoFile::ReaddFileInfo. not sdinfo file! readFileHeader=XFSD"));
}

TEST_F(CacheFilesTest, ATableBeyondTheSlotCountIsNotSaved) {
    tagFileInfo info = MakeInfo(0x11, 0, 1, 8);
    IFMFile* file = Create(info);
    // With first block 1 this is slot 65535, which makes the table grow to 65543 slots. The count
    // field has 16 bits and would hold 7, so the save is refused with a log line and no
    // description appears.
    ASSERT_EQ(RT_OK, Write(Block(file, 1 + 0xFFFF), 2, 0, "ok"));
    EXPECT_EQ(0xFFFFu + 8, file->GetBlocks().size());
    Settle();
    OnCaller([&] { Manager()->DetachFile(info.fileID); });
    Settle();
    EXPECT_FALSE(Exists(InfoPath(info.fileID)));
    EXPECT_EQ(1u, Count(m_log.Text(), "CFMFile::SaveFileInfo, too many slots to describe, slots=65543"));
}

TEST_F(CacheFilesTest, AMissingDescriptionLeavesTheTableUnchanged) {
    IFMFile* loaded = nullptr;
    EXPECT_EQ(RT_ERROR_NOT_FOUND, Load(MakeId(0x99), loaded));
    EXPECT_TRUE(Manager()->GetFileBlocks(MakeId(0x99)).empty());
    OnCaller([&] { EXPECT_EQ(RT_ERROR_NOT_FOUND, Manager()->AttachFile(MakeId(0x99))); });
}

TEST(DiskFile, OffsetsBeyond4GiBAndErrors) {
    rttest::CLogCapture log;
    rttest::CTempDir dir;
    CRtAutoPtr<CDiskFile> file(new CDiskFile(dir.Path() + "/big.sdd"));
    unsigned char const bytes[] = "tail";
    // 5 GiB, an offset that does not fit in 32 bits.
    long long const far = 0x140000000ll;
    ASSERT_EQ(RT_OK, file->WriteData(bytes, far, 4, 1));
    unsigned char back[4] = {};
    unsigned length = 4;
    ASSERT_EQ(RT_OK, file->ReaddData(back, far, length));
    EXPECT_EQ(0, memcmp(bytes, back, 4));
    // A short read fails and leaves the length as asked.
    length = 4;
    EXPECT_EQ(RT_ERROR_UNEXPECTED, file->ReaddData(back, far + 2, length));
    EXPECT_EQ(4u, length);
    EXPECT_EQ(RT_ERROR_INVALID_ARG, file->WriteData(nullptr, 0, 4, 0));
    EXPECT_EQ(RT_ERROR_INVALID_ARG, file->WriteData(bytes, 0, 0, 0));
    EXPECT_EQ(RT_ERROR_INVALID_ARG, file->Open("", 1));
    // Removing a file that is already gone counts as success, hence the second call.
    EXPECT_EQ(RT_OK, file->RemoveMee());
    EXPECT_EQ(RT_OK, file->RemoveMee());

    CRtAutoPtr<CInfoFile> info(new CInfoFile(dir.Path() + "/x.sdi"));
    // The block section follows the file section, so its offset is unknown until a file section
    // has been written or read.
    EXPECT_EQ(RT_ERROR_INVALID_STATE, info->WriteBlockInfo(bytes, 4));
}

TEST(InfoFile, SectionsAtTheirOffsetsAndAForeignMarker) {
    rttest::CLogCapture log;
    rttest::CTempDir dir;
    std::string path = dir.Path() + "/x.sdi";
    CRtAutoPtr<CInfoFile> info(new CInfoFile(path));
    unsigned char const file[] = "FILESECTION";
    unsigned char const blocks[] = "BLK";
    ASSERT_EQ(RT_OK, info->WriteFileInfo(file, 11));
    ASSERT_EQ(RT_OK, info->WriteBlockInfo(blocks, 3));
    info->Close();
    EXPECT_EQ(CWireBytes().Raw("IFSD").U32(11).Raw("FILESECTION").U32(3).Raw("BLK").Get(), rttest::ReadFile(path));

    CRtAutoPtr<CInfoFile> reader(new CInfoFile(path));
    unsigned char buffer[16] = {};
    // The length goes in as the buffer's capacity and comes out as the section's size. Ten bytes
    // cannot take the 11-byte section, and the same reader must still succeed on the retry with
    // 16.
    unsigned length = 10;
    // A section larger than the buffer is a read error.
    EXPECT_NE(RT_OK, reader->ReaddFileInfo(buffer, length));
    length = sizeof(buffer);
    ASSERT_EQ(RT_OK, reader->ReaddFileInfo(buffer, length));
    EXPECT_EQ(11u, length);
    // A null buffer with length 0 asks for the size alone. The second call then uses the returned
    // 3 as its capacity.
    length = 0;
    ASSERT_EQ(RT_OK, reader->ReaddBlockInfo(nullptr, length));
    EXPECT_EQ(3u, length);
    ASSERT_EQ(RT_OK, reader->ReaddBlockInfo(buffer, length));
    EXPECT_EQ("BLK", std::string(reinterpret_cast<char*>(buffer), 3));

    rttest::WriteFile(path, CWireBytes().Raw("IFSX").U32(11).Raw("FILESECTION").Get());
    CRtAutoPtr<CInfoFile> foreign(new CInfoFile(path));
    length = sizeof(buffer);
    EXPECT_EQ(RT_ERROR_INVALID_STATE, foreign->ReaddFileInfo(buffer, length));
}

}  // namespace
}  // namespace fmtest
