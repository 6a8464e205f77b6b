// Test kit of the IM client: a sink recording the session's and the component's events, and the
// fixture with the session's thread, the fake clock, the log, fake IM controllers and a fake IM server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EventLog.h"
#include "FakeController.h"
#include "FakeImServer.h"
#include "IIM.h"
#include "IIMClient.h"
#include "ImWire.h"
#include "LogCapture.h"
#include "WorkerThreadTest.h"

namespace imtest {

using rttest::CServerAction;
namespace imwire = rttest::imwire;

uint32_t const kSite = 3;
uint32_t const kUser = 77;
char const kCluster[] = "cluster-7";
char const kName[] = "alice";
char const kThird[] = "third-text";
// Kept by the session, never sent nor logged.
char const kSecond[] = "second-secret-9f3";

struct CImEvent {
    enum EKind { LOGIN, MESSAGE, USER_STATUS, PRESENCE, OFFLINE, OPTION, DATA } m_Kind;
    int m_nValue;
    unsigned long m_user;
    std::string m_text;

    CImEvent(EKind aKind, int aValue = 0, unsigned long aUser = 0) : m_Kind(aKind), m_nValue(aValue), m_user(aUser) {}
};

// Records the events of an IM session and of the IM component alike; m_OnEvent runs inside each.
class CRecordingImSink : public IIMSink, public IIMClientSink, public rttest::CEventLogT<CImEvent> {
public:
    std::function<void(CImEvent const&)> m_OnEvent;

    // IIMSink
    void OnReceiveData(COrvoSID const&, COrvoSID const&, DATA_Priority, unsigned int, unsigned int aLength,
                       unsigned char*) override {
        Raise({CImEvent::DATA, static_cast<int>(aLength)});
    }
    void OnSessionCreateConfirm(int, CSessionKey const&, CRtString const&, ISessionClient*) override {}
    void OnSessionCreateIndication(COrvoSID const&, CSessionKey const&, CRtString const&, ISessionClient*) override {}
    void OnSessionClose(int, CSessionKey const&, COrvoSID const&) override {}
    void OnOptionUpdate(unsigned int aOption, void* aValue) override {
        Raise({CImEvent::OPTION, static_cast<int>(aOption), aValue ? *static_cast<unsigned*>(aValue) : 0});
    }
    void OnDelayTime(unsigned int, unsigned int) override {}
    void OnReceiveIMMsg(char const* aData, int aLength) override { Text(CImEvent::MESSAGE, aData, aLength); }
    void OnUserStatus(char const* aXml, int aLength) override { Text(CImEvent::USER_STATUS, aXml, aLength); }
    void OnLoginIM(int aResult) override { Raise({CImEvent::LOGIN, aResult}); }
    void OnPresence(unsigned long aUserId, int aStatus) override { Raise({CImEvent::PRESENCE, aStatus, aUserId}); }
    void OnOfflineNotice() override { Raise({CImEvent::OFFLINE}); }

    // IIMClientSink
    void OnReviceIMMsg(char const* aData, int aLength) override { Text(CImEvent::MESSAGE, aData, aLength); }

    std::vector<int> LoginResults() {
        std::vector<int> results;
        for (CImEvent const& event : Of(CImEvent::LOGIN)) results.push_back(event.m_nValue);
        return results;
    }

private:
    void Text(CImEvent::EKind aKind, char const* aData, int aLength) {
        CImEvent event{aKind, aLength};
        if (aData && aLength > 0) event.m_text.assign(aData, static_cast<size_t>(aLength));
        Raise(event);
    }
    void Raise(CImEvent const& aEvent) {
        Add(aEvent);
        if (m_OnEvent) m_OnEvent(aEvent);
    }
};

// The session's thread, the log, fake controllers and the fake IM server.
class CImFixture : public rttest::CWorkerThreadTest {
protected:
    rttest::CFakeController& NewController() {
        m_controllers.emplace_back(new rttest::CFakeController());
        EXPECT_TRUE(m_controllers.back()->IsListening());
        return *m_controllers.back();
    }

    // The controller's answer naming the fake IM server.
    std::string ServerAnswer(int aResult = 0) { return imwire::PingAnswer(aResult, "127.0.0.1", m_server.Port()); }
    // A controller that sends the session to the fake IM server, which accepts the login.
    rttest::CFakeController& ControllerToServer() {
        rttest::CFakeController& controller = NewController();
        controller.Then(CServerAction::Reply({ServerAnswer()}));
        m_server.On(287, CServerAction::Reply({imwire::Wrap(imwire::WRAP_CONTROL, imwire::LoginAnswer(0))}));
        return controller;
    }

    static std::vector<CRtString> Texts(std::vector<rttest::CFakeController*> const& aControllers) {
        std::vector<CRtString> texts;
        for (rttest::CFakeController* controller : aControllers) texts.push_back(controller->Text());
        return texts;
    }

    bool Logged(std::string const& aText) { return m_log.Text().find(aText) != std::string::npos; }

    rttest::CLogCapture m_log;
    rttest::CFakeImServer m_server;
    std::vector<std::unique_ptr<rttest::CFakeController> > m_controllers;
    CRecordingImSink m_sink;
};

}  // namespace imtest
