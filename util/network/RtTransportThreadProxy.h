// CRtTransportThreadProxy: lets a user thread use a transport of the network thread; calls are
// carried to the network thread, the transport's events back to the user thread.
#pragma once

#include <list>

#include "RtAutoPtr.h"
#include "RtEnsureSingleThread.h"
#include "RtMutex.h"
#include "RtReferenceControl.h"
#include "RtTimerWrapper.h"
#include "RtTransportInterface.h"

class CRtThread;
template <class DeleteType>
class CRtEventDeleteT;

// How a send is offered to the inner transport: the five-argument form, or the reliable-UDP one.
struct CRtProxySendArgs {
    int m_nFlush = 0;
    IRtTransport::DataPriority m_Priority = IRtTransport::DP_MEDIUM;
    int m_nNeedAck = 0;
    // The reliable-UDP form and its own arguments.
    bool m_bRudp = false;
    RtRudpReliability m_Reliability = RTRUDP_RELIABLE_ORDERED;
    int m_nResendBudget = -1;
    unsigned char m_cChannel = 0;

    int SendTo(IRtTransport& aTransport, CRtMessageBlock& aData, int aTake) const;
};

// A send kept for the inner transport; the item owns its chain until a send takes it over.
class CBufferItem {
public:
    CBufferItem(CRtMessageBlock* aData, CRtProxySendArgs const& aArgs) : m_pData(aData), m_Args(aArgs) {}
    CBufferItem(CBufferItem&& aOther) noexcept : m_pData(aOther.m_pData), m_Args(aOther.m_Args) {
        aOther.m_pData = nullptr;
    }
    CBufferItem& operator=(CBufferItem&&) = delete;
    ~CBufferItem();

    // Offers the chain with take set: on 0 the transport owns it; on 10013 the item keeps the rest.
    int SendTo(IRtTransport& aTransport);

private:
    CRtMessageBlock* m_pData;
    CRtProxySendArgs m_Args;
};

class CRtTransportThreadProxy : public IRtTransport,
                                public IRtTransportSink,
                                public CRtReferenceControlT<CRtMutexThread>,
                                public CRtStopFlag,
                                public CRtTimerWrapperSink {
public:
    // Made on the network thread around a connected transport; whoever makes it opens the inner
    // transport with the proxy as sink. aType is the connection type word of the connection manager.
    CRtTransportThreadProxy(IRtTransport* aTransport, CRtThread* aThreadNetwork, CRtThread* aThreadUser,
                            unsigned aType);

    // IRtReferenceControl: thread-safe; the last release deletes the proxy on the network thread.
    unsigned AddReference() override;
    unsigned ReleaseReference() override;

    // IRtTransport, for the user thread.
    int OpenWithSink(IRtTransportSink* aSink) override;
    IRtTransportSink* GetSink() override;
    // Off the network thread the chain (a copy of it without take) is posted there and belongs to
    // the proxy from then on; on it, a would-block of the inner transport is taken over. 10013 while
    // the proxy holds data or owes an OnSend. A reliable-UDP proxy sends reliable ordered, channel 0,
    // priority 2.
    int SendData(CRtMessageBlock& aData, int aFlush = 0, int aTake = 0, DataPriority aPriority = DP_MEDIUM,
                 int aNeedAck = 0) override;
    // The reliable-UDP form, carried like the other; other proxies send it as the five-argument form.
    int SendData(CRtMessageBlock& aData, RtRudpReliability aReliability, int aResendBudget, int aFlush,
                 int aTake, DataPriority aPriority, unsigned char aChannel) override;
    // RT_OPT_LOWER_TRANSPORT detaches the inner transport (off the network thread, once the network
    // thread has run the posted release); other options go to the inner transport on this thread.
    int SetOption(unsigned aCommand, void* aArg) override;
    int GetOption(unsigned aCommand, void* aArg) override;
    int Disconnect(int aReason) override;

    // IRtTransportSink, for the inner transport on the network thread.
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport,
                   CRtTransportParameter* aParam = nullptr) override;
    void OnSend(IRtTransport* aTransport, CRtTransportParameter* aParam = nullptr) override;
    void OnDisconnect(int aReason, IRtTransport* aTransport) override;

    // CRtTimerWrapperSink: the deferred deletion.
    void OnTimer(CRtTimerWrapper* aId) override;

    CRtTransportThreadProxy(CRtTransportThreadProxy const&) = delete;
    CRtTransportThreadProxy& operator=(CRtTransportThreadProxy const&) = delete;

protected:
    // Runs on the network thread only, through the deferred deletion.
    ~CRtTransportThreadProxy() override;
    void OnReferenceDestory() override;

private:
    friend class CRtEventDeleteT<CRtTransportThreadProxy>;
    friend class CRtEventSendData;
    friend class CRtEventDisconnect;
    friend class CRtEventOnReceive;
    friend class CRtEventOnSend;
    friend class CRtEventOnDisconnect;

    bool IsRudp() const;
    bool IsNetworkThread() const;
    bool IsUserGone() const;
    int Send_i(CRtMessageBlock& aData, int aTake, CRtProxySendArgs const& aArgs);
    // Other threads read the inner transport under the lock; the network thread changes it under it.
    IRtTransport* GetTransport();
    void ReleaseTransport_n();
    void AppendPending_n(CBufferItem&& aItem);
    // Offers the pending queue in order; true when all of it went out.
    bool FlushPending_n(IRtTransport& aTransport);
    // Clears the would-block flag when the user is owed an OnSend and nothing is held any more.
    bool TakeOwedOnSend();
    void LaunchDelete();

    CRtAutoPtr<IRtTransport> m_pTransport;
    IRtTransportSink* m_pSink;
    CRtThread* m_pThreadUser;
    CRtThread* m_pThreadNetwork;
    unsigned m_dwType;
    CRtTimerWrapper m_TimerDelete;
    // Guards m_pTransport, m_bNeedOnSend and m_PendingData, which the user thread reads while the
    // network thread changes them; the network thread reads its own changes without it.
    CRtMutexThread m_Mutex;
    bool m_bNeedOnSend;
    std::list<CBufferItem> m_PendingData;
};
