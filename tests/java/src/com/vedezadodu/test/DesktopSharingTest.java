package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import com.vedezadodu.conference.shareDt.jni.ShareDtJni;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;

// Desktop-sharing natives and callbacks over the recording sharing component, and the annotation
// mapping on the desktop road in both directions.
public final class DesktopSharingTest {
    static final long WAIT = 5000;
    static CallbackManager callbacks;

    static void start() {
        callbacks = Sdk.start();
    }

    static String calls() {
        return MeetingHooks.calls("as");
    }

    static void controlAndDataArePostedInOrder() throws Exception {
        Check.equal(0, ShareDtJni.startDesktopShare(10, 80), "before initSDK");
        ShareDtJni.sendScreenData(2, 2, 24, new byte[4], 4, false, false);
        start();
        Hooks.holdMainWorkerThread();
        Check.equal(0, ShareDtJni.startDesktopShare(10, 80), "posted");
        Check.equal(0, ShareDtJni.subscribeWithMode(2), "subscribe");
        Check.equal(0, ShareDtJni.setScreenInfo(640, 480, 16), "screen info");
        byte[] frame = {1, 2, 3, 0, 5};
        ShareDtJni.sendScreenData(640, 480, 16, frame, 4, true, true);
        ShareDtJni.sendAudioData(new byte[] {7, 8}, 2, 99);
        Check.equal(0, ShareDtJni.stopDesktopShare(), "stop");
        Arrays.fill(frame, (byte) 0);
        Check.equal("", calls(), "nothing ran yet");
        // Refused data: nothing is copied, nothing posted.
        ShareDtJni.sendScreenData(640, 480, 16, frame, 0, false, false);
        ShareDtJni.sendScreenData(640, 480, 16, frame, 6, false, false);
        ShareDtJni.sendScreenData(640, 480, 16, null, 0, false, false);
        ShareDtJni.sendAudioData(null, 2, 0);
        Hooks.releaseMainWorkerThread();
        String expected = "SetShareParam(10,80,0)@main\nStartDesktopShare(18)@main\nSubscribeWithMode(2)@main\n"
                          + "SetScreenInfo(640,480,16)@main\nSendScreenData(640,480,16,4,1,1,\u0001\u0002\u0003\u0000)@main\n"
                          + "SendAudioData(2,99,\u0007\u0008)@main\nStopDesktopShare()@main\n";
        Check.within(WAIT, () -> calls().equals(expected), "in call order: " + calls());
        ConfManageJni.exitSDK();
    }

    static void annotationRemovalsWaitForTheComponent() throws Exception {
        start();
        Hooks.holdMainWorkerThread();
        long began = System.nanoTime();
        new Thread(() -> {
            try { Thread.sleep(200); } catch (InterruptedException e) { }
            Hooks.releaseMainWorkerThread();
        }).start();
        Check.equal(1, ShareDtJni.removeAllAnt(), "removeAllAnt");
        Check.that(System.nanoTime() - began >= 150_000_000L, "returned only after the main worker thread ran it");
        Check.equal("SendAnnotationDataCls()@main\n", calls(), "cleared");
        Check.equal(1, ShareDtJni.removeAntById(5, 9), "removeAntById");
        Check.that(calls().endsWith("SendAnnotationDataDel(5,9)@main\n"), "user 5, object 9");
        ConfManageJni.exitSDK();
    }

    static void framesReachJavaOnlyWhileReceiving() throws Exception {
        start();
        byte[] frame = {9, 0, 8, 7};
        MeetingHooks.raise("as", "frame", frame, new int[] {3}, MeetingHooks.NATIVE);
        MeetingHooks.raise("as", "sound", frame, null, MeetingHooks.MAIN);
        Check.that(callbacks.shareDt.poll(100) == null, "nothing before setIsReceive(true)");
        Check.equal(0, ShareDtJni.setIsReceive(true), "setIsReceive");
        MeetingHooks.raise("as", "frame", frame, new int[] {3}, MeetingHooks.NATIVE);
        Recorder.Event event = callbacks.shareDt.expect("onRecieveData_Browser", WAIT);
        Check.equal("[[9, 0, 8, 7], 4, 3]", Arrays.deepToString(event.args), "one call per frame with its bytes");
        MeetingHooks.raise("as", "sound", frame, null, MeetingHooks.MAIN);
        Check.equal("[[9, 0, 8, 7], 4]", Arrays.deepToString(callbacks.shareDt.expect("onReceiveData_Audio", WAIT).args),
                    "sound");
        ShareDtJni.setIsReceive(false);
        MeetingHooks.raise("as", "frame", frame, new int[] {3}, MeetingHooks.NATIVE);
        Check.that(callbacks.shareDt.poll(100) == null, "nothing after setIsReceive(false)");
        ConfManageJni.exitSDK();
    }

