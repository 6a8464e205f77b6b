package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confctrl.jni.ConfCtrlJni;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.concurrent.TimeUnit;

// The real components: a join-parameter XML joins through conference control, the conference core,
// a fake controller and a fake conference server (a process of their own), and the leave follows.
public final class EndToEndTest {
    static void joinAndLeave() throws Exception {
        Process peers = new ProcessBuilder(System.getProperty("test.peers")).start();
        try {
            BufferedReader out = new BufferedReader(new InputStreamReader(peers.getInputStream(), StandardCharsets.UTF_8));
            String line = out.readLine();
            Check.that(line != null && line.startsWith("controller "), "the peers started: " + line);
            String controller = line.substring("controller ".length());
            String xml = "<answer><message><confId>1001</confId><ps>"
                         + "<p><n>MeetingNo</n><v>1001</v></p><p><n>SiteID</n><v>1</v></p>"
                         + "<p><n>UserID</n><v>77</v></p><p><n>UserRole</n><v>attendee</v></p>"
                         + "<p><n>ControllerList</n><v>tcp://" + controller + "</v></p></ps></message></answer>";
            CallbackManager callbacks = new CallbackManager();
            Check.equal(0, ConfManageJni.initSDK(callbacks), "initSDK");
            byte[] bytes = xml.getBytes(StandardCharsets.UTF_8);
            Check.equal(0, ConfCtrlJni.joinConf(bytes, bytes.length), "joinConf");
            Recorder.Event joined = callbacks.conf.await("onJoinConference", 30000);
            Check.equal(0, joined.args[0], "joined");
            Check.that(joined.onMainWorkerThread, "reported on the main worker thread");
            Check.that(ConfCtrlJni.getSelfID() != 0, "the node id is known");
            Check.equal(0, ConfCtrlJni.leaveConf(), "leaveConf");
            Check.equal(0, callbacks.conf.await("onConferenceLeave", 30000).args[0], "a confirmed leave");
            Check.equal(0, ConfManageJni.exitSDK(), "exitSDK");
        } finally {
            peers.getOutputStream().close();
            if (!peers.waitFor(10, TimeUnit.SECONDS)) peers.destroyForcibly();
        }
    }

    public static void main(String[] args) {
        Hooks.load();
        Check.run(new String[] {"joinAndLeave"}, new Check.Case[] {EndToEndTest::joinAndLeave});
    }
}
