/*
 * Drives a group with raw message bytes and checks what it sends to its members, what it reports
 * to the client side and what it leaves in the block store. Receive hands the bytes to
 * ProcessShareData; the fake members record what they are sent, and the test group records
 * results, replayed retrieves and blocks without data. Group and store are touched inside OnUser,
 * on the one thread they live on, while waits for the disk happen between such calls so that its
 * reports can be handled. A failed ASSERT inside OnUser leaves only that lambda, and the rest of
 * the test still runs.
 */
#include "SDGroup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SDDataPdu.h"
#include "SDFileInfo.h"
#include "SDFilePdu.h"
#include "SDGroupFixture.h"

namespace {

using namespace sdgrouptest;

class SDGroupTest : public CSDGroupFixture {};

TEST_F(SDGroupTest, RequestsThatCannotBeServedAreAnsweredOrIgnored) {
    OnUser([&] {
        // A file the group does not know: a 406 carrying 10011.
        EXPECT_EQ(Receive(404, Request(kB, 99, 1)), RT_OK);
        ASSERT_EQ(m_b->m_Sent.size(), 1u);
        EXPECT_EQ(m_b->m_Sent[0].m_Bytes, Refusal(99, 1, RT_ERROR_NOT_FOUND));
        // A node that is not a member: 10011 and nothing sent to anyone.
        EXPECT_EQ(Receive(404, Request(kC, kFile, 1)), RT_ERROR_NOT_FOUND);
        EXPECT_EQ(m_b->m_Sent.size(), 1u);
        // A block nobody has (the client names no owners): refused with 10009, nothing left waiting.
        EXPECT_EQ(Receive(404, Request(kB, kFile, 2)), RT_OK);
        ASSERT_EQ(m_b->m_Sent.size(), 2u);
        EXPECT_EQ(m_b->m_Sent[1].m_Bytes, Refusal(kFile, 2, RT_ERROR_NOT_AVAILABLE));
        // The refused request has itself made the block: it exists now, but with an empty waiting
        // list.
        ASSERT_NE(Block(2), nullptr);
        EXPECT_TRUE(Block(2)->GetRetrieves().empty());
        EXPECT_FALSE(m_b->IsFileAttached(kFile));
    });
    EXPECT_NE(m_log.Text().find("Assert failed: sdUser\n"), std::string::npos);
}

// What the store refuses for a request is answered at once and leaves nothing behind.
TEST_F(SDGroupTest, RequestsTheStoreRefusesAreAnswered) {
    OnUser([&] {
        // Beyond the block table's bound: no block can be made.
        unsigned const beyond = 1 + 131072;
        EXPECT_EQ(Receive(404, Request(kB, kFile, beyond)), RT_OK);
        ASSERT_EQ(m_b->m_Sent.size(), 1u);
        EXPECT_EQ(m_b->m_Sent[0].m_Bytes, Refusal(kFile, beyond, RT_ERROR_NOT_FOUND));
        EXPECT_EQ(Block(beyond), nullptr);
        // A waiting list already full: refused with 10009, the list as it was.
        m_d = Join(kD);
        // A last argument of 1 makes the block if it is missing, whereas the fixture's Block()
        // passes 0 and only looks it up.
        IFMBlock* block = m_group->GetFMBlock(kFile, 6, 1);
        ASSERT_NE(block, nullptr);
        // Fills the list until an add is refused, so the test depends on no particular limit; the
        // size reached is kept in full for the comparison below.
        while (RT_SUCCEEDED(block->AddRetrieve(m_d.Get(), SDDATA_PRIORITY_NORMAL))) {
        }
        size_t const full = block->GetRetrieves().size();
        EXPECT_EQ(Receive(404, Request(kB, kFile, 6)), RT_OK);
        ASSERT_EQ(m_b->m_Sent.size(), 2u);
        EXPECT_EQ(m_b->m_Sent[1].m_Bytes, Refusal(kFile, 6, RT_ERROR_NOT_AVAILABLE));
        EXPECT_EQ(block->GetRetrieves().size(), full);
        EXPECT_TRUE(m_d->m_Sent.empty());
        EXPECT_FALSE(m_b->IsFileAttached(kFile));
        // Drops D's waiting entries by hand, since nothing in this test serves them.
        block->GetRetrieves().clear();
    });
}

TEST_F(SDGroupTest, ABlockInMemoryIsSentWhole) {
    std::string const data(9000, 'q');
    OnUser([&] {
        CompleteBlock(3, data);
        EXPECT_EQ(Receive(404, Request(kB, kFile, 3, 1)), RT_OK);
        std::vector<CSentPdu> items = m_b->SentOf(431);
        ASSERT_EQ(items.size(), 1u);
        // One 431 carries the whole block: total 9000, one piece, position 0, length 9000, then
        // the bytes. Any split into smaller messages would already fail the count above.
        EXPECT_EQ(items[0].m_Bytes, std::string(Head(431, 5).U32(kFile).U32(3).U32(9000).U16(1).U32(0).U32(9000).Raw(data)));
        EXPECT_TRUE(Block(3)->GetRetrieves().empty());
    });
}

// A member that cannot take the block (its regulator's bound, say) is answered with 10001.
TEST_F(SDGroupTest, ABlockTheMemberCannotTakeIsRefusedWith10001) {
    OnUser([&] {
        CompleteBlock(3, "abc");
        // Set only after the block is complete, so that sending the data is what fails. The 406
        // must still reach the member, and the request must not stay in the waiting list.
        m_b->m_nResult = RT_ERROR_FAILURE;
        EXPECT_EQ(Receive(404, Request(kB, kFile, 3)), RT_OK);
        std::vector<CSentPdu> refusals = m_b->SentOf(406);
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].m_Bytes, Refusal(kFile, 3, RT_ERROR_FAILURE));
        EXPECT_TRUE(Block(3)->GetRetrieves().empty());
    });
}

