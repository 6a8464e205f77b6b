/*
 * Exercises the event queues: posting, sending, popping, stopping and discarding. Test events
 * write "fire" and "destroy" lines into a journal, and the tests compare those lines and the
 * return codes with what they expect. Where a second thread must serve the queue, an owner thread
 * claims it, pops small batches and processes them until a quit event runs, while the test thread
 * posts or sends and waits. Events hold a reference to the journal, so it has to be declared
 * before the queue and the owner thread and die after them.
 */
#include "RtEventQueue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What happened to the events of a test, in order, from whichever thread.
class CJournal {
public:
    // Notifies while the mutex is still held, so a thread in WaitForCount cannot return, and
    // perhaps destroy the journal, before notify_all is done.
    void Add(std::string aLine) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(std::move(aLine));
        m_Changed.notify_all();
    }
    // Returns a copy, so the caller can walk through the lines while other threads go on adding.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    // The count is tested under the lock before the first wait, so lines added earlier are not
    // missed. There is no time limit: if the lines never come, the test hangs instead of failing.
    void WaitForCount(size_t aCount) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Lines.size() >= aCount; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Lines;
};

// Journals running and destruction separately, so that an event discarded unrun shows as "destroy
// s" alone. It must be created with new, because OnDestorySelf deletes it.
class CTestEvent : public IRtEvent {
public:
    CTestEvent(CJournal& aJournal, std::string aName, int aResult = RT_OK, pthread_t* aFireThread = nullptr)
        : m_Journal(aJournal), m_Name(std::move(aName)), m_Result(aResult), m_pFireThread(aFireThread) {}
    int OnEventFire() override {
        // The caller's variable has to stay alive until the event has run.
        if (m_pFireThread) *m_pFireThread = ::pthread_self();
        m_Journal.Add("fire " + m_Name);
        return m_Result;
    }
    void OnDestorySelf() override {
        // The journal line comes first because m_Name is gone after the delete.
        m_Journal.Add("destroy " + m_Name);
        delete this;
    }

private:
    CJournal& m_Journal;
    std::string m_Name;
    int m_Result;
    pthread_t* m_pFireThread;
};

// Ends the owner loop below when it runs.
class CQuitEvent : public IRtEvent {
public:
    explicit CQuitEvent(bool& aQuit) : m_bQuit(aQuit) {}
    int OnEventFire() override {
        // Runs on the thread that also reads the flag in the loop, so a plain bool needs no lock.
        m_bQuit = true;
        return RT_OK;
    }

private:
    bool& m_bQuit;
};

// A task-like loop on its own thread that owns the queue while it runs.
class COwnerThread {
public:
    // Returns only after the new thread has claimed the queue, so the caller can send right away
    // and be treated as a foreign thread.
    explicit COwnerThread(CRtEventQueueUsingConditionVariable& aQueue) : m_Queue(aQueue) {
        std::promise<void> started;
        m_Thread = std::thread([this, &started] {
            // Has to precede the signal. Until then the queue belongs to the thread that built it,
            // and a send from there would run on the spot instead of crossing threads.
            m_Queue.Reset2CurrentThreadId();
            started.set_value();
            Run();
        });
        started.get_future().wait();
    }
    // The quit event travels through the queue like the others, so events posted earlier run
    // first. The queue must still accept posts here: after SetStopped the quit event would be
    // refused, the loop would keep waiting and the join would never return.
    ~COwnerThread() {
        m_Queue.PostEvent(new CQuitEvent(m_bQuit));
        m_Thread.join();
    }
    pthread_t Id() { return m_Queue.GetOwnerThreadId(); }

private:
    void Run() {
        // The flag is looked at between batches, so events popped together with the quit event, at
        // most 5 in a batch, are still processed. A wake-up that brings no events just leads back
        // to the wait.
        while (!m_bQuit) {
            std::list<IRtEvent*> events;
            m_Queue.PopOrWaitPendingEvents(events, nullptr, 5);
            CRtEventQueueBase::ProcessEvents(events);
        }
    }

    CRtEventQueueUsingConditionVariable& m_Queue;
    // Touched by the owner thread alone once that thread is running. The quit event gets a
    // reference to it, so it must live until the join.
    bool m_bQuit = false;
    std::thread m_Thread;
};

// Reports every post, so a test can await a sender's post instead of sleeping.
class CWatchedQueue : public CRtEventQueueUsingConditionVariable {
public:
    explicit CWatchedQueue(CJournal& aJournal) : m_Journal(aJournal) {}
    // The line is added after the base class has queued the event, so a test woken by it knows the
    // event is already pending. Refused posts are counted too. SendEvent also comes through here,
    // which lets a test count the posts behind a send.
    int PostEvent(IRtEvent* aEvent, EPriority aPriority = EPRIORITY_NORMAL) override {
        int rv = CRtEventQueueUsingConditionVariable::PostEvent(aEvent, aPriority);
        m_Journal.Add("post");
        return rv;
    }

private:
    CJournal& m_Journal;
};

