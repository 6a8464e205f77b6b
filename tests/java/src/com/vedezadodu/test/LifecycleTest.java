package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confctrl.jni.ConfCtrlJni;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

// Starts and exits of both roads over the recording container: what each leaves behind, and an exit
// called from inside a callback.
public final class LifecycleTest {
    // Nine wrappers; nine sinks on the current road, eight on the older one (no conference manager,
    // so no manager sink); the callback manager reference and one per bound sink.
    static final int WRAPPERS = 9;
    static final int SINKS = 9;
    static final int OLDER_SINKS = 8;
    static final int GLOBAL_REFS = 1 + SINKS;

    static void expectOneSet(String when, int sinks) {
        Check.equal(WRAPPERS, Hooks.liveWrappers(), "wrappers " + when);
        Check.equal(sinks, Hooks.liveSinks(), "sinks " + when);
        Check.equal(1 + sinks, Hooks.liveGlobalRefs(), "global references " + when);
    }

    static void expectOneSet(String when) {
        expectOneSet(when, SINKS);
    }

    static String callsSince(int mark) {
        return Hooks.containerCalls().substring(mark).trim();
    }

    static void startTwiceRunsTheExitFirst() {
        int mark = Hooks.containerCalls().length();
        Check.equal(0, ConfManageJni.initSDK(new CallbackManager()), "first initSDK");
        Check.equal(0, ConfManageJni.initSDK(new CallbackManager()), "second initSDK");
        Check.equal("ConfInit@caller ConfExit@main ConfInit@caller", callsSince(mark), "container calls");
        expectOneSet("after two starts");
        Check.equal(0, ConfManageJni.exitSDK(), "exitSDK");
        Check.equal(0, ConfManageJni.exitSDK(), "a second exitSDK");
        Check.equal("ConfInit@caller ConfExit@main ConfInit@caller ConfExit@main", callsSince(mark),
                    "one teardown for two exits");
        expectOneSet("after the exit (kept until the next start)");
    }

    static void roundsOfBothRoadsLeaveOneSet() {
        for (int round = 0; round < 3; ++round) {
            int mark = Hooks.containerCalls().length();
            Check.equal(0, ConfManageJni.initSDK(new CallbackManager()), "initSDK round " + round);
            expectOneSet("started, round " + round);
            Check.equal(0, ConfManageJni.exitSDK(), "exitSDK round " + round);
            Check.equal(0, ConfCtrlJni.confInit(new CallbackManager()), "confInit round " + round);
            Check.equal(0, ConfCtrlJni.confExit(), "confExit round " + round);
            Check.equal("ConfInit@caller ConfExit@main ConfInit@caller ConfExit@main", callsSince(mark),
                        "round " + round);
            expectOneSet("exited, round " + round, OLDER_SINKS);
        }
    }

    static void exitInsideACallbackIsPostedAndRuns() throws Exception {
        Check.equal(0, ConfManageJni.initSDK(new CallbackManager()), "initSDK");
        int mark = Hooks.containerCalls().length();
        String[] seenInside = new String[1];
        int[] result = {-2};
        Hooks.runOnMainWorkerThread(() -> {
            result[0] = ConfManageJni.exitSDK();
            seenInside[0] = callsSince(mark);
        });
        Check.equal(0, result[0], "exitSDK inside the callback");
        Check.equal("", seenInside[0], "the teardown waits until the callback has returned");
        Check.within(5000, () -> callsSince(mark).equals("ConfExit@main"), "the posted teardown");
        // The next start waits for nothing and finds no components left to destroy.
        int restart = Hooks.containerCalls().length();
        Check.equal(0, ConfManageJni.initSDK(new CallbackManager()), "initSDK after it");
        Check.equal("ConfInit@caller", callsSince(restart), "no second teardown");
        expectOneSet("restarted");
        ConfManageJni.exitSDK();
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        Check.run(new String[] {"startTwiceRunsTheExitFirst", "roundsOfBothRoadsLeaveOneSet",
                                "exitInsideACallbackIsPostedAndRuns"},
                  new Check.Case[] {LifecycleTest::startTwiceRunsTheExitFirst,
                                    LifecycleTest::roundsOfBothRoadsLeaveOneSet,
                                    LifecycleTest::exitInsideACallbackIsPostedAndRuns});
    }
}