TEST_F(SDGroupTest, TwoRequestsForABlockOnDiskShareOneRead) {
    std::string const data(5000, 'd');
    OnUser([&] {
        CompleteBlock(4, data);
        m_d = Join(kD);
    });
    // Called outside OnUser because it posts its own calls to the user thread and sleeps between
    // them, which gives the disk report its turn there.
    ASSERT_TRUE(MoveToDisk(4));
    // Both requests go in within one call on the user thread. The disk's report needs that same
    // thread, so the read cannot finish between them, and the count of 1 does not depend on
    // timing.
    OnUser([&] {
        EXPECT_EQ(Receive(404, Request(kB, kFile, 4)), RT_OK);
        EXPECT_EQ(Receive(404, Request(kD, kFile, 4)), RT_OK);
        EXPECT_EQ(m_group->GetAsyncBlockCount(), 1u);
        EXPECT_EQ(Block(4)->GetRetrieves().size(), 2u);
        EXPECT_TRUE(m_b->IsFileAttached(kFile));
    });
    ASSERT_TRUE(WaitUntil([&] { return m_group->GetAsyncBlockCount() == 0; }));
    OnUser([&] {
        ASSERT_EQ(m_b->SentOf(431).size(), 1u);
        ASSERT_EQ(m_d->SentOf(431).size(), 1u);
        // The data begins at byte 54: the fields after the head take 4 + 4 + 4 + 2 + 4 + 4 = 22
        // bytes, and the head takes the other 32.
        EXPECT_EQ(m_d->SentOf(431)[0].m_Bytes.substr(54), data);
        EXPECT_TRUE(Block(4)->GetRetrieves().empty());
    });
}

