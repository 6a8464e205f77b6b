// CRtChannelHttpServerAcceptor: listens on a TCP address and turns every accepted connection into
// a CRtChannelHttpServer for its sink.
#pragma once

#include "RtAcceptorConnectorInterface.h"
#include "RtChannelHttpServerInterface.h"
#include "RtMutex.h"

class CRtChannelHttpServerAcceptor : public IRtChannelServerAcceptor,
                                     public CRtReferenceControlT<CRtMutexNullSingleThread>,
                                     public IRtAcceptorConnectorSink {
public:
    // Creation flag bits.
    enum {
        FLAG_PACKET = 1,  // asks for a listener type the connection manager refuses
    };

    explicit CRtChannelHttpServerAcceptor(unsigned aFlags);
    ~CRtChannelHttpServerAcceptor() override;

    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }

    int StartListen(IRtChannelServerSink* aSink, CRtInetAddr const& aAddr) override;
    int StopListen(int aReason) override;

    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;

private:
    void DropAcceptor_i(int aReason);

    IRtChannelServerSink* m_pSink = nullptr;
    IRtAcceptor* m_pAcceptor = nullptr;
    unsigned m_dwFlags;
};
