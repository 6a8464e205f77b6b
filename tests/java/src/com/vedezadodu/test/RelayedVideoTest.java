package com.vedezadodu.test;

import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import com.vedezadodu.conference.video.callback.VideoCallback;
import com.vedezadodu.conference.video.jni.VideoJni;

// Camera pictures sent through the bridge to the real video component, relayed over the session to
// a second video component, come back decoded to that side's Java callback the right way up, with
// red and blue where they were.
public final class RelayedVideoTest {
    static final int WIDTH = 320, HEIGHT = 240, FRAMES = 10;
    static final long WAIT = 30000;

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
        VideoCallback remote = new VideoCallback();
        int sender = Hooks.useRelayedVideo(remote);
        Sdk.start();
        Check.equal(0, VideoJni.initializeMyVideo(WIDTH, HEIGHT, 15), "initializeMyVideo");
        Check.equal(0, VideoJni.openMyVideo(), "openMyVideo");
        byte[] rgb = redOverBlue();
        for (int i = 0; i < FRAMES; ++i) VideoJni.sendMyVideoDataRGB(rgb, rgb.length, i == 0, WIDTH, HEIGHT, false);
        Recorder.Event frame = remote.await("onVideoData", WAIT);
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

    public static void main(String[] args) {
        Hooks.load();
        Check.run(new String[] {"cameraFramesReachTheOtherSideDecoded"},
                  new Check.Case[] {RelayedVideoTest::cameraFramesReachTheOtherSideDecoded});
    }
}