TEST_F(SDGroupTest, AFailedDiskReadLeavesTheRequestsWaiting) {
    OnUser([&] { CompleteBlock(4, "disk"); });
    ASSERT_TRUE(MoveToDisk(4));
    // The data file loses its bytes under the store: the read comes up short.
    for (auto const& entry : std::filesystem::recursive_directory_iterator(m_dir.Path())) {
        // This must come after MoveToDisk: while the block is still in memory, a request would be
        // served from there and the emptied file would go unnoticed.
        if (entry.path().extension() == ".sdd") std::filesystem::resize_file(entry.path(), 0);
    }
    OnUser([&] {
        EXPECT_EQ(Receive(404, Request(kB, kFile, 4)), RT_OK);
        EXPECT_EQ(m_group->GetAsyncBlockCount(), 1u);
    });
    // The count of pending reads drops to 0 after a failed read too, so this wait ends without any
    // data having been sent.
    ASSERT_TRUE(WaitUntil([&] { return m_group->GetAsyncBlockCount() == 0; }));
    OnUser([&] {
        EXPECT_TRUE(m_b->SentOf(431).empty());
        EXPECT_EQ(Block(4)->GetRetrieves().size(), 1u);
    });
}

TEST_F(SDGroupTest, ChunksAreWrittenAndTheLastCompletesTheBlock) {
    OnUser([&] {
        // The total is 6 and this chunk covers 0 to 3, so the block stays incomplete and no result
        // is reported. The next chunk starts at 3 and reaches 3 + 3 = 6, which completes it.
        EXPECT_EQ(Receive(405, Chunk(kB, kFile, 5, 6, 0, "abc")), RT_OK);
        EXPECT_TRUE(m_group->m_Results.empty());
        ASSERT_NE(Block(5), nullptr);
        EXPECT_FALSE(Block(5)->IsComplete());
        EXPECT_EQ(Block(5)->GetBlockPos(), 3u);
        EXPECT_EQ(Receive(405, Chunk(kB, kFile, 5, 6, 3, "def")), RT_OK);
        ASSERT_EQ(m_group->m_Results.size(), 1u);
        EXPECT_EQ(m_group->m_Results[0].blockID, 5u);
        EXPECT_EQ(m_group->m_Results[0].result, RT_OK);
        EXPECT_EQ(m_group->m_Results[0].source, m_b.Get());
        EXPECT_TRUE(Block(5)->IsComplete());
        CRtMessageBlock* data = nullptr;
        ASSERT_EQ(Block(5)->ReadData(0, 6, data), RT_OK);
        EXPECT_EQ(std::string(data->FlattenChained()), "abcdef");
        // ReadData hands its message block over to the caller, who has to free the chain.
        data->DestroyChained();
        // A chunk out of order is not written; as the last one, its failure is reported.
        EXPECT_EQ(Receive(405, Chunk(kB, kFile, 6, 4, 2, "zz")), RT_ERROR_INVALID_ARG);
        // Block 6 is new and expects position 0, so a chunk at 2 is refused. Because 2 + 2 reaches
        // the total of 4, it still counts as the last chunk and its error is reported as well as
        // returned.
        ASSERT_EQ(m_group->m_Results.size(), 2u);
        EXPECT_EQ(m_group->m_Results[1].result, RT_ERROR_INVALID_ARG);
    });
}

// Bytes from a node that is not a member never reach the store.
TEST_F(SDGroupTest, ChunksFromANonMemberWriteNothing) {
    OnUser([&] {
        EXPECT_EQ(Receive(405, Chunk(kC, kFile, 5, 3, 0, "abc")), RT_ERROR_NOT_FOUND);
        EXPECT_EQ(Block(5), nullptr);
        EXPECT_TRUE(m_group->m_Results.empty());
    });
    EXPECT_NE(m_log.Text().find("Assert failed: sdUser\n"), std::string::npos);
}

