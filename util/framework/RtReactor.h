// IRtEventHandler and IRtReactor: socket handlers and the network thread's select loop, which is
// also that thread's event queue and timer queue.
#pragma once

#include "RtEvent.h"
#include "RtTimerQueue.h"

class IRtEventHandler {
public:
    typedef long MASK;
    enum {
        NULL_MASK = 0,
        ACCEPT_MASK = 0x1,
        CONNECT_MASK = 0x2,
        READ_MASK = 0x4,
        WRITE_MASK = 0x8,
        EXCEPT_MASK = 0x10,
        TIMER_MASK = 0x20,
        ALL_EVENTS_MASK = 0x3F,
        CALL_ONCLOSE_MASK = 0x40,
        CLOSE_MASK = 0x80,
        EVENTQUEUE_MASK = 0x100
    };

    virtual int GetHandle() const { return -1; }
    // 0 and -2 (would block) keep the handler; any other result removes it.
    virtual int OnInput(int aFd) {
        (void)aFd;
        return -1;
    }
    virtual int OnOutput(int aFd) {
        (void)aFd;
        return -1;
    }
    virtual int OnException(int aFd) {
        (void)aFd;
        return -1;
    }
    virtual int OnClose(int aFd, MASK aMask) {
        (void)aFd;
        (void)aMask;
        return -1;
    }

protected:
    virtual ~IRtEventHandler() = default;
};

class IRtReactor : public IRtEventQueue, public IRtTimerQueue {
public:
    virtual ~IRtReactor() = default;
    virtual int Open() = 0;
    virtual int RegisterHandler(IRtEventHandler* aEh, IRtEventHandler::MASK aMask) = 0;
    virtual int RemoveHandler(IRtEventHandler* aEh, IRtEventHandler::MASK aMask) = 0;
    virtual int NotifyHandler(IRtEventHandler* aEh, IRtEventHandler::MASK aMask) = 0;
    virtual int RunEventLoop() = 0;
    virtual int StopEventLoop() = 0;
    virtual int Close() = 0;
};
