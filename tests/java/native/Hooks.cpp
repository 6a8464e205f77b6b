// Natives of the test-only Java class com/vedezadodu/test/Hooks.
#include <jni.h>

#include <functional>
#include <string>
#include <vector>

#include "AndroidLog.h"
#include "AndroidMemInfo.h"
#include "IAudioComponent.h"
#include "JNIBase.h"
#include "JniConfController.h"
#include "JniEntry.h"
#include "JniGlobalRef.h"
#include "JniSinkBase.h"
#include "JniByteArrayCopy.h"
#include "JniString.h"
#include "JniThreadGuard.h"
#include "MMToolStandIn.h"
#include "RecordingContainer.h"
#include "TwoSidedContainer.h"
#include "RtConditionVariable.h"
#include "RtEvent.h"
#include "RtThread.h"

// These natives let Java tests steer and observe the native bridge from inside one process. A test
// first installs a component host factory, then lets the bridge create its components, scripts
// results, raises conference events on the sink the bridge registered, and reads the recorded
// calls back as text. Natives that take a thread choice go through RunOn, which blocks until the
// call is done, so their lambdas may capture locals by reference. The recording client is looked
// up afresh on each use and may be absent, in which case the native returns an empty, false or
// no-op result. Holding the main worker thread is the exception to the blocking pattern: it posts
// an event and returns at once.
#define HOOKS_NATIVE(name) Java_com_vedezadodu_test_Hooks_##name

