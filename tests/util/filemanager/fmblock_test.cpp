/*
 * Takes cache blocks through filling, completion, disk write, release of memory and reading back,
 * first for client blocks and then for the owner lists and redirects of server blocks. Calls that
 * touch owners, sinks or retrieves run inside OnCaller, and Settle comes before checks that depend
 * on queued disk work. Where a test must act between queueing and completion, it hands a CDiskGate
 * to HoldDisk first and opens it later. Idle and validity limits are crossed with Elapse, which
 * takes seconds and then milliseconds. Disk traffic is proved by counting log lines, placement by
 * comparing the raw bytes of the data file.
 */
#include "fmblock.h"

#include <gtest/gtest.h>

#include "AllocationHook.h"
#include "BlockStoreFixture.h"
#include "StubSDUser.h"

namespace fmtest {
namespace {

// Init with a path alone gives client blocks, which never redirect a requester; the server fixture
// further down passes two more arguments. The tests share one file with id 0x11, so its data file
// starts out empty and expected offsets can be worked out from the order of writes.
class FMBlockTest : public BlockStoreTest {
protected:
    // The base SetUp has to run before m_root and Init are used. The fatal assertion matters: when
    // it fails, gtest skips the test body, so no test runs on a store that did not open.
    void SetUp() override {
        BlockStoreTest::SetUp();
        ASSERT_EQ(RT_OK, Init(m_root.Path() + "/store"));
        m_file = Create(MakeInfo(0x11));
    }

    // An unchecked downcast to reach GetStatus and GetPosInFile, which the tests use only through
    // the concrete class. It holds because the store of this fixture creates CFMBlock objects.
    CFMBlock* Cached(IFMBlock* aBlock) { return static_cast<CFMBlock*>(aBlock); }
    std::string DataFile() { return rttest::ReadFile(DataPath(MakeId(0x11))); }
    // Counts log lines, so a change to the log text turns the result to 0 without a compile error.
    // The path in the pattern keeps writes to other files out of the count.
    size_t DiskWrites() { return Count(m_log.Text(), "CDiskFile::WriteData, filename=" + DataPath(MakeId(0x11))); }
    // The text must match the logged line letter for letter, including the doubled d.
    size_t DiskReads() { return Count(m_log.Text(), "CDiskFile::ReaddData, filename=" + DataPath(MakeId(0x11))); }

    // A complete block written to disk whose memory was then freed as idle.
    IFMBlock* CompleteOnDiskOnly(unsigned aBlockID, std::string const& aBytes) {
        // One write at position 0 whose total equals its size fills and completes the block in a
        // single step.
        IFMBlock* block = Block(m_file, aBlockID);
        EXPECT_EQ(RT_OK, Write(block, static_cast<unsigned>(aBytes.size()), 0, aBytes));
        // The bytes must have reached the disk before the memory goes, or later reads would have
        // nothing to bring back.
        Settle();
        // One second more than the 240 s idle limit that
        // MemoryIsFreedAfter240sIdleOr120sUnderPressure pins down.
        Elapse(241);
        bool inMemory = true;
        // FreeMemory returns whether the block still holds its memory, so false is the success
        // case here.
        OnCaller([&] { inMemory = block->FreeMemory(); });
        EXPECT_FALSE(inMemory);
        return block;
    }

    // Runs the synchronous ReadData on the caller thread and joins the returned chain into one
    // string. A refused read and a read of zero bytes both come back as an empty string, so a test
    // that must tell them apart passes aResult.
    std::string Read(IFMBlock* aBlock, unsigned aPos, unsigned aLen, int* aResult = nullptr) {
        CRtMessageBlock* data = nullptr;
        int ret = -1;
        OnCaller([&] { ret = aBlock->ReadData(aPos, aLen, data); });
        if (aResult) *aResult = ret;
        return Flatten(data);
    }