TEST_F(SDGroupTest, RefusalsFromASourceReachTheClientGroup) {
    OnUser([&] {
        std::string const refusal = HeadFrom(406, kB).Sid(kWordA, kVipA).U32(kFile).U32(5).I32(10009);
        // No such block: nothing to report.
        EXPECT_EQ(Receive(406, refusal), RT_OK);
        EXPECT_TRUE(m_group->m_Results.empty());
        // Makes the block without any data, so that the same refusal, ignored a moment ago, now
        // has something to report on.
        ASSERT_NE(m_group->GetFMBlock(kFile, 5, 1), nullptr);
        EXPECT_EQ(Receive(406, refusal), RT_OK);
        ASSERT_EQ(m_group->m_Results.size(), 1u);
        EXPECT_EQ(m_group->m_Results[0].blockID, 5u);
        EXPECT_EQ(m_group->m_Results[0].result, 10009);
        EXPECT_EQ(m_group->m_Results[0].source, m_b.Get());
        EXPECT_TRUE(m_group->m_NoData.empty());
        // Someone waits for the block: the client group hears that it has no data.
        m_d = Join(kD);
        Block(5)->AddRetrieve(m_d.Get(), SDDATA_PRIORITY_NORMAL);
        EXPECT_EQ(Receive(406, refusal), RT_OK);
        EXPECT_EQ(m_group->m_NoData, std::vector<unsigned>{5});
        Block(5)->GetRetrieves().clear();
        // From a node that is not a member.
        EXPECT_EQ(Receive(406, HeadFrom(406, kC).Sid(kWordA, kVipA).U32(kFile).U32(5).I32(1)), RT_ERROR_NOT_FOUND);
        // Two results in all: one from each refusal by B since the block was made, and none from
        // the non-member.
        EXPECT_EQ(m_group->m_Results.size(), 2u);
    });
}

TEST_F(SDGroupTest, TheLogDumpListsMembersFilesAndFlows) {
    OnUser([&] {
        // A non-zero count shows that the dump prints the live flow figures; it comes back as
        // cmd=4 below.
        m_group->GetFlows().cmdPackets = 4;
        char buffer[2048];
        CRtLog::CRtLogRecorder recorder(buffer, sizeof(buffer));
        *m_group >> recorder;
        std::string const text(static_cast<char*>(recorder));
        EXPECT_NE(text.find(" SDGroup Detail Info of :group-1\n\n"), std::string::npos);
        EXPECT_NE(text.find(" ====== SDGroupUser ========\n UserID: "), std::string::npos);
        EXPECT_NE(text.find(" FileHandle: 7, fileName: doc\n"), std::string::npos);
        EXPECT_NE(text.find(" Flows:  [p2p send=0, recv=0] [svr send=0, recv=0; pkg cmd=4, dat=0] \n\n"),
                  std::string::npos);
    });
}

TEST_F(SDGroupTest, AbortsDetachTheFileOrDropTheQueuedBlock) {
    OnUser([&] {
        m_b->AttachFile(kFile);
        EXPECT_EQ(Receive(407, Abort(kB, kFile, 3, 0)), RT_OK);
        ASSERT_EQ(m_b->m_Clears.size(), 1u);
        // With a last field of 0 the abort concerns one block: only block 3 is cleared and the
        // file stays attached.
        EXPECT_EQ(m_b->m_Clears[0], std::make_pair(kFile, 3u));
        EXPECT_TRUE(m_b->IsFileAttached(kFile));
        EXPECT_EQ(Receive(407, Abort(kB, kFile, 3, 1)), RT_OK);
        ASSERT_EQ(m_b->m_Clears.size(), 2u);
        // With a last field of 1 the whole file is meant. The block number 3 in the message is
        // ignored, the clear is made with block 0, and the file is detached.
        EXPECT_EQ(m_b->m_Clears[1], std::make_pair(kFile, 0u));
        EXPECT_FALSE(m_b->IsFileAttached(kFile));
        EXPECT_EQ(Receive(407, Abort(kC, kFile, 3, 1)), RT_ERROR_NOT_FOUND);
    });
}

