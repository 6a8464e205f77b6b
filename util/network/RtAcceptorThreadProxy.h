// CRtAcceptorThreadProxy: the acceptor of a listener on a thread other than the network thread. The
// real acceptor is made and driven on the network thread; every accepted peer comes back to the
// listener's thread wrapped in a transport thread proxy.
#pragma once

#include "RtAcceptorConnectorInterface.h"
#include "RtAcceptorConnectorSinkThreadProxy.h"
#include "RtAutoPtr.h"
#include "RtEnsureSingleThread.h"
#include "RtMutex.h"
#include "RtReferenceControl.h"

class CRtThread;
template <class DeleteType>
class CRtEventDeleteT;

class CRtAcceptorThreadProxy : public IRtAcceptor,
                               public CRtReferenceControlT<CRtMutexThread>,
                               public CRtAcceptorConnectorSinkThreadProxyT<CRtAcceptorThreadProxy>,
                               public CRtStopFlag {
public:
    // aType: the connection type word of the connection manager. A null network thread is the
    // thread of type 1, a null user thread the calling thread.
    CRtAcceptorThreadProxy(unsigned aType, CRtThread* aThreadNetwork = nullptr,
                           CRtThread* aThreadUser = nullptr);

    // IRtReferenceControl: thread-safe; the last release deletes the proxy on the network thread.
    unsigned AddReference() override;
    unsigned ReleaseReference() override;

    // IRtAcceptorConnectorId
    int IsConnector() override { return 0; }

    // IRtAcceptor, user thread. StartListen returns once the real acceptor listens or has failed,
    // with its code; 10003 while listening, 10008 without a sink.
    int StartListen(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal) override;
    // No indication follows; peers already on their way are disconnected (10002).
    int StopListen(int aReason) override;

    // For the sink face and the events.
    CRtThread* GetThreadNetwork() const { return m_pThreadNetwork; }
    CRtThread* GetThreadUser() const { return m_pThreadUser; }
    unsigned GetConnectionType() const { return m_dwType; }
    // Network thread: a reference for an event, unless the last one is gone and deletion under way.
    bool AddReferenceIfAlive();

    CRtAcceptorThreadProxy(CRtAcceptorThreadProxy const&) = delete;
    CRtAcceptorThreadProxy& operator=(CRtAcceptorThreadProxy const&) = delete;

protected:
    // Network thread, through the deletion event.
    ~CRtAcceptorThreadProxy() override;
    void OnReferenceDestory() override;

private:
    friend class CRtEventDeleteT<CRtAcceptorThreadProxy>;
    friend class CEventStartListen;
    friend class CEventStopListen;

    void ReleaseAcceptor_n();

    CRtThread* m_pThreadUser;
    CRtThread* m_pThreadNetwork;
    CRtAutoPtr<IRtAcceptor> m_pAcceptActual;
    unsigned m_dwType;
    // Guards the step of the count to 0 against AddReferenceIfAlive.
    CRtMutexThread m_LifeMutex;
    bool m_bReleased;
};
