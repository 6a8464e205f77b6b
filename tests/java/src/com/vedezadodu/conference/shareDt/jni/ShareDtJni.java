package com.vedezadodu.conference.shareDt.jni;

// The natives of libduvezed for this class, as the application declares them.
public final class ShareDtJni {
    private ShareDtJni() {}

    public static native int setIsReceive(boolean receive);
    public static native int subscribeWithMode(int mode);
    public static native int startDesktopShare(int fps, int quality);
    public static native int stopDesktopShare();
    public static native int setScreenInfo(int width, int height, int bitsPerPixel);
    public static native void sendScreenData(int width, int height, int bitsPerPixel, byte[] data, int length, boolean encoded, boolean keyFrame);
    public static native void sendAudioData(byte[] pcm, int length, int value);
    public static native int createLineAnnt(int colour, int width, int lineType, int[] points, int count);
    public static native int createPolyLineAnnt(int colour, int width, int[] points, int count);
    public static native int createPolygonAnnt(int colour, int width, int[] points, int count);
    public static native int createRectAnnt(int colour, int width, int fillType, int[] points, int count);
    public static native int createEllipseAnnt(int colour, int width, int fillType, int[] points, int count);
    public static native int createHilightAnnt(int colour, int width, int[] points, int count);
    public static native int createCheckAnnt(int colour, int width, int checkType, int[] points, int count);
    public static native int createPointerAnnt(int colour, int bmpId, int needZoom, byte[] name, int nameLen, int count, int[] points);
    public static native int removeAntById(int userId, int objectId);
    public static native int removeAllAnt();
}
