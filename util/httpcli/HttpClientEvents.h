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

// Deletes a request on the worker unless the worker took a new reference on it meanwhile (a
// completion racing its cancel); the last release then deletes it again.
template <class T>
class CDeleteUnreferencedEvent : public IRtEvent {
public:
    explicit CDeleteUnreferencedEvent(T* aObject) : m_pObject(aObject) {}
    int OnEventFire() override { return 0; }
    void OnDestorySelf() override {
        if (m_pObject->GetReference() == 0) delete m_pObject;
        delete this;
    }

private:
    T* m_pObject;
};

// Runs nothing: a send of it waits until the queue has run what came before.
class CHttpBarrierEvent : public IRtEvent {
public:
    int OnEventFire() override { return 0; }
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
