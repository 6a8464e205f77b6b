package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confctrl.jni.ConfCtrlJni;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

// What the starts write: a log directory set before the first start, the binding of a callback
// manager (the variant one on the class path lacks a getter), and the older start's device lines.
// Expectations come from system properties set by the test's registration.
public final class StartLogTest {
    static String logDir() {
        return System.getProperty("test.logdir", LogFiles.home() + "logs");
    }

    static void setLogPathMovesTheStartsLog() throws Exception {
        String dir = System.getProperty("test.logdir");
        if (dir == null) return;
        // Refused: no string, and a path longer than the log's directory holds.
        Check.equal(0, ConfCtrlJni.setLogPath(null), "setLogPath(null)");
        Check.equal(0, ConfCtrlJni.setLogPath(dir + "/" + "x".repeat(600)), "setLogPath(too long)");
        Check.equal(0, ConfCtrlJni.setLogPath(dir), "setLogPath");
        Check.equal(0, ConfManageJni.initSDK(new CallbackManager()), "initSDK");
        String start = "<Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_initSDK> jni start";
        Check.that(LogFiles.read(dir).contains(start), "the start's line is in the new directory");
        Check.that(!LogFiles.read(LogFiles.home() + "logs").contains(start), "and not in the old one");
        ConfManageJni.exitSDK();
    }

    static void missingGetterLeavesOnlyItsSinkUnbound() throws Exception {
        if (!Boolean.getBoolean("test.missingGetter")) return;
        Check.equal(0, ConfManageJni.initSDK(new CallbackManager()), "initSDK");
        Check.equal(LifecycleTest.SINKS, Hooks.liveSinks(), "sinks");
        Check.equal(1 + LifecycleTest.SINKS - 1, Hooks.liveGlobalRefs(), "every sink but chat bound");
        Check.that(LogFiles.read(logDir()).contains("JniConfController::GetJNISink failed,ConfCallbackid is Null"),
                   "the missing getter is logged");
        ConfManageJni.exitSDK();
    }

    static void olderStartLogsTheDevice() throws Exception {
        String memory = System.getProperty("test.memoryLine");
        if (memory == null) return;
        String memInfo = System.getProperty("test.meminfo");
        Hooks.setMemInfoPath(memInfo);
        Hooks.androidLogStart();
        Check.equal(0, ConfCtrlJni.confInit(new CallbackManager()), "confInit");
        String androidLog = Hooks.androidLogStop();
        String log = LogFiles.read(logDir());
        Check.that(log.contains(memory), "memory line <" + memory + "> in the log");
        String version = System.getProperty("test.versionLine", "");
        Check.equal(!version.isEmpty(), log.contains("SDK work environment android system version:"),
                    "a version line only for a set property");
        Check.that(log.contains(version), "version line <" + version + ">");
        boolean unreadable = !new java.io.File(memInfo).canRead();
        Check.equal(unreadable ? "E/ANDROIDSYSINFO: Unable to open /proc/meminfo\n".repeat(2) : "", androidLog,
                    "the Android log");
        ConfCtrlJni.confExit();
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        LogFiles.clear(logDir());
        LogFiles.clear(LogFiles.home() + "logs");
        Check.run(new String[] {"setLogPathMovesTheStartsLog", "missingGetterLeavesOnlyItsSinkUnbound",
                                "olderStartLogsTheDevice"},
                  new Check.Case[] {StartLogTest::setLogPathMovesTheStartsLog,
                                    StartLogTest::missingGetterLeavesOnlyItsSinkUnbound,
                                    StartLogTest::olderStartLogsTheDevice});
    }
}
