package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confctrl.callback.ConfCallback;
import com.vedezadodu.conference.confctrl.jni.ConfCtrlJni;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;

// Conference-control natives and callbacks over the recording conference control: which road each
// call takes, what reaches the component, and what Java receives of the component's events.
public final class ConfCtrlTest {
    static final long WAIT = 5000;
    static CallbackManager callbacks;

    static ConfCallback conf() {
        return callbacks.conf;
    }

    static void start() {
        callbacks = new CallbackManager();
        Check.equal(0, ConfManageJni.initSDK(callbacks), "initSDK");
    }

    static void nativesWithoutAStartedSdkTouchNothing() throws Exception {
        byte[] xml = "<x/>".getBytes(StandardCharsets.UTF_8);
        for (String when : new String[] {"before initSDK", "after exitSDK"}) {
            Check.equal(0, ConfCtrlJni.getSelfID(), "getSelfID " + when);
            Check.equal(0, ConfCtrlJni.IsSupportSvc(), "IsSupportSvc " + when);
            Check.equal(0, ConfCtrlJni.IsSupportCloudRecord(), "IsSupportCloudRecord " + when);
            Check.equal(0, ConfCtrlJni.setMeetingBox(), "setMeetingBox " + when);
            Check.equal(0, ConfCtrlJni.setMixVideo(), "setMixVideo " + when);
            Check.equal(0, ConfCtrlJni.leaveConf(), "leaveConf " + when);
            Check.equal(-1, ConfCtrlJni.joinConf(xml, xml.length), "joinConf " + when);
            ConfCtrlJni.closeConference();
            Check.equal(-1, ConfCtrlJni.getLiveState(), "getLiveState " + when);
            Check.equal(0, ConfCtrlJni.updateLiveState(1), "updateLiveState " + when);
            Check.equal(0, ConfCtrlJni.beginCloudRecord(1, 2, 3, 4), "beginCloudRecord " + when);
            Check.equal(0, ConfCtrlJni.stopCloudRecord(), "stopCloudRecord " + when);
            Check.equal(0, ConfCtrlJni.setLayout(3, 5), "setLayout " + when);
            Check.equal(0, ConfCtrlJni.beginRecord(true), "beginRecord " + when);
            // Copied and freed again without a wrapper; a bad array is refused before it is read.
            ConfCtrlJni.transparentSendUserData(xml, xml.length);
            ConfCtrlJni.transparentSendUserData(null, 3);
            ConfCtrlJni.transparentSendUserData(xml, xml.length + 1);
            everyVoidNative();
            Check.equal("", Hooks.confCalls(), "no component exists " + when);
            if (when.startsWith("before")) {
                start();
                ConfManageJni.exitSDK();
            }
        }
    }

    static void joinConfRefusesBadArgumentsAndPostsACopy() throws Exception {
        start();
        byte[] xml = "<a>\0b</a>".getBytes(StandardCharsets.UTF_8);
        Object[][] refused = {{xml, 0}, {xml, -1}, {xml, xml.length + 1}, {null, 4}};
        for (Object[] args : refused)
            Check.equal(-1, ConfCtrlJni.joinConf((byte[]) args[0], (Integer) args[1]), "refused " + args[1]);
        Hooks.holdMainWorkerThread();
        Check.equal(0, ConfCtrlJni.joinConf(xml, xml.length), "posted");
        Check.equal("", Hooks.confCalls(), "returned before the component acted");
        Arrays.fill(xml, (byte) 'z');
        Hooks.releaseMainWorkerThread();
        Check.within(WAIT, () -> !Hooks.confCalls().isEmpty(), "the posted join");
        Check.equal("JoinConference(9:<a>\0b</a>)@main\n", Hooks.confCalls(),
                    "the bytes of the call, embedded zero and all, once, on the main worker thread");
        ConfManageJni.exitSDK();
    }

