package com.vedezadodu.conference.shareDoc.jni;

// The natives of libduvezed for this class, as the application declares them.
public final class DSCtrlJni {
    private DSCtrlJni() {}

    public static native int shareDoc(String title, int pageCount);
    public static native int newBoard(String title);
    public static native int newBoardPage(int docId, int width, int height);
    public static native void newPage(int docId, int pageId, int width, int height, byte[] data, int length);
    public static native void switchDoc(int docId);
    public static native void closeDoc(int docId, int nextDocId);
    public static native void closePage(int docId, int pageId);
    public static native void switchPage(int docId, int pageId);
    public static native void switchPageStep(int docId, int pageId, long stepId);
    public static native int createLineAnnt(int docId, int pageId, int colour, int width, int lineType, int[] points, int count);
    public static native int createPolyLineAnnt(int docId, int pageId, int colour, int width, int[] points, int count);
    public static native int createPolygonAnnt(int docId, int pageId, int colour, int width, int[] points, int count);
    public static native int createRectAnnt(int docId, int pageId, int colour, int width, int fillType, int[] points, int count);
    public static native int createEllipseAnnt(int docId, int pageId, int colour, int width, int fillType, int[] points, int count);
    public static native int createHilightAnnt(int docId, int pageId, int colour, int width, int[] points, int count);
    public static native int createCheckAnnt(int docId, int pageId, int colour, int width, int checkType, int[] points, int count);
    public static native int createPointerAnnt(int docId, int pageId, int colour, int bmpId, int needZoom, byte[] name, int nameLen, int count, int[] points);
    public static native int removeAntByObjectId(int docId, int pageId, int objectId);
    public static native int removeAntByUserId(int docId, int pageId, int userId);
    public static native int removeAllAnt(int docId, int pageId);
    public static native void cloudRecord(int docId, int pageId);
}