    IFMFile* m_file = nullptr;
};

TEST_F(FMBlockTest, PiecesCompleteTheBlockOnceAndItIsWrittenOnce) {
    std::string bytes = Pattern(10000, 1);
    IFMBlock* block = Block(m_file, 1);
    // The gate is held before the first piece so that the completed block can be observed as
    // STATUS_COMPLETE. Without it the disk write could finish first and the status would already
    // be STATUS_WRITTEN.
    CDiskGate gate;
    HoldDisk(gate);
    // Each piece starts where the one before ended: 0 + 4096 = 4096, 4096 + 4096 = 8192, 8192 +
    // 1808 = 10000. The differing segment values check that the way a piece is cut up does not
    // change the result.
    struct Piece {
        unsigned pos, len;
        size_t segment;
    } const pieces[] = {{0, 4096, 1000}, {4096, 4096, 0}, {8192, 1808, 7}};
    for (Piece const& p : pieces) {
        // Checked ahead of each piece, so the last round proves that 8192 of 10000 bytes do not
        // yet count as complete.
        EXPECT_FALSE(block->IsComplete());
        ASSERT_EQ(RT_OK, Write(block, 10000, p.pos, bytes.substr(p.pos, p.len), p.segment));
        EXPECT_EQ(p.pos + p.len, block->GetBlockPos());
    }
    EXPECT_TRUE(block->IsComplete());
    EXPECT_EQ(10000u, block->GetBlockLen());
    EXPECT_EQ(CFMBlock::STATUS_COMPLETE, Cached(block)->GetStatus());
    // The held write is what moves the status on, so the gate has to open before Settle and the
    // checks after it.
    gate.Open();
    Settle();
    EXPECT_EQ(CFMBlock::STATUS_WRITTEN, Cached(block)->GetStatus());
    EXPECT_EQ(bytes, DataFile());
    EXPECT_EQ(bytes, Read(block, 0, 10000));

    // The next block to complete goes after it.
    IFMBlock* second = Block(m_file, 2);
    ASSERT_EQ(RT_OK, Write(second, 10, 0, "0123456789"));
    Settle();
    EXPECT_EQ(10000, Cached(second)->GetPosInFile());
    EXPECT_EQ(bytes + "0123456789", DataFile());
    // Four pieces were written but two blocks completed: disk writes follow completed blocks, not
    // pieces.
    EXPECT_EQ(2u, DiskWrites());
}

TEST_F(FMBlockTest, WriteAtAnotherPlaceIsRefusedAndChangesNothing) {
    IFMBlock* block = Block(m_file, 1);
    ASSERT_EQ(RT_OK, Write(block, 1000, 0, Pattern(100, 2)));
    // The block stands at 100, so 100 is the one place where it can be continued. 50 would
    // overlap, 101 and 200 would leave a gap, and 999 does so while still inside the length.
    // Position 0 is left out because it restarts the block instead.
    for (unsigned pos : {50u, 101u, 200u, 999u}) {
        EXPECT_EQ(RT_ERROR_INVALID_ARG, Write(block, 1000, pos, "xx")) << pos;
        EXPECT_EQ(100u, block->GetBlockPos());
    }
    // GetWholeData also works on a block that is still filling and gives the bytes received so
    // far, which shows here that none of the refused "xx" pieces got in.
    CRtMessageBlock* whole = block->GetWholeData();
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(Pattern(100, 2), std::string(whole->FlattenChained()));
    EXPECT_EQ(CFMBlock::STATUS_FILLING, Cached(block)->GetStatus());
}

TEST_F(FMBlockTest, WritesBeyondTheBlockAreRefusedBeforeAnythingIsAllocated) {
    IFMBlock* block = Block(m_file, 1);
    struct Case {
        char const* name;
        unsigned total, pos;
        size_t len;
    } const cases[] = {
        {"length above the bound", CFMBlock::cmax_block_data_len + 1, 0, 10},
        {"largest length", 0xFFFFFFFFu, 0, 1},
        {"bytes past the length", 100, 0, 101},
    };
    for (Case const& c : cases) {
        // Reset for each case, because the hook keeps the largest request seen and an earlier case
        // would otherwise mask this one.
        rttest::g_largestAllocation = 0;
        EXPECT_EQ(RT_ERROR_INVALID_ARG, Write(block, c.total, c.pos, std::string(c.len, 'x'))) << c.name;
        // The limit leaves room for small allocations such as the test's own strings. Had the
        // block trusted the announced length, 0xFFFFFFFF would show up as a request of about 4 GB.
        EXPECT_LT(rttest::g_largestAllocation.load(), 64u * 1024) << c.name;
        // A refused first write must not leave its length behind, since the first accepted piece
        // is the one that fixes the length of the block.
        EXPECT_EQ(0u, block->GetBlockLen()) << c.name;
        EXPECT_FALSE(block->IsInMemory()) << c.name;
    }
    // A later piece may not run past the length the first one set, whatever length it names.
    ASSERT_EQ(RT_OK, Write(block, 100, 0, std::string(60, 'a')));
    // The length stays 100 from the first piece, whatever the later one names: 60 + 41 = 101 is
    // refused, while 60 + 40 = 100 below fits and completes the block.
    EXPECT_EQ(RT_ERROR_INVALID_ARG, Write(block, 1000, 60, std::string(41, 'b')));
    EXPECT_EQ(60u, block->GetBlockPos());
    ASSERT_EQ(RT_OK, Write(block, 1000, 60, std::string(40, 'b')));
    EXPECT_TRUE(block->IsComplete());
    // A refused restart leaves the complete block as it was.
    EXPECT_EQ(RT_ERROR_INVALID_ARG, Write(block, CFMBlock::cmax_block_data_len + 1, 0, "x"));
    EXPECT_TRUE(block->IsComplete());
    EXPECT_EQ(std::string(60, 'a') + std::string(40, 'b'), Read(block, 0, 100));
}

TEST_F(FMBlockTest, RestartsKeepOrReplaceThePlace) {
    IFMBlock* first = Block(m_file, 1);
    IFMBlock* second = Block(m_file, 2);
    ASSERT_EQ(RT_OK, Write(first, 1000, 0, Pattern(1000, 1)));
    ASSERT_EQ(RT_OK, Write(second, 500, 0, Pattern(500, 2)));
    // The first block to complete takes offset 0 and the second follows at 1000, so the data file
    // now ends at 1500. The places expected below build on that.
    EXPECT_EQ(0, Cached(first)->GetPosInFile());
    EXPECT_EQ(1000, Cached(second)->GetPosInFile());

    // The cases depend on their order. The first rewrites 1000 to 1499 and leaves the end at 1500;
    // the second moves the block from offset 0 to 1500, which puts the end at 2500; the third has
    // 300 bytes instead of 500 and so lands at 2500.
    struct Case {
        char const* name;
        IFMBlock* block;
        unsigned total;
        long long place;
    } const cases[] = {
        {"same length keeps its place", second, 500, 1000},
        {"offset 0 counts as not placed", first, 1000, 1500},
        {"another length goes to the end", second, 300, 2500},
    };
    for (Case const& c : cases) {
        // Seed 9 differs from the seeds 1 and 2 used above, so bytes left from the earlier
        // contents would show in the comparison.
        std::string bytes = Pattern(c.total, 9);
        // Started again in two pieces: the first restarts, the block completes with the second.
        ASSERT_EQ(RT_OK, Write(c.block, c.total, 0, bytes.substr(0, 100))) << c.name;
        EXPECT_FALSE(c.block->IsComplete()) << c.name;
        // A write at position 0 to a complete block starts it over, so the position is 100 and not
        // 1100.
        EXPECT_EQ(100u, c.block->GetBlockPos()) << c.name;
        ASSERT_EQ(RT_OK, Write(c.block, c.total, 100, bytes.substr(100))) << c.name;
        EXPECT_EQ(c.place, Cached(c.block)->GetPosInFile()) << c.name;
        EXPECT_EQ(c.total, c.block->GetBlockLen()) << c.name;
        // The place is known as soon as the block completes, but the bytes reach the file later,
        // hence the wait before DataFile is read.
        Settle();
        EXPECT_EQ(bytes, DataFile().substr(static_cast<size_t>(c.place), c.total)) << c.name;
        EXPECT_EQ(bytes, Read(c.block, 0, c.total)) << c.name;
    }
}

TEST_F(FMBlockTest, RestartWhileTheDiskWriteIsQueuedIsNotMarkedWritten) {
    IFMBlock* block = Block(m_file, 1);
    CDiskGate gate;
    HoldDisk(gate);
    ASSERT_EQ(RT_OK, Write(block, 100, 0, std::string(100, 'a')));
    EXPECT_EQ(CFMBlock::STATUS_COMPLETE, Cached(block)->GetStatus());
    // Same length, but only half of the new bytes: the block is filling again while the write of
    // the old contents still waits at the gate.
    ASSERT_EQ(RT_OK, Write(block, 100, 0, std::string(50, 'b')));
    gate.Open();
    Settle();
    // The finished write belongs to the contents before the restart. If it set STATUS_WRITTEN, a
    // half-filled block would pass for one that is stored on disk.
    EXPECT_EQ(CFMBlock::STATUS_FILLING, Cached(block)->GetStatus());
    // Still filling: idle time never frees it.
    Elapse(300);
    EXPECT_TRUE(block->IsInMemory());

    ASSERT_EQ(RT_OK, Write(block, 100, 50, std::string(50, 'c')));
    Settle();
    EXPECT_EQ(CFMBlock::STATUS_WRITTEN, Cached(block)->GetStatus());
    // The first place (offset 0) counts as not placed: the new bytes go behind the old ones.
    EXPECT_EQ(100, Cached(block)->GetPosInFile());
    // The old contents stay in the file as unused bytes: 'a' at 0 to 99, then 'b' at 100 to 149
    // and 'c' at 150 to 199.
    EXPECT_EQ(std::string(100, 'a') + std::string(50, 'b') + std::string(50, 'c'), DataFile());
}

TEST_F(FMBlockTest, ABlockLeftOnlyToItsDiskWriteIsReleasedOnTheCallerThread) {
    // The block keeps one reference on its owner for as long as it lives, so the count of this
    // stub tells when the block is destroyed.
    CStubSDUser owner(0x100, 1, 1);
    IFMBlock* block = Block(m_file, 1);
    OnCaller([&] { block->SetOwner(&owner, 1); });
    CDiskGate gate;
    HoldDisk(gate);
    ASSERT_EQ(RT_OK, Write(block, 4, 0, "data"));
    // ReleaseAll drops the references the test holds and DetachFile the one in the file's table.
    // What still keeps the block alive is the write waiting at the gate, so the owner count stays
    // at 1.
    ReleaseAll();
    OnCaller([&] { Manager()->DetachFile(MakeId(0x11)); });
    EXPECT_EQ(1u, owner.Refs());
    gate.Open();
    Settle();
    EXPECT_EQ(0u, owner.Refs());
    // The disk work finishes elsewhere, yet the last reference must be given up on the caller
    // thread, because destroying the block releases its owner.
    EXPECT_TRUE(::pthread_equal(m_pCaller->GetThreadId(), owner.LastReleaseThread()));
    EXPECT_EQ("data", DataFile());
}

TEST_F(FMBlockTest, SynchronousReadBringsAFreedBlockBackFromDisk) {
    std::string bytes = Pattern(5000, 3);
    IFMBlock* block = CompleteOnDiskOnly(1, bytes);
    EXPECT_EQ(bytes.substr(10, 20), Read(block, 10, 20));
    EXPECT_TRUE(block->IsInMemory());
    EXPECT_EQ(bytes, Read(block, 0, 5000));
    // The short read of 20 bytes loaded the whole block, so the full read after it was served from
    // memory.
    EXPECT_EQ(1u, DiskReads());
}

TEST_F(FMBlockTest, SynchronousReadErrors) {
    IFMBlock* block = Block(m_file, 1);
    ASSERT_EQ(RT_OK, Write(block, 100, 0, std::string(40, 'x')));
    // 40 of 100 bytes have arrived. The first range lies inside them, so it is refused for the
    // state alone; the others are refused for the range. In the last one 30 + 0xFFFFFFF0 wraps to
    // 14 in 32 bits, which would look like a valid end if the sum were compared directly.
    struct Case {
        char const* name;
        unsigned pos, len;
        int result;
    } const cases[] = {
        {"incomplete", 0, 40, RT_ERROR_INVALID_STATE},
        {"past the received bytes", 41, 1, RT_ERROR_INVALID_ARG},
        {"past the length", 0, 101, RT_ERROR_INVALID_ARG},
        {"sum wraps", 30, 0xFFFFFFF0u, RT_ERROR_INVALID_ARG},
    };
    for (Case const& c : cases) {
        int ret = 0;
        EXPECT_EQ("", Read(block, c.pos, c.len, &ret)) << c.name;
        EXPECT_EQ(c.result, ret) << c.name;
    }
    ASSERT_EQ(RT_OK, Write(block, 100, 40, std::string(60, 'y')));
    int ret = -1;
    // Position 100 with length 0 ends exactly at the block's length, so it is a valid read that
    // yields no bytes.
    EXPECT_EQ("", Read(block, 100, 0, &ret));
    EXPECT_EQ(RT_OK, ret);
    EXPECT_EQ(std::string(60, 'y'), Read(block, 40, 60));
}

TEST_F(FMBlockTest, TwoSinksShareOneDiskReadAndACancelledSinkIsNotCalled) {
    std::string bytes = Pattern(3000, 4);
    IFMBlock* block = CompleteOnDiskOnly(1, bytes);
    CSinkRecord first, second, cancelled;
    CDiskGate gate;
    HoldDisk(gate);
    OnCaller([&] {
        // The sink first is passed twice but expects a single call, so a sink that is already
        // waiting is not listed again. The cancelled one sits in the middle to show that removing
        // it keeps the order of the rest.
        for (IFMBlockSink* sink : {static_cast<IFMBlockSink*>(&first), static_cast<IFMBlockSink*>(&cancelled),
                                   static_cast<IFMBlockSink*>(&second), static_cast<IFMBlockSink*>(&first)})
            EXPECT_EQ(RT_OK, block->ReadData(sink));
        EXPECT_EQ(RT_OK, block->CancelReadData(&cancelled));
    });
    std::vector<int> order;
    // The hooks can be set after the sinks were registered because the gate still holds the read
    // that leads to the calls.
    first.m_onCall = [&] { order.push_back(1); };
    second.m_onCall = [&] { order.push_back(2); };
    gate.Open();
    Settle();
    ASSERT_EQ(1u, first.m_calls.size());
    ASSERT_EQ(1u, second.m_calls.size());
    EXPECT_TRUE(cancelled.m_calls.empty());
    // Sinks are called in the order in which they first asked.
    EXPECT_EQ(std::vector<int>({1, 2}), order);
    EXPECT_EQ(RT_OK, first.m_calls[0].second);
    EXPECT_EQ(block, first.m_calls[0].first);
    EXPECT_TRUE(block->IsInMemory());
    EXPECT_EQ(bytes, std::string(block->GetWholeData()->FlattenChained()));

    // In memory now: a sink is answered at once.
    CSinkRecord late;
    OnCaller([&] {
        EXPECT_EQ(RT_OK, block->ReadData(&late));
        // Checked inside the same OnCaller, right after ReadData: the answer arrives during the
        // call itself. A sink must therefore be ready to be called before ReadData returns.
        EXPECT_EQ(1u, late.m_calls.size());
        EXPECT_EQ(RT_ERROR_INVALID_ARG, block->ReadData(nullptr));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, block->CancelReadData(nullptr));
    });
    // Four requests shared a single read, and the late sink needed none.
    EXPECT_EQ(1u, DiskReads());
}

TEST_F(FMBlockTest, ReadErrorsReachEveryWaitingSink) {
    IFMBlock* block = CompleteOnDiskOnly(1, Pattern(3000, 5));
    // Cuts the stored 3000 bytes to 1000 behind the block's back, so that the read comes up short.
    ASSERT_EQ(0, ::truncate(DataPath(MakeId(0x11)).c_str(), 1000));
    CSinkRecord first, second;
    OnCaller([&] {
        block->ReadData(&first);
        block->ReadData(&second);
    });
    Settle();
    ASSERT_EQ(1u, first.m_calls.size());
    ASSERT_EQ(1u, second.m_calls.size());
    EXPECT_EQ(RT_ERROR_UNEXPECTED, first.m_calls[0].second);
    EXPECT_EQ(RT_ERROR_UNEXPECTED, second.m_calls[0].second);
    // The bytes that could be read are not kept, so a failed read never passes for a loaded block.
    EXPECT_FALSE(block->IsInMemory());
    int ret = 0;
    Read(block, 0, 3000, &ret);
    // The synchronous read reports the same short file with another code than the sinks get, so
    // callers cannot share one comparison for both ways.
    EXPECT_EQ(RT_ERROR_FAILURE, ret);

    // An incomplete block has nothing on disk: the sinks hear so.
    IFMBlock* partial = Block(m_file, 2);
    CSinkRecord waiting;
    OnCaller([&] { partial->ReadData(&waiting); });
    Settle();
    ASSERT_EQ(1u, waiting.m_calls.size());
    // The error arrives through the sink, not just as a return value, so a caller that waits for
    // the call is not left hanging.
    EXPECT_EQ(RT_ERROR_INVALID_STATE, waiting.m_calls[0].second);
}

TEST_F(FMBlockTest, WaitingSinksAreBounded) {
    IFMBlock* block = CompleteOnDiskOnly(1, Pattern(100, 6));
    // One sink more than the bound. The vector gets its full size at once because the block keeps
    // the addresses of its elements, and growing it later would move them.
    std::vector<CSinkRecord> sinks(CFMBlock::cmax_check_owners + 1);
    CDiskGate gate;
    HoldDisk(gate);
    OnCaller([&] {
        for (size_t i = 0; i < CFMBlock::cmax_check_owners; ++i) ASSERT_EQ(RT_OK, block->ReadData(&sinks[i]));
        // The test asks for a failure without fixing the code. The refused sink must also stay
        // silent once the read is done, as the last check shows.
        EXPECT_NE(RT_OK, block->ReadData(&sinks.back()));
    });
    gate.Open();
    Settle();
    EXPECT_EQ(1u, sinks.front().m_calls.size());
    EXPECT_EQ(1u, sinks[CFMBlock::cmax_check_owners - 1].m_calls.size());
    EXPECT_TRUE(sinks.back().m_calls.empty());
}

TEST_F(FMBlockTest, AnIncompleteBlockStaysValidForJustUnder8192Ms) {
    IFMBlock* block = Block(m_file, 1);
    // A block that has received nothing is not valid.
    EXPECT_FALSE(block->IsVaild());
    ASSERT_EQ(RT_OK, Write(block, 100, 0, std::string(50, 'x')));
    EXPECT_TRUE(block->IsVaild());
    // 8 s + 191 ms = 8191 ms is still inside the limit; the next millisecond reaches 8192 and ends
    // it.
    Elapse(8, 191);
    EXPECT_TRUE(block->IsVaild());
    Elapse(0, 1);
    EXPECT_FALSE(block->IsVaild());
    // An expired block still takes its next piece. Once complete it stays valid however much time
    // passes, here 100 s.
    ASSERT_EQ(RT_OK, Write(block, 100, 50, std::string(50, 'x')));
    Elapse(100);
    EXPECT_TRUE(block->IsVaild());
}

TEST_F(FMBlockTest, MemoryIsFreedAfter240sIdleOr120sUnderPressure) {
    IFMBlock* block = Block(m_file, 1);
    ASSERT_EQ(RT_OK, Write(block, 100, 0, std::string(100, 'x')));
    // The bytes count as memory in use as soon as they are written, before the disk write is done.
    EXPECT_EQ(100u, Manager()->GetMemoryInUse());
    Settle();
    bool held = false;
    OnCaller([&] { held = block->FreeMemory(); });
    EXPECT_TRUE(held);
    // Exactly 240 s still keeps the memory, as the limit must be exceeded. The calls to FreeMemory
    // do not count as activity: one millisecond later the block lets go although it was asked just
    // before.
    Elapse(240);
    OnCaller([&] { held = block->FreeMemory(); });
    EXPECT_TRUE(held);
    Elapse(0, 1);
    OnCaller([&] { held = block->FreeMemory(); });
    EXPECT_FALSE(held);
    EXPECT_EQ(0u, Manager()->GetMemoryInUse());

    // A read counts as activity; with memory in use above twice the cap, 120 s is enough.
    Read(block, 0, 100);
    // The sum is taken above twice the cap by its own + 1, whatever the block adds, so the shorter
    // limit applies. As with the longer one, exactly 120 s still holds and one millisecond more
    // frees.
    unsigned pressure = 2 * Manager()->GetMemoryCap() + 1;
    OnCaller([&] { Manager()->AddMemory(pressure); });
    Elapse(120);
    OnCaller([&] { held = block->FreeMemory(); });
    EXPECT_TRUE(held);
    Elapse(0, 1);
    OnCaller([&] {
        held = block->FreeMemory();
        // Takes back the same amount that was added, so the artificial load does not outlast the
        // check.
        Manager()->SubMemory(pressure);
    });
    EXPECT_FALSE(held);
}

TEST_F(FMBlockTest, AClientBlockListsAnOwnerOnce) {
    CStubSDUser peer(0x100, 1, 1, 0, "10.0.0.1");
    IFMBlock* block = Block(m_file, 1);
    OnCaller([&] {
        EXPECT_FALSE(block->HasOwner());
        EXPECT_EQ(nullptr, block->GetOwner());
        // A second argument of 1 adds the owner and 0 removes it. The repeated add takes no second
        // reference, so the single removal below leaves the block without owners.
        block->SetOwner(&peer, 1);
        block->SetOwner(&peer, 1);
        EXPECT_EQ(1u, peer.Refs());
        EXPECT_EQ(&peer, block->GetOwner());
        block->SetOwner(&peer, 0);
        EXPECT_FALSE(block->HasOwner());
        EXPECT_EQ(0u, peer.Refs());
        // The count goes in as the room in items and comes out as the number filled. A client
        // block sets it to 0 even though it returns an error.
        unsigned short count = 5;
        SDDataAddressItem items[5];
        tagFMRetrieve retrieve;
        retrieve.m_userNode = &peer;
        EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, block->GetRedirectAddrs(retrieve, count, items));
        EXPECT_EQ(0u, count);
    });
}