    static void queriesRunHereAndActionsOnTheMainThread() throws Exception {
        start();
        Hooks.setSelfId(0x01020300);
        Hooks.setConfResult("IsSupportSvc", 1);
        Hooks.setConfResult("SetMeetingBox", 7);
        Check.equal(0x01020300, ConfCtrlJni.getSelfID(), "getSelfID");
        Check.equal(1, ConfCtrlJni.IsSupportSvc(), "IsSupportSvc");
        Check.equal(0, ConfCtrlJni.IsSupportCloudRecord(), "IsSupportCloudRecord");
        Check.equal(0, ConfCtrlJni.setMeetingBox(), "setMeetingBox from Java: the hand-off's result");
        Check.equal(0, ConfCtrlJni.leaveConf(), "leaveConf");
        ConfCtrlJni.setMixVideo();
        ConfCtrlJni.closeConference();
        String expected = "GetSelfID()@caller\nIsSupportSvc()@caller\nIsSupportCloudRecord()@caller\n"
                          + "SetMeetingBox()@main\nLeaveConference(0)@main\nSetMixVideo()@main\nCloseConference()@main\n";
        Check.within(WAIT, () -> Hooks.confCalls().equals(expected), "calls: " + Hooks.confCalls());
        ConfManageJni.exitSDK();
    }

    // Each void native once, with arguments the component tells apart.
    static void everyVoidNative() {
        ConfCtrlJni.setUserRole(1, 2);
        ConfCtrlJni.callReson(true, 9, 0x00300500);
        ConfCtrlJni.kickUser(7);
        ConfCtrlJni.userRole2Host(8);
        ConfCtrlJni.userRole2Attendee(9);
        ConfCtrlJni.setUserName(10, new byte[] {'n', 0, 'w', 0, '!'}, 4);
        ConfCtrlJni.InviteH323User("10.0.0.1", "mcu", "r\u00E9\uD83D\uDE00", 2);
        ConfCtrlJni.invitePhones("5551x".getBytes(StandardCharsets.UTF_8), 4, new byte[] {'d', 0, 'k', 0}, 4);
        ConfCtrlJni.cancelInvitePhone(new byte[] {'5', '5', 0, '1'}, 4);
        ConfCtrlJni.startLocalRecord("/tmp/r".getBytes(StandardCharsets.UTF_8), 6, true, 1, 2, 3, false, 4, 5, 6, 7);
        ConfCtrlJni.stopLocalRecord();
        ConfCtrlJni.startRecordPCMFile("/tmp/p.pcm".getBytes(StandardCharsets.UTF_8), 10);
        ConfCtrlJni.stopRecordPCMFile();
        ConfCtrlJni.getUserViewState(11);
        ConfCtrlJni.updateASState(true);
    }

    static void everyNativeReachesItsOperationOnTheMainThread() throws Exception {
        start();
        Hooks.setConfResult("GetLiveState", 5);
        Hooks.setConfResult("SetLayout", 6);
        everyVoidNative();
        ConfCtrlJni.transparentSendUserData(new byte[] {1, 0, 2, 3, 9}, 4);
        String transparent = "Transparent_SendUserData(4:\u0001\u0000\u0002\u0003)@main\n";
        Check.that(Hooks.confCalls().endsWith(transparent), "a sent call has run when the native returns");
        Check.equal(0, ConfCtrlJni.beginRecord(false), "beginRecord");
        Check.equal(0, ConfCtrlJni.beginCloudRecord(1, 2, 3, 4), "beginCloudRecord: the hand-off's result");
        Check.equal(0, ConfCtrlJni.stopCloudRecord(), "stopCloudRecord");
        Check.equal(0, ConfCtrlJni.setLayout(3, 5), "setLayout: posted, not the component's 6");
        Check.equal(0, ConfCtrlJni.updateLiveState(2), "updateLiveState");
        Check.equal(0, ConfCtrlJni.getLiveState(), "getLiveState from a Java thread: posted, not the component's 5");
        String expected = "CallRespose(1,9,3147008)@main\nKickUser(7)@main\nUserRole2Host(8)@main\n"
                          + "UserRole2Attendee(9)@main\nSetUserName(10,n\u0000w\u0000)@main\n"
                          + "InviteH323User(10.0.0.1,mcu,r\u00E9\uD83D\uDE00,2)@main\n"
                          + "InvitePhones(5551,d\u0000k\u0000)@main\nCancelInvitePhone(55\u00001)@main\n"
                          + "StartLocalRecord(/tmp/r,6,1,1,2,3,0,4,5,6,7)@main\nStopLocalRecord()@main\n"
                          + "StartRecordPCMFile(/tmp/p.pcm)@main\nStopRecordPCMFile()@main\n"
                          + "GetUserViewState(11)@main\nUpdateASState(1)@main\n" + transparent
                          + "BeginRecord(0)@main\nBeginCloudRecord(1,2,3,4)@main\nStopCloudRecord()@main\n"
                          + "SetLayout(3,5)@main\nUpdateLiveState(2)@main\nGetLiveState()@main\n";
        Check.within(WAIT, () -> Hooks.confCalls().equals(expected), "calls: " + Hooks.confCalls());
        ConfManageJni.exitSDK();
    }

