// CChannelSinkRecorder: an HTTP channel sink that records what its channel reports, with the
// thread each event came on; readable and awaitable from any thread.
// Header only: the test support library does not see the network headers.
#pragma once

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "EventLog.h"
#include "RtChannelHttpInterface.h"
#include "RtMessageBlock.h"

namespace rttest {

// One event an HTTP channel reported, with the thread it came on.
struct CChannelSinkEvent {
    enum EKind { CONNECT, RECEIVE, SEND, DISCONNECT } m_Kind;
    int m_nResult;       // CONNECT, DISCONNECT
    std::string m_Data;  // RECEIVE
    pthread_t m_Thread;
};

class CChannelSinkRecorder : public IRtChannelSink, public CEventLogT<CChannelSinkEvent> {
public:
    typedef CChannelSinkEvent CEvent;

    // Run inside the callbacks, after the event was recorded.
    std::function<void(int)> m_OnConnect;
    std::function<void(std::string const&)> m_OnReceive;
    std::function<void()> m_OnSend;

    void OnConnect(int aReason, IRtChannel*) override {
        Add({CEvent::CONNECT, aReason, std::string(), ::pthread_self()});
        if (m_OnConnect) m_OnConnect(aReason);
    }
    void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
        std::string const data = aData.FlattenChained();
        Add({CEvent::RECEIVE, 0, data, ::pthread_self()});
        if (m_OnReceive) m_OnReceive(data);
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override {
        Add({CEvent::SEND, 0, std::string(), ::pthread_self()});
        if (m_OnSend) m_OnSend();
    }
    void OnDisconnect(int aReason, IRtTransport*) override {
        Add({CEvent::DISCONNECT, aReason, std::string(), ::pthread_self()});
    }
};

}  // namespace rttest
