/*
 * Keeps one recording conference client and one set of recording in-meeting components in
 * file-level statics, so a test can reach them without holding the container the bridge uses.
 * ConfInit replaces both, ConfExit and the destructor drop both, and the sink setters work on the
 * current pair or do nothing when there is none. A text log of starts and exits is kept apart from
 * them under s_Mutex. The free functions run test code on a chosen thread and tell the main worker
 * thread from the others.
 */
#include "RecordingContainer.h"

#include <stdio.h>

#include <mutex>
#include <thread>

#include "JniConfController.h"
#include "RtEvent.h"
#include "RtThread.h"

namespace {

std::mutex s_Mutex;
// Unmake leaves this alone, so the log runs on across restarts: a start, an exit and a new start
// on the main worker thread read "ConfInit@main ConfExit@main ConfInit@main".
std::string s_Calls;
rttest::CRecordingConfClient* s_pConfClient = nullptr;
CRecordingMeeting* s_pMeeting = nullptr;

// Each pointer is nulled after its delete, so a second call does nothing, as when the destructor
// follows ConfExit.
void Unmake() {
    delete s_pConfClient;
    s_pConfClient = nullptr;
    delete s_pMeeting;
    s_pMeeting = nullptr;
}

}  // namespace

namespace {

bool IsMainWorkerThread(pthread_t aThread) {
    // Without a main worker thread the answer is false, and the calling thread counts as "caller".
    return m_pMainThread && CRtThreadManager::IsThreadEqual(m_pMainThread->GetThreadId(), aThread);
}

}  // namespace

IRtEvent* NewCallEvent(std::function<void()> aCall) {
    class CCallEvent : public IRtEvent {
    public:
        explicit CCallEvent(std::function<void()> aCall) : m_Call(std::move(aCall)) {}
        int OnEventFire() override {
            m_Call();
            return 0;
        }

    private:
        std::function<void()> m_Call;
    };
    return new CCallEvent(std::move(aCall));
}

void RunOnTestThread(int aWhere, std::function<void()> aCall) {
    if (aWhere == 1) {
        // Without a main worker thread the call is dropped, not run on the caller's thread.
        if (m_pMainThread) m_pMainThread->GetEventQueue()->SendEvent(NewCallEvent(std::move(aCall)));
    } else if (aWhere == 2) {
        // The join makes this return after aCall ran, so aCall may capture the caller's locals by
        // reference.
        std::thread(aCall).join();
    } else {
        aCall();
    }
}

bool OnMainWorkerThread() {
    return IsMainWorkerThread(pthread_self());
}

std::string RecordedCallsText(rttest::CCallRecorder& aRecorder) {
    std::string text;
    // The thread is compared when the text is made, not when the call was recorded: once
    // m_pMainThread is null, each line ends in "@caller".
    for (rttest::CCallRecorder::CCall const& call : aRecorder.Calls())
        text += call.m_Text + (IsMainWorkerThread(call.m_Thread) ? "@main\n" : "@caller\n");
    return text;
}

CRecordingContainer::~CRecordingContainer() {
    Unmake();
}

int CRecordingContainer::ConfInit(char*, int) {
    Record("ConfInit");
    // A start without an exit before it replaces the earlier pair.
    Unmake();
    s_pConfClient = new rttest::CRecordingConfClient();
    s_pMeeting = new CRecordingMeeting();
    return 0;
}

int CRecordingContainer::ConfExit(char*, int) {
    Record("ConfExit");
    Unmake();
    return 0;
}

CJniComponentSet CRecordingContainer::GetComponentSet() {
    CJniComponentSet set;
    set.pConfClient = s_pConfClient;
    if (s_pMeeting) {
        set.pChat = &s_pMeeting->chat;
        set.pFt = &s_pMeeting->ft;
        set.pDs = &s_pMeeting->ds;
        set.pAs = &s_pMeeting->as;
        set.pAudio = &s_pMeeting->audio;
        set.pVideo = &s_pMeeting->video;
    }
    return set;
}

void CRecordingContainer::SetConfClientSink(IConfClientSink* aSink) {
    if (s_pConfClient) s_pConfClient->SetSink(aSink);
}

void CRecordingContainer::SetMeetingSinks(CJniMeetingSinks const& aSinks) {
    if (!s_pMeeting) return;
    s_pMeeting->chat.m_pSink = aSinks.pChat;
    s_pMeeting->ft.m_pSink = aSinks.pFt;
    s_pMeeting->ds.m_pSink = aSinks.pDs;
    s_pMeeting->as.m_pSink = aSinks.pAs;
    s_pMeeting->audio.m_pSink = aSinks.pAudio;
    s_pMeeting->video.m_pSink = aSinks.pVideo;
}

void CRecordingContainer::Record(char const* aName) {
    // Also on standard output, for a scenario that ends with the process.
    printf("container: %s@%s\n", aName, OnMainWorkerThread() ? "main" : "caller");
    fflush(stdout);
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (!s_Calls.empty()) s_Calls += ' ';
    s_Calls += aName;
    s_Calls += OnMainWorkerThread() ? "@main" : "@caller";
}

std::string CRecordingContainer::Calls() {
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Calls;
}

IJniComponentHost* CRecordingContainer::Create() {
    return new CRecordingContainer();
}

rttest::CRecordingConfClient* CRecordingContainer::ConfClient() {
    return s_pConfClient;
}

CRecordingMeeting* CRecordingContainer::Meeting() {
    return s_pMeeting;
}
