// The audio component's test kit: the main worker loop on its own thread, a recording IAudioSink,
// and a fixture holding one component attached and enrolled on a fake audio session.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "EventLog.h"
#include "FakeConfData.h"
#include "FakeSession.h"
#include "IAudioComponent.h"
#include "LogCapture.h"
#include "MovedMainThread.h"
#include "RtConditionVariable.h"
#include "RtFunctor.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "SessionKey.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace audiotest {

// Identifiers of type 0 (valid without a virtual IP); sub ids 0 unless a test adds one.
const unsigned kOwnId = 0x01000200;
const unsigned kUserA = 0x01000300;
const unsigned kUserB = 0x01000400;
const unsigned kCommandChannel = 0x0E000004;
const unsigned kDataFlagAvControl = 1;
const unsigned kDataFlagVoice = 3;
const unsigned kRoleHost = 0x80000000u;
const unsigned kRoleTelephone = 0x8;

inline CRtThread* MainThread() { return rttest::MovedMainThread(); }

inline void OnMain(std::function<void()> aCall) { rttest::RunOn(MainThread()->GetEventQueue(), std::move(aCall)); }

struct CAudioEvent {
    enum EKind { OPEN_CONFIRM, DEVICE_STATUS, ACTIVE_SPEAKER, MAX_VOICE, LOCAL_PCM };
    EKind m_Kind;
    unsigned long m_user;
    bool m_first;
    bool m_second;
};

class CRecordingAudioSink : public IAudioSink, public rttest::CEventLogT<CAudioEvent> {
public:
    void OnOpenAudioConfirm(bool aOpen) override { Add({CAudioEvent::OPEN_CONFIRM, 0, aOpen, false}); }
    void OnUpdateDeviceStatus(unsigned long aUser, bool aFlag, bool aOpen) override {
        Add({CAudioEvent::DEVICE_STATUS, aUser, aFlag, aOpen});
    }
    void OnConferenceSupportH323(bool, int) override {}
    void OnInviteH323Response(int) override {}
    void OnSyncVoipCodec(int) override {}
    void OnAudioParamChanged(int, short, short, short) override {}
    void OnMaxVoice(unsigned long aUser) override { Add({CAudioEvent::MAX_VOICE, aUser, false, false}); }
    void OnActiveSpeaker(unsigned long aUser, bool aActive, bool aFlag) override {
        Add({CAudioEvent::ACTIVE_SPEAKER, aUser, aActive, aFlag});
    }
    void OnLocalPcmData(unsigned char*, int aLength) override {
        Add({CAudioEvent::LOCAL_PCM, static_cast<unsigned long>(aLength), false, false});
    }
};

// What the session sent with one data flag: destination and bytes, from any thread.
class CSentLog {
public:
    void Add(COrvoSID const& aDest, std::string const& aBytes) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sent.emplace_back(aDest.GetBuffer(), aBytes);
    }
    std::vector<std::pair<unsigned, std::string>> Sent() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sent;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sent.clear();
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<unsigned, std::string>> m_sent;
};

// A fake VM and application context: the engines under test never look behind them.
inline JavaVM* FakeVm() {
    static int s_vm;
    return reinterpret_cast<JavaVM*>(&s_vm);
}
inline jobject FakeContext() {
    static int s_context;
    return reinterpret_cast<jobject>(&s_context);
}

// One component with the recording sink and the fake roster data, attached on the main worker
// thread to a fake audio session that enrols it as aOwnId; sends of data flags 1 and 3 are kept.
class CAudioFixture {
public:
    explicit CAudioFixture(unsigned aOwnId = kOwnId, unsigned aRole = 0) {
        rttest::WriteFile(m_log.Home() + "/conf/qxnor.ini", "[AUDIO]\nVOE_WORK_DIR=" + m_work.Path() + "/\n");
        m_pSession = m_bus.AddSession(CSessionKey(0x10, 1), COrvoSID(aOwnId));
        for (unsigned flag : {kDataFlagAvControl, kDataFlagVoice}) {
            CSentLog* log = flag == kDataFlagVoice ? &m_voice : &m_control;
            m_bus.SetCarrier(flag, [log](rttest::CFakeSession&, COrvoSID const& aDest, DATA_Priority,
                                         std::string const& aBytes) { log->Add(aDest, aBytes); });
        }
        MainThread();
        IAudioComponent::CreateInstance(&m_pAudio);
        m_pAudio->SetSink(&m_sink);
        m_pAudio->SetConfData(&m_confData);
        COrvoRosterInfo self;
        self.SetNodeId(COrvoSID(aOwnId));
        self.SetRole(aRole);
        OnMain([&] {
            m_pAudio->SetUserInfo(self);
            m_pAudio->Attach(m_pSession);
            m_bus.Pump();
        });
    }
    ~CAudioFixture() {
        if (m_pAudio) Destroy();
    }
    void Destroy() {
        OnMain([&] { IAudioComponent::DestoryInstance(&m_pAudio); });
    }

    // A session event delivered on the main worker thread, then what it queued.
    void OnSession(std::function<void(ISessionClientSink&)> aEvent) {
        OnMain([&] {
            ISessionClientSink* sink = m_pSession->m_pSink;
            ASSERT_NE(nullptr, sink);
            aEvent(*sink);
            m_bus.Pump();
        });
    }
    void Receive(unsigned aFlag, std::string aBytes, unsigned aSource = kUserA) {
        OnSession([&](ISessionClientSink& aSink) {
            aSink.OnReceiveData(COrvoSID(aSource), COrvoSID(kOwnId), DATA_PRIORITY_NORMAL, aFlag,
                                static_cast<unsigned>(aBytes.size()), reinterpret_cast<unsigned char*>(&aBytes[0]),
                                0);
        });
    }
    void AddChannel(unsigned aId, unsigned char aType, char const* aName = "") {
        CUpdateChannel change(COrvoChannel(COrvoSID(aId), COrvoSID(), aType, aName, 0), COrvoSID(), 0);
        OnSession([&](ISessionClientSink& aSink) { aSink.OnChannelUpdate(1, &change); });
    }
    void Roster(unsigned aId, unsigned aStatus, int aAction) {
        CUpdateSessRoster change(CSessRosterInfo(COrvoSID(aId), aStatus, ""), aAction);
        OnSession([&](ISessionClientSink& aSink) { aSink.OnRosterUpdate(1, &change); });
    }
    // Moves the fake clock a second at a time, letting the main worker thread run its timers.
    void Elapse(long aSeconds) {
        for (long i = 0; i < aSeconds; ++i) {
            m_clock.Advance(CRtTimeValue(1, 0));
            OnMain([] {});
            OnMain([] {});
        }
    }

    rttest::CLogCapture m_log;
    rttest::CTempDir m_work;
    rttest::CFakeClock m_clock;
    rttest::CFakeSessionBus m_bus;
    rttest::CFakeSession* m_pSession = nullptr;
    rttest::CFakeConfData m_confData;
    CRecordingAudioSink m_sink;
    CSentLog m_control;
    CSentLog m_voice;
    IAudioComponent* m_pAudio = nullptr;
};

}  // namespace audiotest
