package com.vedezadodu.conference.chat.callback;

import com.vedezadodu.test.Recorder;

// Every method the bridge may call, recording its arguments and thread.
public class ChatCallback extends Recorder {

    public void onChannelReady() {
        record("onChannelReady");
    }

    public void onReceiveChat(int a0, int a1, String a2, String a3, boolean a4) {
        record("onReceiveChat", a0, a1, a2, a3, a4);
    }
}
