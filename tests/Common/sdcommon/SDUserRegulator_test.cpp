/*
 * Exercises how a regulator queues, orders, cuts up and drops the messages of one member, with a
 * fake connection in place of the network. The fixture builds member, regulator and connection on
 * a user thread, and the tests make their regulator calls there through OnUser. The Queue helpers
 * encode a message and hand the bytes to SendData. With the connection refusing, messages pile up
 * and can be counted; Resume then lets them out, and the bytes and send flags the connection
 * recorded are compared with layouts written by hand.
 */
#include "SDUserRegulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeConnection.h"
#include "FakeSDUser.h"
#include "LogCapture.h"
#include "PduSamples.h"
#include "PduWire.h"
#include "RtAutoPtr.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "SDDataPdu.h"
#include "TestEvents.h"

namespace {

using namespace rttest;

// Gives byte i the value i * 13 + 5 modulo 256, so 5, 18, 31 and so on. As 13 is odd, all 256
// values occur before the sequence repeats.
std::string Pattern(size_t aLength) {
    std::string bytes(aLength, '\0');
    for (size_t i = 0; i < aLength; ++i) bytes[i] = static_cast<char>(i * 13 + 5);
    return bytes;
}

// The 405 a chunk of a block goes out as, written from the layout.
std::string Chunk(unsigned aBlockID, unsigned aTotal, unsigned aPos, std::string const& aData, unsigned aFile = 7) {
    // aTotal is the length of the whole block, not of this chunk. The chunk's own length is not
    // written anywhere; it is whatever follows the four fixed fields.
    return Head(405, 5).U32(aFile).U32(aBlockID).U32(aTotal).U32(aPos).Raw(aData);
}

// The member, its regulator and its connection live on a user thread, as on the main worker thread;
// the owner changes the regulator posts run there too.
class SDUserRegulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(m_pThread));
        OnUser([this] {
            // The member comes first because the regulator takes a reference to it, and
            // SetRegulator then links them the other way. Initialize comes last, so the regulator
            // has its member before it has a connection.
            m_user = new CFakeSDUser(kB, nullptr);
            m_regulator = new CCountedRegulator(*m_user);
            m_user->SetRegulator(m_regulator.Get());
            m_connection = new CFakeConnection();
            EXPECT_EQ(m_regulator->Initialize(m_connection.Get()), RT_OK);
        });
    }

    void TearDown() override {
        OnUser([this] {
            // Member and regulator refer to each other, so Destory cuts that link before the
            // pointers are dropped. All of them are released here, on the thread that used them.
            m_user->Destory();
            m_regulator = nullptr;
            m_user = nullptr;
            m_connection = nullptr;
        });
        // The thread is stopped and joined before it is destroyed; the objects above must be gone
        // by then, since nothing can run on its queue afterwards.
        m_pThread->Stop();
        m_pThread->Join();
        m_pThread->Destory(RT_OK);
    }

    // Callers capture locals by reference and read results right after, so this relies on RunOn
    // returning only when the call has finished.
    void OnUser(std::function<void()> aCall) { RunOn(m_pThread->GetEventQueue(), std::move(aCall)); }

    // Encodes the message into the regulator as the member's link does.
    int Queue(CSDPduBase& aPdu) {
        // For a message with data, GetLength covers the fixed fields only, so the encoded result
        // can be a chain of blocks. That is why DestroyChained is used afterwards. Queued messages
        // must outlive it, as tests that resume later show.
        CRtMessageBlock block(static_cast<unsigned>(aPdu.GetLength()));
        EXPECT_EQ(aPdu.Encode(block), RT_OK);
        int rv = m_regulator->SendData(block);
        block.DestroyChained();
        return rv;
    }
    // Queues a whole block as a 431 with sendPos 0 and sendLen equal to its size. The regulator
    // never sends that form on; what reaches the connection are 405 chunks.
    int QueueBlock(unsigned aFileHandle, unsigned aBlockID, std::string const& aData, unsigned short aPriority = 2) {
        COwnedBlock data(aData);
        CSDDataSendItem item(kA, kB, aFileHandle, aBlockID, static_cast<unsigned>(aData.size()), aPriority, 0,
                             static_cast<unsigned>(aData.size()), data.Get());
        return Queue(item);
    }
    int QueuePush(unsigned aFileHandle, unsigned aBlockID, std::string const& aData) {
        COwnedBlock data(aData);
        CSDDataPush push(kA, kB, aFileHandle, aBlockID, static_cast<unsigned>(aData.size()), 0, data.Get());
        return Queue(push);
    }
    // A block request, type 404, stands for any command here. Its last byte on the wire is the
    // priority, 2.
    int QueueCommand(unsigned aFileHandle, unsigned aBlockID) {
        CSDDataPullRqst request(kA, kB, aFileHandle, aBlockID, 2);
        return Queue(request);
    }
    // Accept has to come before OnSend: the drain that OnSend starts would otherwise meet a
    // refusing connection and stop again.
    void Resume() {
        m_connection->Accept();
        m_regulator->OnSend();
    }

    // Before the first log line of the program.
    CLogCapture m_log;
    CRtThread* m_pThread = nullptr;
    // TearDown empties these three on the user thread, so they are already null when the fixture
    // is destroyed on the test's own thread.
    CRtAutoPtr<CFakeSDUser> m_user;
    CRtAutoPtr<CCountedRegulator> m_regulator;
    CRtAutoPtr<CFakeConnection> m_connection;
};

