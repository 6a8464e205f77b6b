/*
 * Wakes the reactor's loop from any thread by sending fixed 8-byte records through a socket pair.
 * The read end is registered with the reactor like any other handler, so OnInput runs on the
 * loop's thread, reads one record and passes its descriptor and mask to ProcessHandleEvent.
 * m_WriteMutex covers opening, closing and sending, because senders can be on other threads.
 * Before Open and after Close, writes answer RT_ERROR_NOT_INITIALIZED.
 */
#include "RtReactorNotifyPipe.h"

#include <errno.h>
#include <stdint.h>
#include <sys/socket.h>

#include "RtDebug.h"
#include "RtReactorBase.h"

namespace {

// One wake-up, written and read whole: the handler's descriptor (-1 for none) and the mask.
struct CNotifyRecord {
    int32_t m_Fd;
    int32_t m_Mask;
};
static_assert(sizeof(CNotifyRecord) == 8, "notify record is 8 bytes");

const unsigned kPipeSize = 0xFFFF;

}  // namespace

CRtReactorNotifyPipe::CRtReactorNotifyPipe() : m_pReactor(nullptr) {}

CRtReactorNotifyPipe::~CRtReactorNotifyPipe() = default;

int CRtReactorNotifyPipe::Open(CRtReactorBase* aReactor) {
    RT_ASSERTE_RETURN(aReactor, RT_ERROR_INVALID_ARG);
    m_pReactor = aReactor;

    int rv = RT_OK;
    {
        // Held just while the descriptors are set, so the registration below may itself send a
        // record without locking this mutex twice.
        CRtMutexGuardT<CRtMutexThread> guard(m_WriteMutex);
        rv = m_Pipe.Open(kPipeSize);
    }
    if (RT_FAILED(rv)) return rv;

    if (m_Pipe.SetReadNonBlocking() == -1) {
        RT_ERROR_TRACE("CRtReactorNotifyPipe::Open, Enable(NON_BLOCK) failed! err=" << errno);
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    rv = m_pReactor->RegisterHandler(this, IRtEventHandler::READ_MASK);
    if (RT_FAILED(rv)) return rv;

    RT_INFO_TRACE_THIS("CRtReactorNotifyPipe::Open, read_fd=" << m_Pipe.GetReadHandle()
                                                              << " write_fd=" << m_Pipe.GetWriteHandle());
    return RT_OK;
}

int CRtReactorNotifyPipe::Close() {
    // Unregisters while the descriptor is still open, since the reactor finds the handler by it.
    if (m_pReactor && m_Pipe.GetReadHandle() != -1) {
        m_pReactor->RemoveHandler(this, IRtEventHandler::ALL_EVENTS_MASK);
    }
    CRtMutexGuardT<CRtMutexThread> guard(m_WriteMutex);
    return m_Pipe.Close();
}

int CRtReactorNotifyPipe::Notify(IRtEventHandler* aEh, IRtEventHandler::MASK aMask) {
    // The descriptor travels, not the pointer, so a handler deleted before the record is read is
    // not dereferenced.
    return WriteRecord(aEh ? aEh->GetHandle() : -1, aMask);
}

int CRtReactorNotifyPipe::NotifyStop() {
    // Any thread may stop the loop while its own thread opens or closes the channel.
    CRtMutexGuardT<CRtMutexThread> guard(m_WriteMutex);
    int fd = m_Pipe.GetReadHandle();
    // WriteRecord locks the same non-recursive mutex, so it must be free by then.
    guard.UnLock();
    return WriteRecord(fd, IRtEventHandler::NULL_MASK);
}

int CRtReactorNotifyPipe::WriteRecord(int aFd, IRtEventHandler::MASK aMask) {
    CNotifyRecord record = {aFd, static_cast<int32_t>(aMask)};
    CRtMutexGuardT<CRtMutexThread> guard(m_WriteMutex);
    int fdWrite = m_Pipe.GetWriteHandle();
    if (fdWrite == -1) {
        RT_WARNING_TRACE("CRtReactorNotifyPipe::Notify, WriteHandle INVALID.");
        return RT_ERROR_NOT_INITIALIZED;
    }
    // MSG_NOSIGNAL turns a closed peer into an error result instead of SIGPIPE.
    ssize_t nSend = ::send(fdWrite, &record, sizeof(record), MSG_NOSIGNAL);
    if (nSend != static_cast<ssize_t>(sizeof(record))) {
        RT_ERROR_TRACE("CRtReactorNotifyPipe::Notify, nSend=" << nSend << " fd=" << fdWrite
                                                              << " err=" << errno);
        return RT_ERROR_UNEXPECTED;
    }
    return RT_OK;
}

int CRtReactorNotifyPipe::OnInput(int aFd) {
    CNotifyRecord record;
    ssize_t nRecv = ::recv(aFd, &record, sizeof(record), 0);
    if (nRecv != static_cast<ssize_t>(sizeof(record))) {
        RT_ERROR_TRACE("CRtReactorNotifyPipe::OnInput, nRecv=" << nRecv << " fd=" << aFd << " err=" << errno);
        // Returning 0 keeps the channel registered after a failed read; a result such as -1 would
        // make the reactor remove it.
        return 0;
    }
    // The stop record only wakes the loop, which then sees the stop flag.
    if (record.m_Fd != m_Pipe.GetReadHandle()) {
        m_pReactor->ProcessHandleEvent(record.m_Fd, record.m_Mask, 0, 1);
    }
    return 0;
}
