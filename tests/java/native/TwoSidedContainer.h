// CTwoSidedContainer: a test build's component container for two sides of one meeting. The bridge's
// side has a real video component and a real sharing component, each on a fake session; the other
// side has the same, whose sinks are the bridge's own sink classes bound to Java callbacks of the
// test. What the Java side sends through the bridge thus comes back to Java the way another
// participant sees it. The video frames go over a session relay, off the main worker thread; the
// sharing messages are carried when the test pumps the bus (on the main worker thread).
#pragma once

#include <jni.h>

#include "JniComponentHost.h"

struct CTwoSidedMeeting;

class CTwoSidedContainer : public IJniComponentHost {
public:
    ~CTwoSidedContainer() override;

    int ConfInit(char* aData, int aLength) override;
    int ConfExit(char* aData, int aLength) override;
    CJniComponentSet GetComponentSet() override;
    void SetConfClientSink(IConfClientSink*) override {}
    void SetMeetingSinks(CJniMeetingSinks const& aSinks) override;

    // Before the first start: the controller makes this container, whose other side calls
    // aVideoCallback and aShareCallback (with receiving on). Returns the node id the frames are sent from.
    static int Use(JavaVM* aVm, jobject aVideoCallback, jobject aShareCallback);
    static IJniComponentHost* Create();
    // On the main worker thread: carries the sharing messages sent so far; once a share is
    // available to the other side, the other side views it. Whether it views.
    static bool PumpAndView();

private:
    CTwoSidedMeeting* m_pMeeting = nullptr;
};
