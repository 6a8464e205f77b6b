/*
 * Exercises a select-based reactor in two settings. The direct fixture opens it on the test thread
 * and calls registration, removal and dispatch by hand, with no loop running. The loop fixture
 * runs the event loop on a second thread, and tests reach it by posting or sending events.
 * Handlers count their callbacks and signal when they are closed, so a loop test waits for the
 * signal before it reads the counts. Loop tests also look up the handler table through a sent
 * event, so that the lookup runs on the thread that dispatches.
 */
#include "RtReactorSelect.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RtConditionVariable.h"

namespace {

typedef IRtEventHandler EH;

// Runs a callable when fired and counts firings and destructions through optional pointers. It
// deletes itself, so it must come from new and must not be deleted by the code that posts it.
class CTestEvent : public IRtEvent {
public:
    explicit CTestEvent(std::function<int()> aFire, std::atomic<int>* aFired = nullptr,
                        std::atomic<int>* aDestroyed = nullptr)
        : m_Fire(std::move(aFire)), m_pFired(aFired), m_pDestroyed(aDestroyed) {}
    int OnEventFire() override {
        if (m_pFired) ++*m_pFired;
        // An empty callable yields 0, which lets tests pass nullptr when they only care about the
        // counters.
        return m_Fire ? m_Fire() : 0;
    }
    void OnDestorySelf() override {
        // The count comes before the delete because no member may be read afterwards.
        if (m_pDestroyed) ++*m_pDestroyed;
        delete this;
    }

private:
    std::function<int()> m_Fire;
    std::atomic<int>* m_pFired;
    std::atomic<int>* m_pDestroyed;
};

class CTestHandler : public IRtEventHandler {
public:
    explicit CTestHandler(int aFd) : m_Fd(aFd) {}
    int GetHandle() const override { return m_Fd; }
    int OnInput(int aFd) override {
        ++m_nInput;
        return m_OnInput ? m_OnInput(aFd) : 0;
    }
    int OnOutput(int aFd) override {
        ++m_nOutput;
        return m_OnOutput ? m_OnOutput(aFd) : 0;
    }
    // Records the close first and signals last: a test thread that wakes from m_Closed reads
    // m_nClose and m_CloseMask straight away.
    int OnClose(int aFd, MASK aMask) override {
        EXPECT_EQ(m_Fd, aFd);
        ++m_nClose;
        m_CloseMask = aMask;
        m_Closed.Signal();
        return 0;
    }

    int m_Fd;
    std::function<int(int)> m_OnInput;
    std::function<int(int)> m_OnOutput;
    int m_nInput = 0;
    int m_nOutput = 0;
    int m_nClose = 0;
    // Stays -1 until OnClose runs, so it can be compared directly with an expected value of -1 for
    // "no close".
    MASK m_CloseMask = -1;
    CRtEventThread m_Closed;
};

// Sees the handler table and the removal hook of the select reactor.
class CTestReactor : public CRtReactorSelect {
public:
    // The stored mask of aEh, -1 when aEh is not the registered handler of its descriptor.
    long MaskOf(IRtEventHandler const& aEh) const {
        CRtEventHandlerRepository::CElement ele;
        // The lookup goes by descriptor, so the pointer is compared too; otherwise another handler
        // on the same descriptor would be mistaken for aEh.
        if (RT_FAILED(m_EhRepository.Find(aEh.GetHandle(), ele)) || ele.m_pEh != &aEh) return -1;
        return ele.m_Mask;
    }
    int OnHandleRemoved(int aFd) override {
        // Notes the descriptor and still forwards to the base, so the reactor's own handling of
        // the removal is kept.
        m_Removed.push_back(aFd);
        return CRtReactorSelect::OnHandleRemoved(aFd);
    }

    std::vector<int> m_Removed;
};

struct CSocketPair {
    CSocketPair() { EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, m_Fd)); }
    ~CSocketPair() {
        ::close(m_Fd[0]);
        ::close(m_Fd[1]);
    }
    int m_Fd[2];
};