TEST_F(FMBlockTest, RetrievesAreListedInOrderUpToTheBound) {
    CStubSDUser a(0x100, 1, 1), b(0x200, 0, 1);
    IFMBlock* block = Block(m_file, 1);
    OnCaller([&] {
        // Unlike owners, one user may be listed more than once, here with two priorities.
        EXPECT_EQ(RT_OK, block->AddRetrieve(&a, SDDATA_PRIORITY_NORMAL));
        EXPECT_EQ(RT_OK, block->AddRetrieve(&b, SDDATA_PRIORITY_URGENT));
        EXPECT_EQ(RT_OK, block->AddRetrieve(&a, SDDATA_PRIORITY_HIGHEST));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, block->AddRetrieve(nullptr, SDDATA_PRIORITY_NORMAL));
        std::vector<tagFMRetrieve>& list = block->GetRetrieves();
        ASSERT_EQ(3u, list.size());
        // The urgent request is not moved ahead: the list keeps the order of arrival and leaves
        // the choice to its reader.
        EXPECT_EQ(&b, list[1].m_userNode.Get());
        EXPECT_EQ(SDDATA_PRIORITY_URGENT, list[1].m_priority);
        // Incomplete: a client block refuses, whatever the requester; complete: it sends.
        EXPECT_EQ(IFMBlock::RETRIEVE_REFUSE, block->GetRetrieveType(list[0]));
        // Removes the earliest entry of the user and returns how many went. The list shrinks from
        // a, b, a to b, a, which is why index 1 now holds the HIGHEST entry.
        EXPECT_EQ(1, block->CancelRetrieve(&a));
        EXPECT_EQ(&a, list[1].m_userNode.Get());
        EXPECT_EQ(SDDATA_PRIORITY_HIGHEST, list[1].m_priority);
        EXPECT_EQ(0, block->CancelRetrieve(nullptr));

        while (list.size() < CFMBlock::cmax_check_owners)
            ASSERT_EQ(RT_OK, block->AddRetrieve(&b, SDDATA_PRIORITY_NORMAL));
        EXPECT_NE(RT_OK, block->AddRetrieve(&a, SDDATA_PRIORITY_NORMAL));
        EXPECT_EQ(CFMBlock::cmax_check_owners, list.size());
        // GetRetrieves returns the block's own list, so clearing it drops the references on a and
        // b. Both are locals of the test, and no entry may outlive them.
        list.clear();
    });
    ASSERT_EQ(RT_OK, Write(block, 4, 0, "done"));
    OnCaller([&] {
        tagFMRetrieve retrieve;
        retrieve.m_userNode = &a;
        EXPECT_EQ(IFMBlock::RETRIEVE_SEND, block->GetRetrieveType(retrieve));
    });
    EXPECT_EQ(0u, a.Refs());
    EXPECT_EQ(0u, b.Refs());
}