    static void controlEventsReachTheirMethods() throws Exception {
        start();
        MeetingHooks.raise("as", "controls", null, new int[] {5}, MeetingHooks.MAIN);
        String[][] expected = {{"onStartDeskTop_Browser", "[]"}, {"onStopDeskTop_Browser", "[]"},
                               {"onInitialize_Browser", "[5, 6]"}, {"onAsChannelStateChange", "[5]"},
                               {"onApplyDeskTopControl", "[true]"},
                               // Both overloads reach the one method.
                               {"onApplyDeskTopControlRqst", "[]"}, {"onApplyDeskTopControlRqst", "[]"},
                               {"onAsDeleteAnt", "[5]"}, {"onAsDeleteAll", "[]"}, {"onApplyDeskTopGrantCtrlRqst", "[]"},
                               {"onCancleApplyDeskTopCtrlRqst", "[]"}, {"onApplyCancleCtrl", "[]"},
                               {"onAdmissionControl", "[5]"}, {"onAsSharefailure", "[5]"}};
        for (String[] row : expected) {
            Recorder.Event event = callbacks.shareDt.expect(row[0], WAIT);
            Check.equal(row[1], Arrays.deepToString(event.args), row[0]);
        }
        Check.that(callbacks.shareDt.poll(100) == null, "the decode-method change and key actions reach no method");
        ConfManageJni.exitSDK();
    }

    static void annotationsAreBuiltFromJavaArguments() throws Exception {
        start();
        Hooks.setSelfId(42);
        int[] pts = {10, 20, 30, 40, 50, 60};
        Object[][] table = {
            {ShareDtJni.createLineAnnt(0xFF0000, 3, 2, pts, 4), "161:u42:o0:c16711680,w3,t2:10,20;30,40"},
            {ShareDtJni.createLineAnnt(1, 1, 0x1FF, pts, 5), "161:u42:o0:c1,w1,t255:10,20;30,40"},
            {ShareDtJni.createLineAnnt(1, 1, 1, pts, 1), "161:u42:o0:c1,w1,t1:"},
            {ShareDtJni.createRectAnnt(7, 4, 2, pts, 4), "162:u42:o0:c7,w4,f2:10,20;30,40"},
            {ShareDtJni.createEllipseAnnt(7, 4, 0x102, pts, 4), "163:u42:o0:c7,w4,f2:10,20;30,40"},
            {ShareDtJni.createCheckAnnt(7, 4, 2, pts, 4), "164:u42:o0:c7,w4,k2:10,20;30,40"},
            {ShareDtJni.createPolyLineAnnt(7, 4, pts, 6), "165:u42:o0:c7,w4:10,20;30,40;50,60"},
            {ShareDtJni.createHilightAnnt(7, 4, pts, 6), "166:u42:o0:c7,w4:10,20;30,40;50,60"},
            {ShareDtJni.createPolygonAnnt(7, 4, pts, 6), "169:u42:o0:c7,w4:10,20;30,40;50,60"},
            {ShareDtJni.createPointerAnnt(7, 2, 1, "ab".getBytes(StandardCharsets.US_ASCII), 2, 2, pts),
             "167:u42:o0:c7,b2,z1,d1,nab:10,20"},
        };
        StringBuilder expected = new StringBuilder();
        for (Object[] row : table) {
            Check.equal(0, row[0], "the desktop road assigns no id: " + row[1]);
            expected.append("SendAnnotationDataNew(").append(row[1]).append(")@main\n");
        }
        Check.equal(expected.toString(), calls(), "each annotation as the send road received it");
        int before = calls().length();
        Object[] refused = {ShareDtJni.createLineAnnt(1, 1, 1, null, 0), ShareDtJni.createLineAnnt(1, 1, 1, pts, 7),
                            ShareDtJni.createRectAnnt(1, 1, 1, pts, -2),
                            ShareDtJni.createPointerAnnt(1, 1, 1, new byte[2], 2, 1, pts),
                            ShareDtJni.createPointerAnnt(1, 1, 1, new byte[2], 3, 2, pts),
                            ShareDtJni.createPointerAnnt(1, 1, 1, null, 0, 2, pts)};
        for (Object result : refused) Check.equal(-1, result, "refused");
        Check.equal("", calls().substring(before), "refused annotations send nothing");
        ConfManageJni.exitSDK();
    }

