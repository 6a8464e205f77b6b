package com.vedezadodu.conference.confmanage.jni;

import com.vedezadodu.conference.callback.CallbackManager;

// The natives of libduvezed for this class, as the application declares them.
public final class ConfManageJni {
    private ConfManageJni() {}

    public static native int initSDK(CallbackManager callbackManager);
    public static native int exitSDK();
    public static native int logout();
    public static native int setSite(String site);
    public static native int login(String name, String password);
    public static native void getConfList();
    public static native void scheduleImmediatelyConf(String first, String second, int a, int b, int c);
    public static native int joinConf(String first, String second, String third);
    public static native int getConfInfo(String conference);
    public static native void scheduleReservedConf(String first, String second, int a, String startTime, String endTime, int b, int c, int d);
    public static native int scheduleImmediatelyConfEx(String first, String second, int a, boolean flag, long b, int c, int d, long e, String third, String fourth, String fifth, int f);
    public static native void getIMOrgaztion(String text);
    public static native int getIMUserInfo(int value);
    public static native int setIMUserInfo(int value, String text);
    public static native void webGetIMServerList(int value);
    public static native int loginIM(String first, String second, int value);
    public static native int logoffIM();
    public static native void setPresence(int value);
    public static native int sendIMChat(int userId, byte[] message, int length);
    public static native void subscribeUserStatus();
    public static native void getUserOrg();
}
