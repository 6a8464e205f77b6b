/*
 * Runs one thread's select loop on top of the base reactor. Open brings up the base first and the
 * notify pipe second, and the start flag is set only when both succeed. Each pass of the loop
 * expires timers, waits in select for descriptors taken from the handler repository, then hands
 * the ready ones to ProcessHandleEvent. Other threads reach a blocked loop through the notify
 * pipe, which makes one watched descriptor readable.
 */
#include "RtReactorSelect.h"

#include <errno.h>
#include <sys/select.h>

#include "RtDebug.h"
#include "RtTimerQueueOrderedList.h"

CRtReactorSelect::CRtReactorSelect() {}

CRtReactorSelect::~CRtReactorSelect() {}

int CRtReactorSelect::Open() {
    int rv = CRtReactorBase::Open();
    if (RT_SUCCEEDED(rv)) rv = m_Notify.Open(this);
    if (RT_FAILED(rv)) {
        // Reached when either step fails, so Close also has to cope with a notify pipe that was
        // not opened.
        Close();
        RT_ERROR_TRACE_THIS("CRtReactorSelect::Open, failed! rv=" << rv);
        return rv;
    }
    SetStartFlag();
    RT_INFO_TRACE_THIS("CRtReactorSelect::Open()");
    return RT_OK;
}

int CRtReactorSelect::NotifyHandler(IRtEventHandler* aEh, IRtEventHandler::MASK aMask) {
    return m_Notify.Notify(aEh, aMask);
}

int CRtReactorSelect::RunEventLoop() {
    RT_INFO_TRACE_THIS("CRtReactorSelect::RunEventLoop");
    m_Est.EnsureSingleThread();
    while (!IsFlagStopped()) {
        // s_tvMax stands for no deadline: if it is still there after the timer check, select gets
        // a null timeout and blocks until a descriptor is ready.
        CRtTimeValue tvWait = CRtTimeValue::s_tvMax;
        if (m_pTimerQueue) m_pTimerQueue->CheckExpire(&tvWait);

        // select overwrites its sets with the ready descriptors, so they are rebuilt on each pass.
        fd_set fsRead, fsWrite, fsException;
        FD_ZERO(&fsRead);
        FD_ZERO(&fsWrite);
        FD_ZERO(&fsException);
        int nMaxFd = m_EhRepository.FillFdSets(fsRead, fsWrite, fsException);

        timeval tvSelect = {tvWait.GetSec(), tvWait.GetUsec()};
        timeval* pTimeout = tvWait == CRtTimeValue::s_tvMax ? nullptr : &tvSelect;
        int nSelect = ::select(nMaxFd + 1, &fsRead, &fsWrite, &fsException, pTimeout);
        // Nothing is ready, only the timer deadline has passed; the next pass runs CheckExpire.
        if (nSelect == 0) continue;
        if (nSelect == -1) {
            if (errno == EINTR) continue;
            RT_ERROR_TRACE_THIS(
                "CRtReactorSelect::RunEventLoop, select() failed! nMaxFd=" << nMaxFd << " err=" << errno);
            return RT_ERROR_FAILURE;
        }
        DispatchReadySets(nMaxFd, fsRead, fsWrite);
    }
    return RT_OK;
}

// Reads are served before writes. The repository is asked again right before each dispatch,
// because a handler called earlier in the same pass may have removed that descriptor.
void CRtReactorSelect::DispatchReadySets(int aMaxFd, fd_set const& aFsRead, fd_set const& aFsWrite) {
    const long kReadBits =
        IRtEventHandler::ACCEPT_MASK | IRtEventHandler::CONNECT_MASK | IRtEventHandler::READ_MASK;
    const long kWriteBits = IRtEventHandler::CONNECT_MASK | IRtEventHandler::WRITE_MASK;
    CRtEventHandlerRepository::CElement ele;
    for (int fd = 0; fd <= aMaxFd; ++fd) {
        if (FD_ISSET(fd, &aFsRead) && RT_SUCCEEDED(m_EhRepository.Find(fd, ele))) {
            ProcessHandleEvent(fd, kReadBits, 0, 0);
        }
    }
    for (int fd = 0; fd <= aMaxFd; ++fd) {
        if (FD_ISSET(fd, &aFsWrite) && RT_SUCCEEDED(m_EhRepository.Find(fd, ele))) {
            ProcessHandleEvent(fd, kWriteBits, 0, 0);
        }
    }
}

int CRtReactorSelect::StopEventLoop() {
    // The flag goes first: a loop woken by the pipe then finds it set and leaves instead of
    // blocking again.
    SetStopFlag();
    m_Notify.NotifyStop();
    return RT_OK;
}

int CRtReactorSelect::Close() {
    m_Notify.Close();
    return CRtReactorBase::Close();
}

int CRtReactorSelect::OnHandleRemoved(int aFd) {
    (void)aFd;
    return RT_OK;
}

int CRtReactorSelect::OnHandleRegister(int aFd, IRtEventHandler::MASK aMask, IRtEventHandler* aEh) {
    // FD_SET on such a descriptor would write past the end of fd_set. With an FD_SETSIZE of 1024,
    // 1023 is the highest one accepted.
    if (aFd >= FD_SETSIZE) {
        RT_ERROR_TRACE("CRtReactorSelect::OnHandleRegister, fd beyond select's limit. aFd="
                       << aFd << " aMask=" << aMask << " aEh=" << (void const*)aEh
                       << " FD_SETSIZE=" << FD_SETSIZE);
        return RT_ERROR_INVALID_ARG;
    }
    return RT_OK;
}