// Returns 0 for one byte read and -1 on end of file or error. Taking the byte matters because
// select reports a descriptor as readable for as long as data is left in it.
int ReadOneByte(int aFd) {
    char c = 0;
    return ::read(aFd, &c, 1) == 1 ? 0 : -1;
}

// Reactor opened on the test thread, loop not running: table and dispatch logic in isolation.
class ReactorDirectTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RT_OK, m_Reactor.Open()); }
    void TearDown() override { m_Reactor.Close(); }

    CTestReactor m_Reactor;
    // Must be declared before m_Handler, whose initializer reads m_Pair.m_Fd[0]; members are built
    // in declaration order.
    CSocketPair m_Pair;
    CTestHandler m_Handler{m_Pair.m_Fd[0]};
};

// A second registration with a different mask replaces the first instead of merging with it. READ
// then WRITE returns RT_ERROR_FOUND, yet the stored mask ends as WRITE alone, so that result does
// not mean the call was refused.
TEST_F(ReactorDirectTest, RegisterHandlerStoresTheLowSixBitsAndReportsAReplacedMask) {
    struct Case {
        char const* name;
        std::vector<std::pair<long, int>> steps;  // mask registered, result expected
        long finalMask;
    } const cases[] = {
        {"same mask twice", {{EH::READ_MASK, RT_OK}, {EH::READ_MASK, RT_OK}}, EH::READ_MASK},
        {"another mask replaces", {{EH::READ_MASK, RT_OK}, {EH::WRITE_MASK, RT_ERROR_FOUND}}, EH::WRITE_MASK},
        {"call-onclose bit not stored", {{EH::READ_MASK | EH::CALL_ONCLOSE_MASK, RT_OK}}, EH::READ_MASK},
        {"only high bits", {{EH::CALL_ONCLOSE_MASK | EH::CLOSE_MASK, RT_ERROR_INVALID_ARG}}, -1},
        {"null mask", {{EH::NULL_MASK, RT_ERROR_INVALID_ARG}}, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto const& step : c.steps)
            EXPECT_EQ(step.second, m_Reactor.RegisterHandler(&m_Handler, step.first));
        EXPECT_EQ(c.finalMask, m_Reactor.MaskOf(m_Handler));
        // Empties the slot for the next case. The result is ignored because the refused masks left
        // nothing to remove.
        m_Reactor.RemoveHandler(&m_Handler, EH::ALL_EVENTS_MASK);
    }

    CTestHandler noHandle(-1);
    EXPECT_EQ(RT_ERROR_INVALID_ARG, m_Reactor.RegisterHandler(&noHandle, EH::READ_MASK));
    EXPECT_EQ(RT_ERROR_INVALID_ARG, m_Reactor.RegisterHandler(nullptr, EH::READ_MASK));
    EXPECT_EQ(0, m_Handler.m_nClose);
}

