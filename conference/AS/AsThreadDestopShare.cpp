#include "AsThreadDestopShare.h"

#include <unistd.h>

#include "AsScreenDataMgr.h"
#include "RtDebug.h"

namespace {
typedef CRtMutexGuardT<CRtMutexThread> CGuard;
}

AsThreadDestopShare::AsThreadDestopShare() : m_cond(m_mutex), m_screenDataMgr(nullptr), m_ThreadState(PAUSE) {}

AsThreadDestopShare::~AsThreadDestopShare() {
    CGuard guard(m_mutex);
    SetStopFlag();
    m_cond.Signal();
}

void AsThreadDestopShare::SetState(ThreadState aState) {
    CGuard guard(m_mutex);
    m_ThreadState = aState;
    m_cond.Signal();
}

int AsThreadDestopShare::GetState() {
    CGuard guard(m_mutex);
    return m_ThreadState;
}

void AsThreadDestopShare::Start() { SetState(RUNNING); }
void AsThreadDestopShare::Pause() { SetState(PAUSE); }

void AsThreadDestopShare::Resume() {
    CGuard guard(m_mutex);
    m_cond.Signal();
}

void AsThreadDestopShare::Continue() {
    CGuard guard(m_mutex);
    RT_ASSERTE_RETURN_VOID(PAUSE == m_ThreadState);
    m_ThreadState = RUNNING;
    m_cond.Signal();
}

void AsThreadDestopShare::End() {
    {
        CGuard guard(m_mutex);
        m_ThreadState = ENDED;
    }
    Stop();
}

int AsThreadDestopShare::Stop(CRtTimeValue*) {
    {
        CGuard guard(m_mutex);
        SetStopFlag();
        m_cond.Signal();
    }
    return Join();
}

void AsThreadDestopShare::OnThreadInit() {
    m_Est.Reset2CurrentThreadId();
    SetStartFlag();
}

void AsThreadDestopShare::OnThreadRun() {
    while (!IsFlagStopped()) {
        {
            // The state is read and the cycle run under one hold of the mutex: once Pause or End has
            // returned, no further frame leaves.
            CGuard guard(m_mutex);
            // A predicate wait: a wake-up before the wait, or a spurious one, is never lost.
            while (m_ThreadState == PAUSE && !IsFlagStopped()) m_cond.Wait();
            if (m_ThreadState == ENDED || IsFlagStopped()) break;
            CustomProc();
        }
        // The pause between cycles is taken without the mutex: the lock is not fair, and a loop that
        // took it again at once could keep Pause, Continue and End waiting for good.
        ::usleep(CYCLE_MICROSECONDS);
    }
    RT_WARNING_TRACE_THIS("[AS]AsThreadDestopShare::OnThreadRun exit(0)");
}

// Runs with the mutex held.
void AsThreadDestopShare::CustomProc() {
    RT_ASSERTE_RETURN_VOID(NULL != m_screenDataMgr);
    IRecorderVideoSource* pRcrdVideoSource = m_screenDataMgr->GetVideoSrc();
    RT_ASSERTE_RETURN_VOID(NULL != pRcrdVideoSource);
    pRcrdVideoSource->GetData();
}
