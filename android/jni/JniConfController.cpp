/*
 * Starts and stops the conference SDK for the Java side and connects its callbacks to Java
 * objects. A start finds the main worker thread, moves its loop to a native thread, initialises
 * the container, then makes fresh wrappers and sinks and hands the sinks to the components. The
 * sinks must then be bound to Java through BindSinks_i, and bound again after another start, since
 * that start replaces them. An exit, or the end of the process, clears the started flag and runs
 * the teardown on the main worker thread, but leaves the wrappers and sinks allocated until the
 * next start or the destructor.
 */
#include "JniConfController.h"

#include <stdlib.h>
#include <sys/system_properties.h>

#include "AndroidMemInfo.h"
#include "ConfSDKManager.h"
#include "IIMClientComponent.h"
#include "JniGlobalRef.h"
#include "JniThreadGuard.h"
#include "MMTool.h"
#include "RtConditionVariable.h"
#include "RtLog.h"
#include "RtThread.h"
#include "RtThreadManager.h"

// Null until the first start. Exits, barriers and Switch2MainThread all read it, so each of them
// has to cope with a start that found no main thread.
CRtThread* m_pMainThread = nullptr;

namespace {

// FindClass takes the name with slashes. GetJNISink looks every getter up in this class.
char const kCallbackManagerClass[] = "com/vedezadodu/conference/callback/CallbackManager";

// How long the process exit waits for the main worker thread to tear the SDK down: a thread stuck
// in a Java callback while the VM stops must not hang the exit.
long const kProcessExitWaitSeconds = 5;
// How long a start waits for the main worker loop on its new thread.
long const kLoopStartWaitSeconds = 10;

// The events a start and the process exit wait on with a time limit; never destroyed, since the
// main worker thread may still signal one after the wait gave up.
CRtEventThread& LeakedEvent(int aWhich) {
    // Index 0 is signalled when the moved loop runs, index 1 when the process-exit teardown is
    // done. Both are made together on first use.
    static CRtEventThread* const s_pEvents = new CRtEventThread[2];
    return s_pEvents[aWhich];
}

// Deletes and clears the pointer, so a second release is harmless: the next start and the
// destructor both go through the same list.
template <class T>
void ReleaseObject(T*& aObject) {
    delete aObject;
    aObject = nullptr;
}

// Cuts a wrapper off from its component without deleting it; a null wrapper is skipped.
template <class Wrapper>
void ClearTargets(Wrapper* aWrapper) {
    if (aWrapper) aWrapper->ClearTargets();
}

}  // namespace

// The instance is complete before any start can register OnProcessExit, and exit work runs in
// reverse order of registration, so OnProcessExit still finds a live controller.
JniConfController* JniConfController::getInstance() {
    static JniConfController s_Controller;
    return &s_Controller;
}

// The host factory makes the container once, and every later start reuses it. Wrappers and sinks
// stay null until StartComponents_i makes them.
JniConfController::JniConfController()
    : m_pContainer(JniGetComponentHostFactory()()),
      m_pJniConfClientSink(nullptr),
      m_pJniChatSink(nullptr),
      m_pJniConfControllerSink(nullptr),
      m_pJniASSink(nullptr),
      m_pJniDSSink(nullptr),
      m_pJniAudioSink(nullptr),
      m_pJniVideoSink(nullptr),
      m_pJniFTSink(nullptr),
      m_pJniIMClientSink(nullptr),
      m_pJvm(nullptr),
      m_jCallbackManager(nullptr),
      m_selfThreadID(),
      m_pJniConfManagerSink(nullptr),
      m_pConfManager(nullptr),
      m_pJniConfClient(nullptr),
      m_pJniChat(nullptr),
      m_pJniAS(nullptr),
      m_pJniDS(nullptr),
      m_pJniAudio(nullptr),
      m_pJniVideo(nullptr),
      m_pJniFt(nullptr),
      m_pJniImClient(nullptr),
      m_pJniRTMPPublisher(nullptr),
      m_bStarted(false),
      m_bExitRegistered(false) {}

JniConfController::~JniConfController() {
    // The teardown ran at process exit (OnProcessExit), before the threads were stopped.
    delete m_pContainer;
    // The container goes before the wrappers and sinks, because it was given raw pointers to the
    // sinks.
    m_pContainer = nullptr;
    RT_INFO_TRACE("JniConfController::~JniConfController");
    ReleaseWrappersAndSinks_i();
}

