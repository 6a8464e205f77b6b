package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

// System.exit with the SDK started: the teardown runs on the main worker thread first (the runner
// looks for the container's exit line) and the process ends with status 0.
public final class ProcessExitTest {
    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        if (ConfManageJni.initSDK(new CallbackManager()) != 0) System.exit(3);
        System.exit(0);
    }
}
