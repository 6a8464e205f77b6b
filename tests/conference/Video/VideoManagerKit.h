// The video component's test kit: identifiers, RTP helpers and a fixture holding one component
// attached and enrolled on a fake video session, with the test thread as the main worker thread
// (session events pumped here, timers checked on the fake clock).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CaptureChannel.h"
#include "FakeConfData.h"
#include "FakeSession.h"
#include "LogCapture.h"
#include "OrvoChannel.h"
#include "OrvoResource.h"
#include "RtThreadManager.h"
#include "RtTimerQueueBase.h"
#include "SessionKey.h"
#include "TestSupport.h"
#include "VideoManager.h"
#include "VideoSinkRecorder.h"

namespace videotest {

typedef rttest::CVideoSinkEvent CEvent;

// Identifiers of type 0; a channel id is its owner's node id with a sub id.
const unsigned kOwnNode = 0x01000200;
const unsigned kOwnChannel = 0x01000205;
const unsigned kRemoteNode = 0x01000300;
const unsigned kRemoteChannel = 0x01000301;
const unsigned short kVideoSessionType = 0x20;
const unsigned kAvControlFlag = 1;

// aPacket with its SSRC (bytes 8 to 11) set to aSsrc, big-endian.
inline std::string WithSsrc(std::string aPacket, uint32_t aSsrc) {
    for (int i = 0; i < 4 && aPacket.size() >= 12; ++i) aPacket[8 + i] = static_cast<char>(aSsrc >> (24 - 8 * i));
    return aPacket;
}

inline uint32_t TimestampOf(std::string const& aPacket) {
    if (aPacket.size() < 12) return 0;
    uint32_t word = 0;
    for (int i = 4; i < 8; ++i) word = (word << 8) | static_cast<unsigned char>(aPacket[i]);
    return word;
}
inline bool MarkerOf(std::string const& aPacket) { return aPacket.size() >= 2 && (aPacket[1] & 0x80); }
// An SPS unit right behind the header: the packet opens a key frame.
inline bool OpensKeyFrame(std::string const& aPacket) { return aPacket.size() > 12 && (aPacket[12] & 0x1F) == 7; }

inline uint32_t SsrcOf(std::string const& aPacket) {
    if (aPacket.size() < 12) return 0;
    uint32_t word = 0;
    for (int i = 8; i < 12; ++i) word = (word << 8) | static_cast<unsigned char>(aPacket[i]);
    return word;
}

// This user's camera channel as the session announces it back.
inline COrvoChannel OwnChannel(unsigned aFlags = 0) {
    return COrvoChannel(COrvoSID(kOwnChannel), COrvoSID(kOwnNode), CVideoManager::CHANNEL_TYPE_CAMERA, "\x01", aFlags);
}
// A camera channel owned by the node of its id.
inline COrvoChannel Camera(unsigned aChannel, unsigned aFlags = 0, char const* aName = "cam") {
    return COrvoChannel(COrvoSID(aChannel), COrvoSID(aChannel & ~0xFFu), CVideoManager::CHANNEL_TYPE_CAMERA, aName,
                        aFlags);
}

// The threads of this process now.
inline size_t ThreadCount() { return rttest::ListDir("/proc/self/task").size(); }

// Detached threads end on their own: true once at most aCount threads are left (within 5 s).
inline bool ThreadCountFallsTo(size_t aCount) {
    for (int i = 0; i < 500 && ThreadCount() > aCount; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ThreadCount() <= aCount;
}

class VideoManagerFixture : public ::testing::Test {
protected:
    VideoManagerFixture()
        : m_queue(static_cast<CRtTimerQueueBase*>(CRtThreadManager::Instance()->GetThreadTimerQueue(0))) {
        m_pSession = m_bus.AddSession(CSessionKey(kVideoSessionType, 1), COrvoSID(kOwnNode));
    }

    // No thread of this test may outlive it: the next one changes the log's home.
    void TearDown() override {
        m_manager.Detach(0);
        EXPECT_TRUE(ThreadCountFallsTo(m_threads));
    }

    // Sink and roster data set, own record given, attached and enrolled.
    void Enrol() {
        m_manager.SetSink(&m_sink);
        m_manager.SetConfData(&m_confData);
        COrvoRosterInfo self;
        self.SetNodeId(COrvoSID(kOwnNode));
        m_manager.SetUserInfo(self);
        ASSERT_EQ(0, m_manager.Attach(m_pSession));
        m_bus.Pump();
        ASSERT_EQ(CVideoManager::STATE_ENROLLED, m_manager.GetEnrollState());
    }
    // Enrolled, with this user's channel announced back by the session at enrolment.
    void EnrolWithOwnChannel() {
        m_bus.AddChannel(OwnChannel());
        Enrol();
        ASSERT_EQ(kOwnChannel, m_manager.LocalChannelId().GetBuffer());
    }
    // A user in the roster data with this role word.
    void PutUser(unsigned aNode, unsigned aRole = 0) {
        COrvoRosterInfo user;
        user.SetNodeId(COrvoSID(aNode));
        user.SetRole(aRole);
        m_confData.Put(user);
    }
    // One channel change as the session delivers it.
    void Change(COrvoChannel const& aChannel, int aAction, unsigned aRequester = 0) {
        CUpdateChannel change(aChannel, COrvoSID(aRequester), aAction);
        m_manager.OnChannelUpdate(1, &change);
    }
    // One resource change as the session delivers it.
    void Resource(COrvoResource const& aResource, int aAction) {
        CUpdateResource change(aResource, aAction);
        m_manager.OnUpdateResource(1, &change);
    }
    // A message of the video session as the session delivers it.
    void Receive(std::string aBytes, unsigned aFlag = kAvControlFlag, unsigned aContinuity = 1) {
        m_manager.OnReceiveData(COrvoSID(kRemoteNode), COrvoSID(kOwnChannel), DATA_PRIORITY_NORMAL, aFlag,
                                static_cast<unsigned>(aBytes.size()),
                                aBytes.empty() ? nullptr : reinterpret_cast<unsigned char*>(&aBytes[0]), aContinuity);
    }
    // The raw packets sent so far, once aDone holds for them (at most 20 s).
    template <class Done>
    std::vector<rttest::CSentData> WaitForRtp(Done aDone) {
        return WaitForRtpOf(*m_pSession, aDone);
    }
    template <class Done>
    static std::vector<rttest::CSentData> WaitForRtpOf(rttest::CFakeSession& aSession, Done aDone) {
        std::vector<rttest::CSentData> sent = aSession.RtpSent();
        for (int i = 0; i < 2000 && !aDone(sent); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sent = aSession.RtpSent();
        }
        return sent;
    }
    // Every raw packet of the first aFrames frames at aFps, once the last one's marker is out.
    static std::vector<rttest::CSentData> WaitForFramesOf(rttest::CFakeSession& aSession, uint32_t aFrames, int aFps) {
        uint32_t last = CaptureChannel::INITIAL_TIMESTAMP + aFrames * (90000 / aFps);
        return WaitForRtpOf(aSession, [last](std::vector<rttest::CSentData> const& aSent) {
            return !aSent.empty() && MarkerOf(aSent.back().m_bytes) && TimestampOf(aSent.back().m_bytes) == last;
        });
    }
    // Timers fired while the clock moves aSteps times by aStepMs.
    int RunTimers(int aStepMs, int aSteps) {
        int fired = 0;
        for (int i = 0; i < aSteps; ++i) {
            m_clock.Advance(CRtTimeValue(aStepMs / 1000, (aStepMs % 1000) * 1000));
            fired += m_queue->CheckExpire();
        }
        return fired;
    }

    rttest::CLogCapture m_log;
    rttest::CFakeClock m_clock;
    CRtTimerQueueBase* m_queue;
    // Counted once the thread manager is up.
    size_t m_threads = ThreadCount();
    rttest::CFakeSessionBus m_bus;
    rttest::CFakeSession* m_pSession;
    rttest::CFakeConfData m_confData;
    rttest::CVideoSinkRecorder m_sink;
    CVideoManager m_manager;
};

}  // namespace videotest
