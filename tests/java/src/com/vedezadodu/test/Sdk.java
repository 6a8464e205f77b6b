package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

// The current road's start for a scenario: a fresh callback manager, initSDK checked.
public final class Sdk {
    private Sdk() {}

    public static CallbackManager start() {
        CallbackManager callbacks = new CallbackManager();
        Check.equal(0, ConfManageJni.initSDK(callbacks), "initSDK");
        return callbacks;
    }
}
