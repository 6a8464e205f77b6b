// A connector sink for tests: records every OnConnectIndication, holds the transport it was given,
// and lets the test await the first indication from any thread.
// Header only: the test support library does not see the network headers.
#pragma once

#include <pthread.h>

#include <functional>
#include <mutex>

#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtConditionVariable.h"
#include "RtTransportInterface.h"

namespace rttest {

class CConnectorRecorder : public IRtAcceptorConnectorSink {
public:
    // Runs inside the indication, after it was recorded.
    std::function<void(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aId)> m_OnIndication;

    CConnectorRecorder() : m_Event(1) {}

    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aId) override {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            ++m_nCount;
            m_nReason = aReason;
            m_pTransport = aTrpt;
            m_pId = aId;
            m_Thread = ::pthread_self();
        }
        if (m_OnIndication) m_OnIndication(aReason, aTrpt, aId);
        m_Event.Signal();
    }

    // False when no indication came within aSeconds.
    bool Wait(long aSeconds = 10) {
        CRtTimeValue timeout(aSeconds, 0);
        return m_Event.Wait(&timeout) == RT_OK;
    }

    int Count() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_nCount;
    }
    int Reason() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_nReason;
    }
    IRtTransport* Transport() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_pTransport.Get();
    }
    IRtAcceptorConnectorId* Id() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_pId;
    }
    pthread_t Thread() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Thread;
    }
    // Drops the held transport; call it on the transport's thread.
    void DropTransport() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_pTransport = nullptr;
    }

private:
    std::mutex m_Mutex;
    CRtEventThread m_Event;
    int m_nCount = 0;
    int m_nReason = -1;
    CRtAutoPtr<IRtTransport> m_pTransport;
    IRtAcceptorConnectorId* m_pId = nullptr;
    pthread_t m_Thread = pthread_t();
};

}  // namespace rttest
