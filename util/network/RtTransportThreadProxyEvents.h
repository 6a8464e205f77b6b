// The events of CRtTransportThreadProxy: sends and disconnects carried to the network thread, the
// inner transport's events carried to the user thread. Each holds a reference on the proxy.
#pragma once

#include "RtAutoPtr.h"
#include "RtEvent.h"
#include "RtFunctor.h"
#include "RtTransportThreadProxy.h"

// Network thread: sends the chain, or queues it behind what the proxy already holds.
class CRtEventSendData : public IRtEvent {
public:
    CRtEventSendData(CRtTransportThreadProxy* aProxy, CBufferItem&& aItem);
    int OnEventFire() override;

private:
    CRtAutoPtr<CRtTransportThreadProxy> m_pOwnerThreadProxy;
    // Destroyed with the event unless handed on.
    CBufferItem m_Item;
};

// Network thread: the user's Disconnect.
class CRtEventDisconnect : public IRtEvent {
public:
    CRtEventDisconnect(CRtTransportThreadProxy* aProxy, int aReason);
    int OnEventFire() override;

private:
    CRtAutoPtr<CRtTransportThreadProxy> m_pOwnerThreadProxy;
    int m_nReason;
};

// User thread: received data, as a copy of its own.
class CRtEventOnReceive : public IRtEvent {
public:
    CRtEventOnReceive(CRtTransportThreadProxy* aProxy, CRtMessageBlock& aData);
    int OnEventFire() override;

private:
    CRtAutoPtr<CRtTransportThreadProxy> m_pOwnerThreadProxy;
    CRtBindMessageBlockWrapper m_Data;
};

// User thread: the proxy can take data again.
class CRtEventOnSend : public IRtEvent {
public:
    explicit CRtEventOnSend(CRtTransportThreadProxy* aProxy);
    int OnEventFire() override;

private:
    CRtAutoPtr<CRtTransportThreadProxy> m_pOwnerThreadProxy;
};

// User thread: the connection ended from below.
class CRtEventOnDisconnect : public IRtEvent {
public:
    CRtEventOnDisconnect(CRtTransportThreadProxy* aProxy, int aReason);
    int OnEventFire() override;

private:
    CRtAutoPtr<CRtTransportThreadProxy> m_pOwnerThreadProxy;
    int m_nReason;
};
