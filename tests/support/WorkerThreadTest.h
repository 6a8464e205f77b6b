// CWorkerThreadTest: a fixture with the thread that plays the main worker thread (a user thread with
// its event and timer queues, where conferences and IM sessions live) and the fake clock that moves
// every timer, with steps that let that thread and the network thread catch up.
// Header only: the test support library does not see the network headers.
#pragma once

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <chrono>
#include <functional>
#include <thread>

#include "NetworkLoop.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"
#include "cmimconn.h"

namespace rttest {

class CWorkerThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_bProgramWorker) {
            ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(m_pWorker));
            return;
        }
        static CRtThread* s_worker = nullptr;
        if (!s_worker) ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(s_worker));
        m_pWorker = s_worker;
    }

    void TearDown() override {
        OnWorker([] { CRtIMConnProvider::Instance()->UnInitialize(); });
        for (int i = 0; i < 3; ++i) Kick();
        RunOnNet([] { OPENSSL_thread_stop(); });
        if (m_bProgramWorker) return;
        m_pWorker->Stop();
        m_pWorker->Join();
        m_pWorker->Destory(RT_OK);
    }

    void OnWorker(std::function<void()> aCall) { RunOn(m_pWorker->GetEventQueue(), std::move(aCall)); }

    // Both threads have run what was due by now.
    void Kick() {
        for (int i = 0; i < 2; ++i) {
            OnWorker([] {});
            RunOnNet([] {});
        }
    }

    // In one-second steps, so that timers armed on the way fire in their turn; what is queued now is
    // handled first, at the current time.
    void Elapse(long aSeconds) {
        Kick();
        for (long i = 0; i < aSeconds; ++i) {
            m_clock.Advance(CRtTimeValue(1, 0));
            Kick();
        }
    }

    // Moves time a second at a time until aDone holds, at most aSeconds. Each step also gives the
    // threads real time (up to 200 ms): a loss on a socket is seen off the fake clock, and a timer it
    // arms after the clock has run past would never fire.
    template <class Pred>
    bool ElapseUntil(long aSeconds, Pred aDone) {
        for (long i = 0; i < aSeconds && !aDone(); ++i) {
            Elapse(1);
            for (int k = 0; k < 20 && !aDone(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return aDone();
    }

    // Waits (real time, at most 10 s) until aDone holds on the worker thread.
    template <class Pred>
    bool WaitOnWorker(Pred aDone) {
        for (int i = 0; i < 1000; ++i) {
            bool done = false;
            OnWorker([&] { done = aDone(); });
            if (done) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    CFakeClock m_clock;
    CRtThread* m_pWorker = nullptr;
    // Set by a fixture's constructor: one worker for every test of the program, for process
    // singletons that keep the timer queue of the thread they first scheduled on.
    bool m_bProgramWorker = false;
};

}  // namespace rttest
