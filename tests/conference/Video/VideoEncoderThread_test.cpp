// The video send thread: packets reach the sink in order with their priorities on the send thread,
// nothing leaves after a stop, and the stopped thread ends and is deleted.
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

#include "DeletionWatch.h"
#include "EventLog.h"
#include "RtThreadManager.h"
#include "VideoEncoderThread.h"

namespace {

// Runs a real send thread against a sink that records what it is given, so a test can compare
// bytes, priority and calling thread afterwards. The fixture starts the thread before the test
// body; packets are handed over from the test thread, and a test waits on the sink before it reads
// the events. Release ends the thread and waits for its deletion, called by the test itself or
// else by TearDown.
struct CSent {
    enum EKind { PACKET } m_Kind;
    std::string m_Data;
    int m_nPriority;
    pthread_t m_Thread;
};

class CSendSink : public CaptureChannelSink, public rttest::CEventLogT<CSent> {
public:
    void SendVideoRtpPacket(const void* aPacket, int aLength, SCALABILITY_PRIORITY aPriority) override {
        Add({CSent::PACKET, std::string(static_cast<const char*>(aPacket), aLength), aPriority, ::pthread_self()});
    }
};

// CDeletionSignal is the first base, so it is destroyed last, after the whole CVideoEncoderThread
// part.
class CWatchedEncoder : public rttest::CDeletionSignal, public CVideoEncoderThread {
public:
    CWatchedEncoder(rttest::CDeletion* aDeletion, CaptureChannelSink* aSink)
        : rttest::CDeletionSignal(aDeletion), CVideoEncoderThread(0, aSink) {}
};

class EncoderThreadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(CRtThreadManager::Instance(), nullptr);
        m_pThread = new CWatchedEncoder(&m_deletion, &m_sink);
        ASSERT_EQ(m_pThread->NewThread(), 0);
    }
    // A test that has released the thread leaves m_pThread null, so it is not released twice.
    void TearDown() override {
        if (m_pThread) {
            EXPECT_TRUE(Release());
        }
    }
    // Clears the pointer right after Destory, since the object may be gone from then on. True only
    // if the deletion is signalled within 20 seconds.
    bool Release() {
        m_pThread->Stop();
        m_pThread->Destory(0);
        m_pThread = nullptr;
        CRtTimeValue limit(20, 0);
        return m_deletion.m_Done.Wait(&limit) == 0;
    }
    void Send(std::string const& aPacket, SCALABILITY_PRIORITY aPriority) {
        m_pThread->SendVideoRtpPacket(aPacket.data(), static_cast<int>(aPacket.size()), aPriority);
    }

    // The sink and the deletion record are handed to the thread by address; the wait in Release
    // keeps them alive until it has ended.
    CSendSink m_sink;
    rttest::CDeletion m_deletion;
    CVideoEncoderThread* m_pThread = nullptr;
};

TEST_F(EncoderThreadFixture, PacketsLeaveInOrderWithTheirPrioritiesOnTheSendThread) {
    SCALABILITY_PRIORITY const priorities[] = {SCALABILITY_PRIORITY_DISCARDABLE, SCALABILITY_PRIORITY_LOW,
                                               SCALABILITY_PRIORITY_MEDIUM, SCALABILITY_PRIORITY_HIGH,
                                               SCALABILITY_PRIORITY_SLICE};
    for (int round = 0; round < 40; ++round) {
        for (SCALABILITY_PRIORITY priority : priorities) Send(std::to_string(round) + "/" + std::to_string(priority), priority);
    }
    ASSERT_TRUE(m_sink.WaitAny(200));
    std::vector<CSent> sent = m_sink.Events();
    ASSERT_EQ(sent.size(), 200u);
    for (size_t k = 0; k < sent.size(); ++k) {
        // Five packets a round: k = 12 is round 2, priorities[2], so the medium one.
        int priority = priorities[k % 5];
        EXPECT_EQ(sent[k].m_Data, std::to_string(k / 5) + "/" + std::to_string(priority));
        EXPECT_EQ(sent[k].m_nPriority, priority);
        EXPECT_TRUE(pthread_equal(sent[k].m_Thread, sent[0].m_Thread));
    }
    EXPECT_FALSE(pthread_equal(sent[0].m_Thread, pthread_self()));
}

TEST_F(EncoderThreadFixture, EmptyPacketsAreNotQueued) {
    m_pThread->SendVideoRtpPacket(nullptr, 5, SCALABILITY_PRIORITY_LOW);
    Send("", SCALABILITY_PRIORITY_LOW);
    // Packets keep their order, so once "x" has arrived, an earlier one that was queued would have
    // arrived too.
    Send("x", SCALABILITY_PRIORITY_LOW);
    ASSERT_TRUE(m_sink.WaitAny(1));
    EXPECT_TRUE(Release());
    ASSERT_EQ(m_sink.Events().size(), 1u);
    EXPECT_EQ(m_sink.Events()[0].m_Data, "x");
}

TEST_F(EncoderThreadFixture, NothingIsSentAfterTheStop) {
    Send("before", SCALABILITY_PRIORITY_HIGH);
    ASSERT_TRUE(m_sink.WaitAny(1));
    m_pThread->Stop();
    for (int k = 0; k < 3; ++k) Send("after", SCALABILITY_PRIORITY_HIGH);
    // Counting only after the deletion leaves no thread that could still deliver a late packet.
    EXPECT_TRUE(Release());
    ASSERT_EQ(m_sink.Events().size(), 1u);
    EXPECT_EQ(m_sink.Events()[0].m_Data, "before");
}

TEST_F(EncoderThreadFixture, StopRightAfterTheStartEndsTheThread) {
    EXPECT_TRUE(Release());
    EXPECT_TRUE(m_sink.Events().empty());
}

}  // namespace
