// Natives of the Java class VideoJni: this user's camera video (raw, RGB24 or NV21 pictures made
// planar here, or encoded frames), remote videos, SVC, H.323 and cloud recording of channels.
#include <jni.h>

#include <algorithm>
#include <vector>

#include "JNIVideo.h"
#include "JniConfController.h"
#include "JniVideoConvert.h"
#include "RtLog.h"

// Builds the exported symbol by which the VM binds the Java method, so both names must change
// together.
#define VIDEO_NATIVE(name) Java_com_vedezadodu_conference_video_jni_VideoJni_##name
// The prefix as a literal for traces, joined at compile time with the method name that follows it.
#define VIDEO_EXPORT "Java_com_vedezadodu_conference_video_jni_VideoJni_"

namespace {

// May return null. Natives either go through Forward, which tests it, or test it themselves.
CJNIVideo* Video() {
    return JniConfController::getInstance()->GetVideoWrapper();
}

// A native of plain values: the wrapper's result, 0 without a wrapper.
template <class... Params, class... Args>
jint Forward(int (CJNIVideo::*aOperation)(Params...), Args... aArgs) {
    // The wrapper is fetched once and the same pointer tested and used, so both steps see one
    // value.
    CJNIVideo* video = Video();
    return video ? (video->*aOperation)(aArgs...) : 0;
}

// The array's elements for the length of a send, released with mode 0.
class CJniArrayElements {
public:
    // A null array gives length 0 and no elements, and JNI is not called on it.
    CJniArrayElements(JNIEnv* aEnv, jbyteArray aArray)
        : m_pEnv(aEnv),
          m_Array(aArray),
          m_nLength(aArray ? aEnv->GetArrayLength(aArray) : 0),
          m_pBytes(aArray ? aEnv->GetByteArrayElements(aArray, nullptr) : nullptr) {}
    ~CJniArrayElements() {
        // Mode 0 writes a copy the VM may have made back to the Java array and frees it. Being in
        // the destructor, this also covers the early returns of refused frames.
        if (m_pBytes) m_pEnv->ReleaseByteArrayElements(m_Array, m_pBytes, 0);
    }
    // Copying is ruled out because two objects would release the same elements.
    CJniArrayElements(CJniArrayElements const&) = delete;
    CJniArrayElements& operator=(CJniArrayElements const&) = delete;