// The manager has to exist before StartComponents_i, which passes it to two wrappers and makes the
// manager sink only when it is set. A start while already started first performs a full exit.
int JniConfController::ConfInitNew(char* aData, int aLength) {
    if (m_bStarted) Exit_i();
    // An earlier exit from inside a callback may only have queued its teardown. Without this wait,
    // that teardown could run after the new start and take down the new components.
    WaitForMainThread_i();
    RT_INFO_TRACE("ConfSDKManager::InitSDK() start");
    ConfSDKManager::InitSDK(0);
    m_pConfManager = ConfSDKManager::GetConfManager();
    RT_INFO_TRACE("ConfSDKManager::InitSDK() end");
    return StartComponents_i(aData, aLength);
}

// With a null manager no manager sink is made, and the teardown later skips DestroySDK.
int JniConfController::ConfInit(char* aData, int aLength) {
    if (m_bStarted) Exit_i();
    WaitForMainThread_i();
    m_pConfManager = nullptr;
    LogDeviceInfo_i();
    return StartComponents_i(aData, aLength);
}

void JniConfController::LogDeviceInfo_i() {
    char version[PROP_VALUE_MAX] = {0};
    // The call returns the length of the value, so 0 means the property is missing and nothing is
    // logged. The buffer of PROP_VALUE_MAX has room for the terminator.
    if (__system_property_get("ro.build.version.sdk", version) > 0)
        RT_INFO_TRACE("SDK work environment android system version:" << version);
    AndroidMemInfo memInfo;
    unsigned long long total = memInfo.GetTotalPhys();
    unsigned long long avail = memInfo.GetAvailPhys();
    RT_INFO_TRACE("SDK work environment android system total memory:" << total << " avail memory:" << avail);
}

// The steps depend on each other: the wrappers need the main thread and the component set, and the
// sinks must exist before they are handed over. On failure it returns -1, at once when there is no
// container, or at the end when there is no main thread.
int JniConfController::StartComponents_i(char* aData, int aLength) {
    // Records the caller, so that StartRtThread can tell whether the loop ended up on another
    // thread.
    m_selfThreadID = pthread_self();
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    m_pMainThread = pManager ? pManager->GetThread(CRtThreadManager::TT_MAIN) : nullptr;
    if (pManager) RegisterProcessExit_i();
    StartRtThread();
    InitMMTool();
    // Returning here leaves m_bStarted false, so the wrapper getters keep answering null and a
    // later exit does nothing.
    if (!m_pContainer) {
        RT_ERROR_TRACE("JniConfController::ConfInit no component container");
        return -1;
    }
    m_pContainer->ConfInit(aData, aLength);
    // The previous start's wrappers and sinks are still here, because an exit only clears the
    // wrappers' targets. They are freed now, after ConfInit and before their replacements are
    // made.
    ReleaseWrappersAndSinks_i();
    CreateWrappersAndSinks_i();
    if (m_pConfManager)
        RT_INFO_TRACE("JniConfController::ConfInit m_pConfManager:" << (void const*)m_pConfManager);
    CJniComponentSet const set = m_pContainer->GetComponentSet();
    if (set.pConfClient) m_pContainer->SetConfClientSink(m_pJniConfClientSink);
    if (set.pImClient) set.pImClient->SetSink(m_pJniIMClientSink);
    if (m_pConfManager) m_pConfManager->SetSink(m_pJniConfManagerSink);
    CJniMeetingSinks sinks;
    sinks.pChat = m_pJniChatSink;
    sinks.pAs = m_pJniASSink;
    sinks.pDs = m_pJniDSSink;
    sinks.pAudio = m_pJniAudioSink;
    sinks.pVideo = m_pJniVideoSink;
    sinks.pFt = m_pJniFTSink;
    m_pContainer->SetMeetingSinks(sinks);
    // Set last, so that a native on another thread sees a wrapper only when everything is in
    // place. It is set even without a main thread, so a later exit still tears the components
    // down, on the calling thread.
    m_bStarted = true;
    RT_INFO_TRACE("<NO3: JniConfController::ConfInit> confInit finish");
    return m_pMainThread ? 0 : -1;
}

