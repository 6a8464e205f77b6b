// CRtReactorNotifyPipe: the reactor's wake-up channel; other threads write 8-byte records that the loop
// reads.
#pragma once

#include "RtMutex.h"
#include "RtPipe.h"
#include "RtReactor.h"

class CRtReactorBase;

class CRtReactorNotifyPipe : public IRtEventHandler {
public:
    CRtReactorNotifyPipe();
    ~CRtReactorNotifyPipe() override;

    int Open(CRtReactorBase* aReactor);
    int Close();

    // Any thread: asks the loop to serve aEh with aMask (null handler: descriptor -1).
    int Notify(IRtEventHandler* aEh, IRtEventHandler::MASK aMask);
    // Any thread: a record that only wakes the loop.
    int NotifyStop();

    int GetHandle() const override { return m_Pipe.GetReadHandle(); }
    int OnInput(int aFd) override;

private:
    int WriteRecord(int aFd, IRtEventHandler::MASK aMask);

    CRtPipe m_Pipe;
    CRtReactorBase* m_pReactor;
    // Writers on other threads must not use the write end while the loop's thread closes it.
    CRtMutexThread m_WriteMutex;
};