// ---- the server role

class FMServerBlockTest : public BlockStoreTest {
protected:
    // The two extra arguments select the server role, whose blocks are CFMServerBlock objects; the
    // cast in Server() depends on that.
    void SetUp() override {
        BlockStoreTest::SetUp();
        ASSERT_EQ(RT_OK, Init(m_root.Path() + "/server", 3, 1));
        m_block = Block(Create(MakeInfo(0x22)), 1);
    }
    CFMServerBlock* Server() { return static_cast<CFMServerBlock*>(m_block); }

    IFMBlock* m_block = nullptr;
};

TEST_F(FMServerBlockTest, OwnerListsAreBoundedWhileTheP2PCountRises) {
    std::vector<std::unique_ptr<CStubSDUser> > publics, behindOneIp;
    // One more than the 128 public owners a block lists, and below one more than the 32 it lists
    // for a single external address. The stub takes the P2P flag first, then the public flag, then
    // the address.
    for (unsigned i = 0; i < 129; ++i) publics.emplace_back(new CStubSDUser(0x1000 + i, 1, 1));
    for (unsigned i = 0; i < 33; ++i) behindOneIp.emplace_back(new CStubSDUser(0x2000 + i, 1, 0, 0x0A000001));
    CStubSDUser noP2P(0x3000, 0, 0, 0x0A000002);
    OnCaller([&] {
        for (auto& user : publics) m_block->SetOwner(user.get(), 1);
        // The count covers owners that did not fit in the list: 129 are counted although the last
        // one holds no reference. It is therefore not the length of the list.
        EXPECT_EQ(129u, Server()->GetP2POwnerCount());
        EXPECT_EQ(1u, publics[127]->Refs());
        EXPECT_EQ(0u, publics[128]->Refs());
        for (auto& user : behindOneIp) m_block->SetOwner(user.get(), 1);
        EXPECT_EQ(162u, Server()->GetP2POwnerCount());
        EXPECT_EQ(1u, behindOneIp[31]->Refs());
        EXPECT_EQ(0u, behindOneIp[32]->Refs());
        m_block->SetOwner(&noP2P, 1);
        // An owner without P2P is listed and can be chosen, but leaves the count at 129 + 33 =
        // 162.
        EXPECT_EQ(162u, Server()->GetP2POwnerCount());
        EXPECT_EQ(1u, noP2P.Refs());

        // Public owners are chosen first, then those of the smallest address.
        EXPECT_TRUE(publics[0]->IsPublic() && m_block->GetOwner()->IsPublic());
        for (auto& user : publics) m_block->SetOwner(user.get(), 0);
        // With the public owners gone, 0x0A000001 is picked before 0x0A000002, the address of
        // noP2P.
        EXPECT_EQ(0x0A000001u, m_block->GetOwner()->GetExternalIP());
        for (auto& user : behindOneIp) m_block->SetOwner(user.get(), 0);
        EXPECT_EQ(&noP2P, m_block->GetOwner());
        m_block->SetOwner(&noP2P, 0);
        EXPECT_FALSE(m_block->HasOwner());
        EXPECT_EQ(nullptr, m_block->GetOwner());
        // Removing owners that were counted but not listed lowers the count as well, or 2 would
        // remain here.
        EXPECT_EQ(0u, Server()->GetP2POwnerCount());
        EXPECT_EQ(0u, noP2P.Refs());
    });
    for (auto& user : publics) EXPECT_EQ(0u, user->Refs());
}

