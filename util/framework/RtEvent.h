// IRtEvent: a unit of work for a thread's queue; IRtEventQueue: the queue that runs it on its thread.
#pragma once

class IRtEvent {
public:
    // Runs once on the owner thread of the queue.
    virtual int OnEventFire() = 0;
    // Called exactly once after firing, or instead of it when the event is refused or discarded.
    virtual void OnDestorySelf() { delete this; }

protected:
    virtual ~IRtEvent() = default;
};

class IRtEventQueue {
public:
    enum EPriority { EPRIORITY_HIGH = 0, EPRIORITY_NORMAL = 1, EPRIORITY_LOW = 2 };

    // The queue owns the event from the call on, whatever the result.
    virtual int PostEvent(IRtEvent* aEvent, EPriority aPriority = EPRIORITY_NORMAL) = 0;
    // Runs the event on the owner thread and returns its result; blocks a caller on another thread.
    virtual int SendEvent(IRtEvent* aEvent) = 0;
    virtual unsigned GetPendingEventsCount() = 0;

protected:
    virtual ~IRtEventQueue() = default;
};
