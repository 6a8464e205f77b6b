// The units of work of the site HTTP client: a request carried out on the worker, an asynchronous
// completion handed back to the caller's thread, and a deletion moved onto its owning thread.
#pragma once

#include <pthread.h>

#include "RtAutoPtr.h"
#include "RtEvent.h"

class CRequestItem;
class CSiteRTTP;

// Holds a reference on the site and on the request until it has run on the worker.
class CHttpUseTPWorkerEvent : public IRtEvent {
public:
    CHttpUseTPWorkerEvent(CSiteRTTP* aSite, CRequestItem* aRequest);
    int OnEventFire() override;

private:
    ~CHttpUseTPWorkerEvent() override;
    CSiteRTTP* m_site;
    CRequestItem* m_request;
};

// On the caller's thread: answers the request and unlists it.
class CHttpCompleteEvent : public IRtEvent {
public:
    CHttpCompleteEvent(CSiteRTTP* aSite, CRequestItem* aRequest);
    int OnEventFire() override;

private:
    ~CHttpCompleteEvent() override;
    CSiteRTTP* m_site;
    CRequestItem* m_request;
};

// Deletes the object when the event goes, whether it ran or its queue discarded it.
template <class T>
class CDeleteOnQueueEvent : public IRtEvent {
public:
    explicit CDeleteOnQueueEvent(T* aObject) : m_pObject(aObject) {}
    int OnEventFire() override { return 0; }
    void OnDestorySelf() override {
        delete m_pObject;
        delete this;
    }

private:
    T* m_pObject;
};

// Deletes at once on aOwner (or without a queue), else on aQueue's thread.
template <class T>
void DeleteOnThread(T* aObject, IRtEventQueue* aQueue, pthread_t aOwner) {
    if (!aQueue || ::pthread_equal(aOwner, ::pthread_self())) {
        delete aObject;
        return;
    }
    aQueue->PostEvent(new CDeleteOnQueueEvent<T>(aObject));
}
