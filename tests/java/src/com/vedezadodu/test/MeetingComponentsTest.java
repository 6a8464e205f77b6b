package com.vedezadodu.test;

import com.vedezadodu.conference.audio.jni.AudioJni;
import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.chat.jni.ChatJni;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import com.vedezadodu.conference.file.jni.FileJni;
import com.vedezadodu.conference.rtmpPublisher.jni.RtmpPublisherJni;
import com.vedezadodu.conference.shareDoc.jni.DSCtrlJni;
import com.vedezadodu.conference.shareDt.jni.ShareDtJni;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.util.regex.Pattern;

// The in-meeting bridges over the real components of a start without a meeting.
public final class MeetingComponentsTest {
    static final long WAIT = 10000;

    static final String NO_CHAT_SESSION = "CChat::SendData, session is NULL";

    // How often the text stands in the log home's files.
    static int logCount(String text) {
        try {
            return LogFiles.read(LogFiles.home() + "logs").split(Pattern.quote(text), -1).length - 1;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static void theBridgesReachTheRealComponents() throws Exception {
        CallbackManager callbacks = Sdk.start();
        Check.equal(0, FileJni.setTransferConfig(0, 16, 20), "setTransferConfig");
        Check.equal(":1", FileJni.getFileDetails(5), "no file is known");
        Check.equal(10011, FileJni.deleteFile(5), "the component's code for an unknown file, sent back");
        Check.equal(0, FileJni.updateFile("/nonexistent/x", 0, 10, "d"), "updateFile posted");
        Recorder.Event event = callbacks.file.await("onUpdateState", WAIT);
        Check.equal("[10021, 0]", java.util.Arrays.toString(event.args), "the refused upload reported");
        Check.that(event.onMainWorkerThread, "by the component on the main worker thread");
        Check.equal(0, DSCtrlJni.createLineAnnt(1, 1, 1, 1, 1, new int[] {1, 2, 3, 4}, 4), "no such document");
        Check.equal(0, ShareDtJni.startDesktopShare(10, 80), "startDesktopShare posted");
        Check.equal(1, ShareDtJni.removeAllAnt(), "removeAllAnt");
        Check.equal(0, ShareDtJni.createLineAnnt(1, 1, 1, new int[] {1, 2, 3, 4}, 4), "the desktop road's id");
        ShareDtJni.sendScreenData(2, 2, 24, new byte[12], 12, false, true);
        int refusals = logCount(NO_CHAT_SESSION);
        ChatJni.sendChatData(new byte[2], 2, new byte[2], 2, 3, true);
        Check.within(WAIT, () -> logCount(NO_CHAT_SESSION) > refusals, "the chat component refused it without a session");
        Check.equal(0, AudioJni.openAudio(3), "openAudio posted");
        Check.equal(0, AudioJni.setSpeakerVolume(50), "setSpeakerVolume");
        Check.equal(0, RtmpPublisherJni.getStatus(), "no conference, no publisher");
        ConfManageJni.exitSDK();
        Check.equal(-1, FileJni.deleteFile(5), "after exitSDK");
    }

    public static void main(String[] args) {
        Hooks.load();
        Check.run(new String[] {"theBridgesReachTheRealComponents"},
                  new Check.Case[] {MeetingComponentsTest::theBridgesReachTheRealComponents});
    }
}
