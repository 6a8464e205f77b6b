package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import com.vedezadodu.conference.shareDoc.jni.DSCtrlJni;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;

// Document-sharing natives and callbacks over the recording document-sharing component: the
// commands each native sends (handled before it returns), the Java call of each received command,
// and annotations on the document road.
public final class DocumentSharingTest {
    static final long WAIT = 5000;
    static CallbackManager callbacks;

    static void start() {
        callbacks = Sdk.start();
    }

    static String calls() {
        return MeetingHooks.calls("ds");
    }

    static void nativesSendTheirCommandsAndWait() throws Exception {
        Check.equal(0, DSCtrlJni.shareDoc("t", 2), "before initSDK");
        start();
        MeetingHooks.setResult("ds", "NewDocId", 31);
        byte[] jpeg = {1, 2, 0, 4, 5};
        Object[][] table = {
            {(Runnable) () -> Check.equal(31, DSCtrlJni.shareDoc("r\u00E9port", 9), "shareDoc"), "1,0:r\u00E9port,9,1,0"},
            {(Runnable) () -> Check.equal(31, DSCtrlJni.newBoard("b"), "newBoard"), "1,5:b,1,1,0"},
            {(Runnable) () -> Check.equal(1, DSCtrlJni.newBoardPage(31, 640, 480), "newBoardPage"), "2,5:31,1,640,480"},
            {(Runnable) () -> DSCtrlJni.newPage(3, 2, 800, 600, jpeg, 4), "2,0:3,2,800,600)@main\nSendCommend(10,0:3,2,4,800,600,5,\u0001\u0002\u0000\u0004"},
            {(Runnable) () -> DSCtrlJni.switchDoc(3), "3,0:3"},
            {(Runnable) () -> DSCtrlJni.switchPage(3, 4), "4,0:3,4"},
            {(Runnable) () -> DSCtrlJni.closeDoc(3, 5), "6,0:3,5"},
            {(Runnable) () -> DSCtrlJni.switchPageStep(3, 4, (1L << 32) | 5), "17,0:3,4,5"},
            {(Runnable) () -> Check.equal(1, DSCtrlJni.removeAntByObjectId(3, 4, 9), "remove"), "8,0:3,4,9"},
            {(Runnable) () -> Check.equal(1, DSCtrlJni.removeAntByUserId(3, 4, 6), "remove by user"), "9,0:3,4,6"},
            {(Runnable) () -> Check.equal(1, DSCtrlJni.removeAllAnt(3, 4), "remove all"), "11,0:3,4"},
            {(Runnable) () -> DSCtrlJni.cloudRecord(3, 4), "19,0:3,4"},
        };
        for (Object[] row : table) {
            int before = calls().length();
            ((Runnable) row[0]).run();
            Check.equal("SendCommend(" + row[1] + ")@main\n", calls().substring(before), "handled before the native returned");
        }
        int before = calls().length();
        DSCtrlJni.closePage(3, 4);
        Check.equal(0, DSCtrlJni.shareDoc(null, 1), "a null title");
        DSCtrlJni.newPage(3, 2, 800, 600, jpeg, 6);
        DSCtrlJni.newPage(3, 2, 800, 600, null, 0);
        Check.equal("", calls().substring(before), "closePage and refused arguments send nothing");
        ConfManageJni.exitSDK();
    }

    static void receivedCommandsReachTheirMethods() throws Exception {
        start();
        Object[][] table = {
            {"newdoc", "d\u00E9c".getBytes(StandardCharsets.UTF_8), new int[] {3, 5, 2}, "onShareDoc", "[3, 5, d\u00E9c, 2]"},
            {"move", null, new int[] {3, 4, 800, 600, 2500, -1}, "onMovePage", "[3, 4, 800, 600, 2500, -1]"},
            {"switchpagestep", null, new int[] {3, 4, -1}, "onSwitchPageStep", "[3, 4, -1]"},
            {"pagedata", new byte[] {9, 8, 7}, new int[] {3, 4, 3, 800, 600, 1}, "onPageData", "[3, 4, 3, [9, 8, 7], 800, 600, true]"},
            {"pagestepdata", new byte[] {6}, new int[] {3, 4, -1, 800, 600}, "onPageStepData", "[3, 4, -1, 1, [6], 800, 600, false]"},
        };
        for (Object[] row : table) {
            Check.that(MeetingHooks.raise("ds", (String) row[0], (byte[]) row[1], (int[]) row[2], MeetingHooks.MAIN), "raised");
            Recorder.Event event = callbacks.ds.expect((String) row[3], WAIT);
            Check.equal(row[4], Arrays.deepToString(event.args), (String) row[3]);
            Check.that(event.onMainWorkerThread, "on the main worker thread");
        }
        MeetingHooks.raise("ds", "rotate", null, null, MeetingHooks.MAIN);
        MeetingHooks.raise("ds", "null", null, null, MeetingHooks.MAIN);
        MeetingHooks.raise("ds", "custom", null, new int[] {3, 4, 7, 8}, MeetingHooks.MAIN);
        Check.that(callbacks.ds.poll(100) == null, "a rotation, no command and a custom annotation reach no method");
        ConfManageJni.exitSDK();
    }

    static void annotationsTakeTheAssignedIdAndComeBack() throws Exception {
        start();
        Hooks.setSelfId(42);
        MeetingHooks.setResult("ds", "NewAntId", 0x1000007);
        int id = DSCtrlJni.createLineAnnt(3, 4, 0xFF0000, 3, 0x1FF, new int[] {10, 20, 30, 40, 50}, 5);
        Check.equal(0x1000007, id, "the id the document manager assigned");
        Check.that(calls().endsWith("SendCommend(7,0:3,4,161:u42:o16777223:c16711680,w3,t255:10,20;30,40)@main\n"),
                   "two points, the own user id, the low byte of the type: " + calls());
        MeetingHooks.raise("ds", "echo", null, new int[] {3, 4}, MeetingHooks.MAIN);
        Check.equal("[3, 4, 42, 16777223, 16711680, 3, 255, [10, 20, 30, 40]]",
                    Arrays.deepToString(callbacks.ds.expect("onCreateLineAnnt", WAIT).args), "through the byte format");
        Check.equal(-1, DSCtrlJni.createPolygonAnnt(3, 4, 1, 1, new int[] {1, 2}, 3), "a count beyond the array");
        ConfManageJni.exitSDK();
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        Check.run(new String[] {"nativesSendTheirCommandsAndWait", "receivedCommandsReachTheirMethods",
                                "annotationsTakeTheAssignedIdAndComeBack"},
                  new Check.Case[] {DocumentSharingTest::nativesSendTheirCommandsAndWait,
                                    DocumentSharingTest::receivedCommandsReachTheirMethods,
                                    DocumentSharingTest::annotationsTakeTheAssignedIdAndComeBack});
    }
}
