/*
 * Exercises chains of message blocks: how segments borrow, own or share their bytes, how reads,
 * writes and splits cross segment borders, and who frees what. Tests typically put a head on the
 * stack and append heap segments made by Owned; DestroyChained then frees the heap segments and
 * leaves the stack ones to their scope. Payloads live in counted data blocks, so duplicates share
 * them until the last reference goes. The fixture compares the counts of created and destroyed
 * blocks around each test. The final tests use the data block classes directly.
 */
#include "RtMessageBlock.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "RtDataBlock.h"

namespace {

typedef CRtMessageBlock MB;

// Both counters are running totals for the process, so only their difference says how many blocks
// exist now.
int Live() {
    return MB::s_block_createcount - MB::s_block_destoycount;
}

// Every test must leave no segment behind.
class MessageBlockTest : public ::testing::Test {
protected:
    void SetUp() override { m_nLive = Live(); }
    // Runs after the test body has returned, when its stack blocks are already gone; anything
    // beyond the starting count is a heap segment that was not destroyed.
    void TearDown() override { EXPECT_EQ(m_nLive, Live()) << "segments leaked or freed twice"; }

    // A heap segment of its chain (DUPLICATED) owning aText plus aSpare free bytes.
    static MB* Owned(std::string const& aText, unsigned aSpare = 0) {
        // The stack block exists just to be duplicated. When it goes out of scope the returned
        // segment is left with the sole reference to the payload, which the reference counts in
        // later tests build on.
        MB block(static_cast<unsigned>(aText.size()) + aSpare);
        block.Write(aText.data(), static_cast<unsigned>(aText.size()));
        return block.DuplicateTopLevel();
    }

    // Sees the unread bytes of the whole chain, from each segment's read position to its write
    // position.
    static std::string Text(MB const& aMb) { return aMb.FlattenChained(); }

    // Collects the pointers in chain order, so that a test can count the segments and look at them
    // one by one.
    static std::vector<MB*> Segments(MB* aMb) {
        std::vector<MB*> all;
        for (; aMb; aMb = aMb->GetNext()) all.push_back(aMb);
        return all;
    }

