package com.vedezadodu.conference.video.jni;

// The natives of libduvezed for this class, as the application declares them.
public final class VideoJni {
    private VideoJni() {}

    public static native int openVideo(int channel);
    public static native void closeVideo(int channel);
    public static native int createLocalChannel();
    public static native int removeLocalChannel(int channel);
    public static native int initializeMyVideo(int width, int height, int fps);
    public static native int openMyVideo();
    public static native void closeMyVideo();
    public static native int setH323SupportFlag(boolean support, int a, int b, int c, int d);
    public static native int setH323View(int channel, boolean view);
    public static native int setLiveVideo(int channel, int live);
    public static native int setVideoSync(int channel, boolean sync);
    public static native int setVideoSyncAll(boolean sync);
    public static native int eXchange(int width, int height);
    public static native int setHardDecoder(int channel, boolean hard);
    public static native int enableSvc(boolean enable, int width, int height);
    public static native int isSvcEnable(int channel);
    public static native int setChannelSvc(int channel, boolean enable, int width, int height);
    public static native int getChannelSvcLevel(int channel);
    public static native int disableSVC();
    public static native int enableCloudRecordAll();
    public static native int disableCloudRecordAll();
    public static native int enableCloudRecord(int channel);
    public static native int disableCloudRecord(int channel);
    public static native int setVideoLayout(int layout);
    public static native void sendMyVideoData(byte[] data, int length, boolean key, int width, int height, boolean encoded);
    public static native void sendMyVideoDataYUV420(byte[] nv21, int size, boolean key, int width, int height, boolean encoded);
    public static native void sendMyVideoDataRGB(byte[] rgb, int length, boolean key, int width, int height, boolean encoded);
}
