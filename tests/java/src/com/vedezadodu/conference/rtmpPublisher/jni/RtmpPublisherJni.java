package com.vedezadodu.conference.rtmpPublisher.jni;

// The natives of libduvezed for this class, as the application declares them.
public final class RtmpPublisherJni {
    private RtmpPublisherJni() {}

    public static native int init();
    public static native void uninit();
    public static native int startSend(String address);
    public static native int stopSend();
    public static native int getStatus();
}