// Removal subtracts bits: taking WRITE from READ|WRITE leaves READ, and the slot is cleared only
// when no bit is left. Even with CALL_ONCLOSE_MASK in the argument the handler gets no OnClose
// here.
TEST_F(ReactorDirectTest, RemoveHandlerKeepsRemainingBitsAndNeverCallsOnClose) {
    struct Case {
        char const* name;
        long registered;  // NULL_MASK: not registered
        long removed;
        int expectRv;
        long expectMask;  // -1: slot cleared
    } const cases[] = {
        {"write of read|write", EH::READ_MASK | EH::WRITE_MASK, EH::WRITE_MASK, RT_OK, EH::READ_MASK},
        {"all of read|write", EH::READ_MASK | EH::WRITE_MASK, EH::ALL_EVENTS_MASK, RT_OK, -1},
        {"with call-onclose bit", EH::READ_MASK, EH::ALL_EVENTS_MASK | EH::CALL_ONCLOSE_MASK, RT_OK, -1},
        {"bit not set", EH::READ_MASK, EH::WRITE_MASK, RT_OK, EH::READ_MASK},
        {"null mask", EH::READ_MASK, EH::NULL_MASK, RT_ERROR_INVALID_ARG, EH::READ_MASK},
        {"only call-onclose bit", EH::READ_MASK, EH::CALL_ONCLOSE_MASK, RT_ERROR_INVALID_ARG, EH::READ_MASK},
        {"not registered", EH::NULL_MASK, EH::READ_MASK, RT_ERROR_NOT_FOUND, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        m_Reactor.m_Removed.clear();
        if (c.registered != EH::NULL_MASK) {
            ASSERT_EQ(RT_OK, m_Reactor.RegisterHandler(&m_Handler, c.registered));
        }
        EXPECT_EQ(c.expectRv, m_Reactor.RemoveHandler(&m_Handler, c.removed));
        EXPECT_EQ(c.expectMask, m_Reactor.MaskOf(m_Handler));
        // The hook is expected only when a registered handler lost its last bit. The "not
        // registered" case also ends at -1, but nothing was removed, hence the first condition.
        bool bCleared = c.registered != EH::NULL_MASK && c.expectMask == -1;
        EXPECT_EQ(bCleared ? std::vector<int>{m_Handler.m_Fd} : std::vector<int>{}, m_Reactor.m_Removed);
        m_Reactor.RemoveHandler(&m_Handler, EH::ALL_EVENTS_MASK);
    }
    EXPECT_EQ(0, m_Handler.m_nClose);
}

// Two handlers share one descriptor and only one is registered. Removing through the other must
// fail on the pointer, not succeed on the matching descriptor.
TEST_F(ReactorDirectTest, RemoveHandlerLeavesAnotherHandlerOfTheSameDescriptorAlone) {
    CTestHandler current(m_Handler.m_Fd);
    ASSERT_EQ(RT_OK, m_Reactor.RegisterHandler(&current, EH::READ_MASK));
    EXPECT_EQ(RT_ERROR_NOT_FOUND, m_Reactor.RemoveHandler(&m_Handler, EH::ALL_EVENTS_MASK));
    EXPECT_EQ(EH::READ_MASK, m_Reactor.MaskOf(current));
}

// Dispatch works on the bits shared by the event and the registered mask. ACCEPT or READ leads to
// OnInput, CONNECT or WRITE to OnOutput, input first. A result of -2 gives RT_ERROR_PENDING and
// keeps the handler; the other nonzero results tried, -1 and 5, remove it and call OnClose.
TEST_F(ReactorDirectTest, ProcessHandleEventServesCommonBitsAndRemovesOnError) {
    const long kRead = EH::ACCEPT_MASK | EH::CONNECT_MASK | EH::READ_MASK;  // what select passes for readable
    const long kWrite = EH::CONNECT_MASK | EH::WRITE_MASK;                  // and for writable
    struct Case {
        char const* name;
        long registered;
        long event;
        // Set to 1 only for the close record, where CLOSE_MASK removes the handler without calling
        // OnInput or OnOutput.
        int fromNotify;
        int inputRv, outputRv;
        int expectRv, expectInputs, expectOutputs;
        long expectMask;       // -1: removed
        // OnClose receives the mask that was registered, not the event. In "accept error" the
        // event is ACCEPT|CONNECT|READ, but the handler is closed with ACCEPT.
        long expectCloseMask;  // -1: no OnClose
    } const cases[] = {
        {"input kept", EH::READ_MASK, kRead, 0, 0, 0, RT_OK, 1, 0, EH::READ_MASK, -1},
        {"input would block", EH::READ_MASK, kRead, 0, -2, 0, RT_ERROR_PENDING, 1, 0, EH::READ_MASK, -1},
        {"input error", EH::READ_MASK, kRead, 0, -1, 0, RT_ERROR_FAILURE, 1, 0, -1, EH::READ_MASK},
        {"accept error", EH::ACCEPT_MASK, kRead, 0, 5, 0, RT_ERROR_FAILURE, 1, 0, -1, EH::ACCEPT_MASK},
        {"output would block", EH::WRITE_MASK, kWrite, 0, 0, -2, RT_ERROR_PENDING, 0, 1, EH::WRITE_MASK, -1},
        {"output error", EH::WRITE_MASK, kWrite, 0, 0, -1, RT_ERROR_FAILURE, 0, 1, -1, EH::WRITE_MASK},
        {"read|connect both served", EH::READ_MASK | EH::CONNECT_MASK, kRead, 0, 0, 0, RT_OK, 1, 1,
         EH::READ_MASK | EH::CONNECT_MASK, -1},
        {"input error skips output", EH::READ_MASK | EH::CONNECT_MASK, kRead, 0, -1, 0, RT_ERROR_FAILURE, 1,
         0, -1, EH::READ_MASK | EH::CONNECT_MASK},
        {"mask not registered", EH::WRITE_MASK, kRead, 0, -1, -1, RT_OK, 0, 0, EH::WRITE_MASK, -1},
        {"close record", EH::READ_MASK | EH::WRITE_MASK, EH::CLOSE_MASK, 1, 0, 0, RT_ERROR_FAILURE, 0, 0, -1,
         EH::READ_MASK | EH::WRITE_MASK},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handler for each case starts the counters at 0 and the close mask at -1.
        CTestHandler h(m_Handler.m_Fd);
        h.m_OnInput = [&](int) { return c.inputRv; };
        h.m_OnOutput = [&](int) { return c.outputRv; };
        m_Reactor.m_Removed.clear();
        ASSERT_EQ(RT_OK, m_Reactor.RegisterHandler(&h, c.registered));

        EXPECT_EQ(c.expectRv, m_Reactor.ProcessHandleEvent(h.m_Fd, c.event, 0, c.fromNotify));
        EXPECT_EQ(c.expectInputs, h.m_nInput);
        EXPECT_EQ(c.expectOutputs, h.m_nOutput);
        EXPECT_EQ(c.expectMask, m_Reactor.MaskOf(h));
        EXPECT_EQ(c.expectCloseMask == -1 ? 0 : 1, h.m_nClose);
        EXPECT_EQ(c.expectCloseMask, h.m_CloseMask);
        EXPECT_EQ(c.expectMask == -1 ? 1u : 0u, m_Reactor.m_Removed.size());
        // Matters for the cases that keep the handler: h ends with this iteration and must not
        // stay in the table.
        m_Reactor.RemoveHandler(&h, EH::ALL_EVENTS_MASK);
    }
}

// The callback unregisters its own handler and then returns an error. Dispatch must notice that
// the slot no longer holds that handler, or it would remove it twice or throw out its successor.
TEST_F(ReactorDirectTest, CallbackThatRemovedOrReplacedItselfIsNotRemovedAgain) {
    CTestHandler successor(m_Handler.m_Fd);
    struct Case {
        char const* name;
        bool registerSuccessor;
    } const cases[] = {{"removed itself", false}, {"replaced by another handler", true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CTestHandler h(m_Handler.m_Fd);
        h.m_OnInput = [&](int) {
            EXPECT_EQ(RT_OK, m_Reactor.RemoveHandler(&h, EH::ALL_EVENTS_MASK));
            if (c.registerSuccessor) {
                // The successor takes the same descriptor while dispatch is still inside OnInput,
                // so a cleanup keyed on the descriptor alone would hit the wrong handler.
                EXPECT_EQ(RT_OK, m_Reactor.RegisterHandler(&successor, EH::READ_MASK));
            }
            return -1;
        };
        m_Reactor.m_Removed.clear();
        ASSERT_EQ(RT_OK, m_Reactor.RegisterHandler(&h, EH::READ_MASK));

        EXPECT_EQ(RT_ERROR_FAILURE, m_Reactor.ProcessHandleEvent(h.m_Fd, EH::READ_MASK, 0, 0));
        // One entry only: the removal made by the callback. The error return adds none, and h gets
        // no OnClose either.
        EXPECT_EQ(std::vector<int>{h.m_Fd}, m_Reactor.m_Removed);
        EXPECT_EQ(0, h.m_nClose);
        EXPECT_EQ(c.registerSuccessor ? EH::READ_MASK : -1, m_Reactor.MaskOf(successor));
        EXPECT_EQ(0, successor.m_nClose);
        m_Reactor.RemoveHandler(&successor, EH::ALL_EVENTS_MASK);
    }
}

// An fd_set holds descriptors 0 to FD_SETSIZE - 1, and FD_SET beyond that is undefined. With the
// usual size of 1024, 1023 is accepted while 1024 and 1500 must be refused at registration.
TEST_F(ReactorDirectTest, DescriptorsBeyondTheSelectSetAreRefused) {
    rlimit rl;
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &rl));
    // The limit is one more than the highest usable descriptor, so dup2 to 1500 needs a limit of
    // at least 1501.
    if (rl.rlim_cur <= 1500) GTEST_SKIP() << "open-file limit too low for descriptor 1500";

    struct Case {
        int fd;
        int expectRv;
    } const cases[] = {
        {FD_SETSIZE - 1, RT_OK}, {FD_SETSIZE, RT_ERROR_INVALID_ARG}, {1500, RT_ERROR_INVALID_ARG}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fd);
        // Duplicating onto a chosen number gives a valid high descriptor without opening hundreds
        // of files.
        ASSERT_EQ(c.fd, ::dup2(m_Pair.m_Fd[0], c.fd));
        CTestHandler h(c.fd);
        EXPECT_EQ(c.expectRv, m_Reactor.RegisterHandler(&h, EH::READ_MASK));
        EXPECT_EQ(c.expectRv == RT_OK ? EH::READ_MASK : -1, m_Reactor.MaskOf(h));
        m_Reactor.RemoveHandler(&h, EH::ALL_EVENTS_MASK);
        ::close(c.fd);
    }
}

