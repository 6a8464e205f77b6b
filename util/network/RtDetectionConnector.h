// CRtDetectionConnector: races several candidate connectors to one server; the first to connect
// wins, the others are cancelled, and when all fail the last failure is reported. Lives on the
// thread that made it.
#pragma once

#include <list>

#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtInetAddr.h"
#include "RtTimeValue.h"
#include "RtTimerDelete.h"
#include "RtTimerWrapper.h"
#include "RtTransportInterface.h"

class IRtDetectionConnector : public IRtConnector {
public:
    enum DetectMode {
        // Every candidate starts at once.
        DM_ALL_AT_ONCE = 0,
        // The first candidate at once, one more each second.
        DM_ONE_PER_SECOND = 1,
    };

    // A candidate of connection type aType (a word of the connection manager) to aPeer; 0 or the
    // manager's error, nothing added then. aTimeout is not used: all candidates share the time-out
    // given when the race starts.
    virtual int AddConnection(unsigned aType, CRtInetAddr const& aPeer, CRtTimeValue* aTimeout = nullptr) = 0;
    // Starts the race; exactly one indication follows on this thread, never from inside this call,
    // with this detection connector as id, unless CancelConnect comes first. aTimeout is every
    // candidate's time limit (null or zero: none); aLocal with IPv4 address 0 counts as none.
    virtual int StartDetectionConnect(IRtAcceptorConnectorSink* aSink, CRtTimeValue* aTimeout,
                                      DetectMode aMode, CRtInetAddr* aLocal = nullptr) = 0;
};

class CRtDetectionConnector : public IRtDetectionConnector,
                              public CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>,
                              public CRtTimerWrapperSink {
public:
    // One candidate: its connector reports here.
    class CConnectorItem : public IRtAcceptorConnectorSink,
                           public CRtReferenceControlT<CRtMutexNullSingleThread> {
    public:
        CConnectorItem(CRtDetectionConnector* aOwner, IRtConnector* aConnector, unsigned aType,
                       unsigned short aSequence, CRtInetAddr const& aPeer);

        void OnConnectIndication(int aReason, IRtTransport* aTrpt,
                                 IRtAcceptorConnectorId* aRequestId) override;
        ~CConnectorItem() override;
        virtual unsigned AddReference();
        virtual unsigned ReleaseReference();

        // The result of the connector's AsycConnect; started either way, so that it is tried once.
        int Start(CRtTimeValue* aTimeout, CRtInetAddr* aLocal);
        // Releases the delivered transport and silences the connector.
        void CancelConnect();

        bool IsStarted() const { return m_bStarted; }
        void SetPeer(CRtInetAddr const& aPeer) { m_Peer = aPeer; }

        CConnectorItem(CConnectorItem const&) = delete;
        CConnectorItem& operator=(CConnectorItem const&) = delete;

    private:
        CRtAutoPtr<IRtConnector> m_pConnector;
        int m_nResult;
        CRtAutoPtr<IRtTransport> m_pTransport;
        unsigned m_dwType;
        unsigned short m_wSequence;
        CRtInetAddr m_Peer;
        CRtDetectionConnector* m_pOwner;
        bool m_bStarted;
    };

    CRtDetectionConnector();
    // Cancels every candidate without an event.
    ~CRtDetectionConnector() override;

    // IRtReferenceControl; the last release deletes from a zero-delay timer on this thread.
    unsigned AddReference() override;
    unsigned ReleaseReference() override;

    // IRtAcceptorConnectorId
    int IsConnector() override;

    // IRtConnector: every candidate goes to aPeer, one started each second.
    int AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aPeer,
                    CRtTimeValue* aTimeout = nullptr, CRtInetAddr* aLocal = nullptr) override;
    // Cancels the start timer and every candidate; no event follows.
    int CancelConnect() override;

    // IRtDetectionConnector
    int AddConnection(unsigned aType, CRtInetAddr const& aPeer, CRtTimeValue* aTimeout = nullptr) override;
    // 10008 without a sink. A candidate whose connector refuses the start counts as failed; when
    // none is left the failure is reported from a zero-delay timer (20005 without any candidate).
    int StartDetectionConnect(IRtAcceptorConnectorSink* aSink, CRtTimeValue* aTimeout, DetectMode aMode,
                              CRtInetAddr* aLocal = nullptr) override;

    // CRtTimerWrapperSink
    void OnTimer(CRtTimerWrapper* aId) override;

    // Cancels the start timer and every candidate but aKeep.
    virtual void CancelConnect(CConnectorItem* aKeep);

    // A candidate over a connector made elsewhere (one reference taken); AddConnection uses it with
    // the connection manager's connector. 10008 for a null connector.
    int AddConnector(unsigned aType, IRtConnector* aConnector, CRtInetAddr const& aPeer);

    CRtDetectionConnector(CRtDetectionConnector const&) = delete;
    CRtDetectionConnector& operator=(CRtDetectionConnector const&) = delete;

protected:
    void OnReferenceDestory() override;

private:
    typedef std::list<CRtAutoPtr<CConnectorItem> > ItemsType;

    // Candidate callbacks.
    void OnConnectSuccess(CConnectorItem* aItem, IRtTransport* aTrpt);
    void OnConnectFailure(int aReason);
    // True when no candidate is left.
    bool CountFailure(int aReason);
    // The connector's result; a refused start is that candidate's failure.
    int StartItem(CConnectorItem* aItem);
    void StartNextItem();
    // Hands the one indication of this attempt to the sink.
    void Report(int aReason, IRtTransport* aTrpt);

    ItemsType m_Items;
    IRtAcceptorConnectorSink* m_pSink;
    int m_nFailures;
    int m_nCandidates;
    // The failure to report when no candidate is left.
    int m_nLastFailure;
    unsigned short m_wNextSequence;
    CRtTimeValue m_Timeout;
    CRtInetAddr m_LocalAddr;
    CRtTimerWrapper m_StartTimer;
    // Reports a failure met inside StartDetectionConnect after that call has returned.
    CRtTimerWrapper m_ReportTimer;
};
