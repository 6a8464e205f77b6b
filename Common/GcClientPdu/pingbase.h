// CPingBase: the controller-ping engine. It walks an ordered list of controllers twice through the
// connection provider, lets its subclass send one request on each connection and hands the subclass
// the decoded answer; CPingBaseEx keeps the connection open for several answers. Created, called
// back and destroyed on its owner's thread.
#pragma once

#include <vector>

#include "GcPdu.h"
#include "RtAutoPtr.h"
#include "RtReferenceControl.h"
#include "RtString.h"
#include "RtTimerWrapper.h"
#include "TransportAddress.h"
#include "cmimconn.h"

class CPingBase : public IConnProviderSink,
                  public IConnectionSink,
                  public CRtTimerWrapperSink,
                  public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    // m_PingStatus; subclasses record their own answers with the values 3 to 5.
    enum {
        PING_STATUS_IDLE = 0,
        PING_STATUS_CONNECTING = 1,
        PING_STATUS_REQUESTING = 2,
        PING_STATUS_STOPPED = 6,
    };
    // m_rtPing before any answer was recorded.
    enum { PING_RESULT_INITIAL = 40100 };
    enum {
        PING_PASSES = 2,
        // Redirects followed in one pass; the next one is refused, so a redirect loop ends.
        MAX_REDIRECTS_PER_PASS = 8,
        // Consecutive connect failures before the long pause.
        MAX_CONNECT_FAILURES = 2,
    };
    enum : long {
        CONNECT_TIMEOUT_SEC = 60,
        RESPONSE_TIMEOUT_SEC = 8,
        PASS_PAUSE_SEC = 3,
        FAILURE_PAUSE_SEC = 10,
    };
    // The connection kind of a controller connection (a hand unit is written).
    enum { PING_EVENT_TYPE = 2 };

    // Empty texts are skipped; a leading "tcp://" is dropped; entries keep the given order.
    CPingBase(CRtString const& aClusterId, unsigned short aCount, CRtString const* aControllers,
              int aUseControllerIp);

    // IConnProviderSink
    void OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const* aPeer) override;
    ~CPingBase() override;

    // IConnectionSink
    void OnReceiveData(CRtMessageBlock& aData, IConnection* aConnection) override;
    void OnDisconnect(int aReason, IConnection* aConnection) override;
    void OnSend(IConnection* aConnection) override;

    // CRtTimerWrapperSink
    void OnTimer(CRtTimerWrapper* aId) override;

    // 10001 for an empty list; otherwise two fresh passes begin (an attempt in progress is dropped)
    // and the result is that of Ping().
    int StartPing();
    // Tries the next controller, or ends the pass: the provider's Connect result, 0 at a pass end.
    int Ping();
    // Drops the held connection.
    void Disconnect();
    // Makes the first address the next controller Ping() tries. 10008 for an empty vector; 10001
    // once MAX_REDIRECTS_PER_PASS were followed in this pass: the next Ping() moves on instead.
    int InsertRedirectAddress(std::vector<TransportAddress> const& insertAdds);
    // aOut is aIn with the current controller's IP when the use-controller-IP flag is set or aIn's
    // IP is "0.0.0.0".
    void PrepareServerAddress(TransportAddress const& aIn, TransportAddress& aOut) const;
    // Each address prepared as above, in a new array the caller frees with delete[]; null when the
    // vector is empty or the array cannot be made.
    TransportAddress* PrepareServerAddress(std::vector<TransportAddress> const& aAddresses) const;
    // Appends aAddress unless an equal one is listed.
    void AddServer(TransportAddress const& aAddress);

protected:
    // Builds the request and sends it on m_connection.
    virtual void PingRequest() = 0;
    // Every pass failed.
    virtual void PingTimeOut() = 0;
    // One decoded answer, lent for the call.
    virtual void OnReceiveData(CGcPduBase* aPdu) = 0;

    // The decoded answer (one reference for the caller), or null: the failure is logged and the
    // controller given up.
    CGcPduBase* DecodeAnswer(CRtMessageBlock& aData);

    CRtString m_clusterId;
    std::vector<TransportAddress> m_serverlists;
    // The next controller to try.
    unsigned short m_wIndex;
    CRtTimerWrapper m_retryTimer;
    CRtTimerWrapper m_responseTimer;
    TransportAddress m_currentServer;
    CRtAutoPtr<IConnection> m_connection;
    int m_PingStatus;
    int m_rtPing;

private:
    static TransportAddress ParseController(CRtString const& aText);
    std::vector<TransportAddress>::iterator Find(TransportAddress const& aAddress);
    void EndPass();
    void OnConnectFailure();
    void OnResponseTimeout();
    // Drops the current controller and tries the next one.
    void GiveUpController();
    // Cancels the timers, the pending connect and the held connection.
    void StopAttempt();

    int m_nPassesLeft;
    int m_nFailures;
    int m_bUseControllerIp;
    int m_nRedirects;
};

// Keeps its connection after an answer and accepts further answers on it in every state above
// PING_STATUS_CONNECTING. The response timer is not cancelled by an answer: the subclass cancels
// it once its attempt is complete, else the controller counts as silent when it fires.
class CPingBaseEx : public CPingBase {
public:
    CPingBaseEx(CRtString const& aClusterId, unsigned short aCount, CRtString const* aControllers,
                int aUseControllerIp);

    using CPingBase::OnReceiveData;
    void OnReceiveData(CRtMessageBlock& aData, IConnection* aConnection) override;
};