// The reactor owns an event from the moment it is passed in, even when it refuses it. The count
// shows this: one destroyed by Close, one by the refused PostEvent and one by the refused
// SendEvent make 3, with none fired.
TEST(ReactorLifecycleTest, AfterCloseEventsAreDestroyedAndRefused) {
    std::atomic<int> fired{0}, destroyed{0};
    CTestReactor reactor;
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, reactor.ScheduleTimer(nullptr, nullptr, CRtTimeValue(1), 1));
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, reactor.CancelTimer(nullptr));
    ASSERT_EQ(RT_OK, reactor.Open());
    EXPECT_EQ(RT_OK, reactor.PostEvent(new CTestEvent(nullptr, &fired, &destroyed)));
    // No loop is running, so the posted event simply waits in the queue until Close destroys it.
    EXPECT_EQ(1u, reactor.GetPendingEventsCount());

    EXPECT_EQ(RT_OK, reactor.Close());
    EXPECT_EQ(0, fired);
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, reactor.PostEvent(new CTestEvent(nullptr, &fired, &destroyed)));
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, reactor.SendEvent(new CTestEvent(nullptr, &fired, &destroyed)));
    EXPECT_EQ(0, fired);
    EXPECT_EQ(3, destroyed);
    EXPECT_EQ(0u, reactor.GetPendingEventsCount());
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, reactor.ScheduleTimer(nullptr, nullptr, CRtTimeValue(1), 1));
}

