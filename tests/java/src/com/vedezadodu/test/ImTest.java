package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confmanage.callback.ConfManageCallback;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import com.vedezadodu.conference.im.callback.ImCallback;

import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.util.List;

// The IM natives end to end: logged in at the scripted site, the real manager and IM client reach the
// fake IM controller and IM server, whose messages, presence changes and close come back to the IM
// callback. With -Dtest.recording=true the container has no IM client.
public final class ImTest {
    static final long WAIT = 30000;
    static final String SECOND = "second-secret-9f3";
    static final String PASSWORD = "S3cret pass";
    static final byte[] ABC = "abc".getBytes(StandardCharsets.UTF_16LE);

    static String hex(byte[] bytes) {
        StringBuilder text = new StringBuilder();
        for (byte b : bytes) text.append(String.format("%02x", b & 0xff));
        return text.toString();
    }

    // The chat messages the IM server got, once there are that many.
    static List<String> chats(ManagePeers peers, int count) throws Exception {
        long end = System.nanoTime() + WAIT * 1_000_000L;
        List<String> chats = peers.list("chats");
        while (chats.size() < count && System.nanoTime() < end) {
            Thread.sleep(10);
            chats = peers.list("chats");
        }
        return chats;
    }

    static void withoutAStart() throws Exception {
        Check.equal(0, ConfManageJni.loginIM("alice", SECOND, 0), "loginIM without a wrapper");
        Check.equal(1, ConfManageJni.logoffIM(), "logoffIM without a wrapper");
        Check.equal(0, ConfManageJni.sendIMChat(7, ABC, 6), "sendIMChat without a wrapper");
        Check.equal(0, ConfManageJni.setIMUserInfo(1, "lead"), "setIMUserInfo without a wrapper");
    }

    static void withoutAnImClient() throws Exception {
        CallbackManager callbacks = new CallbackManager();
        Check.equal(0, ConfManageJni.initSDK(callbacks), "initSDK");
        // The hand-off succeeds; the manager's -5 stays on the main worker thread.
        Check.equal(0, ConfManageJni.loginIM("alice", SECOND, 0), "loginIM");
        Check.equal(0, ConfManageJni.sendIMChat(7, ABC, 6), "sendIMChat");
        Check.equal(1, ConfManageJni.logoffIM(), "logoffIM");
        Check.equal(0, ConfManageJni.exitSDK(), "exitSDK");
    }

    // The older road has no manager: the natives answer and nothing reaches Java.
    static void olderRoad() throws Exception {
        CallbackManager callbacks = new CallbackManager();
        Check.equal(0, com.vedezadodu.conference.confctrl.jni.ConfCtrlJni.confInit(callbacks), "confInit");
        Check.equal(0, ConfManageJni.setSite("http://127.0.0.1:1"), "setSite");
        Check.equal(0, ConfManageJni.login("a", "b"), "login");
        Check.equal(0, ConfManageJni.logout(), "logout");
        Check.equal(0, ConfManageJni.joinConf("1", "2", "3"), "joinConf");
        Check.equal(0, ConfManageJni.getConfInfo("1"), "getConfInfo");
        ConfManageJni.getConfList();
        Check.equal(0, ConfManageJni.scheduleImmediatelyConfEx("s", "p", 0, true, 1, 2, 0, 3, "", "", "", 4), "scheduleEx");
        // Sent after the posted calls: once it has returned they have run.
        Check.equal(0, ConfManageJni.loginIM("alice", SECOND, 0), "loginIM");
        Check.equal(1, ConfManageJni.logoffIM(), "logoffIM");
        Check.equal(null, callbacks.confManage.poll(0), "no conference-management callback");
        Check.equal(0, com.vedezadodu.conference.confctrl.jni.ConfCtrlJni.confExit(), "confExit");
    }

    static void endToEnd() throws Exception {
        try (ManagePeers peers = new ManagePeers()) {
            CallbackManager callbacks = new CallbackManager();
            ConfManageCallback manage = callbacks.confManage;
            ImCallback im = callbacks.im;
            Check.equal(0, ConfManageJni.initSDK(callbacks), "initSDK");
            peers.script("/", peers.siteInfo());
            Check.equal(0, ConfManageJni.setSite(peers.site), "setSite");
            Check.equal(0, manage.expect("onSetSite", WAIT).args[0], "onSetSite");
            Check.equal(0, ConfManageJni.login("alice", PASSWORD), "login");
            Check.equal(0, manage.expect("onLogin", WAIT).args[0], "onLogin");
            peers.script("/entry/remoteServlet", "<r><services><service><servers><server><serverType>002</serverType>"
                                                 + "<serverAddress>" + peers.imController + "</serverAddress>"
                                                 + "<domainId>c9</domainId></server></servers></service></services></r>");
            ConfManageJni.webGetIMServerList(99);
            Check.equal(0, manage.expect("onIMServerList", WAIT).args[0], "onIMServerList");

            Check.equal(0, ConfManageJni.loginIM("alice", SECOND, 0), "loginIM");
            Recorder.Event login = im.expect("onLoginIM", WAIT);
            Check.equal(0, login.args[0], "logged in");
            Check.that(login.onMainWorkerThread, "reported on the main worker thread");

            Check.equal(0, ConfManageJni.sendIMChat(7, ABC, 6), "sendIMChat");
            List<String> sent = chats(peers, 1);
            Check.equal(1, sent.size(), "one chat message");
            // The text ends the message, behind the word 2000.
            Check.that(sent.get(0).endsWith("d0070000" + hex(ABC)), "exactly the six bytes: " + sent.get(0));
            Check.equal(1, ConfManageJni.sendIMChat(7, ABC, 7), "a length beyond the array");
            Check.equal(1, ConfManageJni.sendIMChat(7, null, 0), "no array");

            Check.equal("ok", peers.command("imsend chat"), "chat sent");
            Check.equal("abc", im.expect("onReviceIMMsg", WAIT).args[0], "the received text");
            Check.equal("ok", peers.command("imsend presence"), "presence sent");
            Recorder.Event presence = im.expect("onPresence", WAIT);
            Check.equal(31, presence.args[0], "presence user");
            Check.equal(2, presence.args[1], "presence status");
            Check.equal(1, peers.list("chats").size(), "nothing more was sent");

            Check.equal("ok", peers.command("imclose"), "closed");
            Check.that(!Integer.valueOf(0).equals(im.expect("onLoginIM", WAIT).args[0]), "the disconnect reason");
            Check.equal(1, ConfManageJni.logoffIM(), "logoffIM");
            Check.equal(0, ConfManageJni.exitSDK(), "exitSDK");

            byte[] digest = MessageDigest.getInstance("MD5").digest(PASSWORD.getBytes(StandardCharsets.UTF_8));
            String log = LogFiles.read(LogFiles.home() + "logs");
            for (String secret : new String[] {PASSWORD, SECOND, hex(digest), "TICKET-1"})
                Check.that(!log.contains(secret), "the log holds no " + secret);
        }
    }

    public static void main(String[] args) {
        if (Boolean.getBoolean("test.recording")) {
            Hooks.useRecordingContainer();
            Check.run(new String[] {"withoutAnImClient", "olderRoad"},
                      new Check.Case[] {ImTest::withoutAnImClient, ImTest::olderRoad});
        } else {
            Hooks.load();
            Check.run(new String[] {"withoutAStart", "endToEnd"},
                      new Check.Case[] {ImTest::withoutAStart, ImTest::endToEnd});
        }
    }
}