    int m_nLive = 0;
};

TEST_F(MessageBlockTest, WrappedCallerMemoryIsBorrowedAndItsDuplicateOwnsACopy) {
    char buffer[10];
    ::memcpy(buffer, "0123456789", 10);
    // The last argument is how many of the bytes count as already written. Flag 0 with caller
    // memory makes the block borrow it, so there is no data block.
    MB block(10, buffer, 0, 10);
    EXPECT_EQ(unsigned(MB::WRAPS_CALLER_DATA), block.GetFlag());
    EXPECT_EQ(buffer, block.GetTopLevelReadPtr());
    EXPECT_EQ(nullptr, block.GetDataBlock());

    // A duplicate may outlive the caller's buffer and therefore gets its own bytes; overwriting
    // the buffer changes the original block but not the copy.
    MB* copy = block.DuplicateChained();
    ASSERT_NE(nullptr, copy);
    ::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ("xxxxxxxxxx", Text(block));
    EXPECT_EQ("0123456789", Text(*copy));
    EXPECT_EQ(unsigned(MB::DUPLICATED), copy->GetFlag());
    copy->DestroyChained();
}

TEST_F(MessageBlockTest, CopyRequestOwnsTheBytesWithoutTheWrapFlag) {
    char buffer[] = "hello";
    // The copy request and the bits of 0xFF00 must not remain in the block's flags, while 0x10000
    // and 0x4 are kept.
    MB block(5, buffer, MB::COPY_INTO_OWN_DATA | 0xFF00 | 0x10000 | 0x4, 5);
    EXPECT_EQ(unsigned(0x10000 | 0x4), block.GetFlag());
    ASSERT_NE(nullptr, block.GetDataBlock());
    EXPECT_NE(buffer, block.GetTopLevelReadPtr());
    buffer[0] = 'J';
    EXPECT_EQ("hello", Text(block));
    EXPECT_EQ(0u, block.GetTopLevelSpace());
}

TEST_F(MessageBlockTest, DuplicateOfOwnedDataSharesThePayload) {
    char bytes[16] = "abcdef";
    MB block(sizeof(bytes), bytes, MB::COPY_INTO_OWN_DATA, 6);
    // Moves the read position off the start, so the pointer checks below show that a duplicate
    // takes over both positions and not just the payload.
    block.AdvanceTopLevelReadPtr(2);
    MB* copy = block.DuplicateChained();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(block.GetDataBlock(), copy->GetDataBlock());
    EXPECT_EQ(block.GetTopLevelReadPtr(), copy->GetTopLevelReadPtr());
    EXPECT_EQ(block.GetTopLevelWritePtr(), copy->GetTopLevelWritePtr());
    EXPECT_EQ(2u, block.GetDataBlock()->GetReference());
    copy->DestroyChained();
    EXPECT_EQ(1u, block.GetDataBlock()->GetReference());
}

TEST_F(MessageBlockTest, DuplicateChainedCopiesEverySegmentInOrder) {
    char wrapped[] = "xyz";
    MB head(3, wrapped, 0, 3);
    head.Append(Owned("123"));
    // An empty segment is copied too, so the duplicate has three segments although it holds the
    // text of two.
    head.Append(Owned(""));
    MB* copy = head.DuplicateChained();
    ASSERT_NE(nullptr, copy);
    std::vector<MB*> segments = Segments(copy);
    ASSERT_EQ(3u, segments.size());
    for (MB* mb : segments) EXPECT_TRUE(mb->GetFlag() & MB::DUPLICATED);
    EXPECT_EQ("xyz123", Text(*copy));
    copy->DestroyChained();
    // Frees the two appended heap segments; the head itself is on the stack and goes with its
    // scope.
    head.DestroyChained();
}

TEST_F(MessageBlockTest, CopiesSharingAPayloadMayBeFreedOnDifferentThreads) {
    MB* original = Owned("shared payload");
    std::vector<MB*> copies;
    for (int i = 0; i < 8; ++i) copies.push_back(original->DuplicateChained());
    CRtDataBlock* payload = original->GetDataBlock();
    // One reference for the original and eight for its copies. The plain pointer stays valid after
    // the copies are gone because the original still holds its reference.
    EXPECT_EQ(9u, payload->GetReference());
    std::vector<std::thread> threads;
    for (MB* copy : copies) threads.emplace_back([copy] { copy->DestroyChained(); });
    // The count is read only after all threads have finished; before that it could be any value on
    // the way down to 1.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(1u, payload->GetReference());
    EXPECT_EQ("shared payload", Text(*original));
    original->DestroyChained();
}

TEST_F(MessageBlockTest, DestroyChainedWithAStackHeadFreesOnlyDuplicatedSegments) {
    MB head(4, "head", MB::COPY_INTO_OWN_DATA, 4);
    MB member(3, "mid", MB::COPY_INTO_OWN_DATA, 3);
    head.Append(Owned("one"));
    head.Append(&member);
    head.Append(Owned("two"));
    int destroyed = MB::s_block_destoycount;
    // Frees "one" and "two" but only unlinks member, which is on the stack between them. Both
    // stack blocks keep their bytes and remain usable.
    head.DestroyChained();
    EXPECT_EQ(destroyed + 2, MB::s_block_destoycount);
    EXPECT_EQ(nullptr, head.GetNext());
    EXPECT_EQ(nullptr, member.GetNext());
    EXPECT_EQ("head", Text(head));
    EXPECT_EQ("mid", Text(member));
}

// The offset applies to peeks and advance to reads. The count of bytes delivered is checked
// against the length of expected, and leftAfter is what the chain must still hold.
struct ChainReadCase {
    char const* name;
    bool peek;
    unsigned length;
    unsigned offset;
    int advance;
    char const* expected;
    int rv;
    unsigned leftAfter;
};

TEST_F(MessageBlockTest, ReadAndPeekAcrossSegments) {
    // All cases run on the chain "abc" + "def". Reading 4 of the 6 bytes leaves 2, while a peek of
    // 4 from offset 3 can deliver just 3 and reports partial data.
    ChainReadCase const cases[] = {
        {"read all but two", false, 4, 0, 1, "abcd", RT_OK, 2},
        {"read more than there is", false, 8, 0, 1, "abcdef", RT_ERROR_PARTIAL_DATA, 0},
        {"read without advancing", false, 5, 0, 0, "abcde", RT_OK, 6},
        {"peek across the boundary", true, 4, 2, 0, "cdef", RT_OK, 6},
        {"peek past the end", true, 4, 3, 0, "def", RT_ERROR_PARTIAL_DATA, 6},
        {"peek beyond everything", true, 1, 9, 0, "", RT_ERROR_PARTIAL_DATA, 6},
    };
    for (ChainReadCase const& c : cases) {
        SCOPED_TRACE(c.name);
        MB head(3, "abc", MB::COPY_INTO_OWN_DATA, 3);
        head.Append(Owned("def"));
        char out[16] = {};
        // Starts at a value that no case expects, so a call that fails to set the count is
        // noticed.
        unsigned count = 99;
        int rv =
            c.peek ? head.Peek(out, c.length, c.offset, &count) : head.Read(out, c.length, &count, c.advance);
        EXPECT_EQ(c.rv, rv);
        EXPECT_EQ(strlen(c.expected), count);
        EXPECT_EQ(std::string(c.expected), std::string(out, count));
        EXPECT_EQ(c.leftAfter, head.GetChainedLength());
        head.DestroyChained();
    }
}

TEST_F(MessageBlockTest, AdvanceChainedReadPtrCountsWithoutCopying) {
    MB head(3, "abc", MB::COPY_INTO_OWN_DATA, 3);
    head.Append(Owned("def"));
    unsigned count = 0;
    EXPECT_EQ(RT_OK, head.AdvanceChainedReadPtr(4, &count));
    EXPECT_EQ(4u, count);
    EXPECT_EQ("ef", Text(head));
    // Two bytes are left when three are asked for: the call consumes those two, reports the count
    // and returns partial data.
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, head.AdvanceChainedReadPtr(3, &count));
    EXPECT_EQ(2u, count);
    head.DestroyChained();
}