// The sinks made here have no Java object until BindSinks_i gives them one. The RTMP wrapper has
// no component of its own and works on the conference client.
void JniConfController::CreateWrappersAndSinks_i() {
    CJniComponentSet set = m_pContainer->GetComponentSet();
    m_pJniConfClient = new CJNIConfClient(m_pMainThread, set.pConfClient, m_pConfManager);
    m_pJniConfClientSink = new JniConfClientSink();
    m_pJniImClient = new CJNIImClient(m_pMainThread, set.pImClient, m_pConfManager);
    m_pJniIMClientSink = new JniIMClientSink();
    if (m_pConfManager) {
        m_pJniConfManagerSink = new JniConfManagerSink();
        RT_INFO_TRACE("JniConfController::ConfInit new JniConfManagerSink finish");
    }
    m_pJniAS = new CJNIAS(m_pMainThread, set.pAs);
    m_pJniChat = new CJNIChat(m_pMainThread, set.pChat);
    m_pJniDS = new CJNIDS(m_pMainThread, set.pDs);
    m_pJniAudio = new CJNIAudio(m_pMainThread, set.pAudio);
    m_pJniVideo = new CJNIVideo(m_pMainThread, set.pVideo);
    m_pJniFt = new CJNIFt(m_pMainThread, set.pFt);
    m_pJniChatSink = new JniChatSink();
    m_pJniASSink = new JniASSink();
    m_pJniDSSink = new JniDSSink();
    m_pJniAudioSink = new JniAudioSink();
    m_pJniVideoSink = new JniVideoSink();
    m_pJniFTSink = new JniFTSink();
    m_pJniRTMPPublisher = new CJNIRTMPPublisher(m_pMainThread, set.pConfClient);
}

// Must not run while a native may still use a wrapper: the getters hand out raw pointers.
void JniConfController::ReleaseWrappersAndSinks_i() {
    ReleaseObject(m_pJniConfClient);
    ReleaseObject(m_pJniConfClientSink);
    ReleaseObject(m_pJniAS);
    ReleaseObject(m_pJniASSink);
    ReleaseObject(m_pJniChat);
    ReleaseObject(m_pJniChatSink);
    ReleaseObject(m_pJniDS);
    ReleaseObject(m_pJniDSSink);
    ReleaseObject(m_pJniAudio);
    ReleaseObject(m_pJniAudioSink);
    ReleaseObject(m_pJniVideo);
    ReleaseObject(m_pJniVideoSink);
    ReleaseObject(m_pJniFt);
    ReleaseObject(m_pJniFTSink);
    ReleaseObject(m_pJniImClient);
    ReleaseObject(m_pJniIMClientSink);
    ReleaseObject(m_pJniConfManagerSink);
    ReleaseObject(m_pJniRTMPPublisher);
}

void JniConfController::setJnienvNew(JavaVM* aVm, JNIEnv* aEnv, jobject aCallbackManager) {
    RT_INFO_TRACE("setJnienvNew Enter()");
    BindSinks_i(aVm, aEnv, aCallbackManager, true);
}

void JniConfController::setJnienv(JavaVM* aVm, JNIEnv* aEnv, jobject aCallbackManager) {
    RT_INFO_TRACE("setJnienv Enter()");
    BindSinks_i(aVm, aEnv, aCallbackManager, false);
}

// Needs the sinks of a finished start, as null ones are passed over. It keeps the VM and a global
// reference first, because GetJNISink reads both from the members.
void JniConfController::BindSinks_i(JavaVM* aVm, JNIEnv* aEnv, jobject aCallbackManager, bool aWithManager) {
    // Leaves before anything is changed, so an earlier binding stays as it was.
    if (!aEnv) {
        RT_ERROR_TRACE("evn is null");
        return;
    }
    m_pJvm = aVm;
    // Drops the reference of an earlier binding, so that binding again does not leak one.
    JniDeleteGlobalRef(aEnv, m_jCallbackManager);
    m_jCallbackManager = JniNewGlobalRef(aEnv, aCallbackManager);
    struct CBinding {
        char const* getter;
        char const* signature;
        CJniSinkBase* sink;
    };
    // Each getter's signature must name the exact return type, or GetMethodID does not find it.
    // The last entry gets a null sink on the older road, which leaves eight bindings.
    CBinding const bindings[] = {
        {"getConfCallback", "()Lcom/vedezadodu/conference/confctrl/callback/ConfCallback;", m_pJniConfClientSink},
        {"getSdCallback", "()Lcom/vedezadodu/conference/shareDt/callback/ShareDtCallback;", m_pJniASSink},
        {"getDsCallback", "()Lcom/vedezadodu/conference/shareDoc/callback/DSCallback;", m_pJniDSSink},
        {"getChatCallback", "()Lcom/vedezadodu/conference/chat/callback/ChatCallback;", m_pJniChatSink},
        {"getAudioCallback", "()Lcom/vedezadodu/conference/audio/callback/AudioCallback;", m_pJniAudioSink},
        {"getVideoCallback", "()Lcom/vedezadodu/conference/video/callback/VideoCallback;", m_pJniVideoSink},
        {"getFileCallback", "()Lcom/vedezadodu/conference/file/callback/FileCallback;", m_pJniFTSink},
        {"getImCallback", "()Lcom/vedezadodu/conference/im/callback/ImCallback;", m_pJniIMClientSink},
        {"getConfManageCallback", "()Lcom/vedezadodu/conference/confmanage/callback/ConfManageCallback;",
         aWithManager ? m_pJniConfManagerSink : nullptr},
    };
    for (CBinding const& binding : bindings) {
        if (!binding.sink) continue;
        jobject callback = GetJNISink(binding.getter, binding.signature);
        // A getter that failed passes null here, and the loop goes on, so one missing callback
        // does not stop the others from being bound.
        binding.sink->SetJavaEnv(aVm, callback);
        // Frees the local reference in each round instead of holding up to nine until the native
        // returns.
        if (callback) aEnv->DeleteLocalRef(callback);
    }
}

