package com.vedezadodu.test;

import com.example.voetest.QVVoe;
import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HashSet;
import java.util.Set;

// libQvVoeJni and libduvezed in one JVM: each library makes and initialises an engine object of its
// own, both logging into the one work folder.
public final class VoeJniTwoEnginesTest {
    static void eachLibraryInitialisesItsOwnEngine() throws Exception {
        Path folder = VoeJniTest.audioWorkFolder("voejni-two");
        Hooks.load();
        Check.equal(0, ConfManageJni.initSDK(new CallbackManager()), "initSDK");
        System.loadLibrary("QvVoeJni");
        QVVoe.Init(folder.toString(), new Object());
        Check.equal(0, Hooks.audioCreateVoe(new Object()), "the audio component's CreateVoe");
        Set<String> initialised = new HashSet<>();
        for (String line : Files.readAllLines(folder.resolve("calls.log"), StandardCharsets.UTF_8)) {
            if (line.contains(" InitVoiceEngine(")) initialised.add(line.substring(0, line.indexOf(' ')));
        }
        Check.equal(2, initialised.size(), "engine objects initialised: " + initialised);
        Check.equal(0, ConfManageJni.exitSDK(), "exitSDK");
    }

    public static void main(String[] args) {
        Check.run(new String[] {"eachLibraryInitialisesItsOwnEngine"},
                  new Check.Case[] {VoeJniTwoEnginesTest::eachLibraryInitialisesItsOwnEngine});
    }
}
