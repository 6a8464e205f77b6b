package com.example.voetest;

// The voice engine driven directly through libQvVoeJni; the caller loads the library.
public final class QVVoe {
    private QVVoe() {}

    public static native void Init(String path, Object context);
    public static native int UnInit();
    public static native int StartRecord(int codec);
    public static native int StopRecord();
    public static native int SetProcessStatus(int kind, boolean on);
    public static native int SetAecmMode(int mode);
    public static native void SetMinBufferSize(int size);
    public static native void StopPlay();
    public static native int StartPlay();
    public static native int IsPlayBackDeviceRunning();
    public static native int SetVolumeScaleRatio(float ratio);
}
