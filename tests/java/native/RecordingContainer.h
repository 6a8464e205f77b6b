// CRecordingContainer: the test build's component container: it records each start and exit and
// the thread it ran on, and makes one recording conference control and one set of recording
// in-meeting components per start (video and IM stay absent).
#pragma once

#include <functional>
#include <string>

#include "JniComponentHost.h"
#include "RecordingConfClient.h"
#include "RecordingMeetingComponents.h"

// The in-meeting components of one start.
struct CRecordingMeeting {
    rttest::CRecordingChat chat;
    rttest::CRecordingFt ft;
    rttest::CRecordingDs ds;
    rttest::CRecordingAs as;
    rttest::CRecordingAudio audio;
    rttest::CRecordingVideo video;
};

class CRecordingContainer : public IJniComponentHost {
public:
    ~CRecordingContainer() override;

    int ConfInit(char* aData, int aLength) override;
    int ConfExit(char* aData, int aLength) override;
    CJniComponentSet GetComponentSet() override;
    void SetConfClientSink(IConfClientSink* aSink) override;
    void SetMeetingSinks(CJniMeetingSinks const& aSinks) override;

    // "ConfInit@main ConfExit@caller ..." in call order.
    static std::string Calls();
    static IJniComponentHost* Create();
    // The conference control of the running start, or null.
    static rttest::CRecordingConfClient* ConfClient();
    // The in-meeting components of the running start, or null.
    static CRecordingMeeting* Meeting();

private:
    static void Record(char const* aName);
};

// Whether the caller is the bridge's main worker thread.
bool OnMainWorkerThread();
class IRtEvent;
// An event that runs aCall on the thread whose queue runs it.
IRtEvent* NewCallEvent(std::function<void()> aCall);
// Runs aCall here (0), on the main worker thread (1) or on a native thread of its own (2), and
// returns once it ran.
void RunOnTestThread(int aWhere, std::function<void()> aCall);
// The recorder's calls, one a line, each marked "@main" or "@caller" by the thread it ran on.
std::string RecordedCallsText(rttest::CCallRecorder& aRecorder);
