/*
 * Checks that the component can be detached or destroyed while other threads are calling into it.
 * The fake engine fires packets from its own thread and the fixture counts the sends that reach
 * the session; another test hands a received packet to the session sink from a foreign thread and
 * follows it to the main worker thread. The tests compare counters taken before and after the
 * component lets go.
 */
#include "WebrtcVoe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AudioTestKit.h"
#include "FakeVoe.h"
#include "VoeEngine.h"

using namespace audiotest;
using rttest::CFakeVoe;

namespace {

// The length is given because the header contains zero bytes, which would otherwise end the string
// early.
std::string const kEnginePacket = std::string("\x80\x61\x00\x01\x00\x00\x00\x10\x00\x00\x00\x01", 12) + "voice";

class CFiringFixture : public CAudioFixture {
public:
    CFiringFixture() {
        CVoeEngine::Instance().SetFactory(&CFakeVoe::Factory);
        EXPECT_EQ(0, m_pAudio->CreateVoe(FakeVm(), FakeContext()));
        // Each send must find the session held by someone besides its creator (the bus).
        m_bus.SetCarrier(kDataFlagVoice, [this](rttest::CFakeSession& aFrom, COrvoSID const&, DATA_Priority,
                                                std::string const&) {
            // Counted before the check, so m_sends includes the unheld sends as well.
            ++m_sends;
            if (aFrom.m_references.load() < 2) ++m_unheldSends;
        });
    }
    // Stops the firing before the counters and the base fixture are destroyed, since the carrier
    // still uses them.
    ~CFiringFixture() { CFakeVoe::Instance().StopFiring(); }

    // Lets the fake's thread fire at least aCount more times.
    void LetFire(size_t aCount) {
        // Counts from the present total. The wait gives up after 5000 sleeps of 1 ms, so a stalled
        // thread cannot hang the test.
        size_t target = CFakeVoe::Instance().Fired() + aCount;
        for (int i = 0; i < 5000 && CFakeVoe::Instance().Fired() < target; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Atomic because sends are counted while the test's thread reads.
    std::atomic<size_t> m_sends{0};
    std::atomic<size_t> m_unheldSends{0};
};

}  // namespace

TEST(WebrtcVoeThreads, DetachWhileTheEngineSendsNeverLeavesASendOnAnUnheldSession) {
    CFiringFixture audio;
    CFakeVoe::Instance().StartFiring(kEnginePacket, 100, 0);
    audio.LetFire(50);
    size_t sendsBefore = audio.m_sends;
    EXPECT_GT(sendsBefore, 0u);
    OnMain([&] { audio.m_pAudio->Detach(0); });
    // Read once Detach has returned; a send that began earlier may still be counted after this,
    // hence the allowance of one below.
    size_t sendsAtDetach = audio.m_sends;
    audio.LetFire(50);
    CFakeVoe::Instance().StopFiring();
    EXPECT_EQ(0u, audio.m_unheldSends.load());
    EXPECT_LE(audio.m_sends.load(), sendsAtDetach + 1) << "at most the send already under way";
    EXPECT_EQ(1u, audio.m_pSession->m_references.load()) << "the component let go of the session";
}

TEST(WebrtcVoeThreads, DestoryInstanceWhileTheEngineSendsWaitsForTheCallback) {
    CFiringFixture audio;
    CFakeVoe::Instance().StartFiring(kEnginePacket, 100, 0);
    audio.LetFire(50);
    audio.Destroy();
    EXPECT_EQ(nullptr, audio.m_pAudio);
    EXPECT_EQ(nullptr, CFakeVoe::Instance().Sink());
    // Firing goes on after the component is gone. No extra send is allowed here, unlike after
    // Detach, because destruction waits for a running callback.
    size_t sends = audio.m_sends;
    audio.LetFire(20);
    EXPECT_EQ(sends, audio.m_sends.load()) << "nothing reaches the session after the component is gone";
    EXPECT_EQ(1u, audio.m_pSession->m_references.load());
}

TEST(WebrtcVoeThreads, VoiceFromAnotherThreadIsPlayedOnTheMainWorkerThreadAndDroppedOnceTheComponentIsGone) {
    CFiringFixture audio;
    audio.m_pAudio->StartReceive();
    std::string packet = std::string("\x90\x61\x00\x01\x00\x00\x00\x10", 8) +
                         std::string("\x01\x00\x03\x00\x10\x04\x00\x20", 8) + "abcd";
    ISessionClientSink* sink = audio.m_pSession->m_pSink;
    // The join makes sure the sink has taken the packet before the test goes on.
    auto fromAnotherThread = [&] {
        std::thread([&] {
            sink->OnReceiveData(COrvoSID(kUserA), COrvoSID(kOwnId), DATA_PRIORITY_NORMAL, kDataFlagVoice,
                                static_cast<unsigned>(packet.size()), reinterpret_cast<unsigned char*>(&packet[0]),
                                0);
        }).join();
    };
    fromAnotherThread();
    // An empty call queued behind the posted packet: when it returns, the packet has been handled.
    OnMain([] {});
    EXPECT_EQ(1u, CFakeVoe::Instance().Played().size());

    // Posted while the main worker thread is held; the component goes (as at exit, on a Java
    // thread) before the post is run.
    CRtEventThread hold;
    CRtEventThread held;
    MainThread()->GetEventQueue()->PostEvent(new rttest::CCallEvent([&] {
        held.Signal();
        CRtTimeValue limit(10, 0);
        hold.Wait(&limit);
    }));
    // Both waits end after 10 s, so a failure here does not block the process for good.
    CRtTimeValue limit(10, 0);
    ASSERT_EQ(0, held.Wait(&limit));
    fromAnotherThread();
    // Runs on the test's thread, as the main worker thread is still held and could not run it.
    IAudioComponent::DestoryInstance(&audio.m_pAudio);
    hold.Signal();
    OnMain([] {});
    EXPECT_EQ(1u, CFakeVoe::Instance().Played().size()) << "the late packet found no component";
}
