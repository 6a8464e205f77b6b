// CZQPing: the IM client's controller ping on the controller-ping engine. It asks the IM controllers
// which IM server to use, follows their redirects, pings on while they have no IM server, and
// reports the final answer (or the time-out of both passes) to its IZQPingSink. Runs on its owner's
// thread.
#pragma once

#include "CmUserID.h"
#include "RtString.h"
#include "TransportAddress.h"
#include "pingbase.h"

class IZQPingSink {
public:
    // The controller's final answer, or the time-out of the whole ping (empty addresses).
    virtual void OnPingResult(int aResult, TransportAddress const& aServer, TransportAddress const& aSecond) = 0;
    // -1 each time a controller says that no IM server is available; the ping goes on.
    virtual void OnPingGCResult(int aResult) = 0;

protected:
    virtual ~IZQPingSink() = default;
};

class CZQPing : public CPingBase {
public:
    enum { PING_TYPE_IM = 0, PING_TYPE_QY = 1 };
    enum : int {
        ORVO_ERROR_GC_SERVER_UNAVAILABLE = CGcClientPduImPingRspn::RESULT_SERVER_UNAVAILABLE,
        ORVO_ERROR_GC_REDIRECT = CGcClientPduImPingRspn::RESULT_REDIRECT,
        ORVO_ERROR_GC_INVALID_CLUSTER = 8006,
        // Reported by OnPingGCResult when a controller has no IM server.
        GC_RESULT_NO_SERVER = -1,
    };

    CZQPing(CRtString const& aClusterId, unsigned short aCount, CRtString const* aServers, IZQPingSink* aSink,
            CCmUserID const& aUser, unsigned char aPingType, int aFlag);

    // The owner lets go: nothing more is reported and no answer starts another attempt.
    void Detach() { m_pSink = nullptr; }

protected:
    void PingRequest() override;
    void PingTimeOut() override;
    void OnReceiveData(CGcPduBase* aPdu) override;
    using CPingBase::OnReceiveData;

private:
    void SendRequest(CGcPduBase const& aRequest);

    IZQPingSink* m_pSink;
    CCmUserID m_userId;
    unsigned char m_pingType;
};
