package com.vedezadodu.conference.confctrl.jni;

import com.vedezadodu.conference.callback.CallbackManager;

// The natives of libduvezed for this class, as the application declares them.
public final class ConfCtrlJni {
    private ConfCtrlJni() {}

    public static native int confInit(CallbackManager callbackManager);
    public static native int confExit();
    public static native int setLogPath(String path);
    public static native void setUserRole(int userId, int role);
    public static native int joinConf(byte[] xml, int length);
    public static native int leaveConf();
    public static native int beginRecord(boolean start);
    public static native void callReson(boolean flag, int value, int userId);
    public static native int getSelfID();
    public static native void closeConference();
    public static native void kickUser(int userId);
    public static native void userRole2Host(int userId);
    public static native void userRole2Attendee(int userId);
    public static native void setUserName(int userId, byte[] name, int length);
    public static native void InviteH323User(String gatewayIp, String mcuIp, String userName, int type);
    public static native void invitePhones(byte[] first, int firstLength, byte[] second, int secondLength);
    public static native void cancelInvitePhone(byte[] phones, int length);
    public static native int IsSupportSvc();
    public static native int IsSupportCloudRecord();
    public static native void startLocalRecord(byte[] path, int length, boolean b1, int i1, int i2, int i3, boolean b2, int i4, int i5, int i6, int i7);
    public static native void stopLocalRecord();
    public static native void startRecordPCMFile(byte[] path, int length);
    public static native void stopRecordPCMFile();
    public static native void transparentSendUserData(byte[] data, int length);
    public static native int beginCloudRecord(int a, int b, int c, int d);
    public static native int stopCloudRecord();
    public static native int setMeetingBox();
    public static native int setMixVideo();
    public static native int setLayout(int type, int value);
    public static native void getUserViewState(int userId);
    public static native void updateASState(boolean sharing);
    public static native int updateLiveState(int state);
    public static native int getLiveState();
}
