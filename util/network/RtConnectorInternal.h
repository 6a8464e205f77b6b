// IRtConnectorInternal: the inner connector a connector wrapper drives (TCP, UDP, through a proxy).
#pragma once

class CRtInetAddr;

class IRtConnectorInternal {
public:
    // -1 when the connect cannot be started; any other value: under way, its end reported later,
    // from the reactor loop, to the upper object's OnConnectIndication(result, transport, this).
    virtual int Connect(CRtInetAddr const& aPeer, CRtInetAddr* aLocal = nullptr) = 0;
    // Stops a connect under way; nothing is reported after it.
    virtual int Close() = 0;

    virtual ~IRtConnectorInternal() = default;
};
