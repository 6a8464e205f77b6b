package com.vedezadodu.test;

// The test build's window into the recording in-meeting components of the running start ("chat",
// "ft", "ds", "as", "audio", "video"): their calls, one a line, each "SendData(...)@main" or "...@caller";
// their scripted results; their events raised through the sinks the bridge set on them, here (0),
// on the main worker thread (1) or on a native thread of its own (2). False when there is no
// component, no sink or no such event.
public final class MeetingHooks {
    static {
        Hooks.load();
    }

    private MeetingHooks() {}

    public static final int HERE = 0;
    public static final int MAIN = 1;
    public static final int NATIVE = 2;

    public static native String calls(String component);
    public static native void setResult(String component, String operation, int result);
    public static native boolean raise(String component, String event, byte[] bytes, int[] values, int where);
}
