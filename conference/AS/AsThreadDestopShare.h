// AsThreadDestopShare: the sharer thread: about every 30 ms it takes one frame from the frame source
// and sends it; it can be paused, continued and ended from the main worker thread.
#pragma once

#include "RtConditionVariable.h"
#include "RtEnsureSingleThread.h"
#include "RtMutex.h"
#include "RtThread.h"

class AsScreenDataMgr;

class AsThreadDestopShare : public CRtThread, public CRtStopFlag {
public:
    enum ThreadState { RUNNING = 0, PAUSE = 1, ENDED = 2 };
    enum { CYCLE_MICROSECONDS = 30000 };

    AsThreadDestopShare();

    void SetScreenDataMgr(AsScreenDataMgr* aMgr) { m_screenDataMgr = aMgr; }
    // The state changes under the thread's mutex; a paused thread waits until it is no longer paused.
    void Start();
    void Pause();
    void Resume();
    void Continue();
    // Ends the loop, wakes a paused thread and joins it.
    void End();
    int Stop(CRtTimeValue* aTimeout = nullptr) override;
    int GetState();

    void OnThreadInit() override;
    void OnThreadRun() override;

protected:
    ~AsThreadDestopShare() override;

private:
    void SetState(ThreadState aState);
    void CustomProc();

    CRtMutexThread m_mutex;
    CRtConditionVariableThread m_cond;
    AsScreenDataMgr* m_screenDataMgr;
    ThreadState m_ThreadState;
};
