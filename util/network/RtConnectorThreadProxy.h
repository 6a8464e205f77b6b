// CRtConnectorThreadProxy: the connector of a caller on a thread other than the network thread. The
// real connector is made and driven on the network thread; the result comes back to the caller's
// thread, a new transport wrapped in a transport thread proxy.
#pragma once

#include "RtAcceptorConnectorInterface.h"
#include "RtAcceptorConnectorSinkThreadProxy.h"
#include "RtAutoPtr.h"
#include "RtEnsureSingleThread.h"
#include "RtMutex.h"
#include "RtReferenceControl.h"

class CRtThread;
class CRtTimeValue;
class CRtInetAddr;
template <class DeleteType>
class CRtEventDeleteT;

class CRtConnectorThreadProxy : public IRtConnector,
                                public CRtAcceptorConnectorSinkThreadProxyT<CRtConnectorThreadProxy>,
                                public CRtReferenceControlT<CRtMutexThread>,
                                public CRtStopFlag {
public:
    // aType: the connection type word of the connection manager. A null network thread is the
    // thread of type 1, a null user thread the calling thread.
    CRtConnectorThreadProxy(unsigned aType, CRtThread* aThreadNetwork = nullptr,
                            CRtThread* aThreadUser = nullptr);

    // IRtReferenceControl: thread-safe; the last release deletes the proxy on the network thread.
    unsigned AddReference() override;
    unsigned ReleaseReference() override;

    // IRtAcceptorConnectorId
    int IsConnector() override { return 1; }

    // IRtConnector, user thread. One connect at a time (10003 while one is under way), 10008 without
    // a sink. Exactly one indication follows on the user thread, also when the real connector cannot
    // be made or started (its error, no transport), unless CancelConnect comes first.
    int AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aPeer,
                    CRtTimeValue* aTimeout = nullptr, CRtInetAddr* aLocal = nullptr) override;
    // No indication follows; a result already on its way is dropped, its transport disconnected.
    int CancelConnect() override;

    // For the sink face and the events.
    CRtThread* GetThreadNetwork() const { return m_pThreadNetwork; }
    CRtThread* GetThreadUser() const { return m_pThreadUser; }
    unsigned GetConnectionType() const { return m_dwType; }
    // Network thread: a reference for an event, unless the last one is gone and deletion under way.
    bool AddReferenceIfAlive();
    // User thread. Also stopped, for the results coming back, while those of a cancelled connect
    // may still arrive: a connect started again after a cancel never gets the old result.
    bool IsFlagStopped() const { return CRtStopFlag::IsFlagStopped() || m_nCancelsInFlight > 0; }

    CRtConnectorThreadProxy(CRtConnectorThreadProxy const&) = delete;
    CRtConnectorThreadProxy& operator=(CRtConnectorThreadProxy const&) = delete;

protected:
    // Network thread, through the deletion event.
    ~CRtConnectorThreadProxy() override;
    void OnReferenceDestory() override;

private:
    friend class CRtEventDeleteT<CRtConnectorThreadProxy>;
    friend class CEventAsycConnect;
    friend class CEventCancelConnect;
    friend class CEventCancelConnectDone;

    // Network thread: makes and starts the real connector; a failure is reported to the sink face.
    int Connect_n(CRtInetAddr const& aPeer, CRtTimeValue* aTimeout, CRtInetAddr* aLocal);
    // Network thread: 10005 without a real connector.
    int CancelConnect_n();
    void ReleaseConnector_n();
    // User thread: every result of the cancelled connect has come back.
    void OnCancelDone() { --m_nCancelsInFlight; }
    int PostToNetwork(IRtEvent* aEvent);
    void Destroy();

    CRtThread* m_pThreadUser;
    CRtThread* m_pThreadNetwork;
    CRtAutoPtr<IRtConnector> m_pConActual;
    unsigned m_dwType;
    // User thread: cancels whose network-thread side has not answered yet.
    int m_nCancelsInFlight;
    // Guards the step of the count to 0 against AddReferenceIfAlive.
    CRtMutexThread m_LifeMutex;
    bool m_bReleased;
};
