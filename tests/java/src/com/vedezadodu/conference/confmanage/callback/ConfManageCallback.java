package com.vedezadodu.conference.confmanage.callback;

import com.vedezadodu.test.Recorder;

// Every method the bridge may call, recording its arguments and thread.
public class ConfManageCallback extends Recorder {

    public void onSetSite(int a0) {
        record("onSetSite", a0);
    }

    public void onLogin(int a0) {
        record("onLogin", a0);
    }

    public void onJoinConf(int a0) {
        record("onJoinConf", a0);
    }

    public void onConferenceLeave(int a0) {
        record("onConferenceLeave", a0);
    }

    public void onJoinConf(int a0, String a1, String a2) {
        record("onJoinConf", a0, a1, a2);
    }

    public void onGetConfInfo(int a0, String a1, String a2, String a3, String a4, String a5, int a6, String a7, String a8, int a9, int a10, int a11, int a12) {
        record("onGetConfInfo", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
    }

    public void onScheduleConf(int a0, String a1) {
        record("onScheduleConf", a0, a1);
    }

    public void onGetConfList(String a0) {
        record("onGetConfList", a0);
    }

    public void onGetIMOrgniztion(String a0) {
        record("onGetIMOrgniztion", a0);
    }

    public void onGetIMUserInfo(String a0) {
        record("onGetIMUserInfo", a0);
    }

    public void onSetIMUserInfo(int a0) {
        record("onSetIMUserInfo", a0);
    }

    public void onIMServerList(int a0) {
        record("onIMServerList", a0);
    }

    public void onUserOrg(String a0) {
        record("onUserOrg", a0);
    }
}
