// CRtRudpFlowControl: the one process-wide driver of every reliable-UDP connection's send cycle,
// from a single 30 ms timer on the network thread, and the owner of the shared packet pool.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "RtAutoPtr.h"
#include "RtEvent.h"
#include "RtInetAddrPair.h"
#include "RtRudpEngine.h"
#include "RtSingleton.h"
#include "RtTimerQueue.h"

class CRtRudpConn;
class CRtThread;

// Microseconds since the epoch from the time of day (read again after a jump of over an hour).
uint64_t GetRtRudpTimeUS();

class CRtRudpFlowControl : public IRtTimerHandler {
public:
    enum {
        INITIAL_CAPACITY = 1024,
        PRELOADED_PACKETS = 64,
        CYCLE_US = 30000,
    };

    // Made by the first connection (on the network thread); released on the network thread at exit.
    static CRtRudpFlowControl* Instance() { return CRtSingletonT<CRtRudpFlowControl>::Instance(); }

    // Network thread only. A connection already listed under the same address pair is ended with
    // 20024 (unless closed) and replaced. Starts the timer when it is not running.
    void InsertConn(CRtRudpConn* aConn);
    // Nothing when absent; the timer stops with the last connection.
    void RemoveConn(CRtRudpConn* aConn);
    // IRtTimerHandler: the 30 ms tick, one send cycle for every connection, closed ones dropped.
    void OnTimeout(CRtTimeValue const& aCurTime, void* aArg) override;
    // Every connection's state and reference, the array, the pool and the timer go; again does nothing.
    void Release();

    RtRudpPacketPool& GetPacketPool() { return *m_pPool; }
    size_t GetConnCount() const { return m_Conns.size(); }
    bool IsTimerRunning() const { return m_bTimerRunning; }

    CRtRudpFlowControl(CRtRudpFlowControl const&) = delete;
    CRtRudpFlowControl& operator=(CRtRudpFlowControl const&) = delete;

private:
    friend class CRtSingletonT<CRtRudpFlowControl>;

    CRtRudpFlowControl();
    // Carries Release to the network thread and waits for it.
    ~CRtRudpFlowControl() override;

    void StartTimer();
    void StopTimer();

    CRtThread* m_pNetworkThread;
    std::vector<CRtAutoPtr<CRtRudpConn> > m_Conns;
    std::unordered_map<CRtPairInetAddr, size_t> m_Index;
    size_t m_nCursor = 0;
    bool m_bTimerRunning = false;
    bool m_bReleased = false;
    std::unique_ptr<RtRudpPacketPool> m_pPool;
};

// Runs the flow control's Release on the network thread.
class CRtRudpFlowControlReleaseEvent : public IRtEvent {
public:
    explicit CRtRudpFlowControlReleaseEvent(CRtRudpFlowControl* aFlowControl)
        : m_pFlowControl(aFlowControl) {}
    int OnEventFire() override;

private:
    CRtRudpFlowControl* m_pFlowControl;
};
