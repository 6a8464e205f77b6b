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

    // Loads libduvezed and the hooks (the class's initialiser does) for a scenario that uses neither yet.
    public static void load() {}

    public static native boolean onMainWorkerThread();
    public static native int liveWrappers();
    public static native int liveSinks();
    public static native int liveGlobalRefs();
    // Before the first start: the controller makes the recording container instead of the real one.
    public static native void useRecordingContainer();
    // Before the first start: the container cannot be made.
    public static native void useNoContainer();
    // Before the first start: the controller makes a container of two sides of one meeting, each
    // with a real video and a real sharing component on fake sessions; the other side delivers to
    // videoCallback and shareCallback (receiving on) what reaches it. Returns the node id the
    // frames are sent from.
    public static native int useTwoSides(Object videoCallback, Object shareCallback);
    // On the main worker thread: carries the sharing messages sent so far, and once a share is
    // available to the other side, it views it. Whether the other side views.
    public static native boolean pumpOtherSide();
    // The container's calls so far, each "ConfInit@main" or "ConfExit@caller" and so on, blank-separated.
    public static native String containerCalls();
    // Runs the runnable on the main worker thread, attached for the call, and waits for it.
    public static native void runOnMainWorkerThread(Runnable runnable);
    // A sink bound to the target calls its void method of one int, on this thread or on the main
    // worker thread: 0 done, 1 no JNIEnv, 2 no such method.
    public static native int probeCall(Object target, String name, String signature, int value,
                                       boolean onMainWorkerThread);
    public static native boolean mainWorkerThreadAttached();
    // The recording conference control of the running start: its calls so far, one a line, each
    // "JoinConference(5:<bytes>)@main" and so on; its scripted results; its events raised through the
    // sink the bridge set on it ("roster", "transparent", "h323", "phone", "subtitles", "scalars",
    // "join"), on this thread or on the main worker thread. False when there is no component or sink.
    public static native String confCalls();
    public static native void setConfResult(String operation, int result);
    public static native void setSelfId(int id);
    public static native boolean raiseConfEvent(String event, byte[] bytes, int length, int value,
                                                boolean onMainWorkerThread);
    // Keeps the main worker thread busy (at most ten seconds) until released.
    public static native void holdMainWorkerThread();
    public static native void releaseMainWorkerThread();
    public static native void androidLogStart();
    public static native String androidLogStop();
    public static native void setMemInfoPath(String path);
    // The stand-in multimedia tool's RTMP publisher: the status it reports from now on; the url,
    // application and stream of each Init so far, "url,app,stream" one a line.
    public static native void setPublisherStatus(int status);
    public static native String publisherInits();
    // The audio component's CreateVoe with this JVM and the context, in a component made and
    // destroyed for the call: the main library's engine object, made and initialised on first use.
    public static native int audioCreateVoe(Object context);
}
