package com.vedezadodu.conference.chat.jni;

// The natives of libduvezed for this class, as the application declares them.
public final class ChatJni {
    private ChatJni() {}

    public static native void sendChatData(byte[] firstText, int firstLength, byte[] secondText, int secondLength, int destUserId, boolean isPublic);
}
