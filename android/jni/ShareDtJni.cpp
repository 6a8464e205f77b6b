// Natives of the Java class ShareDtJni: sharing the screen and its sound, viewing a shared desktop
// and annotating it.
#include <jni.h>

#include "JNIAS.h"
#include "JniAnnotation.h"
#include "JniByteArrayCopy.h"
#include "JniConfController.h"
#include "RtLog.h"

// Builds the exported symbol the VM looks up, so a renamed Java method, class or package needs the
// same change here.
#define SHAREDT_NATIVE(name) Java_com_vedezadodu_conference_shareDt_jni_ShareDtJni_##name
// The same prefix as a string literal. It joins with the literal written after it at compile time,
// so SHAREDT_EXPORT "stopDesktopShare" is one constant that Control can take as a char pointer.
#define SHAREDT_EXPORT "Java_com_vedezadodu_conference_shareDt_jni_ShareDtJni_"

namespace {

// Looked up on each use instead of being kept; callers must be ready for null.
CJNIAS* AsWrapper() {
    return JniConfController::getInstance()->GetAsWrapper();
}

// A control native: the wrapper's result, 0 without a wrapper.
template <class... Params, class... Args>
jint Control(char const* aLine, int (CJNIAS::*aOperation)(Params...), Args... aArgs) {
    // Traced before the lookup, so the line appears even when no wrapper takes the call.
    RT_INFO_TRACE(aLine);
    CJNIAS* wrapper = AsWrapper();
    // Params come from the member pointer and Args from the values, deduced separately, so a jint
    // may convert to whatever type the operation declares.
    return wrapper ? (wrapper->*aOperation)(aArgs...) : 0;
}

// The desktop road assigns no object id: a sent annotation gives 0, a refused one -1.
jint SendAnnotation(JniAnnotation::CAnt aObject) {
    // The annotation is moved into Send, and the callback sees it as a plain pointer. The wrapper
    // is looked up only when the callback runs; with none, the callback does nothing.
    return JniAnnotation::Send(std::move(aObject), [](qxnconf::CQXAntBase* aAnnotation) {
        if (CJNIAS* wrapper = AsWrapper()) wrapper->SendAnnotationDataNew(aAnnotation);
    });
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL SHAREDT_NATIVE(setIsReceive)(JNIEnv*, jclass, jboolean receive) {
    RT_INFO_TRACE(SHAREDT_EXPORT "setIsReceive " << (int)receive);
    // The flag goes to the controller itself, so this native needs no sharing wrapper. Comparing
    // with JNI_FALSE makes any non-zero jboolean count as true.
    JniConfController::getInstance()->SetIsReceive(receive != JNI_FALSE);
    return 0;
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(subscribeWithMode)(JNIEnv*, jclass, jint mode) {
    return Control(SHAREDT_EXPORT "subscribeWithMode", &CJNIAS::SubscribeWithMode, mode);
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(startDesktopShare)(JNIEnv*, jclass, jint fps, jint quality) {
    return Control(SHAREDT_EXPORT "startDesktopShare", &CJNIAS::StartDesktopShare, fps, quality);
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(stopDesktopShare)(JNIEnv*, jclass) {
    // With no values to pass, both parameter packs are empty and the operation is called without
    // arguments.
    return Control(SHAREDT_EXPORT "stopDesktopShare", &CJNIAS::StopDesktopShare);
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(setScreenInfo)(JNIEnv*, jclass, jint width, jint height, jint bitsPerPixel) {
    return Control(SHAREDT_EXPORT "setScreenInfo", &CJNIAS::SetScreenInfo, width, height, bitsPerPixel);
}

JNIEXPORT void JNICALL SHAREDT_NATIVE(sendScreenData)(JNIEnv* env, jclass, jint width, jint height,
                                                      jint bitsPerPixel, jbyteArray data, jint length,
                                                      jboolean encoded, jboolean keyFrame) {
    RT_INFO_TRACE(SHAREDT_EXPORT "sendScreenData length=" << length);
    CJNIAS* wrapper = AsWrapper();
    // Tested before the array is touched, so a frame that has nowhere to go costs no copy.
    if (!wrapper) return;
    // Built from the caller's length as well as the array; a pair it does not accept shows in
    // IsValid, and the frame is dropped without a word to Java.
    CJniByteArrayCopy frame(env, data, length);
    if (!frame.IsValid()) return;
    // The length passed on is the copy's own, not the Java argument. The bytes belong to frame and
    // end with this native.
    wrapper->SendScreenData(width, height, bitsPerPixel, reinterpret_cast<unsigned char*>(frame.Data()),
                            frame.Length(), encoded != JNI_FALSE, keyFrame != JNI_FALSE);
}

JNIEXPORT void JNICALL SHAREDT_NATIVE(sendAudioData)(JNIEnv* env, jclass, jbyteArray pcm, jint length, jint value) {
    RT_INFO_TRACE(SHAREDT_EXPORT "sendAudioData length=" << length);
    CJNIAS* wrapper = AsWrapper();
    if (!wrapper) return;
    // Same order as for screen data: wrapper first, then the copy, then its validity.
    CJniByteArrayCopy sound(env, pcm, length);
    if (!sound.IsValid()) return;
    // Java bytes are signed, hence the cast to the unsigned bytes the wrapper takes; the bits do
    // not change.
    wrapper->SendAudioData(reinterpret_cast<unsigned char*>(sound.Data()), sound.Length(), value);
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(createLineAnnt)(JNIEnv* env, jclass, jint colour, jint width, jint lineType,
                                                      jintArray points, jint count) {
    RT_INFO_TRACE(SHAREDT_EXPORT "createLineAnnt");
    // env and the points array are good only on this thread and during this call, so the
    // annotation has to be built from them here.
    return SendAnnotation(JniAnnotation::Line(env, colour, width, lineType, points, count));
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(createPolyLineAnnt)(JNIEnv* env, jclass, jint colour, jint width,
                                                          jintArray points, jint count) {
    RT_INFO_TRACE(SHAREDT_EXPORT "createPolyLineAnnt createPolyLineAnnt: color=" << colour << " linewidth=" << width
                                 << " len=" << count);
    return SendAnnotation(JniAnnotation::PolyLine(env, colour, width, points, count));
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(createPolygonAnnt)(JNIEnv* env, jclass, jint colour, jint width,
                                                         jintArray points, jint count) {
    RT_INFO_TRACE(SHAREDT_EXPORT "createPolygonAnnt");
    return SendAnnotation(JniAnnotation::Polygon(env, colour, width, points, count));
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(createRectAnnt)(JNIEnv* env, jclass, jint colour, jint width, jint fillType,
                                                      jintArray points, jint count) {
    RT_INFO_TRACE(SHAREDT_EXPORT "createRectAnnt");
    // colour, width and fillType are all jint, so the compiler would not notice two of them
    // swapped; keep the order of Rect's parameters.
    return SendAnnotation(JniAnnotation::Rect(env, colour, width, fillType, points, count));
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(createEllipseAnnt)(JNIEnv* env, jclass, jint colour, jint width,
                                                         jint fillType, jintArray points, jint count) {
    RT_INFO_TRACE(SHAREDT_EXPORT "createEllipseAnnt");
    return SendAnnotation(JniAnnotation::Ellipse(env, colour, width, fillType, points, count));
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(createHilightAnnt)(JNIEnv* env, jclass, jint colour, jint width,
                                                         jintArray points, jint count) {
    RT_INFO_TRACE(SHAREDT_EXPORT "createHilightAnnt");
    return SendAnnotation(JniAnnotation::Hilight(env, colour, width, points, count));
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(createCheckAnnt)(JNIEnv* env, jclass, jint colour, jint width, jint checkType,
                                                       jintArray points, jint count) {
    RT_INFO_TRACE(SHAREDT_EXPORT "createCheckAnnt");
    return SendAnnotation(JniAnnotation::Check(env, colour, width, checkType, points, count));
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(createPointerAnnt)(JNIEnv* env, jclass, jint colour, jint bmpId, jint needZoom,
                                                         jbyteArray name, jint nameLen, jint count, jintArray points) {
    RT_INFO_TRACE(SHAREDT_EXPORT "createPointerAnnt");
    // Here count comes before points, the reverse of the other create natives, and nameLen belongs
    // to the name array.
    return SendAnnotation(JniAnnotation::Pointer(env, colour, bmpId, needZoom, name, nameLen, count, points));
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(removeAntById)(JNIEnv*, jclass, jint userId, jint objectId) {
    RT_INFO_TRACE(SHAREDT_EXPORT "removeAntById userID=" << userId << " annoid=" << objectId);
    // The ids are reinterpreted as unsigned, bit for bit: a Java -1 arrives as 4294967295.
    if (CJNIAS* wrapper = AsWrapper())
        wrapper->SendAnnotationDataDel(static_cast<unsigned int>(userId), static_cast<unsigned int>(objectId));
    // Gives 1 with or without a wrapper, unlike the control natives, which give 0 when there is
    // none.
    return 1;
}

JNIEXPORT jint JNICALL SHAREDT_NATIVE(removeAllAnt)(JNIEnv*, jclass) {
    RT_INFO_TRACE(SHAREDT_EXPORT "removeAllAnt");
    // Needs no ids; as with a single removal, a missing wrapper is skipped and the result is still
    // 1.
    if (CJNIAS* wrapper = AsWrapper()) wrapper->SendAnnotationDataCls();
    return 1;
}

}  // extern "C"