// Looks up the JNIEnv of the calling thread without attaching it, so a thread unknown to the VM
// gets null. The result is a local reference that the caller must delete.
jobject JniConfController::GetJNISink(char const* aMethodName, char const* aSignature) {
    jobject result = nullptr;
    JNIEnv* env = nullptr;
    if (!m_pJvm || m_pJvm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK || !env) {
        RT_INFO_TRACE("JniConfController::GetJNISink failed,m_env is Null");
    } else if (jclass managerClass = env->FindClass(kCallbackManagerClass); !managerClass) {
        // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed
        // until it is cleared. The same holds for the method lookup below.
        env->ExceptionClear();
        RT_INFO_TRACE("JniConfController::GetJNISink failed,CallbackManager class is Null");
    } else {
        jmethodID getter = env->GetMethodID(managerClass, aMethodName, aSignature);
        if (!getter) {
            env->ExceptionClear();
            RT_INFO_TRACE("JniConfController::GetJNISink failed,ConfCallbackid is Null");
        } else if (m_jCallbackManager) {
            // The nonvirtual call runs the getter as CallbackManager defines it, even if the
            // object's class overrides it.
            result = env->CallNonvirtualObjectMethod(m_jCallbackManager, managerClass, getter);
            // After a throw the returned value is meaningless, so it becomes null and the
            // exception is logged and cleared before the next getter.
            if (env->ExceptionCheck()) {
                env->ExceptionDescribe();
                env->ExceptionClear();
                result = nullptr;
            }
        }
        env->DeleteLocalRef(managerClass);
    }
    RT_INFO_TRACE("JniConfController::GetJNISink MethodName:" << aMethodName << "returnType:" << aSignature
                                                             << " returnValue:" << (void const*)result);
    return result;
}

int JniConfController::StartRtThread() {
    if (!m_pMainThread) return 0;
    m_pMainThread->CreateIndirection(CRtThreadManager::TT_MAIN, CRtThreadManager::TF_JOINABLE);
    pthread_t mainId = m_pMainThread->GetThreadId();
    RT_INFO_TRACE("JniConfController::StartRtThread, m_pMainThread" << (unsigned long)mainId);
    // Say a start on thread A finds the loop moved to B: the ids differ, B is stored and the start
    // waits. A further call that still finds B sees equal ids and skips the wait. A caller already
    // on the loop's thread must skip it too, as it would block the loop it waits for.
    if (CRtThreadManager::IsThreadEqual(m_selfThreadID, mainId)) {
        RT_INFO_TRACE("m_selfThreadID==m_pMainThread->GetThreadId()");
    } else {
        m_selfThreadID = mainId;
        WaitForMovedLoop_i();
    }
    return 1;
}

void JniConfController::WaitForMovedLoop_i() {
    // Until the moved loop has taken its queue, a send from this thread would run here at once;
    // a posted event runs only on the loop's new thread.
    CRtEventThread& running = LeakedEvent(0);
    // If the event could not be posted, no signal would ever come, so there is no wait.
    if (Switch2MainThread(Bind::bind(&running, &CRtEventThread::Signal), 1) != 0) return;
    CRtTimeValue limit(kLoopStartWaitSeconds, 0);
    // Running out of time is only logged; the start carries on.
    if (running.Wait(&limit) != 0) RT_ERROR_TRACE("JniConfController::StartRtThread the main loop did not start");
}

int JniConfController::StartRtThreadNew() {
    return StartRtThread();
}

int JniConfController::ConfExitNew(char* aData, int aLength) {
    (void)aData;
    (void)aLength;
    Exit_i();
    return 0;
}

