package com.vedezadodu.conference.shareDoc.callback;

import com.vedezadodu.test.Recorder;

// Every method the bridge may call, recording its arguments and thread.
public class DSCallback extends Recorder {

    public void onShareDoc(int a0, int a1, String a2, int a3) {
        record("onShareDoc", a0, a1, a2, a3);
    }

    public void onNewPage(int a0, int a1, int a2, int a3) {
        record("onNewPage", a0, a1, a2, a3);
    }

    public void onSwitchDoc(int a0) {
        record("onSwitchDoc", a0);
    }

    public void onSwitchPage(int a0, int a1) {
        record("onSwitchPage", a0, a1);
    }

    public void onCloseDoc(int a0) {
        record("onCloseDoc", a0);
    }

    public void onRemoveAnnotation(int a0, int a1, int a2) {
        record("onRemoveAnnotation", a0, a1, a2);
    }

    public void onRemoveAnnotationByUid(int a0, int a1, int a2) {
        record("onRemoveAnnotationByUid", a0, a1, a2);
    }

    public void onPageData(int a0, int a1, int a2, byte[] a3, int a4, int a5, boolean a6) {
        record("onPageData", a0, a1, a2, a3, a4, a5, a6);
    }

    public void onRemoveAllAnnotation(int a0, int a1) {
        record("onRemoveAllAnnotation", a0, a1);
    }

    public void onMovePage(int a0, int a1, int a2, int a3, int a4, int a5) {
        record("onMovePage", a0, a1, a2, a3, a4, a5);
    }

    public void onNewPageStep(int a0, int a1, int a2, int a3, long a4) {
        record("onNewPageStep", a0, a1, a2, a3, a4);
    }

    public void onSwitchPageStep(int a0, int a1, long a2) {
        record("onSwitchPageStep", a0, a1, a2);
    }

    public void onPageStepData(int a0, int a1, long a2, int a3, byte[] a4, int a5, int a6, boolean a7) {
        record("onPageStepData", a0, a1, a2, a3, a4, a5, a6, a7);
    }

    public void onCreateLineAnnt(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int[] a7) {
        record("onCreateLineAnnt", a0, a1, a2, a3, a4, a5, a6, a7);
    }

    public void onCreateRectAnnt(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int[] a7) {
        record("onCreateRectAnnt", a0, a1, a2, a3, a4, a5, a6, a7);
    }

    public void onCreateEllipseAnnt(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int[] a7) {
        record("onCreateEllipseAnnt", a0, a1, a2, a3, a4, a5, a6, a7);
    }

    public void onCreateCheckAnnt(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int[] a7) {
        record("onCreateCheckAnnt", a0, a1, a2, a3, a4, a5, a6, a7);
    }

    public void onCreatePolyLineAnnt(int a0, int a1, int a2, int a3, int a4, int a5, int[] a6) {
        record("onCreatePolyLineAnnt", a0, a1, a2, a3, a4, a5, a6);
    }

    public void onCreateHilightAnnt(int a0, int a1, int a2, int a3, int a4, int a5, int[] a6) {
        record("onCreateHilightAnnt", a0, a1, a2, a3, a4, a5, a6);
    }

    public void onCreatePolygonAnnt(int a0, int a1, int a2, int a3, int a4, int a5, int[] a6) {
        record("onCreatePolygonAnnt", a0, a1, a2, a3, a4, a5, a6);
    }

    public void onCreatePointerAnnt(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, byte[] a8, int[] a9) {
        record("onCreatePointerAnnt", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    }

    public void onCreateTextAnnt(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, String a8, String a9, int a10, int a11, int a12, int a13, int a14, int a15, int a16, int a17, int a18, int a19, int a20, int a21, int a22) {
        record("onCreateTextAnnt", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22);
    }
}
