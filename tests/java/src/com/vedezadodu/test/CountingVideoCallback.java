package com.vedezadodu.test;

import com.vedezadodu.conference.video.callback.VideoCallback;

// A video callback that only counts its frames and their bytes: the delivery benchmark's Java end.
public class CountingVideoCallback extends VideoCallback {
    public volatile long frames;
    public volatile long bytes;

    @Override
    public void onVideoData(byte[] frame, int length, int channel) {
        ++frames;
        bytes += length;
    }
}