// Open and RunEventLoop on a thread of the test, as the network thread does; Close when the loop ends.
class ReactorLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Thread = std::thread([this] {
            // Written before m_Opened is signalled, as is m_OpenRv, so the test thread may read
            // both once its Wait returns.
            m_LoopThread = ::pthread_self();
            m_OpenRv = m_Reactor.Open();
            m_Opened.Signal();
            // Open, RunEventLoop and Close all run on this one thread. m_LoopRv is written when
            // the loop ends, so it may be read only after the join.
            if (RT_SUCCEEDED(m_OpenRv)) m_LoopRv = m_Reactor.RunEventLoop();
            m_Reactor.Close();
        });
        m_Opened.Wait();
        ASSERT_EQ(RT_OK, m_OpenRv);
    }
    void TearDown() override { StopAndJoin(); }

    void StopAndJoin() {
        // Lets a test stop the loop early: the call from TearDown then finds nothing to join and
        // does not stop the reactor twice.
        if (!m_Thread.joinable()) return;
        EXPECT_EQ(RT_OK, m_Reactor.StopEventLoop());
        m_Thread.join();
    }
    // Runs aFunc on the loop's thread and returns its result.
    int OnLoop(std::function<int()> aFunc) { return m_Reactor.SendEvent(new CTestEvent(std::move(aFunc))); }

    CTestReactor m_Reactor;
    std::thread m_Thread;
    pthread_t m_LoopThread{};
    int m_OpenRv = -1;
    int m_LoopRv = -1;
    CRtEventThread m_Opened;
};

