// CRtSignalStop: a process-wide event that, run on the network thread, stops the main worker thread.
#pragma once

#include <atomic>

#include "RtEvent.h"

class CRtThread;

class CRtSignalStop : public IRtEvent {
public:
    static CRtSignalStop* Instance() { return &s_SignalStop; }

    // Posts the event to the network thread once; later calls do nothing and return 0.
    int Launch(int aSig);

    int OnEventFire() override;
    // A static object: never deleted.
    void OnDestorySelf() override {}

private:
    CRtSignalStop() = default;

    std::atomic<CRtThread*> m_pThreadNetwork{nullptr};

    static CRtSignalStop s_SignalStop;
};
