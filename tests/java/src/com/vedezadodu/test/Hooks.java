package com.vedezadodu.test;

// The test build's window into the bridge (libduvezedhooks, never part of the release library):
// counts of what the bridge holds, a recording container in place of the real one, the main worker
// thread, the Android log and the memory file.
public final class Hooks {
    static {
        System.load(System.getProperty("duvezed.library"));
        System.load(System.getProperty("duvezed.hooks"));
    }

    private Hooks() {}

    public static native boolean onMainWorkerThread();
    public static native int liveWrappers();
    public static native int liveSinks();
    public static native int liveGlobalRefs();
    // Before the first start: the controller makes the recording container instead of the real one.
    public static native void useRecordingContainer();
    // The container's calls so far, each "ConfInit@main" or "ConfExit@caller" and so on, blank-separated.
    public static native String containerCalls();
    // Runs the runnable on the main worker thread, attached for the call, and waits for it.
    public static native void runOnMainWorkerThread(Runnable runnable);
    public static native void androidLogStart();
    public static native String androidLogStop();
    public static native void setMemInfoPath(String path);
}
