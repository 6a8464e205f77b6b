/*
 * Turns native video events into calls on the bound Java callback object. Events made of plain
 * values trace themselves and go through Deliver, which adds a second trace line and makes the
 * call by method name and JNI signature. Frame data takes its own path, because a Java array has
 * to be built first with the JNIEnv of the calling thread.
 */
#include "JniVideoSink.h"

#include "JniJavaValues.h"
#include "JniNewArray.h"
#include "RtLog.h"

template <class... Args>
void JniVideoSink::Deliver(char const* aEvent, char const* aName, char const* aSignature, Args... aArgs) {
    // aEvent is only trace text and its spelling may differ from aName, as with OnNewVideo and
    // onNewVideo. aName and aSignature must match the Java method exactly, since they are what the
    // call goes by.
    RT_INFO_TRACE("JniVideoSink::" << aEvent << "() m_sink:" << (void const*)m_jObject);
    CallVoid(aName, aSignature, aArgs...);
}

void JniVideoSink::OnVideoData(const unsigned char* aData, int aLength, int aChannelId) {
    // Frames bypass Deliver and its trace lines. The array is created inside the callback because
    // that is where a JNIEnv for this thread is at hand.
    CallJava("onVideoData", "([BII)V", [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        jbyteArray frame = JniNewByteArray(aEnv, aData, aLength);
        // Without an array the frame is dropped and Java is not called.
        if (!frame) return;
        // The length Java sees is that of the array just made, not aLength, so the two cannot
        // disagree.
        aEnv->CallVoidMethod(aObject, aMethod, frame, aEnv->GetArrayLength(frame), aChannelId);
        // A local reference otherwise lasts until the thread detaches or returns to Java, so one
        // per frame would pile up on a thread that stays attached.
        aEnv->DeleteLocalRef(frame);
    });
}

void JniVideoSink::OnOpenVideo(int aOpen) {
    RT_INFO_TRACE(" JniVideoSink::OnOpenVideo isOpen::" << aOpen);
    // The int becomes a flag here to match Z: 0 is false, any other value true.
    Deliver("onOpenVideo", "onOpenVideo", "(Z)V", JniFlag(aOpen != 0));
}

void JniVideoSink::OnNewVideo(unsigned long aUserId, unsigned long aChannelId) {
    RT_INFO_TRACE(" JniVideoSink::OnNewVideo userID::" << aUserId << " ChannelID:" << aChannelId);
    // Both ids go through JniWord because the signature declares them as I, a 32-bit Java int,
    // while unsigned long is 64 bits wide on 64-bit Android.
    Deliver("OnNewVideo", "onNewVideo", "(II)V", JniWord(aUserId), JniWord(aChannelId));
}

void JniVideoSink::OnVideoClose(unsigned long aChannelId, int) {
    RT_INFO_TRACE("JniVideoSink::OnVideoClose , channelID = " << aChannelId);
    // The second, unnamed parameter is not passed on; the Java method takes the channel alone.
    Deliver("OnVideoClose", "onVideoClose", "(I)V", JniWord(aChannelId));
}

void JniVideoSink::OnDeviceUpdate(unsigned long aUserId, unsigned long aChannelId, int aIsRemove) {
    RT_INFO_TRACE(" JniVideoSink::OnDeviceUpdate userID::" << aUserId << " , channelID = " << aChannelId
                                                          << " , isRemove = " << aIsRemove);
    Deliver("onDeviceUpdate", "onDeviceUpdate", "(IIZ)V", JniWord(aUserId), JniWord(aChannelId),
            JniFlag(aIsRemove != 0));
}

void JniVideoSink::OnResolutionChanged(unsigned long aChannelId, int aWidth, int aHeight) {
    RT_INFO_TRACE("JniVideoSink::OnResolutionChanged ChannelID:" << aChannelId << " newWidth:" << aWidth
                                                                 << " newHeight:" << aHeight);
    // Width and height are already int, the width of a Java I, so only the channel id is
    // converted.
    Deliver("OnResolutionChanged", "onResolutionChanged", "(III)V", JniWord(aChannelId), aWidth, aHeight);
}