template <class Queue>
std::unique_ptr<CRtEventQueueBase> MakeQueue() {
    return std::make_unique<Queue>();
}

// The tests that loop over this table use one thread only and expect the same behaviour from all
// three queues.
std::vector<std::function<std::unique_ptr<CRtEventQueueBase>()>> const kAllQueues = {
    MakeQueue<CRtEventQueueBase>, MakeQueue<CRtEventQueueUsingMutex>,
    MakeQueue<CRtEventQueueUsingConditionVariable>};

}  // namespace

TEST(RtEventQueue, PostedEventsRunInOrderEachFollowedByItsDestruction) {
    CJournal journal;
    CRtEventQueueUsingConditionVariable queue;
    // No thread serves the queue yet, so the count of 3 below cannot shrink before it is checked.
    for (char const* name : {"a", "b", "c"}) ASSERT_EQ(RT_OK, queue.PostEvent(new CTestEvent(journal, name)));
    EXPECT_EQ(3u, queue.GetPendingEventsCount());
    {
        COwnerThread owner(queue);
        // Each event leaves two lines, so three events make 6. The end of the block then joins the
        // owner.
        journal.WaitForCount(6);
    }
    EXPECT_EQ((std::vector<std::string>{"fire a", "destroy a", "fire b", "destroy b", "fire c", "destroy c"}),
              journal.Lines());
}

TEST(RtEventQueue, ManyProducersKeepTheirOwnOrder) {
    constexpr int kProducers = 4;
    constexpr int kEach = 500;
    CJournal journal;
    CRtEventQueueUsingConditionVariable queue;
    COwnerThread owner(queue);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                std::string name = std::to_string(p) + ":" + std::to_string(i);
                ASSERT_EQ(RT_OK, queue.PostEvent(new CTestEvent(journal, name)));
            }
        });
    }
    for (auto& t : producers) t.join();
    // One "fire" and one "destroy" line per event: 2 * 4 * 500 = 4000 lines.
    journal.WaitForCount(2 * kProducers * kEach);
    // next[p] is the number expected from producer p. Events of different producers may interleave
    // freely, but within one producer the numbers must rise without gaps.
    std::vector<int> next(kProducers, 0);
    for (auto const& line : journal.Lines()) {
        if (line.rfind("fire ", 0) != 0) continue;
        // For "fire 2:17" the text from position 5 is "2:17", and stoi stops at the colon, giving
        // producer 2.
        int p = std::stoi(line.substr(5));
        EXPECT_EQ(std::to_string(p) + ":" + std::to_string(next[p]), line.substr(5));
        ++next[p];
    }
    // Every producer must end at 500, which also catches events lost at the tail.
    EXPECT_EQ(std::vector<int>(kProducers, kEach), next);
}

TEST(RtEventQueue, SendOnTheOwnerThreadRunsAtOnceAndReturnsTheResult) {
    for (auto const& make : kAllQueues) {
        CJournal journal;
        auto queue = make();
        // The thread that made the queue is its owner, so no loop is needed to serve the send.
        EXPECT_EQ(42, queue->SendEvent(new CTestEvent(journal, "s", 42)));
        EXPECT_EQ((std::vector<std::string>{"fire s", "destroy s"}), journal.Lines());
        EXPECT_EQ(0u, queue->GetPendingEventsCount());
    }
}

TEST(RtEventQueue, SendFromAnotherThreadWaitsForTheOwnerAndTheOwnerDeletesTheSync) {
    CJournal journal;
    // Kept apart from the event journal, so that posts can be counted without the fire and destroy
    // lines.
    CJournal posts;
    CWatchedQueue queue(posts);
    COwnerThread owner(queue);
    pthread_t fireThread{};
    EXPECT_EQ(7, queue.SendEvent(new CTestEvent(journal, "s", 7, &fireThread)));
    // Back in the sender, the event has already run and been destroyed on the owner thread.
    EXPECT_EQ((std::vector<std::string>{"fire s", "destroy s"}), journal.Lines());
    EXPECT_TRUE(::pthread_equal(owner.Id(), fireThread));
    // The sync went out once and came back once, to be deleted by the owner (LeakSanitizer
    // reports it otherwise).
    EXPECT_EQ(2u, posts.Lines().size());
}

TEST(RtEventQueue, SendersFromManyThreadsEachGetTheirOwnResult) {
    CJournal journal;
    CRtEventQueueUsingConditionVariable queue;
    COwnerThread owner(queue);
    std::vector<std::thread> senders;
    for (int s = 0; s < 8; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < 50; ++i) {
                // With i below 50 the values of different senders never overlap: s = 3, i = 7
                // gives 307. A result handed to the wrong sender would therefore show up.
                ASSERT_EQ(s * 100 + i, queue.SendEvent(new CTestEvent(journal, "x", s * 100 + i)));
            }
        });
    }
    for (auto& t : senders) t.join();
}