TEST_F(SDGroupTest, FileDescriptionsAreAddedOnce) {
    OnUser([&] {
        CSDFileInfo* entry = m_group->GetFileInfo(kFile);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->GetFile(), nullptr);
        // One message with two descriptions: the first repeats the known file 7 under another
        // name, the second is new.
        CWireBytes update = HeadFrom(410, kB).U32(2);
        update.U32(kFile).U32(kFileID.Data1).U16(kFileID.Data2).U16(kFileID.Data3).Raw(std::string(
            reinterpret_cast<char const*>(kFileID.Data4), 8)).Str("renamed").U32(4).U32(1).U32(16);
        update.U32(kOtherFile).U32(kOtherFileID.Data1).U16(kOtherFileID.Data2).U16(kOtherFileID.Data3).Raw(
            std::string(reinterpret_cast<char const*>(kOtherFileID.Data4), 8)).Str("other").U32(1).U32(0).U32(4);
        EXPECT_EQ(Receive(410, update), RT_OK);
        // The same entry object with its old name shows that a known handle is skipped, neither
        // replaced nor updated. Pointers to an entry therefore survive a repeated description.
        EXPECT_EQ(m_group->GetFileInfo(kFile), entry);
        EXPECT_EQ(entry->GetInfo().fileName, "doc");
        EXPECT_EQ(m_group->GetFileCount(), 2u);
        ASSERT_EQ(m_group->GetFileInfos().size(), 2u);
        EXPECT_EQ(m_group->GetFileInfos()[1].fileName, "other");
        // Lookup by identifier and lookup by handle must lead to the same entry.
        EXPECT_EQ(m_group->GetFileInfo(kOtherFileID), m_group->GetFileInfo(kOtherFile));
        EXPECT_EQ(Receive(410, update), RT_OK);
        EXPECT_EQ(m_group->GetFileInfos().size(), 2u);
    });
}

// One retrieve waits per file; a description replays only its own file's retrieve.
TEST_F(SDGroupTest, PendingRetrievesAreKeptPerFile) {
    OnUser([&] {
        // The values are the requesting node, file, block and priority. C has not joined the
        // group, and its retrieve is kept all the same.
        EXPECT_EQ(m_group->KeepPendingRetrieve({kC, 20, 1, SDDATA_PRIORITY_NORMAL}), RT_OK);
        EXPECT_EQ(m_group->KeepPendingRetrieve({kC, 21, 2, SDDATA_PRIORITY_URGENT}), RT_OK);
        m_group->OnUpdateFileInfo({File(21, kOtherFileID, "late")});
        // The description of file 21 releases its retrieve, which is replayed with block and
        // priority unchanged; the one for file 20 goes on waiting.
        ASSERT_EQ(m_group->m_Retrieves.size(), 1u);
        EXPECT_EQ(m_group->m_Retrieves[0].fileHandle, 21u);
        EXPECT_EQ(m_group->m_Retrieves[0].blockID, 2u);
        EXPECT_EQ(m_group->m_Retrieves[0].priority, SDDATA_PRIORITY_URGENT);
        EXPECT_EQ(m_group->GetPendingRetrieves().size(), 1u);
        EXPECT_EQ(m_group->GetPendingRetrieves().count(20), 1u);
        // A known file's description again replays nothing.
        m_group->OnUpdateFileInfo({File(21, kOtherFileID, "late")});
        EXPECT_EQ(m_group->m_Retrieves.size(), 1u);
        // File 20 still holds one place, so the loop adds new files from 100 upwards until the
        // limit is reached. After that a further file is refused, but file 20 can still swap block
        // 1 for block 9, as that takes no new place.
        for (unsigned file = 100; m_group->GetPendingRetrieves().size() < CSDGroup::MAX_PENDING_RETRIEVE_FILES; ++file)
            EXPECT_EQ(m_group->KeepPendingRetrieve({kC, file, 1, SDDATA_PRIORITY_NORMAL}), RT_OK);
        EXPECT_EQ(m_group->KeepPendingRetrieve({kC, 5000, 1, SDDATA_PRIORITY_NORMAL}), RT_ERROR_NOT_AVAILABLE);
        // A file already waiting takes its newer retrieve.
        EXPECT_EQ(m_group->KeepPendingRetrieve({kC, 20, 9, SDDATA_PRIORITY_NORMAL}), RT_OK);
        EXPECT_EQ(m_group->GetPendingRetrieves().at(20).blockID, 9u);
    });
}

