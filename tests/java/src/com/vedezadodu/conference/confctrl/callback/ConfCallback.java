package com.vedezadodu.conference.confctrl.callback;

import com.vedezadodu.test.Recorder;

// Every method the bridge may call, recording its arguments and thread.
public class ConfCallback extends Recorder {

    public void onCallAtt(boolean a0, int a1, int a2) {
        record("onCallAtt", a0, a1, a2);
    }

    public void onCallingResponseAtt(int a0) {
        record("onCallingResponseAtt", a0);
    }

    public void onUserViewState(int a0) {
        record("onUserViewState", a0);
    }

    public void onUserLayout(int a0) {
        record("onUserLayout", a0);
    }

    public void onAsPriviledge(boolean a0) {
        record("onAsPriviledge", a0);
    }

    public void OnLiveState(int a0) {
        record("OnLiveState", a0);
    }

    public void onJoinConference(int a0) {
        record("onJoinConference", a0);
    }

    public void onConferenceLeave(int a0) {
        record("onConferenceLeave", a0);
    }

    public void onRosterUpdate(int a0, int a1, String a2, int a3) {
        record("onRosterUpdate", a0, a1, a2, a3);
    }

    public void onUpdateUserPriviledge(int a0, boolean a1) {
        record("onUpdateUserPriviledge", a0, a1);
    }

    public void onBeginRecordFailed(boolean a0) {
        record("onBeginRecordFailed", a0);
    }

    public void onRecordNotify(boolean a0) {
        record("onRecordNotify", a0);
    }

    public void onInvitePhoneConfirm(String a0, boolean a1) {
        record("onInvitePhoneConfirm", a0, a1);
    }

    public void onInviteH323Response(int a0, String a1, String a2, String a3) {
        record("onInviteH323Response", a0, a1, a2, a3);
    }

    public void onConferenceSupportH323(boolean a0, int a1, int a2, int a3, int a4, int a5) {
        record("onConferenceSupportH323", a0, a1, a2, a3, a4, a5);
    }

    public void onUserRole(int a0, int a1) {
        record("onUserRole", a0, a1);
    }

    public void onTransparentRecvData(byte[] a0, int a1) {
        record("onTransparentRecvData", a0, a1);
    }

    public void onRecordStateResponse(int a0, boolean a1) {
        record("onRecordStateResponse", a0, a1);
    }

    public void onRecordStopRequest(int a0, int a1) {
        record("onRecordStopRequest", a0, a1);
    }

    public void onSubtitles(boolean a0, String a1) {
        record("onSubtitles", a0, a1);
    }

    public void onFirstJoin(boolean a0) {
        record("onFirstJoin", a0);
    }
}