// SendEvent blocks until the event has run and hands back its result. That is why the lambda may
// capture ranOn by reference and why 42 comes back.
TEST_F(ReactorLoopTest, SendEventFromAnotherThreadRunsOnTheLoopThread) {
    pthread_t ranOn{};
    EXPECT_EQ(42, OnLoop([&] {
                  ranOn = ::pthread_self();
                  return 42;
              }));
    EXPECT_TRUE(::pthread_equal(m_LoopThread, ranOn));
}

TEST_F(ReactorLoopTest, StopEventLoopEndsALoopBlockedWithoutTimeOut) {
    // No handler but the wake-up channel and no timer: the loop blocks in select with no time-out.
    EXPECT_EQ(RT_OK, OnLoop([] { return 0; }));
    // If stopping did not wake the blocked select, the join in here would never return.
    StopAndJoin();
    EXPECT_EQ(RT_OK, m_LoopRv);
}

// The writable case needs no peer activity, since a new socket has free buffer space and select
// reports it at once. The readable case starts with the byte written below.
TEST_F(ReactorLoopTest, ReadinessReachesTheHandlerAndAnErrorResultClosesIt) {
    struct Case {
        char const* name;
        long mask;
        bool writePeer;
        long expectCloseMask;
    } const cases[] = {{"readable", EH::READ_MASK, true, EH::READ_MASK},
                       {"writable", EH::WRITE_MASK, false, EH::WRITE_MASK}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CSocketPair pair;
        CTestHandler h(pair.m_Fd[0]);
        // Both callbacks are set before registration, because the loop may call them as soon as
        // RegisterHandler has run. Returning -1 after a successful read asks for the close.
        h.m_OnInput = [](int aFd) { return ReadOneByte(aFd) == 0 ? -1 : 0; };
        h.m_OnOutput = [](int) { return -1; };
        ASSERT_EQ(RT_OK, OnLoop([&] { return m_Reactor.RegisterHandler(&h, c.mask); }));
        if (c.writePeer) {
            ASSERT_EQ(1, ::write(pair.m_Fd[1], "x", 1));
        }

        EXPECT_EQ(RT_OK, h.m_Closed.Wait());
        // Besides reading the mask, this round trip proves that the dispatch which called OnClose
        // has finished, because the event runs on the same thread. Only then may h go out of
        // scope.
        EXPECT_EQ(-1, OnLoop([&] { return static_cast<int>(m_Reactor.MaskOf(h)); }));
        EXPECT_EQ(1, h.m_nClose);
        EXPECT_EQ(c.expectCloseMask, h.m_CloseMask);
        EXPECT_EQ(c.writePeer ? 1 : 0, h.m_nInput);
        EXPECT_EQ(c.writePeer ? 0 : 1, h.m_nOutput);
    }
}

