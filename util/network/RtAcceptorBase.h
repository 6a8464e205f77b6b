// CRtAcceptorBase: what the TCP and UDP acceptors share: the network thread, its reactor, the sink,
// and a single-thread count whose last release deletes the acceptor at once.
#pragma once

#include "RtAcceptorConnectorInterface.h"
#include "RtReferenceControl.h"

class CRtThread;
class IRtReactor;

class CRtAcceptorBase : public IRtAcceptor, public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    CRtAcceptorBase();
    ~CRtAcceptorBase() override = default;

    // IRtReferenceControl
    unsigned AddReference() override;
    unsigned ReleaseReference() override;

    // IRtAcceptorConnectorId
    int IsConnector() override { return 0; }

protected:
    CRtThread* m_pThreadNetwork;
    IRtReactor* m_pReactor;
    // Not owned.
    IRtAcceptorConnectorSink* m_pSink;
};
