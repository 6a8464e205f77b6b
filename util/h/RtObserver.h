// IRtObserver: a callback told of a topic ("DnsManager", "TimerQueue", "RUDP") with a topic's data.
#pragma once

class IRtObserver {
public:
    virtual void OnObserve(char const* aTopic, void* aData) = 0;

protected:
    virtual ~IRtObserver() = default;
};
