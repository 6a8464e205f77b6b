// CJNIRTMPPublisher: publishing the meeting to an RTMP server through conference control. Start and
// stop are posted to the main worker thread in call order; the status is read there too (sent), since
// that thread makes and deletes the publisher.
#pragma once

#include <string>

#include "IConfClient.h"
#include "JNIComponentWrapper.h"
#include "RtMutex.h"

class CJNIRTMPPublisher : public CJNIComponentWrapperT<IConfClient> {
public:
    using CJNIComponentWrapperT::CJNIComponentWrapperT;

    int Init() { return 0; }
    void UnInit() {}
    // Posted with copies of the three texts: 0, or the hand-off's error.
    int StartSend(char const* aUrl, char const* aApp, char const* aStream);
    // The component's result on the main worker thread (0 without one), else the hand-off's.
    int StopSend();
    // 0 without a component or a main worker thread.
    int GetStatus();

    void ClearTargets();

private:
    void StartSend_sync(std::string aUrl, std::string aApp, std::string aStream);
    void GetStatus_sync(int* aStatus);

    CRtMutexThread m_Mutex;
};

// An RTMP address split at its last two slashes into server part, application and stream; a missing
// slash leaves the whole address where the text would start.
struct CJniRtmpAddress {
    explicit CJniRtmpAddress(std::string const& aAddress);
    std::string url;
    std::string app;
    std::string stream;
};