TEST_F(FMServerBlockTest, RedirectsFillSameNetworkOwnersFirst) {
    // Sharing this external address is what puts the requester and the three lan users in the same
    // network.
    unsigned const lan = 0x0A000001;
    CStubSDUser requester(0x10, 1, 0, lan, "192.168.1.5");
    CStubSDUser lanA(0x20, 1, 0, lan, "192.168.1.6"), lanB(0x21, 1, 0, lan, "192.168.1.7");
    // Same network but no P2P, so it must not turn up in a redirect even though it is an owner.
    CStubSDUser lanNoP2P(0x22, 0, 0, lan, "192.168.1.8");
    CStubSDUser pubA(0x30, 1, 1, 0, "1.1.1.1"), pubB(0x31, 1, 1, 0, "1.1.1.2");
    OnCaller([&] {
        for (CStubSDUser* user : {&lanA, &lanNoP2P, &lanB, &pubA, &pubB}) m_block->SetOwner(user, 1);
        tagFMRetrieve retrieve;
        retrieve.m_userNode = &requester;
        // Repeated because the order of the two lan nodes and the choice between pubA and pubB may
        // differ from call to call. The checks accept either, but the lan nodes must fill the
        // first two places each time.
        for (int round = 0; round < 8; ++round) {
            SDDataAddressItem items[3];
            unsigned short count = 3;
            ASSERT_EQ(RT_OK, m_block->GetRedirectAddrs(retrieve, count, items));
            ASSERT_EQ(3u, count);
            std::set<unsigned> lanNodes = {items[0].nodeID.GetBuffer(), items[1].nodeID.GetBuffer()};
            EXPECT_EQ(std::set<unsigned>({0x20, 0x21}), lanNodes);
            EXPECT_TRUE(items[2].nodeID == 0x30u || items[2].nodeID == 0x31u);
            EXPECT_EQ(1u, items[2].authorized);
            // The address has to belong to the node chosen, so a mix-up between the two public
            // owners would show.
            TransportAddress expected = items[2].nodeID == 0x30u ? pubA.GetAddress() : pubB.GetAddress();
            EXPECT_EQ(expected, items[2].address);
        }
        // A public requester gets public owners only; room for none gets none.
        CStubSDUser outside(0x40, 1, 1, 0, "2.2.2.2");
        retrieve.m_userNode = &outside;
        SDDataAddressItem items[5];
        unsigned short count = 5;
        ASSERT_EQ(RT_OK, m_block->GetRedirectAddrs(retrieve, count, items));
        // There is room for 5, but the lan owners are left out for a requester from another
        // network, which leaves pubA and pubB.
        EXPECT_EQ(2u, count);
        count = 0;
        ASSERT_EQ(RT_OK, m_block->GetRedirectAddrs(retrieve, count, items));
        EXPECT_EQ(0u, count);
        retrieve.m_userNode = nullptr;
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_block->GetRedirectAddrs(retrieve, count, items));
        // The users are locals of this test while the block lives on in the fixture, so it has to
        // give up its references here.
        for (CStubSDUser* user : {&lanA, &lanNoP2P, &lanB, &pubA, &pubB}) m_block->SetOwner(user, 0);
    });
}

