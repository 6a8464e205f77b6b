package com.vedezadodu.test;

import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import com.vedezadodu.conference.rtmpPublisher.jni.RtmpPublisherJni;

// RTMP publisher natives over the recording conference control: how an address is split, and which
// thread each call reaches it on.
public final class RtmpPublisherTest {
    static final long WAIT = 5000;

    static void nativesWithoutAWrapperReturnZero() throws Exception {
        Check.equal(0, RtmpPublisherJni.init(), "init");
        Check.equal(0, RtmpPublisherJni.startSend("rtmp://h/a/s"), "startSend");
        Check.equal(0, RtmpPublisherJni.stopSend(), "stopSend");
        Check.equal(0, RtmpPublisherJni.getStatus(), "getStatus");
        RtmpPublisherJni.uninit();
    }

    static void addressesAreSplitAtTheirLastTwoSlashes() throws Exception {
        Sdk.start();
        String[][] table = {
            {"rtmp://live.example:1935/app/key", "rtmp://live.example:1935,app,key"},
            {"rtmp://server/stream", "rtmp:/,server,stream"},
            {"noslash", "noslash,noslash,noslash"},
            {"app/key", "app/key,app,key"},
            {"", ",,"},
            {"/", "/,,"},
            {"/key", "/key,,key"},
            {"rtmp://h/a/", "rtmp://h,a,"},
        };
        String expected = "";
        for (String[] row : table) {
            Check.equal(0, RtmpPublisherJni.startSend(row[0]), "posted: " + row[0]);
            expected += "StartRtmpSend(" + row[1] + ")@main\n";
        }
        Check.equal(0, RtmpPublisherJni.stopSend(), "stopSend posted");
        String posted = expected + "StopRtmpSend()@main\n";
        Check.within(WAIT, () -> Hooks.confCalls().endsWith(posted), "the posted calls in order");
        // The status is sent: read on the main worker thread, which makes and deletes the publisher.
        Hooks.setConfResult("GetRtmpStatus", 3);
        Check.equal(3, RtmpPublisherJni.getStatus(), "the component's status");
        Check.that(Hooks.confCalls().endsWith(posted + "GetRtmpStatus()@main\n"), "on the main worker thread");
        ConfManageJni.exitSDK();
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        Check.run(new String[] {"nativesWithoutAWrapperReturnZero", "addressesAreSplitAtTheirLastTwoSlashes"},
                  new Check.Case[] {RtmpPublisherTest::nativesWithoutAWrapperReturnZero,
                                    RtmpPublisherTest::addressesAreSplitAtTheirLastTwoSlashes});
    }
}