// The close request is made on the test thread, but OnClose comes from the loop. It receives the
// registered READ_MASK rather than CLOSE_MASK, and OnInput stays at 0 because nothing was written.
TEST_F(ReactorLoopTest, CloseNotifyFromAnotherThreadRemovesTheHandler) {
    CSocketPair pair;
    CTestHandler h(pair.m_Fd[0]);
    ASSERT_EQ(RT_OK, OnLoop([&] { return m_Reactor.RegisterHandler(&h, EH::READ_MASK); }));

    EXPECT_EQ(RT_OK, m_Reactor.NotifyHandler(&h, EH::CLOSE_MASK));
    EXPECT_EQ(RT_OK, h.m_Closed.Wait());
    EXPECT_EQ(-1, OnLoop([&] { return static_cast<int>(m_Reactor.MaskOf(h)); }));
    EXPECT_EQ(EH::READ_MASK, h.m_CloseMask);
    EXPECT_EQ(0, h.m_nInput);
}

TEST_F(ReactorLoopTest, TimerScheduledOnTheLoopFiresOnIt) {
    struct CTimer : IRtTimerHandler {
        void OnTimeout(CRtTimeValue const&, void* aArg) override {
            m_Thread = ::pthread_self();
            m_pArg = aArg;
            // Signalled last, so that the thread and argument stored above are complete when the
            // waiting test reads them.
            m_Fired.Signal();
        }
        pthread_t m_Thread{};
        void* m_pArg = nullptr;
        CRtEventThread m_Fired;
    } timer;
    int arg = 0;
    ASSERT_EQ(RT_OK,
              OnLoop([&] { return m_Reactor.ScheduleTimer(&timer, &arg, CRtTimeValue::s_tvZero, 1); }));
    EXPECT_EQ(RT_OK, timer.m_Fired.Wait());
    EXPECT_TRUE(::pthread_equal(m_LoopThread, timer.m_Thread));
    EXPECT_EQ(&arg, timer.m_pArg);
}

TEST_F(ReactorLoopTest, APostedBurstIsServedFiveEventsPerWakeUp) {
    // An always-writable handler marks every pass of the loop in the same record as the events.
    std::string trace;
    CSocketPair pair;
    CTestHandler marker(pair.m_Fd[0]);
    marker.m_OnOutput = [&](int) {
        // Repeated bars collapse into one, so idle passes between two groups of events do not
        // change the record.
        if (trace.empty() || trace.back() != '|') trace += '|';
        return 0;
    };
    ASSERT_EQ(RT_OK, OnLoop([&] { return m_Reactor.RegisterHandler(&marker, EH::WRITE_MASK); }));

    // Hold the loop inside an event so that the whole burst is queued before it is served.
    CRtEventThread gateEntered, gateOpen, lastRan;
    ASSERT_EQ(RT_OK, m_Reactor.PostEvent(new CTestEvent([&] {
        gateEntered.Signal();
        gateOpen.Wait();
        // Drops the bars written before the burst.
        trace.clear();
        return 0;
    })));
    // Once the gate event is running it has left the queue, so the pending count below is exactly
    // the 12 burst events.
    gateEntered.Wait();
    const int kBurst = 12;
    for (int i = 0; i < kBurst; ++i) {
        // i is captured by value because the loop has moved on by the time the event runs.
        ASSERT_EQ(RT_OK, m_Reactor.PostEvent(new CTestEvent([&, i] {
            trace += static_cast<char>('a' + i);
            if (i == kBurst - 1) lastRan.Signal();
            return 0;
        })));
    }
    EXPECT_EQ(static_cast<unsigned>(kBurst), m_Reactor.GetPendingEventsCount());
    gateOpen.Signal();
    lastRan.Wait();
    // Joining makes the trace complete and also ends the loop while marker and pair still exist.
    StopAndJoin();

    // Twelve letters and two bars make 14 characters. Starting at 'a' skips a leading bar, and the
    // length cuts off bars added after 'l'.
    EXPECT_EQ("abcde|fghij|kl", trace.substr(trace.find('a'), 14));
}

