// JniConfController: the bridge's singleton. It starts and stops the SDK (threads, components,
// conference manager), owns every call wrapper, every Java sink and the Java callback manager
// reference, and gives the natives their wrappers.
#pragma once

#include <jni.h>
#include <pthread.h>

#include <atomic>

#include "JNIAS.h"
#include "JNIAudio.h"
#include "JNIChat.h"
#include "JNIComponentWrapper.h"
#include "JNIConfClient.h"
#include "JNIDS.h"
#include "JNIFt.h"
#include "JNIImClient.h"
#include "JNIRTMPPublisher.h"
#include "JNIVideo.h"
#include "JniASSink.h"
#include "JniAudioSink.h"
#include "JniChatSink.h"
#include "JniComponentHost.h"
#include "JniConfClientSink.h"
#include "JniConfManagerSink.h"
#include "JniDSSink.h"
#include "JniFTSink.h"
#include "JniIMClientSink.h"
#include "JniVideoSink.h"
#include "RtFunctor.h"

class CRtThread;
class IConfManager;

// The main worker thread, stored at each start.
extern CRtThread* m_pMainThread;

class JniConfController {
public:
    static JniConfController* getInstance();

    // The starts (current road with the conference manager, older road without): 0, or -1 when
    // the start could not complete (no main thread or no container).
    int ConfInitNew(char* aData, int aLength);
    int ConfInit(char* aData, int aLength);
    // Bind the sinks to the callback manager's objects (nine, or eight without the manager's).
    void setJnienvNew(JavaVM* aVm, JNIEnv* aEnv, jobject aCallbackManager);
    void setJnienv(JavaVM* aVm, JNIEnv* aEnv, jobject aCallbackManager);
    // Moves the main worker loop onto its own native thread: 1, or 0 without a main thread.
    int StartRtThread();
    int StartRtThreadNew();
    // The exits: the manager and the components go on the main worker thread.
    int ConfExitNew(char* aData, int aLength);
    int ConfExit(char* aData, int aLength);
    int SetLogPath(char* aPath, int aLength);
    CJniComponentSet GetComponentSet();
    // One getter of the callback manager (a local reference), or null.
    jobject GetJNISink(char const* aMethodName, char const* aSignature);
    int Switch2MainThread(Function::Functor* aFunctor, int aPost);

    // Between a start and its exit; every native checks it before reaching a wrapper.
    bool IsStarted() const { return m_bStarted; }
    // The wrappers for the natives: null while the SDK is not started.
    CJNIConfClient* GetConfClientWrapper() const { return m_bStarted ? m_pJniConfClient : nullptr; }
    CJNIChat* GetChatWrapper() const { return m_bStarted ? m_pJniChat : nullptr; }
    CJNIFt* GetFtWrapper() const { return m_bStarted ? m_pJniFt : nullptr; }
    CJNIDS* GetDsWrapper() const { return m_bStarted ? m_pJniDS : nullptr; }
    CJNIAS* GetAsWrapper() const { return m_bStarted ? m_pJniAS : nullptr; }
    CJNIAudio* GetAudioWrapper() const { return m_bStarted ? m_pJniAudio : nullptr; }
    CJNIVideo* GetVideoWrapper() const { return m_bStarted ? m_pJniVideo : nullptr; }
    CJNIRTMPPublisher* GetRtmpWrapper() const { return m_bStarted ? m_pJniRTMPPublisher : nullptr; }
    // The desktop-sharing sink's receive switch; nothing before the first start.
    void SetIsReceive(bool aReceive);
    CJNIImClient* GetImClientWrapper() const { return m_bStarted ? m_pJniImClient : nullptr; }
    // The conference-management sink of the current road's start, or null.
    JniConfManagerSink* GetConfManagerSink() const { return m_pJniConfManagerSink; }

    virtual ~JniConfController();
    JniConfController(JniConfController const&) = delete;
    JniConfController& operator=(JniConfController const&) = delete;

private:
    JniConfController();

    int StartComponents_i(char* aData, int aLength);
    void LogDeviceInfo_i();
    void CreateWrappersAndSinks_i();
    void ReleaseWrappersAndSinks_i();
    void BindSinks_i(JavaVM* aVm, JNIEnv* aEnv, jobject aCallbackManager, bool aWithManager);
    // Marks the SDK stopped and runs the teardown on the main worker thread: sent and waited for,
    // or posted when the caller is that thread (an exit from inside a callback).
    void Exit_i();
    // On the main worker thread: no wrapper reaches a component again, then the manager and the
    // components go.
    void Teardown_i();
    // Returns once the main worker thread has run what was queued before (a posted teardown).
    void WaitForMainThread_i();
    void Barrier_i() {}
    // Returns once the main worker loop runs on the thread it was moved to.
    void WaitForMovedLoop_i();
    void RegisterProcessExit_i();
    static void OnProcessExit();
    void TeardownAndSignal_i();

    IJniComponentHost* m_pContainer;
    JniConfClientSink* m_pJniConfClientSink;
    JniChatSink* m_pJniChatSink;
    // The container's sink: never made, so the container has none.
    CJniSinkBase* m_pJniConfControllerSink;
    JniASSink* m_pJniASSink;
    JniDSSink* m_pJniDSSink;
    JniAudioSink* m_pJniAudioSink;
    JniVideoSink* m_pJniVideoSink;
    JniFTSink* m_pJniFTSink;
    JniIMClientSink* m_pJniIMClientSink;
    JavaVM* m_pJvm;
    jobject m_jCallbackManager;
    pthread_t m_selfThreadID;
    JniConfManagerSink* m_pJniConfManagerSink;
    IConfManager* m_pConfManager;
    CJNIConfClient* m_pJniConfClient;
    CJNIChat* m_pJniChat;
    CJNIAS* m_pJniAS;
    CJNIDS* m_pJniDS;
    CJNIAudio* m_pJniAudio;
    CJNIVideo* m_pJniVideo;
    CJNIFt* m_pJniFt;
    CJNIImClient* m_pJniImClient;
    CJNIRTMPPublisher* m_pJniRTMPPublisher;

    std::atomic<bool> m_bStarted;
    bool m_bExitRegistered;
};