// A block leaves in 4096-byte chunks while more than 6144 bytes remain; the tail may be up to 6144.
TEST_F(SDUserRegulatorTest, BlocksGoOutAsChunksOfAtMost6144Bytes) {
    struct Row {
        unsigned length;
        std::vector<unsigned> chunks;
    };
    // 6144 is not above the limit and goes whole. 6145 is, so 4096 go first and 2049 remain. 10240
    // leaves exactly 6144 after the first chunk, which then goes as one tail.
    std::vector<Row> const rows = {{6144, {6144}}, {6145, {4096, 2049}}, {10240, {4096, 6144}}, {1, {1}}};
    OnUser([&] {
        unsigned blockID = 1;
        // Taken returns all messages since the connection was made, so this offset marks where the
        // current row's chunks begin.
        size_t taken = 0;
        for (Row const& row : rows) {
            SCOPED_TRACE(row.length);
            std::string const data = Pattern(row.length);
            EXPECT_EQ(QueueBlock(7, blockID, data), RT_OK);
            std::vector<std::string> sent = m_connection->Taken();
            std::vector<CConnSend> calls = m_connection->Sends();
            ASSERT_EQ(sent.size(), taken + row.chunks.size());
            unsigned pos = 0;
            for (size_t i = 0; i < row.chunks.size(); ++i) {
                EXPECT_EQ(sent[taken + i], Chunk(blockID, row.length, pos, data.substr(pos, row.chunks[i])));
                EXPECT_EQ(calls[taken + i].m_nFlush, 1);
                EXPECT_EQ(calls[taken + i].m_nReliability, 4);
                EXPECT_EQ(calls[taken + i].m_nChannel, 0);
                EXPECT_EQ(calls[taken + i].m_nResend, -1);
                pos += row.chunks[i];
            }
            taken = sent.size();
            ++blockID;
        }
        EXPECT_EQ(m_regulator->GetItemCount(), 0u);
        EXPECT_EQ(m_regulator->GetQueuedBlockBytes(), 0u);
    });
}

TEST_F(SDUserRegulatorTest, ABlockedSendResumesMidBlockWithoutResending) {
    std::string const data = Pattern(12288);
    OnUser([&] {
        // One send is accepted and the next refused, which stops the 12288-byte block after its
        // first 4096 bytes.
        m_connection->RefuseAfter(1);
        EXPECT_EQ(QueueBlock(7, 3, data), RT_OK);
        ASSERT_EQ(m_connection->Taken().size(), 1u);
        EXPECT_FALSE(m_regulator->CanSend());
        ASSERT_EQ(m_regulator->GetItemCount(), 1u);
        // Only the accepted chunk is taken off the count. The refused one still belongs to the
        // queue, which leaves 8192 bytes.
        EXPECT_EQ(m_regulator->GetQueuedBlockBytes(), 12288u - 4096u);
        // Nothing more goes out until the connection says it can take data.
        EXPECT_EQ(QueueCommand(7, 9), RT_OK);
        EXPECT_EQ(m_connection->Taken().size(), 1u);
        Resume();
        std::vector<std::string> sent = m_connection->Taken();
        // One chunk from before the stop, the command, and two more chunks: 8192 remaining bytes
        // exceed 6144, so they split into 4096 and a 4096-byte tail.
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[0], Chunk(3, 12288, 0, data.substr(0, 4096)));
        // The command queued meanwhile goes first, then the block from byte 4096 on.
        EXPECT_EQ(sent[1], std::string(Head(404).U32(7).U32(9).U8(2)));
        EXPECT_EQ(sent[2], Chunk(3, 12288, 4096, data.substr(4096, 4096)));
        EXPECT_EQ(sent[3], Chunk(3, 12288, 8192, data.substr(8192)));
        EXPECT_TRUE(m_regulator->CanSend());
    });
}

