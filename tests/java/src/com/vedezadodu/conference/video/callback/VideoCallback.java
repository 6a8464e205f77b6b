package com.vedezadodu.conference.video.callback;

import com.vedezadodu.test.Recorder;

// Every method the bridge may call, recording its arguments and thread.
public class VideoCallback extends Recorder {

    public void onVideoData(byte[] a0, int a1, int a2) {
        record("onVideoData", a0, a1, a2);
    }

    public void onOpenVideo(boolean a0) {
        record("onOpenVideo", a0);
    }

    public void onNewVideo(int a0, int a1) {
        record("onNewVideo", a0, a1);
    }

    public void onVideoClose(int a0) {
        record("onVideoClose", a0);
    }

    public void onDeviceUpdate(int a0, int a1, boolean a2) {
        record("onDeviceUpdate", a0, a1, a2);
    }

    public void onResolutionChanged(int a0, int a1, int a2) {
        record("onResolutionChanged", a0, a1, a2);
    }

    public void onDecoderResolutionChanged(int a0, int a1, int a2) {
        record("onDecoderResolutionChanged", a0, a1, a2);
    }

    public void onChannelLiveUpdate(int a0, boolean a1) {
        record("onChannelLiveUpdate", a0, a1);
    }

    public void onSwitchToSoftDecode(int a0, boolean a1) {
        record("onSwitchToSoftDecode", a0, a1);
    }

    public void onSwitchToSoftEncode(boolean a0) {
        record("onSwitchToSoftEncode", a0);
    }

    public void onEnrollCompleted() {
        record("onEnrollCompleted");
    }

    public void onNeedChangeSvcLevel(boolean a0, int a1, int a2) {
        record("onNeedChangeSvcLevel", a0, a1, a2);
    }

    public void onForceKeyFrame(int a0) {
        record("onForceKeyFrame", a0);
    }

    public void onSyncLayout(int a0) {
        record("onSyncLayout", a0);
    }

    public void onFullScreen(int a0, boolean a1) {
        record("onFullScreen", a0, a1);
    }

    public void onPTZ(int a0, int a1) {
        record("onPTZ", a0, a1);
    }

    public void onLoopVideo(int a0) {
        record("onLoopVideo", a0);
    }
}
