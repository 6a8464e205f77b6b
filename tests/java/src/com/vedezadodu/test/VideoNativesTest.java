package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import com.vedezadodu.conference.video.jni.VideoJni;

import java.util.Arrays;

// Video natives and callbacks over the recording video component: every call on the Java caller's
// thread, camera pictures converted to I420 (or refused), and the component's events.
public final class VideoNativesTest {
    static final long WAIT = 5000;
    static CallbackManager callbacks;

    static void start() {
        callbacks = Sdk.start();
    }

    static String calls() {
        return MeetingHooks.calls("video");
    }

    static void nativesBeforeInitSdk() throws Exception {
        Check.equal(-1, VideoJni.getChannelSvcLevel(1), "getChannelSvcLevel");
        Check.equal(0, VideoJni.openVideo(1), "openVideo");
        VideoJni.sendMyVideoDataRGB(new byte[12], 12, false, 2, 2, false);
    }

    static void everyNativeReachesItsOperationHere() throws Exception {
        start();
        MeetingHooks.setResult("video", "OpenVideo", 11);
        MeetingHooks.setResult("video", "IsSvcEnable", 1);
        Object[][] table = {
            {VideoJni.openVideo(5), 11, "OpenVideo(5)"},
            {VideoJni.createLocalChannel(), 0, "CreateLocalChannel(1)"},
            {VideoJni.removeLocalChannel(6), 0, "RemoveLocalChannel(6)"},
            {VideoJni.initializeMyVideo(640, 480, 15), 0, "InitializeMyVideo(640,480,15)"},
            {VideoJni.openMyVideo(), 0, "OpenMyVideo()"},
            {VideoJni.setH323SupportFlag(true, 1, 2, 3, 4), 0, "SetH323SupportFlag(1,1,2,3,4)"},
            {VideoJni.setH323View(7, true), 0, "SetH323View(1,7)"},
            {VideoJni.setLiveVideo(7, 1), 0, "SetLiveVideo(7,1)"},
            {VideoJni.setVideoSync(7, true), 0, "SetVideoSync(7,1)"},
            {VideoJni.setVideoSyncAll(false), 0, "SetVideoSyncAll(0)"},
            {VideoJni.eXchange(2, 3), 0, "EXchange(2,3)"},
            {VideoJni.setHardDecoder(7, true), 0, "SetHardDecoder(7,1)"},
            {VideoJni.enableSvc(true, 320, 240), 0, "EnableSvc(1,320,240)"},
            {VideoJni.isSvcEnable(7), 1, "IsSvcEnable(7)"},
            {VideoJni.setChannelSvc(7, false, 160, 120), 0, "SetChannelSvc(7,0,160,120)"},
            {VideoJni.disableSVC(), 0, "DisableSVC()"},
            {VideoJni.enableCloudRecordAll(), 0, "EnableCloudRecordAll()"},
            {VideoJni.disableCloudRecordAll(), 0, "DisableCloudRecordALL()"},
            {VideoJni.enableCloudRecord(7), 0, "EnableCloudRecord(7)"},
            {VideoJni.disableCloudRecord(7), 0, "DisableCloudRecord(7)"},
            {VideoJni.setVideoLayout(3), 0, "SetVideoLayout(3)"},
        };
        StringBuilder expected = new StringBuilder();
        for (Object[] row : table) {
            Check.equal(row[1], row[0], (String) row[2]);
            expected.append(row[2]).append("@caller\n");
        }
        VideoJni.closeVideo(5);
        VideoJni.closeMyVideo();
        expected.append("CloseVideo(5)@caller\nCloseMyVideo()@caller\n");
        Check.equal(expected.toString(), calls(), "each on the caller's thread");
        MeetingHooks.setResult("video", "SvcFirst", 3);
        MeetingHooks.setResult("video", "SvcSecond", 2);
        Check.equal((3 << 16) | 2, VideoJni.getChannelSvcLevel(7), "(first << 16) | second");
        ConfManageJni.exitSDK();
        Check.equal(-1, VideoJni.getChannelSvcLevel(7), "after exitSDK");
    }