TEST_F(SDUserRegulatorTest, UrgentBlockOvertakesAndPushesWaitBehindCommands) {
    OnUser([&] {
        // The messages are queued in nearly the reverse of the order they must leave in, so
        // first-in first-out would fail the checks below.
        m_connection->Refuse();
        EXPECT_EQ(QueuePush(8, 1, "push"), RT_OK);
        EXPECT_EQ(QueueBlock(7, 1, "normal", 2), RT_OK);
        EXPECT_EQ(QueueCommand(7, 5), RT_OK);
        EXPECT_EQ(QueueBlock(7, 2, "urgent", 0), RT_OK);
        EXPECT_TRUE(m_connection->Taken().empty());
        Resume();
        std::vector<std::string> sent = m_connection->Taken();
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[0], std::string(Head(404).U32(7).U32(5).U8(2)));
        // Priority 0 goes ahead of priority 2, although the block with priority 2 was queued
        // earlier.
        EXPECT_EQ(sent[1], Chunk(2, 6, 0, "urgent"));
        EXPECT_EQ(sent[2], Chunk(1, 6, 0, "normal"));
        EXPECT_EQ(sent[3], std::string(Head(401, 5).U32(8).U32(1).U32(4).U32(0).Raw("push")));
        // Commands go without the flush flag, data with it.
        std::vector<CConnSend> calls = m_connection->Sends();
        EXPECT_EQ(calls.back().m_nFlush, 1);
        // The command's call is found by its bytes and not by index, so the check holds even if
        // refused attempts are in the list as well.
        for (CConnSend const& call : calls) {
            if (call.m_Data == sent[0]) {
                EXPECT_EQ(call.m_nFlush, 0);
            }
        }
    });
}

TEST_F(SDUserRegulatorTest, ClearDataDropsAFileOrABlockAndKeepsCommands) {
    OnUser([&] {
        m_connection->Refuse();
        EXPECT_EQ(QueueBlock(7, 1, "f7b1"), RT_OK);
        EXPECT_EQ(QueueBlock(7, 2, "f7b2"), RT_OK);
        EXPECT_EQ(QueuePush(7, 3, "f7b3"), RT_OK);
        EXPECT_EQ(QueueBlock(8, 1, "f8b1"), RT_OK);
        EXPECT_EQ(QueuePush(8, 2, "f8b2"), RT_OK);
        EXPECT_EQ(QueueCommand(7, 1), RT_OK);
        // Names file and block, so just one item goes. Three blocks of 4 bytes become two, hence
        // 8; the bytes of pushes are not part of that count.
        m_regulator->ClearData(7, 2);
        EXPECT_EQ(m_regulator->GetItemCount(), 2u);
        EXPECT_EQ(m_regulator->GetPushCount(), 2u);
        EXPECT_EQ(m_regulator->GetQueuedBlockBytes(), 8u);
        // Block ID 0 means the whole file: the remaining item and the push of file 7 go, and file
        // 8 keeps one of each.
        m_regulator->ClearData(7, 0);
        EXPECT_EQ(m_regulator->GetItemCount(), 1u);
        EXPECT_EQ(m_regulator->GetPushCount(), 1u);
        EXPECT_EQ(m_regulator->GetCommandCount(), 1u);
        EXPECT_EQ(m_regulator->GetQueuedBlockBytes(), 4u);
        Resume();
        std::vector<std::string> sent = m_connection->Taken();
        ASSERT_EQ(sent.size(), 3u);
        // The command still goes out, although it concerns file 7, whose data was just dropped.
        EXPECT_EQ(sent[0], std::string(Head(404).U32(7).U32(1).U8(2)));
        EXPECT_EQ(sent[1], Chunk(1, 4, 0, "f8b1", 8));
        EXPECT_EQ(sent[2], std::string(Head(401, 5).U32(8).U32(2).U32(4).U32(0).Raw("f8b2")));
    });
}

