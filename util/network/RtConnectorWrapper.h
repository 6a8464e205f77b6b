// CRtConnectorWrapper: the TCP, UDP and proxied-TCP connector of the connection manager; it owns
// the inner connector and adds the connect time-out, late reporting of immediate failures and the
// one final indication to its sink. Network thread only.
#pragma once

#include "RtAcceptorConnectorInterface.h"
#include "RtConnectorInternal.h"
#include "RtReactor.h"
#include "RtTimerDelete.h"

class CRtConnectorWrapper : public IRtConnector,
                            public IRtTimerHandler,
                            public CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread> {
public:
    // Base types of Init.
    enum { TYPE_TCP = 1, TYPE_UDP = 2, TYPE_TCP_PROXY = 0x8000 };

    CRtConnectorWrapper();
    ~CRtConnectorWrapper() override;

    // Once, before anything else: 0, 10003 when called again, 10002 without a network reactor,
    // 10008 for a type other than those above, 10007 when the inner connector cannot be made.
    int Init(unsigned int aType);

    // IRtReferenceControl; the last release closes at once and deletes from a zero-delay timer.
    unsigned AddReference() override;
    unsigned ReleaseReference() override;

    // IRtAcceptorConnectorId
    int IsConnector() override;

    // IRtConnector. 10008 for a null sink, 10003 while a connect is under way; nothing is reported
    // for either.
    int AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aPeer,
                    CRtTimeValue* aTimeout = nullptr, CRtInetAddr* aLocal = nullptr) override;
    int CancelConnect() override;

    // IRtTimerHandler: aArg is the reason to report (20005 or 20006).
    void OnTimeout(CRtTimeValue const& aCurTime, void* aArg) override;

    // The end of the inner connect.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtConnectorInternal* aId);

protected:
    void OnReferenceDestory() override;

private:
    int ScheduleReport_i(int aReason, CRtTimeValue const& aDelay);
    void Close_i();

    IRtReactor* m_pReactor;
    IRtAcceptorConnectorSink* m_pSink;
    IRtConnectorInternal* m_pConnector;
    bool m_bClosed;
};
