// CRtConnBase: the common base of the connections stacked on a lower transport (length packets,
// reliable TCP, reliable UDP): upper sink, lower transport, status, one timer, deferred deletion.
// Network thread only.
#pragma once

#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtTimerDelete.h"
#include "RtTimerWrapper.h"
#include "RtTransportInterface.h"

class CRtConnBase : public IRtTransport,
                    public IRtTransportSink,
                    public IRtAcceptorConnectorSink,
                    public CRtTimerWrapperSink,
                    public CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread> {
public:
    CRtConnBase();
    // Same as Release(), then the timer goes.
    ~CRtConnBase() override;

    // IRtReferenceControl: single-thread count; the last release deletes the connection one
    // zero-delay timer tick later on the releasing thread.
    unsigned AddReference() override;
    unsigned ReleaseReference() override;

    // IRtTransport. A null sink is accepted; always 0.
    int OpenWithSink(IRtTransportSink* aSink) override;
    IRtTransportSink* GetSink() override;

    // Forgets the upper sink, ends the lower transport with reason 0 and drops it, cancels the timer.
    void Release();

protected:
    // Ends the lower transport with aReason, when there is one, and drops it.
    void DropLowerTransport(int aReason);

    // Not owned.
    IRtTransportSink* m_pSink;
    CRtAutoPtr<IRtTransport> m_lowerTransport;
    // Values defined by each subclass.
    unsigned short m_wStatus;
    // Its sink is the connection itself.
    CRtTimerWrapper m_Timer;
};