namespace {

// The event is allocated once and not deleted, so a worker still waiting on it while the process
// exits does not meet a destroyed object.
CRtEventThread& HeldMainThread() {
    static CRtEventThread* const s_pGate = new CRtEventThread();
    return *s_pGate;
}

// Runs the call here, or on the main worker thread and waits for it.
void RunOn(bool aOnMainWorkerThread, std::function<void()> aCall) {
    RunOnTestThread(aOnMainWorkerThread ? 1 : 0, std::move(aCall));
}

// Raises one conference-control event on the sink set on the recording component.
void RaiseConfEvent(IConfClientSink* aSink, std::string const& aEvent, char const* aBytes, int aLength, int aValue) {
    // Going through unsigned int keeps a negative value within 32 bits: -1 becomes 4294967295 even
    // where unsigned long has 64 bits, instead of being sign-extended.
    unsigned long const word = static_cast<unsigned int>(aValue);
    if (aEvent == "roster") {
        // The length is the test's own number, not the size of the buffer, so it can be smaller
        // than the array behind aBytes.
        aSink->OnRosterInfoUpdate(static_cast<UpdateRosterInfoType>(2), word, aBytes, aLength, 7);
    } else if (aEvent == "transparent") {
        aSink->OnTransparent_RecvData(static_cast<unsigned long>(aLength), reinterpret_cast<unsigned char const*>(aBytes));
    } else if (aEvent == "h323") {
        // The same text fills two parameters and no length goes with it; aLength is unused for
        // this event.
        aSink->OnInviteH323Response(aBytes, "10.0.0.2", aBytes, aValue);
    } else if (aEvent == "phone") {
        aSink->OnInvitePhoneConfirm(aBytes, aLength, true);
    } else if (aEvent == "subtitles") {
        aSink->OnSubtitles(true, aBytes, static_cast<unsigned long>(aLength), 1, "x", 1, 2);
    } else if (aEvent == "scalars") {
        // Every event of plain values, each with aValue and its neighbours.
        aSink->OnCallAtt(true, aValue, word + 1);
        aSink->OnCallingResponseAtt(aValue);
        aSink->OnUserViewState(aValue);
        aSink->OnUserLayout(aValue);
        aSink->OnAsPriviledge(true);
        aSink->OnLiveState(aValue);
        aSink->OnJoinConference(aValue);
        aSink->OnLeaveConference(aValue);
        aSink->OnReconnectServer(aValue);
        aSink->OnUpdateUserPriviledge(static_cast<USER_PRIVILEDGE_TYPE>(aValue), false);
        aSink->OnBeginRecordFailed(true);
        aSink->OnRecordNotify(false);
        aSink->OnConferenceSupportH323(true, aValue, aValue + 1, aValue + 2, aValue + 3, aValue + 4);
        aSink->OnUserRoleUpdate(word, 2);
        aSink->OnRecordStateResponse(aValue, true);
        aSink->OnRecordStopRequest(word, word + 1);
        aSink->OnFirstJoin(true);
    } else if (aEvent == "join") {
        // Raises the join alone, whereas "scalars" follows it with a leave and other state
        // changes. An event name that matches no branch raises nothing, and the caller is not
        // told.
        aSink->OnJoinConference(aValue);
    }
}

// A sink of the test build: one call of a chosen void (int) method on a chosen object.
class CProbeSink : public CJniSinkBase {
public:
    // The signature must describe one int argument and a void result, "(I)V", because exactly one
    // jint is passed along. The code from CallVoid is returned unchanged.
    int Call(char const* aName, char const* aSignature, jint aValue) {
        return CallVoid(aName, aSignature, aValue);
    }
};

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL HOOKS_NATIVE(onMainWorkerThread)(JNIEnv*, jclass) {
    return OnMainWorkerThread();
}

JNIEXPORT jint JNICALL HOOKS_NATIVE(liveWrappers)(JNIEnv*, jclass) {
    return CJNIBase::LiveCount();
}

JNIEXPORT jint JNICALL HOOKS_NATIVE(liveSinks)(JNIEnv*, jclass) {
    return CJniSinkBase::LiveCount();
}

JNIEXPORT jint JNICALL HOOKS_NATIVE(liveGlobalRefs)(JNIEnv*, jclass) {
    return JniLiveGlobalRefs();
}

JNIEXPORT void JNICALL HOOKS_NATIVE(useRecordingContainer)(JNIEnv*, jclass) {
    // Only the factory is replaced here; no container is created until the bridge asks for one.
    JniSetComponentHostFactory(&CRecordingContainer::Create);
}

JNIEXPORT void JNICALL HOOKS_NATIVE(useNoContainer)(JNIEnv*, jclass) {
    // A factory that yields null puts the bridge in the situation where no component host can be
    // had.
    JniSetComponentHostFactory([]() -> IJniComponentHost* { return nullptr; });
}

JNIEXPORT jint JNICALL HOOKS_NATIVE(useTwoSides)(JNIEnv* env, jclass, jobject videoCallback,
                                                 jobject shareCallback) {
    JavaVM* vm = nullptr;
    // A JNIEnv belongs to one thread, so the other side is given the JavaVM instead. The result is
    // 0 when the VM cannot be obtained.
    return env->GetJavaVM(&vm) == JNI_OK ? CTwoSidedContainer::Use(vm, videoCallback, shareCallback) : 0;
}

JNIEXPORT jboolean JNICALL HOOKS_NATIVE(pumpOtherSide)(JNIEnv*, jclass) {
    return CTwoSidedContainer::PumpAndView() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL HOOKS_NATIVE(containerCalls)(JNIEnv* env, jclass) {
    return JniNewStringFromUtf8(env, CRecordingContainer::Calls().c_str());
}

JNIEXPORT void JNICALL HOOKS_NATIVE(runOnMainWorkerThread)(JNIEnv* env, jclass, jobject runnable) {
    // A local reference is valid only on the thread that received it, so the worker needs a global
    // one. RunOn returns after the lambda has finished, which is why the reference can be deleted
    // right after it.
    jobject global = env->NewGlobalRef(runnable);
    RunOn(true, [global] {
        JNIEnv* mainEnv = nullptr;
        CJniThreadGuard guard(reinterpret_cast<void**>(&mainEnv));
        // Without an environment for this thread the runnable is skipped, and the Java caller gets
        // no sign of it.
        if (!mainEnv) return;
        jclass runnableClass = mainEnv->GetObjectClass(global);
        mainEnv->CallVoidMethod(global, mainEnv->GetMethodID(runnableClass, "run", "()V"));
        // An exception left pending would disturb the next JNI call on the worker. It is printed
        // and cleared here, so a failure inside run() does not reach the Java caller; the test has
        // to record it itself.
        if (mainEnv->ExceptionCheck()) {
            mainEnv->ExceptionDescribe();
            mainEnv->ExceptionClear();
        }
        // The worker does not return to Java after this call, so nothing else would free the local
        // reference while the thread stays attached.
        mainEnv->DeleteLocalRef(runnableClass);
    });
    env->DeleteGlobalRef(global);
}

JNIEXPORT jint JNICALL HOOKS_NATIVE(probeCall)(JNIEnv* env, jclass, jobject target, jstring name,
                                               jstring signature, jint value, jboolean onMainWorkerThread) {
    std::string method, descriptor;
    // Unreadable strings give -1, the same value result starts with.
    if (!JniGetStringUtf8(env, name, method) || !JniGetStringUtf8(env, signature, descriptor)) return -1;
    CProbeSink sink;
    sink.SetJavaEnv(g_jvm, target);
    int result = -1;
    // The sink and both strings live on this stack frame; they outlast the call only because RunOn
    // waits.
    RunOn(onMainWorkerThread, [&] { result = sink.Call(method.c_str(), descriptor.c_str(), value); });
    return result;
}

JNIEXPORT jboolean JNICALL HOOKS_NATIVE(mainWorkerThreadAttached)(JNIEnv*, jclass) {
    bool attached = false;
    RunOn(true, [&] {
        JNIEnv* env = nullptr;
        // GetEnv merely reports the state and does not attach the thread, so asking leaves the
        // answer unchanged. A detached thread gives JNI_EDETACHED and therefore false.
        attached = g_jvm && g_jvm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) == JNI_OK;
    });
    return attached;
}

JNIEXPORT jstring JNICALL HOOKS_NATIVE(confCalls)(JNIEnv* env, jclass) {
    std::string text;
    // With no recording client the text stays empty, which looks the same to the test as a client
    // without calls.
    if (rttest::CRecordingConfClient* client = CRecordingContainer::ConfClient()) text = RecordedCallsText(*client);
    return JniNewStringFromUtf8(env, text.data(), text.size());
}

JNIEXPORT void JNICALL HOOKS_NATIVE(setConfResult)(JNIEnv* env, jclass, jstring operation, jint result) {
    std::string name;
    rttest::CRecordingConfClient* client = CRecordingContainer::ConfClient();
    if (client && JniGetStringUtf8(env, operation, name)) client->SetResult(name, result);
}

JNIEXPORT void JNICALL HOOKS_NATIVE(setSelfId)(JNIEnv*, jclass, jint id) {
    if (rttest::CRecordingConfClient* client = CRecordingContainer::ConfClient())
        client->m_nSelfId = static_cast<unsigned int>(id);
}

JNIEXPORT jboolean JNICALL HOOKS_NATIVE(raiseConfEvent)(JNIEnv* env, jclass, jstring event, jbyteArray bytes,
                                                        jint length, jint value, jboolean onMainWorkerThread) {
    std::string name;
    rttest::CRecordingConfClient* client = CRecordingContainer::ConfClient();
    // False means there was no client, no sink or no readable name. True means only that the raise
    // was attempted, since RaiseConfEvent does not report an unknown event.
    if (!client || !client->Sink() || !JniGetStringUtf8(env, event, name)) return JNI_FALSE;
    // The whole array, so that the sink can be seen reading no further than the length it is given.
    CJniByteArrayCopy data(env, bytes, bytes ? env->GetArrayLength(bytes) : 0);
    char const* text = data.IsValid() ? data.Data() : nullptr;
    IConfClientSink* sink = client->Sink();
    // Passes the requested length rather than the size of the copy. The copy is released when this
    // native returns, so the text pointer is good only during the event.
    RunOn(onMainWorkerThread, [&] { RaiseConfEvent(sink, name, text, length, value); });
    return JNI_TRUE;
}

JNIEXPORT void JNICALL HOOKS_NATIVE(holdMainWorkerThread)(JNIEnv*, jclass) {
    if (!m_pMainThread) return;
    // Released by releaseMainWorkerThread, or after ten seconds.
    m_pMainThread->GetEventQueue()->PostEvent(NewCallEvent([] {
        CRtTimeValue limit(10, 0);
        HeldMainThread().Wait(&limit);
    }));
}

JNIEXPORT void JNICALL HOOKS_NATIVE(releaseMainWorkerThread)(JNIEnv*, jclass) {
    HeldMainThread().Signal();
}

JNIEXPORT void JNICALL HOOKS_NATIVE(androidLogStart)(JNIEnv*, jclass) {
    rtplatform::AndroidLogStartCapture();
}

JNIEXPORT jstring JNICALL HOOKS_NATIVE(androidLogStop)(JNIEnv* env, jclass) {
    // The captured text is a temporary that lives to the end of this statement, long enough for
    // the Java string to be built from it.
    return JniNewStringFromUtf8(env, rtplatform::AndroidLogStopCapture().c_str());
}

JNIEXPORT void JNICALL HOOKS_NATIVE(setMemInfoPath)(JNIEnv* env, jclass, jstring path) {
    std::string text;
    // A path that cannot be read is passed on as null instead of an empty string.
    AndroidMemInfo::SetPath(JniGetStringUtf8(env, path, text) ? text.c_str() : nullptr);
}

// The multimedia tool stand-in's publisher: the status it reports, and the address of each Init.
JNIEXPORT void JNICALL HOOKS_NATIVE(setPublisherStatus)(JNIEnv*, jclass, jint status) {
    mmtool::SetPublisherStatus(status);
}

JNIEXPORT jstring JNICALL HOOKS_NATIVE(publisherInits)(JNIEnv* env, jclass) {
    std::string text;
    // Each Init becomes one line, such as "url,app,stream" and a line break. Commas inside a field
    // are not escaped, so tests should use values without them. No Init gives an empty string.
    for (mmtool::CCall const& call : mmtool::CallsOf("Init"))
        text += call.m_url + "," + call.m_application + "," + call.m_stream + "\n";
    return JniNewStringFromUtf8(env, text.data(), text.size());
}

// The audio component's CreateVoe with this JVM and the context, on the calling thread, in a
// component of its own that is destroyed again.
JNIEXPORT jint JNICALL HOOKS_NATIVE(audioCreateVoe)(JNIEnv* env, jclass, jobject context) {
    JavaVM* vm = nullptr;
    // The codes -100 and -101 mark failures before CreateVoe was reached, so a test can tell them
    // from its result.
    if (env->GetJavaVM(&vm) != JNI_OK) return -100;
    IAudioComponent* audio = nullptr;
    if (IAudioComponent::CreateInstance(&audio) != 0) return -101;
    int result = audio->CreateVoe(vm, context);
    // Runs whatever CreateVoe returned, so a failed start leaves no component behind; the result
    // was saved beforehand.
    IAudioComponent::DestoryInstance(&audio);
    return result;
}

}  // extern "C"