TEST_F(MessageBlockTest, WriteFillsOnlyThisSegmentsFreeSpace) {
    // With no source the block has its own 10 bytes, of which 4 count as written although nothing
    // was stored in them.
    MB head(10, nullptr, 0, 4);
    MB* next = Owned("", 8);
    head.Append(next);
    unsigned count = 0;
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, head.Write("ABCDEFGHIJ", 10, &count));
    // Only the 10 - 4 = 6 free bytes of the head are filled; the 8 free bytes in the next segment
    // are not touched.
    EXPECT_EQ(6u, count);
    EXPECT_EQ(0u, head.GetTopLevelSpace());
    EXPECT_EQ(0u, next->GetTopLevelLength());
    // Skips the first 4 bytes, whose contents were never set.
    EXPECT_EQ("ABCDEF", Text(head).substr(4));

    MB room(4);
    EXPECT_EQ(RT_OK, room.Write(nullptr, 3, &count));  // null source only advances
    EXPECT_EQ(3u, room.GetTopLevelLength());
    head.DestroyChained();
}

struct AdvanceCase {
    char const* name;
    bool read;
    unsigned step;
    int rv;
};

TEST_F(MessageBlockTest, AdvanceTopLevelStaysWithinBounds) {
    // A block of 8 bytes with 5 written: 5 readable, 3 free.
    AdvanceCase const cases[] = {
        {"read to the write position", true, 5, RT_OK},
        {"read past the write position", true, 6, RT_ERROR_NOT_AVAILABLE},
        {"write to the end", false, 3, RT_OK},
        {"write past the end", false, 4, RT_ERROR_NOT_AVAILABLE},
    };
    for (AdvanceCase const& c : cases) {
        SCOPED_TRACE(c.name);
        MB block(8, nullptr, 0, 5);
        char* before = c.read ? block.GetTopLevelReadPtr() : block.GetTopLevelWritePtr();
        int rv = c.read ? block.AdvanceTopLevelReadPtr(c.step) : block.AdvanceTopLevelWritePtr(c.step);
        char* after = c.read ? block.GetTopLevelReadPtr() : block.GetTopLevelWritePtr();
        EXPECT_EQ(c.rv, rv);
        // An advance is all or nothing: a step that is one too far leaves the pointer where it
        // was.
        EXPECT_EQ(rv == RT_OK ? c.step : 0u, unsigned(after - before));
    }
}

