// Returns from main while a user thread is busy with a singleton and timers are scheduled on every
// thread; the exit must stop the threads before the singletons go. With "indirect" the main loop
// runs on its own native thread. Exit code 0 and no sanitizer report mean a clean exit.
#include <string.h>

#include <functional>
#include <vector>

#include "RtConditionVariable.h"
#include "RtEvent.h"
#include "RtReactor.h"
#include "RtSingleton.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTimerQueue.h"
#include "TestEvents.h"

namespace {

using rttest::CCallEvent;

class CBusyService {
public:
    void Touch() {
        m_Work.push_back(static_cast<int>(m_Work.size()));
        if (m_Work.size() > 64) m_Work.clear();
    }

private:
    std::vector<int> m_Work;
};

class CIdleTimer : public IRtTimerHandler {
public:
    void OnTimeout(CRtTimeValue const&, void*) override {}
};

CIdleTimer g_Timers[3];
CRtEventThread g_Busy;

// Reposts itself for ever; the queue refuses it once its thread is stopped. Keeps the service
// pointer as callers do, so any use after the singletons are gone is caught.
class CBusyEvent : public IRtEvent {
public:
    CBusyEvent(IRtEventQueue* aQueue, CBusyService* aService) : m_pQueue(aQueue), m_pService(aService) {}
    int OnEventFire() override {
        m_pService->Touch();
        if (++s_nRuns == 100) g_Busy.Signal();
        m_pQueue->PostEvent(new CBusyEvent(m_pQueue, m_pService));
        return 0;
    }

private:
    IRtEventQueue* m_pQueue;
    CBusyService* m_pService;
    static int s_nRuns;
};

int CBusyEvent::s_nRuns = 0;

void ScheduleOn(IRtEventQueue* aQueue, IRtTimerQueue* aTimers, IRtTimerHandler* aTimer) {
    aQueue->PostEvent(
        new CCallEvent([=] { aTimers->ScheduleTimer(aTimer, nullptr, CRtTimeValue(60, 0), 0); }));
}

}  // namespace

int main(int argc, char** argv) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    if (!pManager) return 2;
    CRtThread* pMain = pManager->GetThread(CRtThreadManager::TT_MAIN);
    pMain->GetTimerQueue()->ScheduleTimer(&g_Timers[0], nullptr, CRtTimeValue(60, 0), 0);
    if (argc > 1 && strcmp(argv[1], "indirect") == 0 && pMain->CreateIndirection(0, 1) != 0) return 3;

    CRtThread* pNetwork = pManager->GetThread(CRtThreadManager::TT_NETWORK);
    ScheduleOn(pNetwork->GetEventQueue(), pNetwork->GetTimerQueue(), &g_Timers[1]);

    CRtThread* pUser = nullptr;
    if (pManager->CreateUserTaskThread(pUser, CRtThreadManager::TF_JOINABLE, 1) != 0) return 4;
    ScheduleOn(pUser->GetEventQueue(), pUser->GetTimerQueue(), &g_Timers[2]);
    pUser->GetEventQueue()->PostEvent(
        new CBusyEvent(pUser->GetEventQueue(), CRtSingletonT<CBusyService>::Instance()));
    g_Busy.Wait();
    return 0;
}
