/*
 * Turns desktop-sharing events into calls on a Java object. Plain events go through Control, byte
 * buffers through Data, which first copies them into a Java array, and new annotations through a
 * table that gives the Java method for their type. All three end in a JNI call by name and
 * signature, so those strings must agree with the Java class. Only Data obeys m_bIsReceive; events
 * and annotations are delivered regardless.
 */
#include "JniASSink.h"

#include "JniAnnotation.h"
#include "JniNewArray.h"
#include "QXAntBase.h"
#include "JniJavaValues.h"
#include "RtLog.h"

namespace {

// Name and signature form a pair and must change together with the Java method. For example,
// "(IIIII[I)V" takes five ints and an int array and returns nothing, while the polyline's
// "(IIII[I)V" takes one int fewer.
JniAnnotation::CMethods const kAnnotationMethods = {
    {"onAsCreateLineAnnt", "(IIIII[I)V"},
    {"onAsCreateRectAnnt", "(IIIII[I)V"},
    {"onAsCreateEllipseAnnt", "(IIIII[I)V"},
    {"onAsCreateCheckAnnt", "(IIIII[I)V"},
    {"onAsCreatePolyLineAnnt", "(IIII[I)V"},
    {"onAsCreateHilightAnnt", "(IIII[I)V"},
    {"onAsCreatePointerAnnt", "(IIIIII[B[I)V"},
    {"onAsCreateTextAnnt", "(IIIIIILjava/lang/String;Ljava/lang/String;IIIIIIIIIIIII)V"},
    {"onAsCreatePolygonAnnt", "(IIII[I)V"},
};

}  // namespace

// The arguments travel as C varargs, which nobody checks against aSignature: their number, order
// and types must match it exactly. Success is logged only for CALL_DONE; other outcomes leave just
// the first trace.
template <class... Args>
void JniASSink::Control(char const* aEvent, char const* aName, char const* aSignature, Args... aArgs) {
    RT_INFO_TRACE("JniASSink::" << aEvent << " m_sink:" << (void const*)m_jObject);
    if (CallVoid(aName, aSignature, aArgs...) == CALL_DONE) RT_INFO_TRACE(aEvent << " succeed!");
}

template <class... Args>
void JniASSink::Data(char const* aEvent, void const* aData, int aLength, char const* aName, char const* aSignature,
                     Args... aArgs) {
    // Tested before the array is made, so dropped data costs no copy.
    if (!m_bIsReceive) return;
    ECallResult result = CallJava(aName, aSignature, [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        jbyteArray array = JniNewByteArray(aEnv, aData, aLength);
        if (!array) {
            RT_ERROR_TRACE("JniASSink::" << aEvent << " NewByteArray get null buffer");
            return;
        }
        // The array and its length always come first, so aSignature must begin with "([BI" and
        // aArgs supply what follows. The length is read from the array itself, so Java gets the
        // size it really holds.
        aEnv->CallVoidMethod(aObject, aMethod, array, aEnv->GetArrayLength(array), aArgs...);
        // A native thread that does not return to Java keeps its local references until it
        // detaches, so a steady stream of data would fill the table without this. JNI allows this
        // call even while an exception is pending.
        aEnv->DeleteLocalRef(array);
    });
    if (result == CALL_NO_ENV) RT_ERROR_TRACE("JniASSink::" << aEvent << " envTemp is NULL");
}

void JniASSink::OnStartDeskTop_Browser() {
    Control("OnStartDeskTop_Browser", "onStartDeskTop_Browser", "()V");
}

void JniASSink::OnStopDeskTop_Browser() {
    Control("OnStopDeskTop_Browser", "onStopDeskTop_Browser", "()V");
}

void JniASSink::OnInitialize_Browser(int aWidth, int aHeight) {
    Control("OnInitialize_Browser", "onInitialize_Browser", "(II)V", aWidth, aHeight);
}

void JniASSink::OnAsChannelStateChange(int aState) {
    Control("OnAsChannelStateChange", "onAsChannelStateChange", "(I)V", aState);
}

void JniASSink::OnRecieveData_Browser(void* aData, int aLength, SendDataType aType, int, int) {
    Data("OnRecieveData_Browser", aData, aLength, "onRecieveData_Browser", "([BII)V", static_cast<jint>(aType));
}

void JniASSink::OnApplyDeskTopControl(bool aGranted) {
    // The signature's Z expects a jboolean, hence the conversion from bool.
    Control("OnApplyDeskTopControl", "onApplyDeskTopControl", "(Z)V", JniFlag(aGranted));
}

// The argument is dropped; both overloads raise the same Java event.
void JniASSink::OnApplyDeskTopControlRqst(unsigned int) {
    OnApplyDeskTopControlRqst();
}

void JniASSink::OnApplyDeskTopControlRqst() {
    Control("OnApplyDeskTopControlRqst", "onApplyDeskTopControlRqst", "()V");
}

void JniASSink::OnAsDeleteAnt(int aObjectId) {
    Control("OnAsDeleteAnt", "onAsDeleteAnt", "(I)V", aObjectId);
}

void JniASSink::OnAsDeleteAll() {
    Control("OnAsDeleteAll", "onAsDeleteAll", "()V");
}

void JniASSink::OnAsNewAnt(void* aAnnotation) {
    // The cast from void* is unchecked, so the caller must have passed a pointer to the CQXAntBase
    // part of the object.
    auto* annotation = static_cast<qxnconf::CQXAntBase*>(aAnnotation);
    if (!annotation) return;
    int type = annotation->GetAtnType();
    JniAnnotation::CMethod const* method = JniAnnotation::MethodOf(kAnnotationMethods, type);
    // A type without a table entry is logged and never reaches Java; the base type only gets its
    // own message.
    if (!method) {
        RT_INFO_TRACE((type == qxnconf::ATN_OBJECT_BASE ? "JniASSink::OnAsNewAnt, Annotation type base!"
                                                        : "JniASSink::OnAsNewAnt, unknow Annotation type!"));
        return;
    }
    CallJava(method->name, method->signature, [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        JniAnnotation::Call(aEnv, aObject, aMethod, {}, *annotation);
    });
}

void JniASSink::OnApplyDeskTopGrantCtrlRqst() {
    Control("OnApplyDeskTopGrantCtrlRqst", "onApplyDeskTopGrantCtrlRqst", "()V");
}

void JniASSink::OnCancleApplyDeskTopCtrlRqst() {
    Control("OnCancleApplyDeskTopCtrlRqst", "onCancleApplyDeskTopCtrlRqst", "()V");
}

void JniASSink::OnApplyCancleCtrl() {
    Control("OnApplyCancleCtrl", "onApplyCancleCtrl", "()V");
}

void JniASSink::OnAdmissionControl(int aValue) {
    Control("OnAdmissionControl", "onAdmissionControl", "(I)V", aValue);
}

void JniASSink::OnAsSharefailure(int aReason) {
    Control("OnAsSharefailure", "onAsSharefailure", "(I)V", aReason);
}

// With no extra arguments the signature is just the array and its length, and the sound is dropped
// while m_bIsReceive is false.
void JniASSink::OnReceiveData_Audio(void* aPcm, int aLength) {
    Data("OnReceiveData_Audio", aPcm, aLength, "onReceiveData_Audio", "([BI)V");
}
