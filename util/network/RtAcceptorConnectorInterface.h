// Connectors and acceptors: the identity they share, their operations, and the one callback through
// which both hand a finished transport (or the failure of a connect) to their sink.
#pragma once

#include "RtReferenceControl.h"

class CRtInetAddr;
class CRtTimeValue;
class IRtTransport;
class IRtAcceptorConnectorSink;

// Tells a sink which connector or acceptor a result comes from.
class IRtAcceptorConnectorId : public IRtReferenceControl {
public:
    virtual ~IRtAcceptorConnectorId() = default;

    // Non-zero for connectors, 0 for acceptors.
    virtual int IsConnector() = 0;
};

class IRtConnector : public IRtAcceptorConnectorId {
public:
    // Starts a connect; the result reaches aSink exactly once, never from inside this call.
    // aTimeout null: no time limit; aLocal null: any local address.
    virtual int AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aPeer,
                            CRtTimeValue* aTimeout = nullptr, CRtInetAddr* aLocal = nullptr) = 0;
    // No indication follows.
    virtual int CancelConnect() = 0;
};

class IRtAcceptor : public IRtAcceptorConnectorId {
public:
    // Every new peer reaches aSink as a connected transport.
    virtual int StartListen(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal) = 0;
    virtual int StopListen(int aReason) = 0;
};

class IRtAcceptorConnectorSink {
public:
    // aReason 0: aTrpt is connected, has no sink and no reference taken for the sink, which takes its
    // own and calls OpenWithSink. Otherwise the connect failed and aTrpt is null.
    virtual void OnConnectIndication(int aReason, IRtTransport* aTrpt,
                                     IRtAcceptorConnectorId* aRequestId) = 0;

    virtual ~IRtAcceptorConnectorSink() = default;
};