TEST(RtEventQueue, StoppedQueueRefusesPostsAndSendsAndDestroysTheEvent) {
    for (auto const& make : kAllQueues) {
        CJournal journal;
        auto queue = make();
        queue->SetStopped();
        EXPECT_TRUE(queue->IsStopped());
        // A refused event is destroyed by the queue, so the caller must not delete or reuse it
        // after the error.
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, queue->PostEvent(new CTestEvent(journal, "p")));
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, queue->SendEvent(new CTestEvent(journal, "s")));
        EXPECT_EQ((std::vector<std::string>{"destroy p", "destroy s"}), journal.Lines());
        EXPECT_EQ(0u, queue->GetPendingEventsCount());
    }
}

TEST(RtEventQueue, SendFromAnotherThreadToAStoppedQueueIsRefused) {
    CJournal journal;
    CRtEventQueueUsingConditionVariable queue;
    queue.SetStopped();
    int rv = 0;
    // Takes the path of a foreign sender, which would otherwise wait for an owner. The join makes
    // rv and the journal readable here without a lock.
    std::thread([&] { rv = queue.SendEvent(new CTestEvent(journal, "s")); }).join();
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, rv);
    EXPECT_EQ((std::vector<std::string>{"destroy s"}), journal.Lines());
}

TEST(RtEventQueue, NullEventIsRefused) {
    for (auto const& make : kAllQueues) {
        auto queue = make();
        EXPECT_EQ(RT_ERROR_INVALID_ARG, queue->PostEvent(nullptr));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, queue->SendEvent(nullptr));
        EXPECT_EQ(0u, queue->GetPendingEventsCount());
    }
    EXPECT_EQ(RT_ERROR_INVALID_ARG, CRtEventQueueBase::ProcessOneEvent(nullptr));
}

// The owner discards a sent event unrun (queue closing, thread ending, queue deleted): the sender
// is released with 10002 and never touches the sync or the queue afterwards.
TEST(RtEventQueue, SenderIsReleasedWhenTheOwnerDiscardsTheSentEvent) {
    using Discard = std::function<void(std::unique_ptr<CWatchedQueue>&)>;
    // Three ways to discard: emptying a queue that is still open, emptying one that was stopped
    // first, and deleting the queue itself.
    std::vector<Discard> const discards = {
        [](std::unique_ptr<CWatchedQueue>& q) { q->DestoryPendingEvents(); },
        [](std::unique_ptr<CWatchedQueue>& q) {
            q->SetStopped();
            q->DestoryPendingEvents();
        },
        [](std::unique_ptr<CWatchedQueue>& q) { q.reset(); },
    };
    for (auto const& discard : discards) {
        CJournal journal;
        CJournal posts;
        auto queue = std::make_unique<CWatchedQueue>(posts);
        int rv = 0;
        // The sender gets the raw pointer, fetched on this thread, because the discard may reset
        // the unique_ptr while the sender is still waiting.
        std::thread sender(
            [&, pQueue = queue.get()] { rv = pQueue->SendEvent(new CTestEvent(journal, "s")); });
        // Discarding earlier could find the queue still empty and leave the sender waiting, or
        // delete the queue under its post.
        posts.WaitForCount(1);
        discard(queue);
        sender.join();
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, rv);
        EXPECT_EQ((std::vector<std::string>{"destroy s"}), journal.Lines());
        // After the reset there is no queue left to ask. In the other cases a single post shows
        // that the sync was not sent back to the owner.
        if (queue) {
            EXPECT_EQ(0u, queue->GetPendingEventsCount());
            EXPECT_EQ(1u, posts.Lines().size());
        }
    }
}

TEST(RtEventQueue, PopPendingEventsMovesAtMostTheMaximumInOrder) {
    struct Case {
        unsigned queued, max, moved, remain;
    };
    // With 7 queued and a maximum of 5, 5 move and 2 stay. The others cover a maximum equal to the
    // count, one far above it, and a single event.
    for (Case c : {Case{7, 5, 5, 2}, Case{7, 7, 7, 0}, Case{7, 100, 7, 0}, Case{1, 1, 1, 0}}) {
        CJournal journal;
        CRtEventQueueBase queue;
        std::vector<IRtEvent*> posted;
        for (unsigned i = 0; i < c.queued; ++i) {
            posted.push_back(new CTestEvent(journal, std::to_string(i)));
            queue.PostEvent(posted.back());
        }
        // The list starts with an entry to show that popping appends and leaves earlier entries in
        // place.
        IRtEvent* pKept = new CTestEvent(journal, "kept");
        std::list<IRtEvent*> events{pKept};
        unsigned remain = 99;
        ASSERT_EQ(RT_OK, queue.PopPendingEvents(events, c.max, &remain));
        EXPECT_EQ(c.remain, remain);
        EXPECT_EQ(c.remain, queue.GetPendingEventsCount());
        std::list<IRtEvent*> expected{pKept};
        expected.insert(expected.end(), posted.begin(), posted.begin() + c.moved);
        EXPECT_EQ(expected, events);
        // Frees the popped events. Those still queued are destroyed with the queue, which goes
        // before the journal.
        CRtEventQueueBase::ProcessEvents(events);
    }
}

