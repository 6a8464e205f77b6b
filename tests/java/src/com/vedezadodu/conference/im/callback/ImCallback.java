package com.vedezadodu.conference.im.callback;

import com.vedezadodu.test.Recorder;

// Every method the bridge may call, recording its arguments and thread.
public class ImCallback extends Recorder {

    public void onReviceIMMsg(String a0) {
        record("onReviceIMMsg", a0);
    }

    public void onUserStatus(String a0) {
        record("onUserStatus", a0);
    }

    public void onLoginIM(int a0) {
        record("onLoginIM", a0);
    }

    public void onPresence(int a0, int a1) {
        record("onPresence", a0, a1);
    }

    public void onOfflineNotice() {
        record("onOfflineNotice");
    }
}
