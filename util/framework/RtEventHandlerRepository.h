// CRtEventHandlerRepository: the reactor's table of registered handlers and masks, indexed by descriptor.
#pragma once

#include <sys/select.h>

#include "RtReactor.h"

class CRtEventHandlerRepository {
public:
    struct CElement {
        CElement(IRtEventHandler* aEh = nullptr, IRtEventHandler::MASK aMask = IRtEventHandler::NULL_MASK)
            : m_pEh(aEh), m_Mask(aMask) {}
        void Clear() {
            m_pEh = nullptr;
            m_Mask = IRtEventHandler::NULL_MASK;
        }
        bool IsCleared() const { return m_pEh == nullptr; }

        IRtEventHandler* m_pEh;
        IRtEventHandler::MASK m_Mask;
    };

    CRtEventHandlerRepository();
    ~CRtEventHandlerRepository();
    CRtEventHandlerRepository(CRtEventHandlerRepository const&) = delete;
    CRtEventHandlerRepository& operator=(CRtEventHandlerRepository const&) = delete;

    // Sizes the table from the open-file limit, raising a low limit to 8192.
    int Open();
    int Close();

    int Find(int aFd, CElement& aEle) const;
    // Returns RT_ERROR_FOUND when the slot was occupied; the new values are stored all the same.
    int Bind(int aFd, CElement const& aEle);
    int UnBind(int aFd);

    bool IsVaildHandle(int aFd) const { return aFd >= 0 && aFd < m_nMaxHandler; }
    int GetMaxHandlers() const { return m_nMaxHandler; }

    // Adds every registered descriptor to the sets its mask asks for; returns the highest one, -1 for none.
    int FillFdSets(fd_set& aFsRead, fd_set& aFsWrite, fd_set& aFsException) const;

    // The soft limit of aResource, raised to aMaxNum when lower; the usable number in aActualNum.
    static int SetRlimit(int aResource, int aMaxNum, int& aActualNum);

private:
    int CheckSlot(int aFd) const;

    CElement* m_pHandlers;
    int m_nMaxHandler;
    // Bound of the registered descriptors, so a pass does not walk a huge table.
    int m_nHighestFd;
};