TEST(RtEventQueue, PopFromAnEmptyQueueIsNotFound) {
    CRtEventQueueUsingMutex queue;
    std::list<IRtEvent*> events;
    unsigned remain = 99;
    EXPECT_EQ(RT_ERROR_NOT_FOUND, queue.PopPendingEvents(events));
    EXPECT_EQ(RT_ERROR_NOT_FOUND, queue.PopPendingEventsWithoutWait(events, 5, &remain));
    IRtEvent* pEvent = nullptr;
    EXPECT_EQ(RT_ERROR_NOT_FOUND, queue.PopOnePendingEvent(pEvent, &remain));
    // A pop that finds nothing leaves the remaining count untouched, so callers must check the
    // return code before using it.
    EXPECT_EQ(99u, remain);
    EXPECT_TRUE(events.empty());
}

TEST(RtEventQueue, PopOnePendingEventTakesTheHead) {
    CJournal journal;
    CRtEventQueueUsingMutex queue;
    IRtEvent* pFirst = new CTestEvent(journal, "1");
    queue.PostEvent(pFirst);
    queue.PostEvent(new CTestEvent(journal, "2"));
    IRtEvent* pEvent = nullptr;
    unsigned remain = 99;
    ASSERT_EQ(RT_OK, queue.PopOnePendingEvent(pEvent, &remain));
    EXPECT_EQ(pFirst, pEvent);
    EXPECT_EQ(1u, remain);
    CRtEventQueueBase::ProcessOneEvent(pEvent);
}

TEST(RtEventQueue, MutexQueueReportsTheSizeBeforeEachPost) {
    CJournal journal;
    CRtEventQueueUsingMutex queue;
    for (unsigned i = 0; i < 3; ++i) {
        unsigned oldSize = 99;
        ASSERT_EQ(RT_OK, queue.PostEventWithOldSize(new CTestEvent(journal, "e"),
                                                    IRtEventQueue::EPRIORITY_NORMAL, &oldSize));
        // The size is taken before the event is added, so the three posts report 0, 1 and 2.
        EXPECT_EQ(i, oldSize);
    }
}

TEST(RtEventQueue, DestroyingPendingEventsRunsNoneAndEmptiesTheQueue) {
    for (auto const& make : kAllQueues) {
        CJournal journal;
        auto queue = make();
        queue->PostEvent(new CTestEvent(journal, "1"));
        queue->PostEvent(new CTestEvent(journal, "2"));
        queue->DestoryPendingEvents();
        EXPECT_EQ(0u, queue->GetPendingEventsCount());
        // The emptied queue still takes events, and this one is destroyed by the queue's own
        // destructor.
        queue->PostEvent(new CTestEvent(journal, "3"));
        queue.reset();
        EXPECT_EQ((std::vector<std::string>{"destroy 1", "destroy 2", "destroy 3"}), journal.Lines());
    }
}

TEST(RtEventQueue, PopOrWaitTimesOutWithNotFound) {
    CRtEventQueueUsingConditionVariable queue;
    std::list<IRtEvent*> events;
    CRtTimeValue wait(0, 10000);
    EXPECT_EQ(RT_ERROR_NOT_FOUND, queue.PopOrWaitPendingEvents(events, &wait, 5));
    EXPECT_TRUE(events.empty());
}

TEST(RtEventQueue, PopOrWaitWakesForAPostFromAnotherThread) {
    CJournal journal;
    CRtEventQueueUsingConditionVariable queue;
    std::list<IRtEvent*> events;
    std::thread poster;
    // Spurious wake-ups return empty-handed; the loop of a task thread simply waits again.
    for (bool first = true; events.empty(); first = false) {
        // Started on the first pass only. The list is empty at first, so the loop runs at least
        // once and the join below has a thread to wait for.
        if (first) poster = std::thread([&] { queue.PostEvent(new CTestEvent(journal, "w")); });
        queue.PopOrWaitPendingEvents(events, nullptr, 5);
    }
    poster.join();
    ASSERT_EQ(1u, events.size());
    CRtEventQueueBase::ProcessEvents(events);
    EXPECT_EQ((std::vector<std::string>{"fire w", "destroy w"}), journal.Lines());
}
