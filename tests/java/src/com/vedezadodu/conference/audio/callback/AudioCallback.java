package com.vedezadodu.conference.audio.callback;

import com.vedezadodu.test.Recorder;

// Every method the bridge may call, recording its arguments and thread.
public class AudioCallback extends Recorder {

    public void onOpenAudioConfirm(boolean a0) {
        record("onOpenAudioConfirm", a0);
    }

    public void onUpdateDeviceStatus(int a0, boolean a1, boolean a2) {
        record("onUpdateDeviceStatus", a0, a1, a2);
    }

    public void onConferenceSupportH323(boolean a0, int a1) {
        record("onConferenceSupportH323", a0, a1);
    }

    public void onInviteH323Response(int a0) {
        record("onInviteH323Response", a0);
    }

    public void onSyncVoipCodec(int a0) {
        record("onSyncVoipCodec", a0);
    }

    public void onAudioParamChanged(int a0, int a1, int a2, int a3) {
        record("onAudioParamChanged", a0, a1, a2, a3);
    }

    public void onMaxVoice(int a0) {
        record("onMaxVoice", a0);
    }

    public void onActiveSpeaker(int a0, boolean a1, boolean a2) {
        record("onActiveSpeaker", a0, a1, a2);
    }

    public void onLocalPcmData(byte[] a0, int a1) {
        record("onLocalPcmData", a0, a1);
    }
}
