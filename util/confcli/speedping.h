// The speed ping of the server orientation: CSpeedPing times one ping server (a plain TCP connect, a
// 32-byte probe, the time until data comes back) and may tell the server the time it measured;
// CSpeedPingMgr times a list of servers in parallel, pass after pass while none is fast enough,
// and delivers the times fastest first. Everything runs on the thread that made them.
#pragma once

#include <list>
#include <map>

#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtConnectionManager.h"
#include "RtReferenceControl.h"
#include "RtString.h"
#include "RtTimeValue.h"
#include "RtTimerWrapper.h"
#include "RtTransportInterface.h"

struct PingServerSpeed {
    CRtString m_address;
    long m_time;
};
typedef std::list<PingServerSpeed> PingServerSpeedList;

class IPingResultSink {
public:
    virtual ~IPingResultSink() = default;
    virtual void OnResult(CRtString const& aAddress, long aTime) = 0;
};

class IPingServerSpeedSink {
public:
    // Sorted fastest first; possibly empty.
    virtual void OnSpeedResult(PingServerSpeedList const& aTimes) = 0;
    virtual ~IPingServerSpeedSink() = default;
};

// The time is strictly below the threshold.
inline bool SpeedOk(unsigned int aTime, unsigned int aThreshold) {
    return aTime < aThreshold;
}
inline bool SpeedNotOk(unsigned int aTime, unsigned int aThreshold) {
    return !SpeedOk(aTime, aThreshold);
}

class CSpeedPing : public IRtAcceptorConnectorSink,
                   public IRtTransportSink,
                   public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    enum {
        STATUS_NEW = 0,
        STATUS_CONNECTING = 1,
        STATUS_CONNECTED = 2,
        STATUS_CONNECT_FAILED = 3,
        STATUS_DISCONNECTED = 4
    };
    enum { PROBE_LENGTH = 32 };
    enum : unsigned short { DEFAULT_PORT = 9000 };
    enum : long { CONNECT_TIMEOUT_SEC = 2 };
    // The speed-record flag that makes each answer report its time.
    enum : unsigned { SPEED_RECORD_ON = 1 };

    CSpeedPing(IPingResultSink& aSink, CRtString const& aAddress, CRtString aPublicAddress, CRtString aTag,
               unsigned int aSpeedRecord, unsigned int aConnectionType);
    ~CSpeedPing() override;

    // 0, or 10007 when no connector can be made.
    int Start();
    void DisConnect();
    int GetStatus() const { return m_status; }

    // IRtAcceptorConnectorSink
    void OnConnectIndication(int aReason, IRtTransport* aTransport,
                             IRtAcceptorConnectorId* aRequestId) override;
    // IRtTransportSink
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter* aParam) override;
    void OnSend(IRtTransport*, CRtTransportParameter*) override {}
    void OnDisconnect(int aReason, IRtTransport* aTransport) override;

private:
    void SendPingData();
    // Builds the record of aTime and sends it.
    void EncodeRecodeInfo(unsigned int aTime);
    int Send(CRtMessageBlock& aData);

    IPingResultSink& m_sink;
    CRtString m_address;
    CRtAutoPtr<IRtConnector> m_connector;
    CRtAutoPtr<IRtTransport> m_transport;
    int m_status;
    unsigned int m_connectionType;
    CRtString m_publicAddress;
    CRtString m_tag;
    unsigned int m_speedRecord;
    uint64_t m_startTime;
    uint64_t m_endTime;
    // A reply that arrives in several reads is timed once.
    bool m_answered;
};

class CSpeedPingMgr : public IPingResultSink,
                      public CRtTimerWrapperSink,
                      public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    enum { RESTARTS = 3 };

    CSpeedPingMgr(IPingServerSpeedSink& aSink, std::list<CRtString> const& aAddresses,
                  CRtTimeValue const& aTimeout, unsigned int aThreshold, CRtString const& aPublicAddress,
                  CRtString const& aTag, unsigned int aSpeedRecord,
                  unsigned int aConnectionType = CRtConnectionManager::CTYPE_TCP);
    ~CSpeedPingMgr() override;

    // Starts one pass: 0, or the first ping's start error, after which no ping of the pass is left.
    int Start();

    // IPingResultSink
    void OnResult(CRtString const& aAddress, long aTime) override;
    // CRtTimerWrapperSink
    void OnTimer(CRtTimerWrapper* aId) override;

private:
    typedef std::map<CRtString, CRtAutoPtr<CSpeedPing> > PingMap;

    // Cancels the pass timer and disconnects and forgets every ping of the pass.
    void EndPass();
    // No time of the pass, or the fastest one not below the threshold.
    bool TooSlow() const;
    // Takes a restart for a new pass; false when none is left or the pass cannot start.
    bool Restart();
    void Deliver(char const* aWhy);

    IPingServerSpeedSink& m_sink;
    std::list<CRtString> m_addresses;
    PingMap m_pings;
    PingServerSpeedList m_times;
    CRtTimeValue m_timeout;
    unsigned int m_answers;
    CRtTimerWrapper m_passTimer;
    unsigned int m_threshold;
    unsigned short m_restarts;
    CRtString m_publicAddress;
    CRtString m_tag;
    unsigned int m_speedRecord;
    unsigned int m_connectionType;
};