void JniVideoSink::OnDecoderResolutionChanged(unsigned long aChannelId, int aWidth, int aHeight) {
    RT_INFO_TRACE("JniVideoSink::OnDecoderResolutionChanged ChannelID:" << aChannelId << " newWidth:" << aWidth
                                                                        << " newHeight:" << aHeight);
    Deliver("onDecoderResolutionChanged", "onDecoderResolutionChanged", "(III)V", JniWord(aChannelId), aWidth,
            aHeight);
}

void JniVideoSink::OnChannelLiveUpdate(unsigned long aChannelId, bool aIsLive) {
    RT_INFO_TRACE(" JniVideoSink::OnChannelLiveUpdate  channelID = " << aChannelId << " , isLive = " << aIsLive);
    Deliver("OnChannelLiveUpdate", "onChannelLiveUpdate", "(IZ)V", JniWord(aChannelId), JniFlag(aIsLive));
}

void JniVideoSink::OnSwitchToSoftDecode(unsigned long aChannelId, bool aNeed) {
    RT_INFO_TRACE(" JniVideoSink::OnSwitchToSoftDecode  channelID = " << aChannelId << " , isNeed = " << aNeed);
    Deliver("onSwitchToSoftDecode", "onSwitchToSoftDecode", "(IZ)V", JniWord(aChannelId), JniFlag(aNeed));
}

void JniVideoSink::OnSwitchToSoftEncode(bool aNeed) {
    RT_INFO_TRACE(" JniVideoSink::OnSwitchToSoftEncode  isNeed = " << aNeed);
    Deliver("OnSwitchToSoftEncode", "onSwitchToSoftEncode", "(Z)V", JniFlag(aNeed));
}

void JniVideoSink::OnEnrollCompleted() {
    RT_INFO_TRACE("JniVideoSink::OnEnrollCompleted");
    Deliver("onEnrollCompleted", "onEnrollCompleted", "()V");
}

void JniVideoSink::OnNeedChangeSvcLevel(bool aLocalChannel, int aReason, int aType) {
    RT_INFO_TRACE("JniVideoSink::OnNeedChangeSvcLevel bLocalChannel:" << aLocalChannel << " iReason:" << aReason
                                                                      << " iType:" << aType);
    // The flag comes first here, hence ZII, unlike the events that lead with a channel id.
    Deliver("OnNeedChangeSvcLevel", "onNeedChangeSvcLevel", "(ZII)V", JniFlag(aLocalChannel), aReason, aType);
}

void JniVideoSink::OnForceKeyFrame(unsigned long aParam) {
    RT_INFO_TRACE("JniVideoSink::OnForceKeyFrame param:" << aParam);
    Deliver("OnForceKeyFrame", "onForceKeyFrame", "(I)V", JniWord(aParam));
}

void JniVideoSink::OnSyncLayout(unsigned long aLayout) {
    RT_INFO_TRACE("JniVideoSink::OnSyncLayout channel:" << aLayout);
    Deliver("OnSyncLayout", "onSyncLayout", "(I)V", JniWord(aLayout));
}

void JniVideoSink::OnFullScreen(unsigned long aChannelId, bool aFullScreen) {
    RT_INFO_TRACE("JniVideoSink::OnFullScreen channel:" << aChannelId << "fullscreen = " << aFullScreen);
    Deliver("OnFullScreen", "onFullScreen", "(IZ)V", JniWord(aChannelId), JniFlag(aFullScreen));
}

void JniVideoSink::OnPTZ(unsigned long aChannelId, unsigned long aAction) {
    RT_INFO_TRACE("JniVideoSink::OnPTZ channel:" << aChannelId << "action = " << aAction);
    Deliver("OnPTZ", "onPTZ", "(II)V", JniWord(aChannelId), JniWord(aAction));
}

void JniVideoSink::OnLoopVideo(unsigned long aLoopNum) {
    RT_INFO_TRACE("JniVideoSink::OnLoopVideo loopNum:" << aLoopNum);
    Deliver("onLoopVideo", "onLoopVideo", "(I)V", JniWord(aLoopNum));
}
