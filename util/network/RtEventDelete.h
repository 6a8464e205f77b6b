// CRtEventDeleteT: deletes an object on another thread by posting itself to that thread's queue;
// thread proxies use it so that they die on the network thread.
#pragma once

#include "RtDebug.h"
#include "RtEvent.h"
#include "RtThread.h"

template <class DeleteType>
class CRtEventDeleteT : public IRtEvent {
public:
    explicit CRtEventDeleteT(DeleteType* aDelete) : m_pDeleteType(aDelete) {}

    // Once only. A null thread leaves the event with the caller; otherwise the queue owns it, and a
    // refused post destroys it, and with it the object, on the calling thread.
    int Launch(CRtThread* aThread) {
        RT_ASSERTE_RETURN(aThread, RT_ERROR_INVALID_ARG);
        RT_ASSERTE_RETURN(!m_bHaveLaunched, RT_ERROR_ALREADY_INITIALIZED);
        m_bHaveLaunched = true;

        IRtEventQueue* pQueue = aThread->GetEventQueue();
        int rv = RT_ERROR_NULL_POINTER;
        if (pQueue) {
            rv = pQueue->PostEvent(this);
        } else {
            OnDestorySelf();
        }
        if (RT_FAILED(rv)) RT_ERROR_TRACE("CRtEventDeleteT::Launch, PostEvent() failed! rv=" << rv);
        return rv;
    }

    int OnEventFire() override {
        DeleteObject();
        return RT_OK;
    }

protected:
    // An event destroyed unfired still deletes its object.
    ~CRtEventDeleteT() override { DeleteObject(); }

private:
    void DeleteObject() {
        if (m_bHaveDeleted) return;
        m_bHaveDeleted = true;
        delete m_pDeleteType;
    }

    DeleteType* m_pDeleteType;
    bool m_bHaveLaunched = false;
    bool m_bHaveDeleted = false;
};