TEST_F(SDGroupTest, ASecondMemberUnderOneNodeIDDestroysTheFirst) {
    OnUser([&] {
        CRtAutoPtr<CFakeSDUser> again = Join(kB);
        EXPECT_EQ(m_b->m_nDestoryCalls, 1);
        // The replaced member must lose its link to the group, while the lookup finds the newcomer
        // and the count stays at 1.
        EXPECT_EQ(m_b->GetGroup(), nullptr);
        EXPECT_EQ(m_group->FindSDUser(kB), again.Get());
        EXPECT_EQ(m_group->GetUserCount(), 1u);
        // The same object again changes nothing.
        m_group->OnUserJoin(again.Get());
        EXPECT_EQ(again->m_nDestoryCalls, 0);
        m_group->OnUserLeav(again.Get());
        EXPECT_EQ(m_group->FindSDUser(kB), nullptr);
        // Once it has left, the group no longer reaches this member, so the test has to destroy it
        // itself.
        again->Destory();
    });
    EXPECT_NE(m_log.Text().find("CSDGroup::OnUserJoin, duplicate userid, destory old"), std::string::npos);
}

TEST_F(SDGroupTest, OnlyBlockAndFileMessagesAreHandledHere) {
    OnUser([&] {
        EXPECT_EQ(Receive(402, Head(402).Sid(kWordB, kVipB).U32(1).U32(2).I32(0)), RT_ERROR_NOT_IMPLEMENTED);
        // The body stops after the file handle, so decoding fails. The sender gets no 406; the
        // error is only returned and logged.
        EXPECT_EQ(Receive(404, HeadFrom(404, kB).U32(kFile)), RT_ERROR_INVALID_ARG);
        EXPECT_TRUE(m_b->m_Sent.empty());
    });
    EXPECT_NE(m_log.Text().find("Assert failed: RT_SUCCEEDED(pdu.Decode(aData))"), std::string::npos);
}

TEST_F(SDGroupTest, RemovingAFileDetachesItsMembers) {
    OnUser([&] {
        m_b->AttachFile(kFile);
        m_group->RemoveFile(kFile);
        EXPECT_EQ(m_group->GetFileInfo(kFile), nullptr);
        EXPECT_TRUE(m_group->GetFileInfos().empty());
        EXPECT_FALSE(m_b->IsFileAttached(kFile));
        ASSERT_EQ(m_b->m_Clears.size(), 1u);
        // Block 0 again stands for the whole file, as in an abort of the file.
        EXPECT_EQ(m_b->m_Clears[0], std::make_pair(kFile, 0u));
    });
}

TEST_F(SDGroupTest, DestoryLetsMembersAndFilesGo) {
    OnUser([&] {
        m_d = Join(kD);
        // The fixture calls Destory once more in TearDown, so a second call on an emptied group
        // has to work.
        m_group->Destory();
        EXPECT_EQ(m_group->GetUserCount(), 0u);
        EXPECT_EQ(m_group->GetFileCount(), 0u);
        EXPECT_EQ(m_b->m_nDestoryCalls, 1);
        EXPECT_EQ(m_d->m_nDestoryCalls, 1);
        EXPECT_EQ(m_b->GetGroup(), nullptr);
        // The descriptions stay.
        EXPECT_EQ(m_group->GetFileInfos().size(), 1u);
    });
}

}  // namespace
