// Feeds arbitrary received data to an enrolled audio component running on the fake voice engine.
// The first input byte picks the data flag (bit 0: 1 or 3) and the thread (bit 1: the main worker
// thread or another one, whose voice is posted to the main worker thread); the rest is the data,
// copied to a buffer of its own size so that a read past it is caught.
#include <stddef.h>
#include <stdint.h>

#include <thread>
#include <vector>

#include "FakeSession.h"
#include "FakeVoe.h"
#include "IAudioComponent.h"
#include "MovedMainThread.h"
#include "RtConditionVariable.h"
#include "RtFunctor.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "SessionKey.h"
#include "VoeEngine.h"

namespace {

const unsigned kOwnId = 0x01000200;

class CRunEvent : public IRtEvent {
public:
    CRunEvent(std::function<void()> aCall, CRtEventThread& aDone) : m_call(std::move(aCall)), m_done(aDone) {}
    int OnEventFire() override {
        m_call();
        m_done.Signal();
        return 0;
    }

private:
    std::function<void()> m_call;
    CRtEventThread& m_done;
};

struct CAudioUnderTest {
    CAudioUnderTest() {
        m_pMain = rttest::MovedMainThread();
        CVoeEngine::Instance().SetFactory(&rttest::CFakeVoe::Factory);
        m_pSession = m_bus.AddSession(CSessionKey(0x10, 1), COrvoSID(kOwnId));
        IAudioComponent::CreateInstance(&m_pAudio);
        static int s_vm, s_context;
        m_pAudio->CreateVoe(reinterpret_cast<JavaVM*>(&s_vm), reinterpret_cast<jobject>(&s_context));
        m_pAudio->StartReceive();
        OnMain([this] {
            m_pAudio->Attach(m_pSession);
            m_bus.Pump();
        });
    }
    void OnMain(std::function<void()> aCall) {
        CRtEventThread done;
        if (m_pMain->GetEventQueue()->PostEvent(new CRunEvent(std::move(aCall), done)) != 0) return;
        done.Wait();
    }

    CRtThread* m_pMain;
    rttest::CFakeSessionBus m_bus;
    rttest::CFakeSession* m_pSession;
    IAudioComponent* m_pAudio = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    static CAudioUnderTest* const s_audio = new CAudioUnderTest;
    if (aSize < 1) return 0;
    unsigned flag = (aData[0] & 1) ? 3 : 1;
    bool onMain = (aData[0] & 2) == 0;
    std::vector<unsigned char> bytes(aData + 1, aData + aSize);
    auto deliver = [&] {
        ISessionClientSink* sink = s_audio->m_pSession->m_pSink;
        if (!sink) return;
        sink->OnReceiveData(COrvoSID(0x01000300), COrvoSID(kOwnId), DATA_PRIORITY_NORMAL, flag,
                            static_cast<unsigned>(bytes.size()), bytes.empty() ? nullptr : bytes.data(), 0);
    };
    if (onMain) {
        s_audio->OnMain(deliver);
    } else {
        std::thread(deliver).join();
        // What was posted runs before the next input.
        s_audio->OnMain([] {});
    }
    s_audio->m_bus.Pump();
    rttest::CFakeVoe::Instance().ClearCalls();
    return 0;
}