TEST_F(MessageBlockTest, AdvanceChainedWritePtrFillsSegmentsInTurn) {
    MB head(4);
    head.Append(Owned("", 4));
    unsigned count = 0;
    // Takes 4 bytes in the head and 2 in the next segment. The 5 asked for afterwards meet just 2
    // free bytes, so those are taken and the rest is reported as missing.
    EXPECT_EQ(RT_OK, head.AdvanceChainedWritePtr(6, &count));
    EXPECT_EQ(6u, count);
    EXPECT_EQ(4u, head.GetTopLevelLength());
    EXPECT_EQ(2u, head.GetNext()->GetTopLevelLength());
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, head.AdvanceChainedWritePtr(5, &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0u, head.GetChainedSpace());
    head.DestroyChained();
}

TEST_F(MessageBlockTest, AdvanceChainedWritePtrStopsAtASegmentAlreadyRead) {
    MB head(4, nullptr, 0, 2);
    // Two bytes are still free, but once the read position has left the start, the chained write
    // advance must not use this segment.
    head.AdvanceTopLevelReadPtr(1);
    unsigned count = 99;
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, head.AdvanceChainedWritePtr(1, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(1u, head.GetTopLevelLength());
}

TEST_F(MessageBlockTest, FillIovSkipsEmptySegmentsAndReportsTheRemainder) {
    MB head(2, "ab", MB::COPY_INTO_OWN_DATA, 2);
    head.Append(Owned("", 4));
    head.Append(Owned("cd"));
    MB* last = Owned("ef");
    head.Append(last);
    head.Append(Owned(""));

    iovec iov[8];
    unsigned total = 0;
    MB const* remainder = &head;
    // Two entries are enough for "ab" and "cd", because the empty segment between them takes none.
    // The remainder then points to the first segment with data that did not fit.
    EXPECT_EQ(2u, head.FillIov(iov, 2, total, remainder));
    EXPECT_EQ(4u, total);
    EXPECT_EQ(last, remainder);
    EXPECT_EQ("ab", std::string(static_cast<char*>(iov[0].iov_base), iov[0].iov_len));
    EXPECT_EQ("cd", std::string(static_cast<char*>(iov[1].iov_base), iov[1].iov_len));

    EXPECT_EQ(3u, head.FillIov(iov, 8, total, remainder));
    EXPECT_EQ(6u, total);
    // The empty segment at the end does not count as a remainder; null means that all data is
    // covered.
    EXPECT_EQ(nullptr, remainder);
    head.DestroyChained();
}

TEST_F(MessageBlockTest, FlattenChainedKeepsZeroBytes) {
    MB head(3, "a\0b", MB::COPY_INTO_OWN_DATA, 3);
    // The explicit length is needed, since building the string from the literal alone would stop
    // at its leading zero byte.
    head.Append(Owned(std::string("\0c", 2)));
    EXPECT_EQ(std::string("a\0b\0c", 5), std::string(head.FlattenChained()));
    head.DestroyChained();
}

TEST_F(MessageBlockTest, RewindChainedRestoresSavedReadsOrEmptiesEverySegment) {
    MB head(4, "abcd", MB::COPY_INTO_OWN_DATA, 4);
    head.Append(Owned("ef", 2));
    head.AdvanceTopLevelReadPtr(1);
    head.SaveChainedReadPtr();
    // Consumes "bcd" and "e", so both segments have moved on from their saved positions.
    head.AdvanceChainedReadPtr(4);
    EXPECT_EQ("f", Text(head));

    head.RewindChained(1);
    EXPECT_EQ("bcdef", Text(head));

    // Unlike the call with 1, this drops the data: both positions return to the start of each
    // payload and the full 4 + 4 bytes are free again.
    head.RewindChained(0);
    for (MB* mb : Segments(&head)) {
        EXPECT_EQ(0u, mb->GetTopLevelLength());
        EXPECT_EQ(mb->GetDataBlock()->GetBasePtr(), mb->GetTopLevelWritePtr());
    }
    EXPECT_EQ(8u, head.GetChainedSpace());
    head.RewindChained(1);  // the saved positions went back to the begin too
    EXPECT_EQ(0u, head.GetChainedLength());
    head.DestroyChained();
}

TEST_F(MessageBlockTest, ReclaimGarbageFreesEmptyDuplicatedSegmentsAtTheHead) {
    MB stackEmpty(4);
    MB* head = Owned("", 4);
    MB* withData = Owned("xy");
    head->Append(&stackEmpty);
    head->Append(Owned(""));
    head->Append(withData);
    head->Append(Owned(""));
    int destroyed = MB::s_block_destoycount;
    // Walks from the head to the first segment with data. The two empty heap segments on the way
    // are freed, while stackEmpty is passed over without being freed. The empty segment behind
    // withData stays in the chain until DestroyChained. Use the returned pointer from here on,
    // because head has been freed.
    EXPECT_EQ(withData, head->ReclaimGarbage());
    EXPECT_EQ(destroyed + 2, MB::s_block_destoycount);
    withData->DestroyChained();

    MB* empty = Owned("");
    empty->Append(Owned(""));
    // When no segment holds data the whole chain goes, so nothing is left to destroy.
    EXPECT_EQ(nullptr, empty->ReclaimGarbage());
}

struct DisjointCase {
    unsigned start;
    char const* head;
    char const* tail;  // null: no tail returned
};

TEST_F(MessageBlockTest, DisjointSplitsAfterTheGivenBytes) {
    // The chain holds 6 bytes. Start 3 falls on the border between the segments, 2 and 4 split one
    // of them, and from 6 on nothing is left for a tail.
    DisjointCase const cases[] = {
        {0, "", "abcdef"}, {2, "ab", "cdef"},      {3, "abc", "def"},
        {4, "abcd", "ef"}, {6, "abcdef", nullptr}, {7, "abcdef", nullptr},
    };
    for (DisjointCase const& c : cases) {
        SCOPED_TRACE(c.start);
        // Both segments borrowed and not owned by the chain: the tail must own copies of them.
        char first[] = "abc", second[] = "def";
        MB head(3, first, 0, 3);
        MB member(3, second, 0, 3);
        head.Append(&member);
        MB* tail = head.Disjoint(c.start);
        EXPECT_EQ(c.head, Text(head));
        if (!c.tail) {
            EXPECT_EQ(nullptr, tail);
            continue;
        }
        ASSERT_NE(nullptr, tail);
        ::memset(first, 'x', 3);
        ::memset(second, 'y', 3);
        EXPECT_EQ(c.tail, Text(*tail));
        // Segments moved or copied into the tail must belong to it, because tail->DestroyChained
        // frees only those flagged DUPLICATED.
        for (MB* mb : Segments(tail)) EXPECT_TRUE(mb->GetFlag() & MB::DUPLICATED);
        tail->DestroyChained();
    }
}

TEST_F(MessageBlockTest, DisjointKeepsDuplicatedSegmentsAndSharesTheSplitPayload) {
    MB head(3, "abc", MB::COPY_INTO_OWN_DATA, 3);
    MB* second = Owned("def");
    MB* third = Owned("gh");
    head.Append(second);
    head.Append(third);
    // Byte 4 lies inside "def": second stays in the head's chain with just "d", a new segment on
    // the same payload carries "ef", and third moves to the tail as it is.
    MB* tail = head.Disjoint(4);
    ASSERT_NE(nullptr, tail);
    EXPECT_EQ("abcd", Text(head));
    EXPECT_EQ(nullptr, head.GetNext()->GetNext());
    std::vector<MB*> segments = Segments(tail);
    ASSERT_EQ(2u, segments.size());
    EXPECT_NE(second, segments[0]);  // the split segment's copy, on the same payload
    EXPECT_EQ(second->GetDataBlock(), segments[0]->GetDataBlock());
    EXPECT_EQ(third, segments[1]);
    EXPECT_EQ("efgh", Text(*tail));
    tail->DestroyChained();
    head.DestroyChained();
}

TEST_F(MessageBlockTest, ResetMovesTheReferenceToTheNewDataBlock) {
    CRtDataBlock* first = nullptr;
    CRtDataBlock* second = nullptr;
    ASSERT_EQ(RT_OK, CRtDataBlock::CreateInstance(first, 8, "12345678"));
    ASSERT_EQ(RT_OK, CRtDataBlock::CreateInstance(second, 4));
    {
        // The block adds its own reference to the one from creation. It starts out empty even
        // though the data block was created with bytes, so all 8 count as free space.
        MB block(first);
        EXPECT_EQ(2u, first->GetReference());
        EXPECT_EQ(0u, block.GetTopLevelLength());
        EXPECT_EQ(8u, block.GetTopLevelSpace());
        // Resetting to the data block already held must leave its count unchanged.
        block.Reset(first);
        EXPECT_EQ(2u, first->GetReference());
        block.Reset(second);
        EXPECT_EQ(1u, first->GetReference());
        EXPECT_EQ(2u, second->GetReference());
        EXPECT_EQ(second->GetBasePtr(), block.GetTopLevelWritePtr());
        EXPECT_EQ(4u, block.GetTopLevelSpace());
    }
    EXPECT_EQ(1u, second->GetReference());
    // Gives back the references from CreateInstance; the block has already released its own.
    first->ReleaseReference();
    second->ReleaseReference();
}

TEST_F(MessageBlockTest, BlockStaticsReportTheCounts) {
    MB block(1);
    char expected[64];
    // The block above is created first, so neither counter changes between this snapshot and the
    // call being checked.
    snprintf(expected, sizeof(expected), " [msgblock c-%d d-%d]", MB::s_block_createcount.load(),
             MB::s_block_destoycount.load());
    EXPECT_EQ(expected, std::string(MB::GetBlockStatics()));
}

TEST(RtDataBlock, CreateInstanceCopiesTheBytesForPoolAndHeapSizes) {
    for (unsigned size : {1u, 64u, 100u, 129u, 4096u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, 'q');
        CRtDataBlock* db = nullptr;
        ASSERT_EQ(RT_OK, CRtDataBlock::CreateInstance(db, size, bytes.data()));
        EXPECT_EQ(size, db->GetCapacity());
        EXPECT_EQ(bytes, std::string(db->GetBasePtr(), size));
        EXPECT_EQ(1u, db->GetReference());
        db->ReleaseReference();
    }
    CRtDataBlock* none = nullptr;
    // A size of 0 is refused and the pointer passed in stays null.
    EXPECT_EQ(RT_ERROR_INVALID_ARG, CRtDataBlock::CreateInstance(none, 0));
    EXPECT_EQ(nullptr, none);
}

TEST(RtDataBlockNoMalloc, ReadAndWriteStopAtTheEnd) {
    char memory[5] = {};
    CRtDataBlockNoMalloc block(memory, sizeof(memory));
    unsigned count = 0;
    EXPECT_EQ(RT_OK, block.Write("abc", 3, &count));
    EXPECT_EQ(3u, count);
    // Two of the 5 bytes are left, so "de" is stored, the count says 2, and "fg" is dropped.
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, block.Write("defg", 4, &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ("abcde", std::string(memory, 5));

    char out[8] = {};
    // Reading starts at the first byte although writing has reached the end: the two positions
    // move separately.
    EXPECT_EQ(RT_OK, block.Read(out, 4, &count));
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, block.Read(out + 4, 4, &count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ("abcde", std::string(out, 5));

    EXPECT_EQ(RT_ERROR_INVALID_ARG, block.Read(nullptr, 1));
    EXPECT_EQ(RT_ERROR_INVALID_ARG, block.Write(nullptr, 1));
    // Having no memory gives a different error from a null argument, even though the arguments of
    // these calls are valid.
    CRtDataBlockNoMalloc unset(nullptr, 0);
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, unset.Read(out, 1));
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, unset.Write("a", 1));
}

}  // namespace