    static void refusedArgumentsReachNothing() throws Exception {
        start();
        byte[] four = {'a', 'b', 'c', 'd'};
        ConfCtrlJni.setUserName(1, null, 2);
        ConfCtrlJni.setUserName(1, four, 5);
        ConfCtrlJni.setUserName(1, four, -1);
        ConfCtrlJni.invitePhones(null, 1, four, 4);
        ConfCtrlJni.invitePhones(four, 4, four, 9);
        ConfCtrlJni.cancelInvitePhone(four, -3);
        ConfCtrlJni.startLocalRecord(null, 1, true, 1, 2, 3, false, 4, 5, 6, 7);
        ConfCtrlJni.startRecordPCMFile(four, 5);
        ConfCtrlJni.transparentSendUserData(four, -1);
        ConfCtrlJni.transparentSendUserData(null, 0);
        ConfCtrlJni.InviteH323User(null, "mcu", "u", 1);
        ConfCtrlJni.InviteH323User("g", "mcu", null, 1);
        ConfCtrlJni.stopLocalRecord();
        Check.within(WAIT, () -> !Hooks.confCalls().isEmpty(), "the last call");
        Check.equal("StopLocalRecord()@main\n", Hooks.confCalls(), "only the call with good arguments");
        ConfManageJni.exitSDK();
    }

    static void aNativeInsideACallbackCallsTheComponentDirectly() throws Exception {
        start();
        Hooks.setConfResult("SetMeetingBox", 7);
        Hooks.setConfResult("GetLiveState", 4);
        int[] inside = {-2, -2};
        String[] callsInside = {null};
        conf().insideNext = () -> {
            inside[0] = ConfCtrlJni.setMeetingBox();
            inside[1] = ConfCtrlJni.getLiveState();
            callsInside[0] = Hooks.confCalls();
        };
        Check.that(Hooks.raiseConfEvent("join", null, 0, 0, true), "raised");
        Recorder.Event event = conf().expect("onJoinConference", WAIT);
        Check.that(event.onMainWorkerThread, "the callback runs on the main worker thread");
        Check.equal(7, inside[0], "the component's own result");
        Check.equal(4, inside[1], "the live state the component reports");
        Check.equal("SetMeetingBox()@main\nGetLiveState()@main\n", callsInside[0],
                    "already called when the native returned");
        ConfManageJni.exitSDK();
    }

