/*
 * Checks how a file maps block ids to slots in its table, how that table is sized and grown, and
 * what happens to blocks, users and cache files when entries are removed or the file is detached.
 * The slot of a block is its id minus blockBeg, and the num field of the description follows the
 * table size. Calls that change references, retrieves or owners run inside OnCaller. The detach
 * test adds Settle so that disk effects are in place before the paths are examined.
 */
#include "fmfile.h"

#include <gtest/gtest.h>

#include "BlockStoreFixture.h"
#include "StubSDUser.h"

namespace fmtest {
namespace {

class FMFileTest : public BlockStoreTest {
protected:
    void SetUp() override {
        BlockStoreTest::SetUp();
        ASSERT_EQ(RT_OK, Init(m_root.Path() + "/store"));
    }
    size_t Slots(IFMFile* aFile) { return aFile->GetBlocks().size(); }
    // Gives back the reference that GetBlock hands out, so a created block is left to the table
    // alone. With aCreate 0 a missing block is reported and not made.
    int Get(IFMFile* aFile, unsigned aBlockID, int aCreate) {
        int ret = -1;
        OnCaller([&] {
            IFMBlock* block = nullptr;
            ret = aFile->GetBlock(block, aBlockID, aCreate);
            if (block) block->ReleaseReference();
        });
        return ret;
    }
    // SaveFileInfo clears this bit, so a test saves first and can then see whether the next call
    // marks the description as changed.
    bool Changed(IFMFile* aFile) { return static_cast<CFMFile*>(aFile)->GetFileFlags() & CFMFile::FILE_INFO_CHANGED; }
};

TEST_F(FMFileTest, TableSizeFromTheDescription) {
    struct Case {
        // A count from 1 to 8192 is taken as it stands. 0 and values above 8192 give 64 slots, so
        // a huge announced count does not lead to a huge table.
        unsigned num;
        size_t slots;
    } const cases[] = {{0, 64}, {1, 1}, {100, 100}, {8192, 8192}, {8193, 64}, {0xFFFFFFFFu, 64}};
    uint32_t id = 0x100;
    for (Case const& c : cases) {
        IFMFile* file = Create(MakeInfo(++id, 0, 1, c.num));
        EXPECT_EQ(c.slots, Slots(file)) << c.num;
        // The description is corrected to the size in use, so it does not keep the refused count.
        EXPECT_EQ(c.slots, file->GetFileInfo().num) << c.num;
    }
}

TEST_F(FMFileTest, TheTableGrowsForNewBlocksUpToTheBound) {
    IFMFile* file = Create(MakeInfo(0x11, 0, 1, 0));
    // The steps build on one table that starts with 64 slots and first block 1. Lookups and
    // refused ids leave its size alone. The last step accepts the highest id allowed: its index is
    // cmax_check_blocks - 1, and 8 more slots give cmax_check_blocks + 7.
    struct Step {
        unsigned blockID;
        int create;
        int result;
        size_t slots;
    } const steps[] = {
        {100, 0, RT_ERROR_NOT_FOUND, 64},
        {100, 1, RT_OK, 128},  // the larger of 99 + 8 and 64 + 64
        {300, 1, RT_OK, 307},  // 299 + 8
        {0, 0, RT_ERROR_NOT_FOUND, 307},
        {0, 1, RT_ERROR_INVALID_ARG, 307},  // below the first block
        {1 + CFMFile::cmax_check_blocks, 1, RT_ERROR_INVALID_ARG, 307},
        {0xFFFFFFFFu, 1, RT_ERROR_INVALID_ARG, 307},
        {CFMFile::cmax_check_blocks, 1, RT_OK, CFMFile::cmax_check_blocks + 7},
    };
    for (Step const& s : steps) {
        EXPECT_EQ(s.result, Get(file, s.blockID, s.create)) << s.blockID;
        EXPECT_EQ(s.slots, Slots(file)) << s.blockID;
        EXPECT_EQ(s.slots, file->GetFileInfo().num) << s.blockID;
    }
    EXPECT_EQ(RT_OK, Get(file, 300, 0));
    ASSERT_NE(nullptr, file->GetBlocks()[299]);
    EXPECT_EQ(300u, file->GetBlocks()[299]->GetBlockID());
    std::string log = m_log.Text();
    // Logged once although the table grew three times.
    EXPECT_EQ(1u, Count(log, "CFMFile::GetBlock, huge file. fileID=" + std::string(FMFileIDToString(MakeId(0x11)))));
    // The two ids past the bound are logged; id 0, which lies below the first block, is not.
    EXPECT_EQ(2u, Count(log, "CFMFile::GetBlock, block beyond the table bound."));
}

TEST_F(FMFileTest, RemoveBlockHandsOverTheTablesReference) {
    // First block 10 and 16 slots cover the ids 10 to 25, so 9 and 26 in the loop at the end are
    // the nearest ids outside.
    IFMFile* file = Create(MakeInfo(0x11, 0, 10, 16));
    IFMBlock* block = Block(file, 12);
    OnCaller([&] {
        static_cast<CFMFile*>(file)->SaveFileInfo();
        // A non-null start value proves that RemoveBlock sets the pointer to null for an empty
        // slot. That case returns RT_OK and does not mark the file as changed.
        IFMBlock* removed = reinterpret_cast<IFMBlock*>(1);
        EXPECT_EQ(RT_OK, file->RemoveBlock(11, removed));
        EXPECT_EQ(nullptr, removed);
        EXPECT_FALSE(Changed(file));
        EXPECT_EQ(RT_OK, file->RemoveBlock(12, removed));
        EXPECT_EQ(block, removed);
        EXPECT_TRUE(Changed(file));
        EXPECT_EQ(nullptr, file->GetBlocks()[2]);
        // The table's reference now belongs to the caller, who must release it or the block would
        // leak.
        removed->ReleaseReference();
        for (unsigned outside : {9u, 26u, 0xFFFFFFFFu}) EXPECT_EQ(RT_ERROR_INVALID_ARG, file->RemoveBlock(outside, removed));
    });
}

TEST_F(FMFileTest, UpdateFileInfoTakesNameAndFlagOfTheSameFileOnly) {
    IFMFile* file = Create(MakeInfo(0x11, 0, 1, 8, "old.txt"));
    OnCaller([&] {
        tagFileInfo other = MakeInfo(0x12, 4, 5, 9, "new.txt");
        EXPECT_EQ(RT_ERROR_INVALID_ARG, file->UpdateFileInfo(other));
        EXPECT_EQ("old.txt", file->GetFileInfo().fileName);
        // Same id, but every other field differs. Name and flag are taken over, while blockBeg 5
        // and num 9 are ignored because they would no longer match the existing table.
        tagFileInfo same = MakeInfo(0x11, 4, 5, 9, "new.txt");
        EXPECT_EQ(RT_OK, file->UpdateFileInfo(same));
        EXPECT_EQ("new.txt", file->GetFileInfo().fileName);
        EXPECT_EQ(4u, file->GetFileInfo().flag);
        EXPECT_EQ(1u, file->GetFileInfo().blockBeg);
        EXPECT_EQ(8u, file->GetFileInfo().num);
    });
}

TEST_F(FMFileTest, CancelRetrieveDropsTheUserFromEveryBlock) {
    CStubSDUser user(0x100, 1, 1), other(0x200, 1, 1);
    IFMFile* file = Create(MakeInfo(0x11));
    IFMBlock* a = Block(file, 1);
    IFMBlock* b = Block(file, 5);
    OnCaller([&] {
        for (IFMBlock* block : {a, b}) {
            block->AddRetrieve(&user, SDDATA_PRIORITY_NORMAL);
            block->AddRetrieve(&other, SDDATA_PRIORITY_NORMAL);
            block->SetOwner(&user, 1);
        }
        // With 0 the user's requests go but it remains an owner; with 1 below it is removed as
        // owner too, and its last reference goes with it.
        file->CancelRetrieve(&user, 0);
        EXPECT_EQ(1u, a->GetRetrieves().size());
        EXPECT_TRUE(b->HasOwner());
        for (IFMBlock* block : {a, b}) block->AddRetrieve(&user, SDDATA_PRIORITY_NORMAL);
        file->CancelRetrieve(&user, 1);
        EXPECT_EQ(1u, b->GetRetrieves().size());
        EXPECT_EQ(&other, b->GetRetrieves()[0].m_userNode.Get());
        EXPECT_FALSE(a->HasOwner());
        EXPECT_FALSE(b->HasOwner());
        EXPECT_EQ(0u, user.Refs());
        // Drops the entries of the other user as well, since both stubs are locals of the test.
        file->CancelRetrieve(&other, 1);
    });
}

TEST_F(FMFileTest, TheLastDetachDeletesOnlyATemporaryFilesCacheFiles) {
    // The last case sets both flags: temporary wins over permanent. A file with neither flag is
    // kept.
    struct Case {
        unsigned flag;
        bool kept;
    } const cases[] = {{tagFileInfo::FILE_FLAG_TEMPORARY, false},
                       {tagFileInfo::FILE_FLAG_PERMANENT, true},
                       {0, true},
                       {tagFileInfo::FILE_FLAG_TEMPORARY | tagFileInfo::FILE_FLAG_PERMANENT, false}};
    uint32_t id = 0x300;
    for (Case const& c : cases) {
        GUID fileID = MakeId(++id);
        IFMFile* file = Create(MakeInfo(id, c.flag));
        IFMBlock* block = Block(file, 1);
        ASSERT_EQ(RT_OK, Write(block, 4, 0, "data"));
        // The data file must exist before the detach, otherwise its absence afterwards would prove
        // nothing.
        Settle();
        ASSERT_TRUE(Exists(DataPath(fileID))) << c.flag;
        OnCaller([&] { EXPECT_EQ(RT_OK, Manager()->DetachFile(fileID)); });
        Settle();
        EXPECT_EQ(c.kept, Exists(DataPath(fileID))) << c.flag;
        // The description of a kept file was saved on its way out.
        EXPECT_EQ(c.kept, Exists(InfoPath(fileID))) << c.flag;
        EXPECT_TRUE(file->GetBlocks().empty()) << c.flag;
        // An unknown id yields the same shared list as FMFileID_None, so equal addresses mean that
        // the manager no longer knows the file.
        EXPECT_EQ(&Manager()->GetFileBlocks(fileID), &Manager()->GetFileBlocks(FMFileID_None)) << c.flag;
    }
}

}  // namespace
}  // namespace fmtest