    // Valid only while this object lives; null when the elements could not be had. Holds is then
    // false even for 0 bytes, so test it before reading.
    unsigned char const* Bytes() const { return reinterpret_cast<unsigned char const*>(m_pBytes); }
    // Whether the array holds at least aBytes bytes.
    bool Holds(size_t aBytes) const { return m_pBytes && static_cast<size_t>(m_nLength) >= aBytes; }

private:
    // A JNIEnv belongs to one thread, so the object must be destroyed on the thread that made it.
    JNIEnv* m_pEnv;
    // Borrowed from the native's argument, needed again for the release.
    jbyteArray m_Array;
    // The VM's own count of bytes, against which the lengths claimed by Java are checked.
    jsize m_nLength;
    jbyte* m_pBytes;
};

void Refused(char const* aNative, int aLength, int aWidth, int aHeight) {
    // The prefix is streamed separately here because aNative is a run-time pointer and cannot join
    // a literal. The trace is the only sign of a refusal, as the send natives return void.
    RT_ERROR_TRACE(VIDEO_EXPORT << aNative << " refused, length=" << aLength << " width=" << aWidth
                                << " height=" << aHeight);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL VIDEO_NATIVE(openVideo)(JNIEnv*, jclass, jint channel) {
    // The step through unsigned int matters where unsigned long has 64 bits: channel -1 becomes
    // 0xFFFFFFFF, while a direct cast would extend the sign to 0xFFFFFFFFFFFFFFFF. The other
    // channel ids widened to unsigned long follow the same pattern.
    return Forward(&CJNIVideo::OpenVideo, static_cast<unsigned long>(static_cast<unsigned int>(channel)));
}

JNIEXPORT void JNICALL VIDEO_NATIVE(closeVideo)(JNIEnv*, jclass, jint channel) {
    RT_INFO_TRACE(VIDEO_EXPORT "closeVideo start");
    // The result is dropped since the Java method is void; the traces on either side show whether
    // the call came back.
    Forward(&CJNIVideo::CloseVideo, static_cast<unsigned long>(static_cast<unsigned int>(channel)));
    RT_INFO_TRACE(VIDEO_EXPORT "closeVideo end");
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(createLocalChannel)(JNIEnv*, jclass) {
    RT_INFO_TRACE(VIDEO_EXPORT "createLocalChannel");
    // The argument is fixed at 1; Java has no say in it.
    return Forward(&CJNIVideo::CreateLocalChannel, 1);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(removeLocalChannel)(JNIEnv*, jclass, jint channel) {
    RT_INFO_TRACE(VIDEO_EXPORT "removeLocalChannel");
    return Forward(&CJNIVideo::RemoveLocalChannel, static_cast<unsigned long>(static_cast<unsigned int>(channel)));
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(initializeMyVideo)(JNIEnv*, jclass, jint width, jint height, jint fps) {
    RT_INFO_TRACE(VIDEO_EXPORT "initializeMyVideo");
    return Forward(&CJNIVideo::InitializeMyVideo, width, height, fps);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(openMyVideo)(JNIEnv*, jclass) {
    RT_INFO_TRACE(VIDEO_EXPORT "openMyVideo");
    return Forward(&CJNIVideo::OpenMyVideo);
}

JNIEXPORT void JNICALL VIDEO_NATIVE(closeMyVideo)(JNIEnv*, jclass) {
    RT_INFO_TRACE(VIDEO_EXPORT "closeMyVideo start");
    Forward(&CJNIVideo::CloseMyVideo);
    RT_INFO_TRACE(VIDEO_EXPORT "closeMyVideo end");
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(setH323SupportFlag)(JNIEnv*, jclass, jboolean support, jint a, jint b, jint c,
                                                        jint d) {
    RT_INFO_TRACE(VIDEO_EXPORT "setH323SupportFlag");
    return Forward(&CJNIVideo::SetH323SupportFlag, support != JNI_FALSE, a, b, c, d);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(setH323View)(JNIEnv*, jclass, jint channel, jboolean view) {
    RT_INFO_TRACE(VIDEO_EXPORT "setH323View");
    // Java gives the channel first, SetH323View takes the flag first. Integers and bool convert to
    // each other silently, so a swapped pair would still compile.
    return Forward(&CJNIVideo::SetH323View, view != JNI_FALSE, static_cast<unsigned int>(channel));
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(setLiveVideo)(JNIEnv*, jclass, jint channel, jint live) {
    RT_INFO_TRACE(VIDEO_EXPORT "setLiveVideo");
    return Forward(&CJNIVideo::SetLiveVideo, static_cast<unsigned long>(static_cast<unsigned int>(channel)), live);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(setVideoSync)(JNIEnv*, jclass, jint channel, jboolean sync) {
    RT_INFO_TRACE(VIDEO_EXPORT "setVideoSync , channelID = " << channel << " , isSync = " << (int)sync);
    // This operation gets its flag as 1 or 0, so any non-zero jboolean is brought to exactly 1.
    return Forward(&CJNIVideo::SetVideoSync, static_cast<unsigned long>(static_cast<unsigned int>(channel)),
                   sync != JNI_FALSE ? 1 : 0);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(setVideoSyncAll)(JNIEnv*, jclass, jboolean sync) {
    RT_INFO_TRACE(VIDEO_EXPORT "setVideoSyncAll , isSync = " << (int)sync);
    return Forward(&CJNIVideo::SetVideoSyncAll, sync != JNI_FALSE ? 1 : 0);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(eXchange)(JNIEnv*, jclass, jint width, jint height) {
    RT_INFO_TRACE(VIDEO_EXPORT "EXchange , width = " << width << " , height = " << height);
    return Forward(&CJNIVideo::EXchange, width, height);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(setHardDecoder)(JNIEnv*, jclass, jint channel, jboolean hard) {
    RT_INFO_TRACE(VIDEO_EXPORT "setHardDecoder ChannelID=" << channel << " isHardDecode=" << (int)hard);
    return Forward(&CJNIVideo::SetHardDecoder, static_cast<unsigned long>(static_cast<unsigned int>(channel)),
                   hard != JNI_FALSE);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(enableSvc)(JNIEnv*, jclass, jboolean enable, jint width, jint height) {
    RT_INFO_TRACE(VIDEO_EXPORT "enableSvc bEnable=" << (int)enable << " iDefResolution_Width=" << width
                               << " iDefResolution_Height=" << height);
    return Forward(&CJNIVideo::EnableSvc, enable != JNI_FALSE, width, height);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(isSvcEnable)(JNIEnv*, jclass, jint channel) {
    RT_INFO_TRACE(VIDEO_EXPORT "isSvcEnable ChannelID=" << channel);
    return Forward(&CJNIVideo::IsSvcEnable, static_cast<unsigned long>(static_cast<unsigned int>(channel)));
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(setChannelSvc)(JNIEnv*, jclass, jint channel, jboolean enable, jint width,
                                                   jint height) {
    RT_INFO_TRACE(VIDEO_EXPORT "setChannelSvc ChannelID=" << channel << " bEnable=" << (int)enable
                               << " iResolution_Width=" << width << " iResolution_Height=" << height);
    return Forward(&CJNIVideo::SetChannelSvc, static_cast<unsigned long>(static_cast<unsigned int>(channel)),
                   enable != JNI_FALSE, width, height);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(getChannelSvcLevel)(JNIEnv*, jclass, jint channel) {
    RT_INFO_TRACE(VIDEO_EXPORT "getChannelSvcLevel ChannelID=" << channel);
    CJNIVideo* video = Video();
    // -1 and not Forward's 0, because two zero values pack to 0 and that is a possible answer.
    if (!video) return -1;
    bool enabled = false;
    // Java gets both in one jint, first in the upper 16 bits and second in the lower: 2 and 3 give
    // 0x00020003, or 131075. The halves stay apart only while second lies within 0 to 65535.
    int first = 0, second = 0;
    video->GetChannelSvc(static_cast<unsigned long>(static_cast<unsigned int>(channel)), enabled, first, second);
    // The shift on the unsigned value: a first value with its top bits set is no overflow.
    return static_cast<jint>((static_cast<unsigned int>(first) << 16) | static_cast<unsigned int>(second));
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(disableSVC)(JNIEnv*, jclass) {
    RT_INFO_TRACE(VIDEO_EXPORT "disableSVC");
    return Forward(&CJNIVideo::DisableSVC);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(enableCloudRecordAll)(JNIEnv*, jclass) {
    RT_INFO_TRACE(VIDEO_EXPORT "enableCloudRecordAll");
    return Forward(&CJNIVideo::EnableCloudRecordAll);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(disableCloudRecordAll)(JNIEnv*, jclass) {
    RT_INFO_TRACE(VIDEO_EXPORT "disableCloudRecordAll");
    return Forward(&CJNIVideo::DisableCloudRecordALL);
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(enableCloudRecord)(JNIEnv*, jclass, jint channel) {
    RT_INFO_TRACE(VIDEO_EXPORT "enableCloudRecord ChannelID=" << channel);
    return Forward(&CJNIVideo::EnableCloudRecord, static_cast<unsigned long>(static_cast<unsigned int>(channel)));
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(disableCloudRecord)(JNIEnv*, jclass, jint channel) {
    RT_INFO_TRACE(VIDEO_EXPORT "disableCloudRecord ChannelID=" << channel);
    return Forward(&CJNIVideo::DisableCloudRecord, static_cast<unsigned long>(static_cast<unsigned int>(channel)));
}

JNIEXPORT jint JNICALL VIDEO_NATIVE(setVideoLayout)(JNIEnv*, jclass, jint layout) {
    RT_INFO_TRACE(VIDEO_EXPORT "setVideoLayout Layout=" << layout);
    // Widened without sign extension, like a channel id, so a layout with its top bit set keeps
    // its 32-bit value.
    return Forward(&CJNIVideo::SetVideoLayout, static_cast<unsigned long>(static_cast<unsigned int>(layout)));
}

JNIEXPORT void JNICALL VIDEO_NATIVE(sendMyVideoData)(JNIEnv* env, jclass, jbyteArray data, jint length,
                                                     jboolean key, jint width, jint height, jboolean encoded) {
    CJNIVideo* video = Video();
    // Leaves before the array elements are fetched, so nothing is pinned or copied for a frame
    // that has no taker.
    if (!video) return;
    // A raw frame is a whole I420 picture; any frame lies within its array.
    size_t picture = JniVideoConvert::I420Size(width, height);
    CJniArrayElements bytes(env, data);
    // A raw 640 x 480 frame needs at least 460800 bytes. An encoded one has no fixed size, so its
    // width and height are not checked here.
    bool whole = encoded || (picture && static_cast<size_t>(length) >= picture);
    // A negative length becomes a huge size_t and passes the comparison above, so its sign is
    // tested separately. Holds then keeps the send from reading past the Java array.
    if (length < 0 || !whole || !bytes.Holds(static_cast<size_t>(length)))
        return Refused("sendMyVideoData", length, width, height);
    // The elements go out without another copy and are released when this native returns.
    video->SendMyVideoData(bytes.Bytes(), length, key != JNI_FALSE, width, height, encoded != JNI_FALSE);
}

JNIEXPORT void JNICALL VIDEO_NATIVE(sendMyVideoDataYUV420)(JNIEnv* env, jclass, jbyteArray nv21, jint size,
                                                           jboolean key, jint width, jint height, jboolean encoded) {
    CJNIVideo* video = Video();
    if (!video) return;
    size_t picture = JniVideoConvert::I420Size(width, height);
    CJniArrayElements bytes(env, nv21);
    bool whole = encoded || static_cast<size_t>(size) >= picture;
    // The conversion reads a whole picture whatever size says, and size bytes are sent afterwards,
    // so the array must hold the larger of the two. A zero picture is refused even for an encoded
    // frame, because the conversion depends on the dimensions.
    if (!picture || size < 0 || !whole || !bytes.Holds(std::max(picture, static_cast<size_t>(size))))
        return Refused("sendMyVideoDataYUV420", size, width, height);
    // Sized for both the conversion and the send. With 640 x 480 and size 500000, the conversion
    // fills 460800 bytes and the remaining 39200 stay zero.
    std::vector<unsigned char> planar(std::max(picture, static_cast<size_t>(size)), 0);
    JniVideoConvert::ChangeYUV420SP2P(width, height, bytes.Bytes(), planar.data());
    // planar is local, so its bytes last only until this native returns.
    video->SendMyVideoData(planar.data(), size, key != JNI_FALSE, width, height, encoded != JNI_FALSE);
}

// The unnamed jint, the caller's length, is ignored; the bytes needed follow from width and height
// alone.
JNIEXPORT void JNICALL VIDEO_NATIVE(sendMyVideoDataRGB)(JNIEnv* env, jclass, jbyteArray rgb, jint, jboolean key,
                                                        jint width, jint height, jboolean encoded) {
    CJNIVideo* video = Video();
    if (!video) return;
    size_t picture = JniVideoConvert::I420Size(width, height);
    CJniArrayElements bytes(env, rgb);
    // RGB24 takes 3 bytes a pixel, twice the 1.5 of I420: 640 x 480 needs 460800 x 2 = 921600. The
    // limit in I420Size keeps the doubled value within INT_MAX. The trace shows length 0 because
    // no length is used.
    if (!picture || !bytes.Holds(picture * 2)) return Refused("sendMyVideoDataRGB", 0, width, height);
    std::vector<unsigned char> planar(picture);
    JniVideoConvert::RGB24ToYUV420(width, height, bytes.Bytes(), planar.data());
    // What goes out is the size of the planar picture, not of the RGB input, and it fits an int by
    // that same limit.
    video->SendMyVideoData(planar.data(), static_cast<int>(picture), key != JNI_FALSE, width, height,
                           encoded != JNI_FALSE);
}

}  // extern "C"