    static void textsReachJavaWithinTheirLengths() throws Exception {
        start();
        // A roster name of 2n + 1 bytes: n UTF-16 units, the odd byte dropped.
        byte[] name = {'A', 0, (byte) 0xE9, 0, 0x3D, (byte) 0xD8, 0x00, (byte) 0xDE, 'Z'};
        Hooks.raiseConfEvent("roster", name, name.length, 0x0301, true);
        Recorder.Event event = conf().expect("onRosterUpdate", WAIT);
        Check.equal("[2, 769, A\u00E9\uD83D\uDE00, 7]", Arrays.deepToString(event.args), "roster update");

        byte[] data = {1, 0, 2, 3, 4, 5};
        Hooks.raiseConfEvent("transparent", data, 4, 0, true);
        event = conf().expect("onTransparentRecvData", WAIT);
        Check.equal("[[1, 0, 2, 3], 4]", Arrays.deepToString(event.args), "exactly the given length");

        Object[][] h323 = {
            {"gw\u00E9".getBytes(StandardCharsets.UTF_8), "gw\u00E9"},
            {new byte[] {'a', (byte) 0xC3, 'b', (byte) 0xED, (byte) 0xA0, (byte) 0x80}, "a\uFFFDb\uFFFD\uFFFD\uFFFD"},
            {"\uD83D\uDE00".getBytes(StandardCharsets.UTF_8), "\uD83D\uDE00"},
        };
        for (Object[] c : h323) {
            byte[] text = (byte[]) c[0];
            Hooks.raiseConfEvent("h323", text, text.length, 40, true);
            event = conf().expect("onInviteH323Response", WAIT);
            Check.equal(Arrays.asList(40, c[1], "10.0.0.2", c[1]), Arrays.asList(event.args), "H.323 texts");
        }

        byte[] number = "1234\u00E9tail".getBytes(StandardCharsets.UTF_8);
        Hooks.raiseConfEvent("phone", number, 3, 0, true);
        event = conf().expect("onInvitePhoneConfirm", WAIT);
        Check.equal("[123, true]", Arrays.deepToString(event.args), "the phone text within its length");
        // A cut character at the end of the length is a replacement, never a read beyond it.
        Hooks.raiseConfEvent("phone", number, 5, 0, true);
        Check.equal("[1234\uFFFD, true]", Arrays.deepToString(conf().expect("onInvitePhoneConfirm", WAIT).args),
                    "cut character");

        byte[] subtitle = {'h', 0, 'i', 0, '!'};
        Hooks.raiseConfEvent("subtitles", subtitle, subtitle.length, 0, true);
        Check.equal("[true, hi]", Arrays.deepToString(conf().expect("onSubtitles", WAIT).args), "subtitles");
        ConfManageJni.exitSDK();
    }

    static void everyValueEventReachesItsMethod() throws Exception {
        start();
        Hooks.raiseConfEvent("scalars", null, 0, 5, true);
        String[][] expected = {
            {"onCallAtt", "[true, 5, 6]"},
            {"onCallingResponseAtt", "[5]"},
            {"onUserViewState", "[5]"},
            {"onUserLayout", "[5]"},
            {"onAsPriviledge", "[true]"},
            {"OnLiveState", "[5]"},
            {"onJoinConference", "[5]"},
            {"onConferenceLeave", "[5]"},
            {"onUpdateUserPriviledge", "[5, false]"},
            {"onBeginRecordFailed", "[true]"},
            {"onRecordNotify", "[false]"},
            {"onConferenceSupportH323", "[true, 5, 6, 7, 8, 9]"},
            {"onUserRole", "[5, 2]"},
            {"onRecordStateResponse", "[5, true]"},
            {"onRecordStopRequest", "[5, 6]"},
            {"onFirstJoin", "[true]"},
        };
        for (String[] row : expected) {
            Recorder.Event event = conf().expect(row[0], WAIT);
            Check.equal(row[1], Arrays.deepToString(event.args), row[0]);
            Check.that(event.onMainWorkerThread, row[0] + " on the main worker thread");
        }
        Check.that(conf().poll(100) == null, "nothing for OnReconnectServer");
        ConfManageJni.exitSDK();
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        Check.run(new String[] {"nativesWithoutAStartedSdkTouchNothing", "joinConfRefusesBadArgumentsAndPostsACopy",
                                "queriesRunHereAndActionsOnTheMainThread",
                                "everyNativeReachesItsOperationOnTheMainThread", "refusedArgumentsReachNothing",
                                "aNativeInsideACallbackCallsTheComponentDirectly", "textsReachJavaWithinTheirLengths",
                                "everyValueEventReachesItsMethod"},
                  new Check.Case[] {ConfCtrlTest::nativesWithoutAStartedSdkTouchNothing,
                                    ConfCtrlTest::joinConfRefusesBadArgumentsAndPostsACopy,
                                    ConfCtrlTest::queriesRunHereAndActionsOnTheMainThread,
                                    ConfCtrlTest::everyNativeReachesItsOperationOnTheMainThread,
                                    ConfCtrlTest::refusedArgumentsReachNothing,
                                    ConfCtrlTest::aNativeInsideACallbackCallsTheComponentDirectly,
                                    ConfCtrlTest::textsReachJavaWithinTheirLengths,
                                    ConfCtrlTest::everyValueEventReachesItsMethod});
    }
}