TEST_F(SDUserRegulatorTest, InitializeTakesOneConnectionOnly) {
    OnUser([&] {
        CRtAutoPtr<CFakeConnection> second(new CFakeConnection());
        EXPECT_EQ(m_regulator->Initialize(second.Get()), RT_ERROR_INVALID_STATE);
        // The regulator already has a connection, yet the answer is about the argument: null is
        // checked before the state.
        EXPECT_EQ(m_regulator->Initialize(nullptr), RT_ERROR_INVALID_ARG);
        EXPECT_EQ(m_regulator->GetConnection(), m_connection.Get());
        EXPECT_EQ(QueueCommand(1, 1), RT_OK);
        EXPECT_EQ(m_connection->Taken().size(), 1u);
        EXPECT_TRUE(second->Sends().empty());
    });
    std::string const text = m_log.Text();
    EXPECT_NE(text.find("Assert failed: !m_connection\n"), std::string::npos);
    EXPECT_NE(text.find("Assert failed: aConnection\n"), std::string::npos);
}

// Peers choose what they ask for: the block bytes one regulator queues are bounded.
TEST_F(SDUserRegulatorTest, BlockBytesQueuedAreBounded) {
    // 0x2000000 is 33554432 bytes. Two such blocks, 67108864 bytes, are accepted and a single byte
    // more is refused, so the limit lies exactly there.
    unsigned const kBlock = 0x2000000;  // the largest block
    OnUser([&] {
        m_connection->Refuse();
        std::string const data(kBlock, 'z');
        EXPECT_EQ(QueueBlock(7, 1, data), RT_OK);
        EXPECT_EQ(QueueBlock(7, 2, data), RT_OK);
        EXPECT_EQ(m_regulator->GetQueuedBlockBytes(), 2 * kBlock);
        EXPECT_EQ(QueueBlock(7, 3, "x"), RT_ERROR_FAILURE);
        EXPECT_EQ(m_regulator->GetItemCount(), 2u);
        // Commands and pushes are not bounded.
        EXPECT_EQ(QueueCommand(7, 3), RT_OK);
        EXPECT_EQ(QueuePush(7, 4, "p"), RT_OK);
        // Dropping the second block gives its bytes back to the limit, so the block refused above
        // now fits.
        m_regulator->ClearData(7, 2);
        EXPECT_EQ(QueueBlock(7, 3, "x"), RT_OK);
        m_regulator->Uninitialize();
        EXPECT_EQ(m_regulator->GetQueuedBlockBytes(), 0u);
    });
}

TEST_F(SDUserRegulatorTest, UninitializeDropsEverythingAndStopsSending) {
    OnUser([&] {
        m_connection->Refuse();
        EXPECT_EQ(QueueBlock(7, 1, "b"), RT_OK);
        EXPECT_EQ(QueuePush(7, 2, "p"), RT_OK);
        EXPECT_EQ(QueueCommand(7, 3), RT_OK);
        m_regulator->Uninitialize();
        EXPECT_EQ(m_regulator->GetConnection(), nullptr);
        EXPECT_FALSE(m_regulator->CanSend());
        EXPECT_EQ(m_regulator->GetCommandCount() + m_regulator->GetItemCount() + m_regulator->GetPushCount(), 0u);
        // Queued again, nothing is sent without a connection.
        EXPECT_EQ(QueueCommand(7, 3), RT_OK);
        m_connection->Accept();
        EXPECT_TRUE(m_connection->Taken().empty());
        // A regulator may be initialised again after it let its connection go.
        EXPECT_EQ(m_regulator->Initialize(m_connection.Get()), RT_OK);
    });
}

TEST_F(SDUserRegulatorTest, DataThatDoesNotDecodeIsRefused) {
    OnUser([&] {
        // A 431 whose data is shorter than its sendLen, a 401 cut in its fixed fields, and no type at all.
        COwnedBlock shortItem(Head(431, 5).U32(7).U32(1).U32(4).U16(2).U32(0).U32(4).Raw("abc"));
        // The regulator answers with its own code here; decoding such an item directly gives
        // RT_ERROR_INVALID_STATE.
        EXPECT_EQ(m_regulator->SendData(shortItem.Get()), RT_ERROR_INVALID_ARG);
        COwnedBlock shortPush(Head(401, 5).U32(7).U32(1));
        EXPECT_EQ(m_regulator->SendData(shortPush.Get()), RT_ERROR_INVALID_ARG);
        // A type takes two bytes, so a single byte cannot name one. The exact error is left open.
        COwnedBlock noType(std::string(1, '\x01'));
        EXPECT_NE(m_regulator->SendData(noType.Get()), RT_OK);
        EXPECT_EQ(m_regulator->GetItemCount() + m_regulator->GetPushCount() + m_regulator->GetCommandCount(), 0u);
        EXPECT_TRUE(m_connection->Sends().empty());
    });
    EXPECT_NE(m_log.Text().find("Assert failed: RT_SUCCEEDED(dataPdu->Decode(aData))"), std::string::npos);
}

}  // namespace
