package com.vedezadodu.conference.shareDt.callback;

import com.vedezadodu.test.Recorder;

// Every method the bridge may call, recording its arguments and thread.
public class ShareDtCallback extends Recorder {

    public void onStartDeskTop_Browser() {
        record("onStartDeskTop_Browser");
    }

    public void onStopDeskTop_Browser() {
        record("onStopDeskTop_Browser");
    }

    public void onInitialize_Browser(int a0, int a1) {
        record("onInitialize_Browser", a0, a1);
    }

    public void onAsChannelStateChange(int a0) {
        record("onAsChannelStateChange", a0);
    }

    public void onRecieveData_Browser(byte[] a0, int a1, int a2) {
        record("onRecieveData_Browser", a0, a1, a2);
    }

    public void onApplyDeskTopControl(boolean a0) {
        record("onApplyDeskTopControl", a0);
    }

    public void onApplyDeskTopControlRqst() {
        record("onApplyDeskTopControlRqst");
    }

    public void onApplyDeskTopGrantCtrlRqst() {
        record("onApplyDeskTopGrantCtrlRqst");
    }

    public void onCancleApplyDeskTopCtrlRqst() {
        record("onCancleApplyDeskTopCtrlRqst");
    }

    public void onApplyCancleCtrl() {
        record("onApplyCancleCtrl");
    }

    public void onAdmissionControl(int a0) {
        record("onAdmissionControl", a0);
    }

    public void onAsSharefailure(int a0) {
        record("onAsSharefailure", a0);
    }

    public void onAsDeleteAnt(int a0) {
        record("onAsDeleteAnt", a0);
    }

    public void onAsDeleteAll() {
        record("onAsDeleteAll");
    }

    public void onReceiveData_Audio(byte[] a0, int a1) {
        record("onReceiveData_Audio", a0, a1);
    }

    public void onAsCreateLineAnnt(int a0, int a1, int a2, int a3, int a4, int[] a5) {
        record("onAsCreateLineAnnt", a0, a1, a2, a3, a4, a5);
    }

    public void onAsCreateRectAnnt(int a0, int a1, int a2, int a3, int a4, int[] a5) {
        record("onAsCreateRectAnnt", a0, a1, a2, a3, a4, a5);
    }

    public void onAsCreateEllipseAnnt(int a0, int a1, int a2, int a3, int a4, int[] a5) {
        record("onAsCreateEllipseAnnt", a0, a1, a2, a3, a4, a5);
    }

    public void onAsCreateCheckAnnt(int a0, int a1, int a2, int a3, int a4, int[] a5) {
        record("onAsCreateCheckAnnt", a0, a1, a2, a3, a4, a5);
    }

    public void onAsCreatePolyLineAnnt(int a0, int a1, int a2, int a3, int[] a4) {
        record("onAsCreatePolyLineAnnt", a0, a1, a2, a3, a4);
    }

    public void onAsCreateHilightAnnt(int a0, int a1, int a2, int a3, int[] a4) {
        record("onAsCreateHilightAnnt", a0, a1, a2, a3, a4);
    }

    public void onAsCreatePolygonAnnt(int a0, int a1, int a2, int a3, int[] a4) {
        record("onAsCreatePolygonAnnt", a0, a1, a2, a3, a4);
    }

    public void onAsCreatePointerAnnt(int a0, int a1, int a2, int a3, int a4, int a5, byte[] a6, int[] a7) {
        record("onAsCreatePointerAnnt", a0, a1, a2, a3, a4, a5, a6, a7);
    }

    public void onAsCreateTextAnnt(int a0, int a1, int a2, int a3, int a4, int a5, String a6, String a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15, int a16, int a17, int a18, int a19, int a20) {
        record("onAsCreateTextAnnt", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20);
    }
}
