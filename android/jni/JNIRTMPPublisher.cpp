/*
 * Starts, stops and queries RTMP publishing through the conference client, and splits an RTMP
 * address into its parts. Start and stop are posted from other threads, so their callers get the
 * hand-off's result and do not wait. The status query is sent instead and brings its value back
 * through a pointer. That query and ClearTargets share m_Mutex.
 */
#include "JNIRTMPPublisher.h"

#include "RtLog.h"
#include "RtThreadManager.h"

int CJNIRTMPPublisher::StartSend(char const* aUrl, char const* aApp, char const* aStream) {
    // A null text becomes an empty one, and the functor takes its own copies, so the caller's
    // buffers may go once this returns.
    std::string url(aUrl ? aUrl : ""), app(aApp ? aApp : ""), stream(aStream ? aStream : "");
    if (IsMainThread()) {
        StartSend_sync(url, app, stream);
        return 0;
    }
    RT_INFO_TRACE("<CJNIConfClient::StartSend> CRtThreadManager::GetThreadSelfId():"
                  << (unsigned long)CRtThreadManager::GetThreadSelfId());
    return Switch2MainThread(Bind::bind(this, &CJNIRTMPPublisher::StartSend_sync, url, app, stream), 1);
}

void CJNIRTMPPublisher::StartSend_sync(std::string aUrl, std::string aApp, std::string aStream) {
    if (IConfClient* component = m_pComponent) component->StartRtmpSend(aUrl.c_str(), aApp.c_str(), aStream.c_str());
}

int CJNIRTMPPublisher::StopSend() {
    if (IsMainThread()) {
        IConfClient* component = m_pComponent;
        return component ? component->StopRtmpSend() : 0;
    }
    RT_INFO_TRACE("<CJNIConfClient::StopSend> CRtThreadManager::GetThreadSelfId():"
                  << (unsigned long)CRtThreadManager::GetThreadSelfId());
    // The method binds itself; when the posted run reaches the main worker thread it takes the
    // branch above.
    return Switch2MainThread(Bind::bind(this, &CJNIRTMPPublisher::StopSend), 1);
}

int CJNIRTMPPublisher::GetStatus() {
    int status = 0;
    if (IsMainThread())
        GetStatus_sync(&status);
    else  // the publisher is made and deleted there: a read from here could meet a freed one
        Switch2MainThread(Bind::bind(this, &CJNIRTMPPublisher::GetStatus_sync, &status), 0);
    return status;
}

void CJNIRTMPPublisher::GetStatus_sync(int* aStatus) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    if (IConfClient* component = m_pComponent) *aStatus = component->GetRtmpStatus();
}

void CJNIRTMPPublisher::ClearTargets() {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    CJNIComponentWrapperT::ClearTargets();
}

CJniRtmpAddress::CJniRtmpAddress(std::string const& aAddress) {
    size_t const none = std::string::npos;
    size_t last = aAddress.rfind('/');
    // With the last slash at 0, last - 1 would wrap round and search the whole address again,
    // hence the test.
    size_t before = last == none || last == 0 ? none : aAddress.rfind('/', last - 1);
    // A position not found takes the whole address, as the slashes' search gives no bound.
    stream = last == none ? aAddress : aAddress.substr(last + 1);
    if (last == none)
        app = aAddress;
    else
        app = before == none ? aAddress.substr(0, last) : aAddress.substr(before + 1, last - before - 1);
    url = before == none ? aAddress : aAddress.substr(0, before);
}
