// CRtReactorSelect: the network thread's select loop over every registered socket, timer and posted event.
#pragma once

#include "RtReactorBase.h"
#include "RtReactorNotifyPipe.h"

class CRtReactorSelect : public CRtReactorBase {
public:
    CRtReactorSelect();
    ~CRtReactorSelect() override;

    // IRtReactor
    int Open() override;
    int NotifyHandler(IRtEventHandler* aEh, IRtEventHandler::MASK aMask) override;
    int RunEventLoop() override;
    // Any thread: the loop returns at its next pass.
    int StopEventLoop() override;
    int Close() override;

    int OnHandleRemoved(int aFd) override;
    // select cannot watch descriptors of FD_SETSIZE and above: those are refused.
    int OnHandleRegister(int aFd, IRtEventHandler::MASK aMask, IRtEventHandler* aEh) override;

private:
    void DispatchReadySets(int aMaxFd, fd_set const& aFsRead, fd_set const& aFsWrite);

    CRtReactorNotifyPipe m_Notify;
};
