package com.vedezadodu.test;

import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import com.vedezadodu.conference.shareDt.callback.ShareDtCallback;
import com.vedezadodu.conference.shareDt.jni.ShareDtJni;
import com.vedezadodu.conference.video.callback.VideoCallback;
import com.vedezadodu.conference.video.jni.VideoJni;

// What the Java side sends through the bridges to the real components reaches another side of the
// meeting (real components too) and that side's Java callbacks: camera pictures over the session
// relay, decoded the right way up with red and blue where they were; a shared screen as its
// encoded frames.
public final class OtherSideTest {
    static final int WIDTH = 320, HEIGHT = 240, FRAMES = 10;
    static final long WAIT = 30000;
    static final VideoCallback otherVideo = new VideoCallback();
    static final ShareDtCallback otherShare = new ShareDtCallback();
    static int sender;

    // RGB24 rows bottom-up: the first rows in memory are the picture's bottom (blue), the last its top (red).
    static byte[] redOverBlue() {
        byte[] rgb = new byte[WIDTH * HEIGHT * 3];
        for (int row = 0; row < HEIGHT; ++row)
            for (int column = 0; column < WIDTH; ++column)
                rgb[(row * WIDTH + column) * 3 + (row < HEIGHT / 2 ? 2 : 0)] = (byte) 255;
        return rgb;
    }

    // The red, green and blue of one RGB565 pixel (little-endian), scaled to 0..255.
    static int[] pixel(byte[] frame, int row, int column) {
        int at = (row * WIDTH + column) * 2;
        int value = (frame[at] & 0xFF) | (frame[at + 1] & 0xFF) << 8;
        return new int[] {(value >> 11) << 3, ((value >> 5) & 0x3F) << 2, (value & 0x1F) << 3};
    }

    static void cameraFramesReachTheOtherSideDecoded() throws Exception {
        Sdk.start();
        Check.equal(0, VideoJni.initializeMyVideo(WIDTH, HEIGHT, 15), "initializeMyVideo");
        Check.equal(0, VideoJni.openMyVideo(), "openMyVideo");
        byte[] rgb = redOverBlue();
        for (int i = 0; i < FRAMES; ++i) VideoJni.sendMyVideoDataRGB(rgb, rgb.length, i == 0, WIDTH, HEIGHT, false);
        Recorder.Event frame = otherVideo.await("onVideoData", WAIT);
        byte[] data = (byte[]) frame.args[0];
        Check.equal(WIDTH * HEIGHT * 2, data.length, "an RGB565 picture");
        Check.equal(data.length, frame.args[1], "its length");
        Check.equal(sender, frame.args[2], "from the sender's node");
        Check.that(!frame.onMainWorkerThread, "on the other side's decoder thread");
        int[] top = pixel(data, HEIGHT / 4, WIDTH / 2), bottom = pixel(data, HEIGHT * 3 / 4, WIDTH / 2);
        Check.that(top[0] > 192 && top[2] < 64, "red on top: " + java.util.Arrays.toString(top));
        Check.that(bottom[2] > 192 && bottom[0] < 64, "blue below: " + java.util.Arrays.toString(bottom));
        Check.equal(0, ConfManageJni.exitSDK(), "exitSDK");
    }

    // The first event of that name at the other side's sharing callback, the bus pumped meanwhile.
    static Recorder.Event awaitPumping(String name) throws InterruptedException {
        long end = System.nanoTime() + WAIT * 1_000_000L;
        while (System.nanoTime() < end) {
            Hooks.pumpOtherSide();
            Recorder.Event event = otherShare.poll(10);
            if (event != null && event.name.equals(name)) return event;
        }
        throw new AssertionError("no " + name + " within " + WAIT + " ms");
    }

    static void aSharedScreenReachesTheOtherSide() throws Exception {
        Sdk.start();
        Check.equal(0, ShareDtJni.startDesktopShare(10, 80), "startDesktopShare");
        Check.within(WAIT, Hooks::pumpOtherSide, "the other side views the share");
        Check.equal(0, ShareDtJni.setScreenInfo(WIDTH, HEIGHT, 12), "setScreenInfo");
        // An I420 picture: a luma ramp over grey chroma.
        byte[] picture = new byte[WIDTH * HEIGHT * 3 / 2];
        for (int i = 0; i < picture.length; ++i) picture[i] = (byte) (i < WIDTH * HEIGHT ? i % WIDTH : 128);
        ShareDtJni.sendScreenData(WIDTH, HEIGHT, 12, picture, picture.length, false, true);
        Recorder.Event frame = awaitPumping("onRecieveData_Browser");
        byte[] data = (byte[]) frame.args[0];
        Check.equal(data.length, frame.args[1], "its length");
        Check.equal(2, frame.args[2], "an H.264 frame");
        // The key frame opens with its sequence parameter set.
        Check.that(data.length > 5 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1
                   && (data[4] & 0x1F) == 7, "a start code and a sequence parameter set");
        Check.equal(0, ShareDtJni.stopDesktopShare(), "stopDesktopShare");
        Check.equal(0, ConfManageJni.exitSDK(), "exitSDK");
    }

    public static void main(String[] args) {
        Hooks.load();
        sender = Hooks.useTwoSides(otherVideo, otherShare);
        Check.run(new String[] {"cameraFramesReachTheOtherSideDecoded", "aSharedScreenReachesTheOtherSide"},
                  new Check.Case[] {OtherSideTest::cameraFramesReachTheOtherSideDecoded,
                                    OtherSideTest::aSharedScreenReachesTheOtherSide});
    }
}
