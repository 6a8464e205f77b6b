package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confctrl.jni.ConfCtrlJni;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

import java.nio.charset.StandardCharsets;

// A start that cannot make the component container says so, and every native then gives its
// no-wrapper result.
public final class NoContainerTest {
    static void startWithoutAContainer() {
        Check.equal(-1, ConfManageJni.initSDK(new CallbackManager()), "initSDK");
        Check.equal(0, Hooks.liveWrappers(), "no wrappers");
        Check.equal(0, Hooks.liveSinks(), "no sinks");
        byte[] xml = "<x/>".getBytes(StandardCharsets.UTF_8);
        Check.equal(-1, ConfCtrlJni.joinConf(xml, xml.length), "joinConf");
        Check.equal(0, ConfCtrlJni.getSelfID(), "getSelfID");
        Check.equal(0, ConfCtrlJni.setMeetingBox(), "setMeetingBox");
        Check.equal(0, ConfManageJni.exitSDK(), "exitSDK");
        Check.equal(-1, ConfCtrlJni.confInit(new CallbackManager()), "confInit");
        Check.equal(0, ConfCtrlJni.confExit(), "confExit");
    }

    public static void main(String[] args) {
        Hooks.useNoContainer();
        Check.run(new String[] {"startWithoutAContainer"}, new Check.Case[] {NoContainerTest::startWithoutAContainer});
    }
}
