/*
 * Keeps a table of event handlers indexed directly by file descriptor and turns it into the
 * descriptor sets for select. Open sizes the table from the process's descriptor limit and must
 * succeed before handlers are bound; Close frees it, after which Open may be called again. Bind
 * and UnBind keep m_nHighestFd at the highest occupied slot, which bounds the scan in FillFdSets.
 */
#include "RtEventHandlerRepository.h"

#include <errno.h>
#include <sys/resource.h>

#include <new>

#include "RtDebug.h"

namespace {
const int kWantedHandlers = 8192;
}

CRtEventHandlerRepository::CRtEventHandlerRepository()
    : m_pHandlers(nullptr), m_nMaxHandler(0), m_nHighestFd(-1) {}

CRtEventHandlerRepository::~CRtEventHandlerRepository() {
    Close();
}

int CRtEventHandlerRepository::Open() {
    RT_ASSERTE_RETURN(!m_pHandlers, RT_ERROR_ALREADY_INITIALIZED);
    int nSize = 0;
    int rv = SetRlimit(RLIMIT_NOFILE, kWantedHandlers, nSize);
    if (RT_FAILED(rv)) return rv;

    m_pHandlers = new (std::nothrow) CElement[nSize];
    if (!m_pHandlers) return RT_ERROR_OUT_OF_MEMORY;
    m_nMaxHandler = nSize;
    m_nHighestFd = -1;
    return RT_OK;
}

int CRtEventHandlerRepository::Close() {
    delete[] m_pHandlers;
    m_pHandlers = nullptr;
    m_nMaxHandler = 0;
    m_nHighestFd = -1;
    return RT_OK;
}

int CRtEventHandlerRepository::CheckSlot(int aFd) const {
    RT_ASSERTE_RETURN(m_pHandlers, RT_ERROR_NOT_INITIALIZED);
    RT_ASSERTE_RETURN(IsVaildHandle(aFd), RT_ERROR_INVALID_ARG);
    return RT_OK;
}

// Copies the element out, so later changes to the slot do not show in aEle; on an error aEle is
// left as it was.
int CRtEventHandlerRepository::Find(int aFd, CElement& aEle) const {
    if (!m_pHandlers) return RT_ERROR_NOT_INITIALIZED;
    RT_ASSERTE_RETURN(IsVaildHandle(aFd), RT_ERROR_INVALID_ARG);
    if (m_pHandlers[aFd].IsCleared()) return RT_ERROR_NOT_FOUND;
    aEle = m_pHandlers[aFd];
    return RT_OK;
}

// RT_ERROR_FOUND does not mean refusal: the new element has replaced the old one. A cleared
// element is refused because its slot would look free.
int CRtEventHandlerRepository::Bind(int aFd, CElement const& aEle) {
    int rv = CheckSlot(aFd);
    if (RT_FAILED(rv)) return rv;
    RT_ASSERTE_RETURN(!aEle.IsCleared(), RT_ERROR_INVALID_ARG);

    bool bOccupied = !m_pHandlers[aFd].IsCleared();
    m_pHandlers[aFd] = aEle;
    if (aFd > m_nHighestFd) m_nHighestFd = aFd;
    return bOccupied ? RT_ERROR_FOUND : RT_OK;
}

// The highest mark moves down past free slots: with 3, 5 and 9 bound, unbinding 9 leaves it at 5,
// while unbinding 3 leaves it at 9. With nothing bound it ends at -1.
int CRtEventHandlerRepository::UnBind(int aFd) {
    int rv = CheckSlot(aFd);
    if (RT_FAILED(rv)) return rv;

    m_pHandlers[aFd].Clear();
    while (m_nHighestFd >= 0 && m_pHandlers[m_nHighestFd].IsCleared()) --m_nHighestFd;
    return RT_OK;
}

// Adds bits without clearing the sets, so the caller must zero them first. Returns the highest
// bound descriptor, or -1 when there is none; select expects that value plus one.
int CRtEventHandlerRepository::FillFdSets(fd_set& aFsRead, fd_set& aFsWrite, fd_set& aFsException) const {
    (void)aFsException;  // no exception set is watched
    const long kReadBits =
        IRtEventHandler::ACCEPT_MASK | IRtEventHandler::CONNECT_MASK | IRtEventHandler::READ_MASK;
    // A pending connect is watched in both sets: success makes the socket writable, and failure
    // makes it readable and writable.
    const long kWriteBits = IRtEventHandler::CONNECT_MASK | IRtEventHandler::WRITE_MASK;
    int nMaxFd = -1;
    for (int fd = 0; fd <= m_nHighestFd; ++fd) {
        CElement const& ele = m_pHandlers[fd];
        if (ele.IsCleared()) continue;
        nMaxFd = fd;
        if (ele.m_Mask & kReadBits) FD_SET(fd, &aFsRead);
        if (ele.m_Mask & kWriteBits) FD_SET(fd, &aFsWrite);
    }
    return nMaxFd;
}

int CRtEventHandlerRepository::SetRlimit(int aResource, int aMaxNum, int& aActualNum) {
    rlimit rl;
    if (::getrlimit(aResource, &rl) == -1 || rl.rlim_cur == RLIM_INFINITY) {
        RT_ERROR_TRACE("CRtEventHandlerRepository::SetRlimit, getrlimit() failed! err=" << errno);
        return RT_ERROR_UNEXPECTED;
    }
    if (rl.rlim_cur >= static_cast<rlim_t>(aMaxNum)) {
        // A soft limit too large for an int still yields a table of INT_MAX slots at most.
        aActualNum = rl.rlim_cur > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(rl.rlim_cur);
        return RT_OK;
    }

    rlim_t oldSoft = rl.rlim_cur;
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(aMaxNum);
    if (::setrlimit(aResource, &rl) == 0) {
        aActualNum = aMaxNum;
        return RT_OK;
    }
    // Without the privilege to raise the limit, the table is sized by the current soft limit
    // instead, and Open still succeeds.
    if (errno == EPERM) {
        RT_WARNING_TRACE(
            "CRtEventHandlerRepository::SetRlimit, setrlimit() failed. you should use superuser to "
            "setrlimit(RLIMIT_NOFILE)!");
        aActualNum = static_cast<int>(oldSoft);
        return RT_OK;
    }
    RT_WARNING_TRACE("CRtEventHandlerRepository::SetRlimit, setrlimit() failed! err=" << errno);
    return RT_ERROR_UNEXPECTED;
}