TEST_F(ReactorLoopTest, PostsFromManyThreadsRunOnceEachInEveryProducersOrder) {
    // A storm of wake-ups from several threads (run under ThreadSanitizer too).
    const int kProducers = 6;
    const int kEach = 2000;
    // Sized before any thread starts. The inner vectors need no lock because the events all append
    // from the loop's thread, which offThread checks.
    std::vector<std::vector<int>> seen(kProducers);
    std::atomic<int> ran{0};
    std::atomic<int> offThread{0};
    CRtEventThread allRan;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                m_Reactor.PostEvent(new CTestEvent([&, p, i] {
                    if (!::pthread_equal(m_LoopThread, ::pthread_self())) ++offThread;
                    seen[p].push_back(i);
                    // The increment gives each event its own number, so only the one that reaches
                    // 6 * 2000 = 12000 signals.
                    if (++ran == kProducers * kEach) allRan.Signal();
                    return 0;
                }));
            }
        });
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(RT_OK, allRan.Wait());
    StopAndJoin();

    EXPECT_EQ(0, offThread.load());
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(static_cast<size_t>(kEach), seen[p].size());
        // Finding i at position i shows that no event of this producer was lost, repeated or
        // overtaken.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(i, seen[p][i]);
    }
}

// The first handler swaps itself for the second while the loop is dispatching. The next select
// must use the changed table, or b would never be served.
TEST_F(ReactorLoopTest, AHandlerRegisteredInsideACallbackIsServed) {
    CSocketPair first, second;
    CTestHandler a(first.m_Fd[0]);
    CTestHandler b(second.m_Fd[0]);
    CRtEventThread bServed;
    a.m_OnInput = [&](int aFd) {
        ReadOneByte(aFd);
        EXPECT_EQ(RT_OK, m_Reactor.RegisterHandler(&b, EH::READ_MASK));
        // READ is the only bit a has, so its slot is cleared. It returns 0 afterwards and gets no
        // OnClose.
        EXPECT_EQ(RT_OK, m_Reactor.RemoveHandler(&a, EH::READ_MASK));
        return 0;
    };
    b.m_OnInput = [&](int aFd) {
        ReadOneByte(aFd);
        bServed.Signal();
        return 0;
    };
    ASSERT_EQ(RT_OK, OnLoop([&] { return m_Reactor.RegisterHandler(&a, EH::READ_MASK); }));
    // Written first, so b already has data waiting when a registers it.
    ASSERT_EQ(1, ::write(second.m_Fd[1], "y", 1));
    ASSERT_EQ(1, ::write(first.m_Fd[1], "x", 1));

    EXPECT_EQ(RT_OK, bServed.Wait());
    EXPECT_EQ(-1, OnLoop([&] { return static_cast<int>(m_Reactor.MaskOf(a)); }));
    EXPECT_EQ(EH::READ_MASK, OnLoop([&] { return static_cast<int>(m_Reactor.MaskOf(b)); }));
    EXPECT_EQ(1, a.m_nInput);
    EXPECT_EQ(0, a.m_nClose);
    // b lives on this stack frame while the loop runs on until TearDown, so it must leave the
    // table before the test returns.
    EXPECT_EQ(RT_OK, OnLoop([&] { return m_Reactor.RemoveHandler(&b, EH::ALL_EVENTS_MASK); }));
}

}  // namespace
