// CRtThreadReactor: a thread whose loop and queues are those of the reactor it owns (the network thread).
#pragma once

#include "RtThread.h"

class CRtThreadReactor : public CRtThread {
public:
    CRtThreadReactor();

    // Takes ownership of aReactor.
    int Init(IRtReactor* aReactor);

    int Create(int aType, CRtThreadManager::TFlag aFlag = CRtThreadManager::TF_JOINABLE) override;
    int Stop(CRtTimeValue* aTimeout = nullptr) override;
    // Opens the reactor on the new thread.
    void OnThreadInit() override;
    void OnThreadRun() override;
    IRtReactor* GetReactor() override;
    IRtEventQueue* GetEventQueue() override;
    IRtTimerQueue* GetTimerQueue() override;

protected:
    ~CRtThreadReactor() override;

private:
    IRtReactor* m_pReactor;
};