int JniConfController::ConfExit(char* aData, int aLength) {
    (void)aData;
    (void)aLength;
    Exit_i();
    return 0;
}

void JniConfController::Exit_i() {
    // The exchange lets just one caller through when exits overlap or one meets OnProcessExit, so
    // the teardown runs once per start. It also makes the getters return null before the teardown
    // begins.
    if (!m_bStarted.exchange(false)) return;
    if (!m_pMainThread) {
        // Nothing runs on a main worker thread that does not exist.
        Teardown_i();
        return;
    }
    bool onMain = CRtThreadManager::IsThreadEqual(m_pMainThread->GetThreadId(), pthread_self());
    // On the main worker thread the teardown is posted, so the callback that asked for the exit
    // can return before its components go.
    Switch2MainThread(Bind::bind(this, &JniConfController::Teardown_i), onMain ? 1 : 0);
}

// Clearing comes first, so a native that fetched its wrapper just before the exit still holds a
// live object, but one without a component.
void JniConfController::Teardown_i() {
    ClearTargets(m_pJniConfClient);
    ClearTargets(m_pJniImClient);
    ClearTargets(m_pJniChat);
    ClearTargets(m_pJniAS);
    ClearTargets(m_pJniDS);
    ClearTargets(m_pJniAudio);
    ClearTargets(m_pJniVideo);
    ClearTargets(m_pJniFt);
    ClearTargets(m_pJniRTMPPublisher);
    if (m_pConfManager) {
        RT_INFO_TRACE("ConfSDKManager::DestroySDK() start");
        ConfSDKManager::DestroySDK();
        m_pConfManager = nullptr;
        RT_INFO_TRACE("ConfSDKManager::DestroySDK() end");
    }
    // The container itself is kept for the next start; only its components are shut down.
    if (m_pContainer) m_pContainer->ConfExit(nullptr, 0);
}

void JniConfController::WaitForMainThread_i() {
    // On the main worker thread itself there is nothing to wait for without blocking its own
    // queue.
    if (!m_pMainThread || CRtThreadManager::IsThreadEqual(m_pMainThread->GetThreadId(), pthread_self())) return;
    Switch2MainThread(Bind::bind(this, &JniConfController::Barrier_i), 0);
}

void JniConfController::RegisterProcessExit_i() {
    // One registration serves all starts. If atexit fails, the flag stays false and the next start
    // tries again.
    if (m_bExitRegistered) return;
    // Registered after the thread manager's clean-up, so it runs before the threads are stopped.
    m_bExitRegistered = ::atexit(&JniConfController::OnProcessExit) == 0;
}

void JniConfController::OnProcessExit() {
    // Comes before the teardown is queued, so it is already in force while the main worker thread
    // runs it.
    CJniThreadGuard::RefuseAttach();
    JniConfController* self = getInstance();
    if (!self->m_bStarted.exchange(false)) return;
    if (!m_pMainThread) {
        self->Teardown_i();
        return;
    }
    // Posted and not sent, because a send has no time limit here. The wait on event 1 ends after
    // kProcessExitWaitSeconds at the latest, and is skipped if the post failed.
    int rv = self->Switch2MainThread(Bind::bind(self, &JniConfController::TeardownAndSignal_i), 1);
    CRtTimeValue limit(kProcessExitWaitSeconds, 0);
    if (rv != 0 || LeakedEvent(1).Wait(&limit) != 0)
        RT_ERROR_TRACE("JniConfController::OnProcessExit the main worker thread did not tear down");
}

void JniConfController::TeardownAndSignal_i() {
    Teardown_i();
    // Signals last, so the exiting thread goes on only when the components are gone.
    LeakedEvent(1).Signal();
}

void JniConfController::SetIsReceive(bool aReceive) {
    // The setting lives in the current sink, so it is not carried over to the sink that the next
    // start makes.
    if (m_pJniASSink) m_pJniASSink->SetIsReceive(aReceive);
}

int JniConfController::SetLogPath(char* aPath, int aLength) {
    // Uses only the log's own instance, so the path can be set before the first start.
    CRtLog::Instance()->setLogPath(aPath, aLength);
    return 0;
}

CJniComponentSet JniConfController::GetComponentSet() {
    return m_pContainer ? m_pContainer->GetComponentSet() : CJniComponentSet();
}

int JniConfController::Switch2MainThread(Function::Functor* aFunctor, int aPost) {
    // An aPost of 0 sends the functor and waits for it, 1 queues it and returns. Callers here take
    // a nonzero result as a failure to deliver.
    return CJNIBase::Switch2Thread(m_pMainThread, aFunctor, aPost);
}