    static void picturesAreConvertedOrRefused() throws Exception {
        start();
        // 2 x 2 RGB24, bottom-up: the last input row begins with red.
        byte[] rgb = {0, 0, 0, 0, 0, 0, (byte) 255, 0, 0, 0, 0, 0};
        VideoJni.sendMyVideoDataRGB(rgb, 0, true, 2, 2, false);
        byte[] nv21 = {1, 2, 3, 4, (byte) 0x80, 0x10};
        VideoJni.sendMyVideoDataYUV420(nv21, 6, false, 2, 2, false);
        VideoJni.sendMyVideoData(new byte[] {9, 8, 7, 6, 5, 4, 3}, 6, false, 2, 2, false);
        VideoJni.sendMyVideoData(new byte[] {9, 8, 7}, 3, true, 640, 480, true);
        String expected = "SendMyVideoData(6,1,2,2,0,5210101080f0)@caller\n"
                          + "SendMyVideoData(6,0,2,2,0,010203041080)@caller\n"
                          + "SendMyVideoData(6,0,2,2,0,090807060504)@caller\n"
                          + "SendMyVideoData(3,1,640,480,1,090807)@caller\n";
        Check.equal(expected, calls(), "Y 82 first, Cb from the second row, Cr from the first; NV21's pair split");
        // Odd or empty sizes, short arrays, raw frames shorter than a picture, lengths beyond the array.
        VideoJni.sendMyVideoDataRGB(new byte[18], 18, false, 3, 2, false);
        VideoJni.sendMyVideoDataRGB(new byte[11], 12, false, 2, 2, false);
        VideoJni.sendMyVideoDataRGB(null, 12, false, 2, 2, false);
        VideoJni.sendMyVideoDataRGB(new byte[12], 12, false, 0, 2, false);
        VideoJni.sendMyVideoDataYUV420(new byte[9], 9, false, 3, 2, false);
        VideoJni.sendMyVideoDataYUV420(new byte[5], 6, false, 2, 2, false);
        VideoJni.sendMyVideoDataYUV420(new byte[6], 5, false, 2, 2, false);
        VideoJni.sendMyVideoDataYUV420(new byte[6], 7, false, 2, 2, false);
        VideoJni.sendMyVideoData(new byte[6], 5, false, 2, 2, false);
        VideoJni.sendMyVideoData(new byte[6], 7, false, 2, 2, true);
        VideoJni.sendMyVideoData(new byte[6], -1, false, 2, 2, true);
        VideoJni.sendMyVideoData(null, 0, false, 2, 2, true);
        VideoJni.sendMyVideoDataRGB(new byte[12], 12, false, 0x40000000, 2, false);
        Check.equal(expected, calls(), "nothing refused is sent");
        ConfManageJni.exitSDK();
    }

    static void eventsReachTheirMethods() throws Exception {
        start();
        MeetingHooks.raise("video", "frame", new byte[] {1, 2, 3}, new int[] {9}, MeetingHooks.NATIVE);
        Recorder.Event frame = callbacks.video.expect("onVideoData", WAIT);
        Check.equal("[[1, 2, 3], 3, 9]", Arrays.deepToString(frame.args), "the frame's bytes");
        Check.that(!frame.onMainWorkerThread, "on the decoder's own thread");
        MeetingHooks.raise("video", "events", null, new int[] {5}, MeetingHooks.MAIN);
        String[][] expected = {{"onOpenVideo", "[true]"}, {"onNewVideo", "[5, 6]"}, {"onVideoClose", "[5]"},
                               {"onDeviceUpdate", "[5, 6, true]"}, {"onResolutionChanged", "[5, 640, 480]"},
                               {"onDecoderResolutionChanged", "[5, 320, 240]"}, {"onChannelLiveUpdate", "[5, true]"},
                               {"onSwitchToSoftDecode", "[5, false]"}, {"onSwitchToSoftEncode", "[true]"},
                               {"onEnrollCompleted", "[]"}, {"onNeedChangeSvcLevel", "[true, 2, 3]"},
                               {"onForceKeyFrame", "[5]"}, {"onSyncLayout", "[5]"}, {"onFullScreen", "[5, true]"},
                               {"onPTZ", "[5, 4]"}, {"onLoopVideo", "[5]"}};
        // The decoder release between the close and the device update calls nothing.
        for (String[] row : expected)
            Check.equal(row[1], Arrays.deepToString(callbacks.video.expect(row[0], WAIT).args), row[0]);
        ConfManageJni.exitSDK();
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        Check.run(new String[] {"nativesBeforeInitSdk", "everyNativeReachesItsOperationHere",
                                "picturesAreConvertedOrRefused", "eventsReachTheirMethods"},
                  new Check.Case[] {VideoNativesTest::nativesBeforeInitSdk,
                                    VideoNativesTest::everyNativeReachesItsOperationHere,
                                    VideoNativesTest::picturesAreConvertedOrRefused,
                                    VideoNativesTest::eventsReachTheirMethods});
    }
}
