// The controller pings of a join, on the controller-ping engine: CConfPing asks where the conference's
// session server is and reports to its conference; CConfPingFirst and CConfPingNonFirst ask for the
// client's public address (the first also for its provider's ping servers) for the server orientation
// and report to a sink. All run on the conference's thread.
#pragma once

#include "GcPdu.h"
#include "RtAutoPtr.h"
#include "RtString.h"
#include "TransportAddress.h"
#include "pingbase.h"

class CConference;

class IConfPingFirstSink {
public:
    virtual void OnPingFailure() = 0;
    virtual void OnPingSuccess(CRtString const& aPublicAddress, IspPingServersInfo const& aIsp) = 0;
    virtual ~IConfPingFirstSink() = default;
};

class IConfPingNonFirstSink {
public:
    virtual void OnPingFailure() = 0;
    virtual void OnPingSuccess(CRtString const& aPublicAddress) = 0;
    virtual ~IConfPingNonFirstSink() = default;
};

// Ping status values set by the orientation pings (after the engine's own).
enum {
    PING_STATUS_PUBADDR_RECEIVED = 3,
    PING_STATUS_PINGSVR_RECEIVED = 4,
    PING_STATUS_COMPLETE = 5,
};

class CConfPing : public CPingBase {
public:
    // Controllers kept for the share-data group.
    enum { MAX_KEPT_CONTROLLERS = 5 };

    CConfPing(unsigned short aCount, CRtString const* aControllers, int aIsSingleServer, CConference* aConference);
    ~CConfPing() override;

    unsigned short GetControllerCount() const { return m_wControllerCount; }
    CRtString const* GetControllers() const { return m_controllers; }
    std::vector<TransportAddress> const& GetServerList() const { return m_serverlists; }

protected:
    void PingRequest() override;
    void PingTimeOut() override;
    void OnReceiveData(CGcPduBase* aPdu) override;
    using CPingBase::OnReceiveData;

private:
    CRtAutoPtr<CConference> m_conference;
    CRtString m_controllers[MAX_KEPT_CONTROLLERS];
    unsigned short m_wControllerCount;
};

// Keeps the connection after an answer; the subclasses end their ping themselves.
class CConfPingEx : public CPingBaseEx {
public:
    CConfPingEx(unsigned short aCount, CRtString const* aControllers, int aIsSingleServer, CConference* aConference);

    std::vector<TransportAddress> const& GetServerList() const { return m_serverlists; }

protected:
    using CPingBaseEx::OnReceiveData;
    // Sends on the engine's connection; the send's result.
    int Send(CGcPduBase const& aPdu);

    CRtAutoPtr<CConference> m_conference;
};

class CConfPingFirst : public CConfPingEx {
public:
    using CConfPingEx::CConfPingEx;
    void SetSink(IConfPingFirstSink* aSink) { m_sink = aSink; }

protected:
    void PingRequest() override;
    void PingTimeOut() override;
    void OnReceiveData(CGcPduBase* aPdu) override;

private:
    void HandleCompleted();

    CRtString m_publicAddress;
    IspPingServersInfo m_isp;
    IConfPingFirstSink* m_sink = nullptr;
};

class CConfPingNonFirst : public CConfPingEx {
public:
    using CConfPingEx::CConfPingEx;
    void SetSink(IConfPingNonFirstSink* aSink) { m_sink = aSink; }

protected:
    void PingRequest() override;
    void PingTimeOut() override;
    void OnReceiveData(CGcPduBase* aPdu) override;

private:
    IConfPingNonFirstSink* m_sink = nullptr;
};
