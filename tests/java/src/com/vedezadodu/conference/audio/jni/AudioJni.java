package com.vedezadodu.conference.audio.jni;

// The natives of libduvezed for this class, as the application declares them.
public final class AudioJni {
    private AudioJni() {}

    public static native void setStatus(int status);
    public static native int createVoe(Object context);
    public static native int destroyVoe();
    public static native int startSend();
    public static native int startSendByCodec(int codec);
    public static native int stopSend();
    public static native int startReceive();
    public static native int stopReceive();
    public static native int setSpeakerVolume(int volume);
    public static native int openAudio(int user);
    public static native int closeAudio(int user);
    public static native int subscribeLocalPCMData(boolean on);
    public static native int setSupportH323(boolean support, int payloadType);
    public static native int setConfVoipCodec(int callResult);
}
