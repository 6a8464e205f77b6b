package com.vedezadodu.conference.file.callback;

import com.vedezadodu.test.Recorder;

// Every method the bridge may call, recording its arguments and thread.
public class FileCallback extends Recorder {

    public int onNewUpdateFile(String a0, String a1, String a2, int a3, String a4, String a5, int a6, int a7, int a8) {
        record("onNewUpdateFile", a0, a1, a2, a3, a4, a5, a6, a7, a8);
        return 0;
    }

    public int onDownLoadFile(int a0, int a1, int a2) {
        record("onDownLoadFile", a0, a1, a2);
        return 0;
    }

    public int onUpdateFile(int a0, int a1, int a2) {
        record("onUpdateFile", a0, a1, a2);
        return 0;
    }

    public int onDeleteFile(int a0) {
        record("onDeleteFile", a0);
        return 0;
    }

    public int onDownLoadState(int a0, int a1) {
        record("onDownLoadState", a0, a1);
        return 0;
    }

    public int onUpdateState(int a0, int a1) {
        record("onUpdateState", a0, a1);
        return 0;
    }
}
