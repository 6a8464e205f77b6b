package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.chat.jni.ChatJni;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;

// Chat natives and callbacks over the recording chat component.
public final class ChatTest {
    static final long WAIT = 5000;
    static CallbackManager callbacks;

    static byte[] first = "sender".getBytes(StandardCharsets.US_ASCII);
    static byte[] second = "0123456789".getBytes(StandardCharsets.US_ASCII);
    static String sent = "SendData(7,sender,6,0123456789,10,0)@main\n";

    static void start() {
        callbacks = Sdk.start();
    }

    static void aMessageArrivesTheSameFromAJavaThreadAndFromTheMainThread() throws Exception {
        ChatJni.sendChatData(first, 6, second, 10, 7, false);
        start();
        Hooks.holdMainWorkerThread();
        ChatJni.sendChatData(first, 6, second, 10, 7, false);
        Check.equal("", MeetingHooks.calls("chat"), "posted: the native returned before the component acted");
        Arrays.fill(first, (byte) 'x');
        Hooks.releaseMainWorkerThread();
        Check.within(WAIT, () -> MeetingHooks.calls("chat").equals(sent), "the posted copy: " + MeetingHooks.calls("chat"));
        first = "sender".getBytes(StandardCharsets.US_ASCII);
        Hooks.runOnMainWorkerThread(() -> ChatJni.sendChatData(first, 6, second, 10, 7, false));
        Check.equal(sent + sent, MeetingHooks.calls("chat"), "on the main worker thread, at once");
        ConfManageJni.exitSDK();
    }

    static void refusedArraysSendNothing() throws Exception {
        start();
        Object[][] refused = {{null, 0, second, 10}, {first, 7, second, 10}, {first, 6, second, 11},
                              {first, -1, second, 10}, {first, 6, null, 0}};
        for (Object[] args : refused)
            ChatJni.sendChatData((byte[]) args[0], (Integer) args[1], (byte[]) args[2], (Integer) args[3], 7, true);
        // An empty text is a message, with nothing before its terminator.
        ChatJni.sendChatData(first, 0, second, 0, 3, true);
        String empty = "SendData(3,,0,,0,1)@main\n";
        Check.within(WAIT, () -> !MeetingHooks.calls("chat").isEmpty(), "the one message sent");
        Check.equal(empty, MeetingHooks.calls("chat"), "only the empty message");
        ConfManageJni.exitSDK();
    }

    static void receivedMessagesReachJavaAsStrings() throws Exception {
        start();
        byte[] hi = "Hi\uD83D\uDE00".getBytes(StandardCharsets.UTF_16LE);
        Object[][] cases = {
            // first text, its length in bytes, expected first, expected second
            {concat(hi, new byte[0]), hi.length, "Hi\uD83D\uDE00", ""},
            {concat(hi, "ok!".getBytes(StandardCharsets.UTF_16LE)), hi.length, "Hi\uD83D\uDE00", "ok!"},
            // An odd length: the last byte is not passed on.
            {concat(hi, new byte[] {'a', 0, 'b'}), hi.length, "Hi\uD83D\uDE00", "a"},
        };
        for (Object[] c : cases) {
            Check.that(MeetingHooks.raise("chat", "message", (byte[]) c[0], new int[] {42, (Integer) c[1], 1},
                                          MeetingHooks.MAIN), "raised");
            Recorder.Event event = callbacks.chat.expect("onReceiveChat", WAIT);
            Check.equal(Arrays.asList(42, 42, c[2], c[3], true), Arrays.asList(event.args), "message");
            Check.that(event.onMainWorkerThread, "on the main worker thread");
        }
        MeetingHooks.raise("chat", "ready", null, null, MeetingHooks.MAIN);
        callbacks.chat.expect("onChannelReady", WAIT);
        ConfManageJni.exitSDK();
    }

    static byte[] concat(byte[] a, byte[] b) {
        byte[] out = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, out, a.length, b.length);
        return out;
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        Check.run(new String[] {"aMessageArrivesTheSameFromAJavaThreadAndFromTheMainThread", "refusedArraysSendNothing",
                                "receivedMessagesReachJavaAsStrings"},
                  new Check.Case[] {ChatTest::aMessageArrivesTheSameFromAJavaThreadAndFromTheMainThread,
                                    ChatTest::refusedArraysSendNothing, ChatTest::receivedMessagesReachJavaAsStrings});
    }
}
