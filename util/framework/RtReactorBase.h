// CRtReactorBase: the handler table, event queue and timer queue shared by reactors of any kind.
#pragma once

#include <sys/select.h>

#include "RtEnsureSingleThread.h"
#include "RtEventHandlerRepository.h"
#include "RtEventQueue.h"
#include "RtReactor.h"

class CRtTimerQueueOrderedList;

class CRtReactorBase : public IRtReactor, public CRtStopFlag, public CRtEventQueueUsingMutex {
public:
    CRtReactorBase();
    ~CRtReactorBase() override;

    // IRtEventQueue
    int PostEvent(IRtEvent* aEvent, EPriority aPriority = EPRIORITY_NORMAL) override;
    int SendEvent(IRtEvent* aEvent) override;
    unsigned GetPendingEventsCount() override;

    // IRtTimerQueue
    int ScheduleTimer(IRtTimerHandler* aEh, void* aArg, CRtTimeValue const& aInterval,
                      unsigned aCount) override;
    int CancelTimer(IRtTimerHandler* aEh) override;

    // IRtReactor
    int Open() override;
    int RegisterHandler(IRtEventHandler* aEh, IRtEventHandler::MASK aMask) override;
    int RemoveHandler(IRtEventHandler* aEh, IRtEventHandler::MASK aMask) override;
    int Close() override;

    virtual int OnHandleRemoved(int aFd) = 0;
    // Called before a handler takes an empty slot; a failure refuses the registration.
    virtual int OnHandleRegister(int aFd, IRtEventHandler::MASK aMask, IRtEventHandler* aEh) = 0;

    // Serves aFd (-1: the posted events) for aMask; aFromNotify is non-zero for a notify record.
    int ProcessHandleEvent(int aFd, IRtEventHandler::MASK aMask, int aReason, int aFromNotify,
                           int aDropConnect = 0);
    int ProcessTimerTick();

protected:
    int ProcessPostedEvents();
    int RemoveHandleWithoutFinding_i(int aFd, CRtEventHandlerRepository::CElement const& aEle,
                                     IRtEventHandler::MASK aMask);

    CRtTimerQueueOrderedList* m_pTimerQueue;
    CRtEnsureSingleThread m_Est;
    CRtEventHandlerRepository m_EhRepository;
};
