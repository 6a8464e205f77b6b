// CRtTransportBase: the part shared by the socket transports (sink, reactor, byte rates,
// deferred deletion); the transports live on the network thread only.
#pragma once

#include <stdint.h>

#include "RtReactor.h"
#include "RtTimerDelete.h"
#include "RtTransportInterface.h"

class CRtSocketBase;

class CRtTransportBase : public IRtEventHandler,
                         public IRtTransport,
                         public CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread> {
public:
    explicit CRtTransportBase(IRtReactor* aReactor);
    ~CRtTransportBase() override;

    // IRtEventHandler
    int OnClose(int aFd, MASK aMask) override;

    // IRtReferenceControl
    unsigned AddReference() override;
    unsigned ReleaseReference() override;

    // IRtTransport
    int OpenWithSink(IRtTransportSink* aSink) override;
    IRtTransportSink* GetSink() override;
    int GetOption(unsigned aCommand, void* aArg) override;
    int Disconnect(int aReason) override;

protected:
    // Makes the socket live (registers it); undone by Close_t.
    virtual int Open_t() = 0;
    // Releases the socket; always 0.
    virtual int Close_t(int aReason) = 0;

    int SetTos2Socket(CRtSocketBase& aSocket, void* aArg);
    void AddReceivedBytes(unsigned aCount) { m_RecvRate.m_dwBytes += aCount; }
    void AddSentBytes(unsigned aCount) { m_SendRate.m_dwBytes += aCount; }

    IRtReactor* m_pReactor;
    IRtTransportSink* m_pSink;

private:
    // Bytes per second of one direction, smoothed over the samples.
    struct CRate {
        explicit CRate(uint64_t aNow) : m_SampleTime(aNow) {}
        // 0 when asked again within a second of the last sample.
        unsigned Sample(uint64_t aNow);

        unsigned m_dwBytes = 0;
        uint64_t m_SampleTime;
        unsigned m_dwLastRate = 0;
    };

    CRate m_SendRate;
    CRate m_RecvRate;
};