TEST_F(FMServerBlockTest, RetrieveTypeRedirectsOnlyNonUrgentP2PRequests) {
    CStubSDUser owner(0x20, 1, 1), p2p(0x30, 1, 0, 5), plain(0x31, 0, 0, 5);
    OnCaller([&] {
        tagFMRetrieve retrieve;
        retrieve.m_userNode = &p2p;
        retrieve.m_priority = SDDATA_PRIORITY_NORMAL;
        // Without an owner there is nobody to redirect to. From here one condition changes at a
        // time: an owner gives REDIRECT, then urgency alone or a requester without P2P alone turns
        // it back to WAIT.
        EXPECT_EQ(IFMBlock::RETRIEVE_WAIT, m_block->GetRetrieveType(retrieve));
        m_block->SetOwner(&owner, 1);
        EXPECT_EQ(IFMBlock::RETRIEVE_REDIRECT, m_block->GetRetrieveType(retrieve));
        retrieve.m_priority = SDDATA_PRIORITY_URGENT;
        EXPECT_EQ(IFMBlock::RETRIEVE_WAIT, m_block->GetRetrieveType(retrieve));
        retrieve.m_priority = SDDATA_PRIORITY_NORMAL;
        retrieve.m_userNode = &plain;
        EXPECT_EQ(IFMBlock::RETRIEVE_WAIT, m_block->GetRetrieveType(retrieve));
        m_block->SetOwner(&owner, 0);
    });
    ASSERT_EQ(RT_OK, Write(m_block, 3, 0, "abc"));
    OnCaller([&] {
        tagFMRetrieve retrieve;
        retrieve.m_userNode = &plain;
        // Once the block is complete the server sends the data itself, even to the requester
        // without P2P that had to wait before.
        EXPECT_EQ(IFMBlock::RETRIEVE_SEND, m_block->GetRetrieveType(retrieve));
    });
}

}  // namespace
}  // namespace fmtest
