package com.vedezadodu.test;

import com.vedezadodu.conference.audio.jni.AudioJni;
import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.chat.jni.ChatJni;
import com.vedezadodu.conference.confctrl.jni.ConfCtrlJni;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import com.vedezadodu.conference.rtmpPublisher.jni.RtmpPublisherJni;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

// The real components: a join-parameter XML joins through conference control, the conference core,
// a fake controller and a fake conference server (a process of their own), and the leave follows;
// in the meeting, chat reaches the server through the chat session and back, and the audio natives
// reach the stand-in voice engine, the RTMP natives the conference's publisher.
public final class EndToEndTest {
    static final long WAIT = 30000;
    // The node of another user, whose chat the server sends.
    static final int PEER_NODE = 0x01200200;

    static PeersProcess peers() throws Exception {
        return new PeersProcess(System.getProperty("test.peers"), "controller");
    }

    static CallbackManager join(PeersProcess peers) throws Exception {
        String xml = "<answer><message><confId>1001</confId><ps>"
                     + "<p><n>MeetingNo</n><v>1001</v></p><p><n>SiteID</n><v>1</v></p>"
                     + "<p><n>UserID</n><v>77</v></p><p><n>UserRole</n><v>attendee</v></p>"
                     + "<p><n>ControllerList</n><v>tcp://" + peers.words[1] + "</v></p></ps></message></answer>";
        CallbackManager callbacks = new CallbackManager();
        Check.equal(0, ConfManageJni.initSDK(callbacks), "initSDK");
        byte[] bytes = xml.getBytes(StandardCharsets.UTF_8);
        Check.equal(0, ConfCtrlJni.joinConf(bytes, bytes.length), "joinConf");
        Recorder.Event joined = callbacks.conf.await("onJoinConference", WAIT);
        Check.equal(0, joined.args[0], "joined");
        Check.that(joined.onMainWorkerThread, "reported on the main worker thread");
        return callbacks;
    }

    static void leave(CallbackManager callbacks) throws Exception {
        Check.equal(0, ConfCtrlJni.leaveConf(), "leaveConf");
        Check.equal(0, callbacks.conf.await("onConferenceLeave", WAIT).args[0], "a confirmed leave");
        Check.equal(0, ConfManageJni.exitSDK(), "exitSDK");
    }

    static void joinAndLeave() throws Exception {
        try (PeersProcess peers = peers()) {
            CallbackManager callbacks = join(peers);
            Check.that(ConfCtrlJni.getSelfID() != 0, "the node id is known");
            leave(callbacks);
        }
    }

    static String hex(byte[] bytes) {
        StringBuilder out = new StringBuilder();
        for (byte b : bytes) out.append(String.format("%02x", b & 0xFF));
        return out.toString();
    }

    // A chat of 6 and 10 bytes to user 7 leaves, from a Java thread and from the main worker thread
    // alike, as one session data message each with exactly those bytes; the server's chat from
    // another node's user reaches Java under that node's id.
    static void chatBothWays() throws Exception {
        try (PeersProcess peers = peers()) {
            CallbackManager callbacks = join(peers);
            Check.that(callbacks.chat.await("onChannelReady", WAIT).onMainWorkerThread, "the chat session enrolled");
            byte[] sender = "ann".getBytes(StandardCharsets.UTF_16LE);
            byte[] text = "hello".getBytes(StandardCharsets.UTF_16LE);
            ChatJni.sendChatData(sender, 6, text, 10, 7, false);
            Hooks.runOnMainWorkerThread(() -> ChatJni.sendChatData(sender, 6, text, 10, 7, false));
            String sent = "d100"                                   // session data
                          + "07000000" + "0000000000000000"         // to user 7, the own virtual IP
                          + "00012001" + "0000000000000000"         // from the own chat session user
                          + "02000000" + "0100"                     // data flag 2, priority 1
                          + "00" + "0600" + hex(sender) + "0a00" + hex(text) + "00" + "0000";  // to one user
            Check.equal(Arrays.asList(sent, sent), peers.list("chats 2"), "the two chat messages the server got");

            Check.equal("ok", peers.command("chat"), "the server's chat sent");
            Recorder.Event chat = callbacks.chat.expect("onReceiveChat", WAIT);
            Check.equal(Arrays.asList(PEER_NODE, PEER_NODE, "hi", "", true), Arrays.asList(chat.args), "the chat");
            Check.that(chat.onMainWorkerThread, "on the main worker thread");
            leave(callbacks);
        }
    }

    // The engine's calls from the line on, each without the engine's name.
    static List<String> engineCalls(Path folder, int from) throws Exception {
        List<String> calls = new ArrayList<>();
        List<String> lines = Files.readAllLines(folder.resolve("calls.log"), StandardCharsets.UTF_8);
        for (String line : lines.subList(from, lines.size())) calls.add(line.substring(line.indexOf(' ') + 1));
        return calls;
    }

    // Sending starts the engine's recording with the default codec and turns its sending on;
    // stopping stops the recording.
    static void audioNativesReachTheEngine() throws Exception {
        Path folder = VoeJniTest.audioWorkFolder("voe");
        // Without a capture file the engine would refuse to record.
        Files.writeString(folder.resolve("results"), "StartRecord 1\n");
        try (PeersProcess peers = peers()) {
            CallbackManager callbacks = join(peers);
            Check.equal(0, AudioJni.createVoe(new Object()), "createVoe");
            int ready = engineCalls(folder, 0).size();
            Check.equal(0, AudioJni.startSend(), "startSend");
            Check.equal(Arrays.asList("StartRecord(0) = 1", "SetProcessStatus(3, 1) = 1"), engineCalls(folder, ready),
                        "the engine's calls");
            Check.equal(0, AudioJni.stopSend(), "stopSend");
            Check.equal(Arrays.asList("StopRecord(1) = 1"), engineCalls(folder, ready + 2), "the engine's calls");
            leave(callbacks);
        }
    }

    // The joined conference has no publisher until a start makes one from the split address; the
    // status is then the publisher's.
    static void rtmpStatusIsThePublishersOnceStarted() throws Exception {
        try (PeersProcess peers = peers()) {
            CallbackManager callbacks = join(peers);
            Hooks.setPublisherStatus(3);
            Check.equal(0, RtmpPublisherJni.getStatus(), "no publisher yet");
            Check.equal(0, RtmpPublisherJni.startSend("rtmp://127.0.0.1:1935/live/key"), "startSend posted");
            Check.within(WAIT, () -> !Hooks.publisherInits().isEmpty(), "the publisher made");
            Check.equal("rtmp://127.0.0.1:1935,live,key\n", Hooks.publisherInits(), "its address");
            Check.equal(3, RtmpPublisherJni.getStatus(), "the publisher's status");
            Check.equal(0, RtmpPublisherJni.stopSend(), "stopSend posted");
            // Read on the main worker thread, after the posted stop has deleted the publisher.
            Check.equal(0, RtmpPublisherJni.getStatus(), "no publisher after the stop");
            leave(callbacks);
        }
    }

    public static void main(String[] args) {
        Hooks.load();
        Check.run(new String[] {"joinAndLeave", "chatBothWays", "audioNativesReachTheEngine",
                                "rtmpStatusIsThePublishersOnceStarted"},
                  new Check.Case[] {EndToEndTest::joinAndLeave, EndToEndTest::chatBothWays,
                                    EndToEndTest::audioNativesReachTheEngine,
                                    EndToEndTest::rtmpStatusIsThePublishersOnceStarted});
    }
}