    static void receivedAnnotationsReachTheirMethods() throws Exception {
        start();
        int user = 5, object = 9;
        Object[][] table = {
            {"check", new int[] {user, object, 7, 4, 2, 1, 2, 3, 4}, "onAsCreateCheckAnnt", "[5, 9, 7, 2, 4, [1, 2, 3, 4]]"},
            {"rect", new int[] {user, object, 7, 4, 2, 1, 2, 3, 4}, "onAsCreateRectAnnt", "[5, 9, 7, 4, 2, [1, 2, 3, 4]]"},
            {"line", new int[] {user, object, 7, 4, 255, 1, 2}, "onAsCreateLineAnnt", "[5, 9, 7, 4, 255, [1, 2]]"},
            {"polygon", new int[] {user, object, 7, 4, 0}, "onAsCreatePolygonAnnt", "[5, 9, 7, 4, []]"},
        };
        for (Object[] row : table) {
            MeetingHooks.raise("as", (String) row[0], null, (int[]) row[1], MeetingHooks.MAIN);
            Check.equal(row[3], Arrays.deepToString(callbacks.shareDt.expect((String) row[2], WAIT).args), (String) row[0]);
        }
        MeetingHooks.raise("as", "pointer", new byte[] {'a', 0, 'b', 0, 'c', 0}, new int[] {user, object, 7, 2, 1, 11, 12},
                           MeetingHooks.MAIN);
        Check.equal("[5, 9, 7, 2, 1, 6, [97, 0, 98, 0, 99, 0], [11, 12]]",
                    Arrays.deepToString(callbacks.shareDt.expect("onAsCreatePointerAnnt", WAIT).args),
                    "a data length of 3 gives 6 and 6 bytes");
        String text = "smile \uD83D\uDE00";
        MeetingHooks.raise("as", "text", text.getBytes(StandardCharsets.UTF_16LE), new int[] {user, object, 7, 90, 0, 30, 40},
                           MeetingHooks.MAIN);
        Check.equal("[5, 9, 30, 40, 7, 90, " + text + ", Sans, 1, 2, 3, 4, 5, 250, 251, 252, 253, 254, 255, 0, 1]",
                    Arrays.deepToString(callbacks.shareDt.expect("onAsCreateTextAnnt", WAIT).args),
                    "the text intact, the face name, the font values");
        MeetingHooks.raise("as", "custom", null, new int[] {user, object}, MeetingHooks.MAIN);
        MeetingHooks.raise("as", "base", null, new int[] {user, object}, MeetingHooks.MAIN);
        Check.that(callbacks.shareDt.poll(100) == null, "custom and base types reach no method");
        ConfManageJni.exitSDK();
    }

    static void aPointerComesBackThroughTheByteFormat() throws Exception {
        start();
        Hooks.setSelfId(42);
        byte[] name = "P\0\u00E9\0!".getBytes(StandardCharsets.ISO_8859_1);
        for (int length : new int[] {4, 5, 0}) {
            ShareDtJni.createPointerAnnt(0x123456, 3, 1, name, length, 2, new int[] {70, 80});
            MeetingHooks.raise("as", "echo", null, null, MeetingHooks.MAIN);
            Recorder.Event event = callbacks.shareDt.expect("onAsCreatePointerAnnt", WAIT);
            int even = length / 2 * 2;
            Check.equal("[42, 0, 1193046, 3, 1, " + even + ", " + Arrays.toString(Arrays.copyOf(name, even)) + ", [70, 80]]",
                        Arrays.deepToString(event.args), "the same whole units back, name length " + length);
        }
        ShareDtJni.createLineAnnt(1, 2, 0x1FF, new int[] {1, 2, 3, 4}, 4);
        MeetingHooks.raise("as", "echo", null, null, MeetingHooks.MAIN);
        Check.equal("[42, 0, 1, 2, 255, [1, 2, 3, 4]]",
                    Arrays.deepToString(callbacks.shareDt.expect("onAsCreateLineAnnt", WAIT).args), "type 0x1FF as 255");
        ConfManageJni.exitSDK();
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        Check.run(new String[] {"controlAndDataArePostedInOrder", "annotationRemovalsWaitForTheComponent",
                                "framesReachJavaOnlyWhileReceiving", "controlEventsReachTheirMethods",
                                "annotationsAreBuiltFromJavaArguments", "receivedAnnotationsReachTheirMethods",
                                "aPointerComesBackThroughTheByteFormat"},
                  new Check.Case[] {DesktopSharingTest::controlAndDataArePostedInOrder,
                                    DesktopSharingTest::annotationRemovalsWaitForTheComponent,
                                    DesktopSharingTest::framesReachJavaOnlyWhileReceiving,
                                    DesktopSharingTest::controlEventsReachTheirMethods,
                                    DesktopSharingTest::annotationsAreBuiltFromJavaArguments,
                                    DesktopSharingTest::receivedAnnotationsReachTheirMethods,
                                    DesktopSharingTest::aPointerComesBackThroughTheByteFormat});
    }
}
