package com.vedezadodu.test;

import com.vedezadodu.conference.audio.jni.AudioJni;
import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

import java.util.Arrays;

// Audio natives and callbacks over the recording audio component: the natives run on the Java
// caller's thread except opening and closing audio, which go to the main worker thread.
public final class AudioNativesTest {
    static final long WAIT = 5000;
    static CallbackManager callbacks;

    static void start() {
        callbacks = Sdk.start();
    }

    static int[] everyNative() {
        AudioJni.setStatus(3);
        return new int[] {AudioJni.createVoe(new Object()), AudioJni.destroyVoe(), AudioJni.startSend(),
                          AudioJni.startSendByCodec(4), AudioJni.stopSend(), AudioJni.startReceive(),
                          AudioJni.stopReceive(), AudioJni.setSpeakerVolume(80), AudioJni.openAudio(9),
                          AudioJni.closeAudio(9), AudioJni.subscribeLocalPCMData(true), AudioJni.setSupportH323(true, 18),
                          AudioJni.setConfVoipCodec(2)};
    }

    static void nativesBeforeInitSdkRefuse() throws Exception {
        int[] results = everyNative();
        int[] refused = new int[results.length];
        Arrays.fill(refused, -1);
        Check.equal(Arrays.toString(refused), Arrays.toString(results), "every native before initSDK");
    }

    static void nativesReachTheComponentOnTheirThreads() throws Exception {
        start();
        MeetingHooks.setResult("audio", "StartSend", 6);
        MeetingHooks.setResult("audio", "SetSpeakerVolume", 8);
        Hooks.holdMainWorkerThread();
        int[] results = everyNative();
        Check.equal("[0, 0, 6, 6, 0, 0, 0, 8, 0, 0, 0, 0, 0]", Arrays.toString(results),
                    "the component's results, the posts' for opening and closing");
        String direct = "SetStatus(3)@caller\nCreateVoe(1,1)@caller\nDestroyVoe()@caller\nStartSend(0)@caller\n"
                        + "StartSend(4)@caller\nStopSend()@caller\nStartReceive()@caller\nStopReceive()@caller\n"
                        + "SetSpeakerVolume(80)@caller\nSubscribeLocalPCMData(1)@caller\nSetSupportH323(1,18)@caller\n"
                        + "SetConfVoipCodec(2)@caller\n";
        Check.equal(direct, MeetingHooks.calls("audio"), "the direct calls ran at once");
        Hooks.releaseMainWorkerThread();
        String posted = "OpenAudio(1,0)@main\nOpenAudio(1,0)@main\nOpenAudio(0,0)@main\nOpenAudio(1,9)@main\n"
                        + "OpenAudio(0,9)@main\n";
        Check.within(WAIT, () -> MeetingHooks.calls("audio").equals(direct + posted),
                     "the posted requests in call order: " + MeetingHooks.calls("audio"));
        ConfManageJni.exitSDK();
        Check.equal(-1, AudioJni.startSend(), "after exitSDK");
    }

    static void eventsReachTheirMethods() throws Exception {
        start();
        MeetingHooks.raise("audio", "events", null, new int[] {0x80000001}, MeetingHooks.MAIN);
        String[][] expected = {{"onOpenAudioConfirm", "[true]"}, {"onUpdateDeviceStatus", "[-2147483647, true, false]"},
                               {"onConferenceSupportH323", "[true, -2147483647]"}, {"onInviteH323Response", "[-2147483647]"},
                               {"onSyncVoipCodec", "[-2147483647]"}, {"onAudioParamChanged", "[-2147483647, -1, 2, 3]"},
                               {"onMaxVoice", "[-2147483647]"}, {"onActiveSpeaker", "[-2147483647, false, true]"}};
        for (String[] row : expected)
            Check.equal(row[1], Arrays.deepToString(callbacks.audio.expect(row[0], WAIT).args), row[0]);
        MeetingHooks.raise("audio", "pcm", new byte[] {1, 0, -1}, null, MeetingHooks.NATIVE);
        Recorder.Event event = callbacks.audio.expect("onLocalPcmData", WAIT);
        Check.equal("[[1, 0, -1], 3]", Arrays.deepToString(event.args), "local sound");
        Check.that(!event.onMainWorkerThread, "from the engine's own thread");
        Check.that(Hooks.liveSinks() > 0, "sinks alive");
        ConfManageJni.exitSDK();
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        Check.run(new String[] {"nativesBeforeInitSdkRefuse", "nativesReachTheComponentOnTheirThreads",
                                "eventsReachTheirMethods"},
                  new Check.Case[] {AudioNativesTest::nativesBeforeInitSdkRefuse,
                                    AudioNativesTest::nativesReachTheComponentOnTheirThreads,
                                    AudioNativesTest::eventsReachTheirMethods});
    }
}
