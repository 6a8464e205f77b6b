package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confctrl.callback.ConfCallback;
import com.vedezadodu.conference.confmanage.callback.ConfManageCallback;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

// The one way every sink calls Java: the thread it runs on, attaching only where needed, the method
// found by name and signature, and what a missing or throwing method leaves behind.
public final class SinkCallTest {
    static final int DONE = 0;
    static final int NO_METHOD = 2;

    static void callsOnTheRaisingThreadAndDetachesOnlyWhatItAttached() throws Exception {
        ConfCallback callback = new ConfCallback();
        Check.equal(DONE, Hooks.probeCall(callback, "onUserLayout", "(I)V", 3, false), "from a Java thread");
        Recorder.Event event = callback.expect("onUserLayout", 1000);
        Check.that(!event.onMainWorkerThread && event.args[0].equals(3), "ran here: " + event);
        Check.equal(DONE, Hooks.probeCall(callback, "onUserLayout", "(I)V", 4, true), "from the main thread");
        event = callback.expect("onUserLayout", 1000);
        Check.that(event.onMainWorkerThread && event.args[0].equals(4), "ran on the main worker thread: " + event);
        Check.that(!Hooks.mainWorkerThreadAttached(), "the main worker thread is detached after the call");
        // This Java thread is still attached: its next native call works.
        Check.equal(DONE, Hooks.probeCall(callback, "onUserLayout", "(I)V", 5, false), "again from Java");
        callback.expect("onUserLayout", 1000);
    }

    static void anOverloadIsChosenBySignature() throws Exception {
        ConfManageCallback callback = new ConfManageCallback();
        Check.equal(DONE, Hooks.probeCall(callback, "onJoinConf", "(I)V", 7, true), "onJoinConf(I)");
        Recorder.Event event = callback.expect("onJoinConf", 1000);
        Check.equal(1, event.args.length, "the one-int overload");
        Check.equal(NO_METHOD, Hooks.probeCall(callback, "onJoinConf", "(J)V", 7, true), "no such overload");
        Check.that(callback.poll(100) == null, "nothing called");
    }

    static void missingOrThrowingMethodsLeaveNoPendingException() throws Exception {
        ConfCallback callback = new ConfCallback();
        for (boolean onMain : new boolean[] {false, true}) {
            Check.equal(NO_METHOD, Hooks.probeCall(callback, "onNoSuchEvent", "(I)V", 1, onMain), "missing");
            callback.insideNext = () -> {
                throw new IllegalStateException("thrown by the application's callback");
            };
            Check.equal(DONE, Hooks.probeCall(callback, "onUserLayout", "(I)V", 2, onMain), "throwing");
            callback.expect("onUserLayout", 1000);
            // CheckJNI would report the next JNI call made with an exception pending.
            Check.equal(DONE, Hooks.probeCall(callback, "onUserLayout", "(I)V", 3, onMain), "after the throw");
            callback.expect("onUserLayout", 1000);
        }
        Check.equal(LifecycleTest.GLOBAL_REFS, Hooks.liveGlobalRefs(), "the probes' references are gone");
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        Check.that(ConfManageJni.initSDK(new CallbackManager()) == 0, "initSDK");
        Check.run(new String[] {"callsOnTheRaisingThreadAndDetachesOnlyWhatItAttached", "anOverloadIsChosenBySignature",
                                "missingOrThrowingMethodsLeaveNoPendingException"},
                  new Check.Case[] {SinkCallTest::callsOnTheRaisingThreadAndDetachesOnlyWhatItAttached,
                                    SinkCallTest::anOverloadIsChosenBySignature,
                                    SinkCallTest::missingOrThrowingMethodsLeaveNoPendingException});
    }
}
