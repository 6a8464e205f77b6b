// IDs: what the application asks of document sharing; IDsSink: the commands document sharing
// reports to the application.
#pragma once

class IDs {
public:
    // aCommand: a CDSCmdBase that stays the caller's.
    virtual int SendCommend(void* aCommand) = 0;
    virtual ~IDs() = default;
};

class IDsSink {
public:
    // aCommand (a CDSCmdBase) lives only during the call: the sink copies what it needs.
    virtual void OnCommend(void* aCommand) = 0;
    virtual ~IDsSink() = default;
};
