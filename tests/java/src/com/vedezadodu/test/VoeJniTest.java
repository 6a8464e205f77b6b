package com.vedezadodu.test;

import com.example.voetest.QVVoe;
import com.example.voetest.VoeHooks;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.function.IntSupplier;

// QVVoe's natives in libQvVoeJni over the stand-in engine, checked against the engine's call log.
// With -Dtest.loadFails=true the load must fail (the engine factory is switched off).
public final class VoeJniTest {
    static Path folder;

    // An empty folder of that name under the scenario's home.
    static Path freshFolder(String name) throws Exception {
        Path path = Path.of(System.getenv("QXNOR_RT_HOME")).resolve(name);
        if (Files.exists(path)) {
            try (var entries = Files.list(path)) {
                for (Path entry : (Iterable<Path>) entries::iterator) Files.delete(entry);
            }
        }
        return Files.createDirectories(path);
    }

    // A fresh folder that the main library's audio component gives the engine, named in the settings file.
    static Path audioWorkFolder(String name) throws Exception {
        Path path = freshFolder(name);
        Path conf = Path.of(System.getenv("QXNOR_RT_HOME")).resolve("conf");
        Files.createDirectories(conf);
        Files.writeString(conf.resolve("qxnor.ini"), "[AUDIO]\nVOE_WORK_DIR=" + path + "/\n");
        return path;
    }

    static List<String> log() throws Exception {
        Path file = folder.resolve("calls.log");
        return Files.exists(file) ? Files.readAllLines(file, StandardCharsets.UTF_8) : List.of();
    }

    static String lastCall() throws Exception {
        List<String> lines = log();
        Check.that(!lines.isEmpty(), "a call log");
        String line = lines.get(lines.size() - 1);
        return line.substring(line.indexOf(' ') + 1);
    }

    static void script(String name, int result) throws Exception {
        Files.writeString(folder.resolve("results"), name + " " + result + "\n");
    }

    static void initLogsTheFolderTheLibrarysVmAndTheContext() throws Exception {
        QVVoe.Init(folder.toString(), new Object());
        String line = lastCall();
        String prefix = "InitVoiceEngine(" + folder + ", 0, 0x";
        Check.that(line.startsWith(prefix) && line.endsWith(") = 1"), "init line: " + line);
        String[] pointers = line.substring(prefix.length() - 2, line.length() - 5).split(", ");
        long logged = Long.parseUnsignedLong(pointers[0].substring(2), 16);
        Check.equal(VoeHooks.ownVm(), logged, "the VM the engine got");
        Check.equal(VoeHooks.ownVm(), VoeHooks.libraryVm(System.getProperty("voejni.library")), "g_jVM");
        Check.that(!pointers[1].equals("null"), "a context: " + pointers[1]);
    }

    static void callsReachTheEngineAndReturnItsResults() throws Exception {
        QVVoe.Init(folder.toString(), null);
        Check.that(lastCall().endsWith(", null) = 1"), "a null context is passed on: " + lastCall());
        Object[][] rows = {
            {"UnInitVoiceEngine", "UnInitVoiceEngine()", (IntSupplier) QVVoe::UnInit},
            {"StartRecord", "StartRecord(3)", (IntSupplier) () -> QVVoe.StartRecord(3)},
            {"StopRecord", "StopRecord(1)", (IntSupplier) QVVoe::StopRecord},
            {"SetProcessStatus", "SetProcessStatus(2, 1)", (IntSupplier) () -> QVVoe.SetProcessStatus(2, true)},
            {"SetProcessStatus", "SetProcessStatus(2, 0)", (IntSupplier) () -> QVVoe.SetProcessStatus(2, false)},
            {"SetAecmMode", "SetAecmMode(4)", (IntSupplier) () -> QVVoe.SetAecmMode(4)},
        };
        for (Object[] row : rows) {
            for (int result : new int[] {7, 0}) {
                script((String) row[0], result);
                Check.equal(result, ((IntSupplier) row[2]).getAsInt(), row[1] + " result");
                Check.equal(row[1] + " = " + result, lastCall(), "logged");
            }
        }
        Files.delete(folder.resolve("results"));
    }

    static void playNativesLeaveTheEngineAlone() throws Exception {
        int lines = log().size();
        Check.equal(0, QVVoe.StartPlay(), "StartPlay");
        Check.equal(0, QVVoe.IsPlayBackDeviceRunning(), "IsPlayBackDeviceRunning");
        Check.equal(0, QVVoe.SetVolumeScaleRatio(0.5f), "SetVolumeScaleRatio");
        QVVoe.SetMinBufferSize(4096);
        QVVoe.StopPlay();
        Check.equal(lines, log().size(), "no engine call");
    }

    static void nullPathIsRefusedAndOtherPathsArriveAsStandardUtf8() throws Exception {
        int lines = log().size();
        QVVoe.Init(null, new Object());
        Check.equal(lines, log().size(), "a null path does not reach the engine");
        // The folder does not exist: the engine keeps logging where it logged before.
        String path = folder + "/d\u00e9j\u00e0-\u20ac-\uD834\uDD1E";
        QVVoe.Init(path, null);
        byte[] text = Files.readAllBytes(folder.resolve("calls.log"));
        byte[] expected = ("InitVoiceEngine(" + path + ", 0, ").getBytes(StandardCharsets.UTF_8);
        Check.that(indexOf(text, expected) >= 0, "the path's UTF-8 bytes in the log");
        Check.that(new String(text, StandardCharsets.ISO_8859_1).contains("\u00f0\u009d\u0084\u009e"),
                   "one 4-byte sequence for the character outside the BMP");
        Check.equal(0, QVVoe.StartPlay(), "the VM is still fine");
    }

    static int indexOf(byte[] text, byte[] part) {
        for (int i = 0; i + part.length <= text.length; ++i) {
            if (Arrays.equals(Arrays.copyOfRange(text, i, i + part.length), part)) return i;
        }
        return -1;
    }

    static void loadFails() {
        try {
            System.loadLibrary("QvVoeJni");
        } catch (UnsatisfiedLinkError expected) {
            System.out.println("load refused: " + expected.getMessage());
            return;
        }
        throw new AssertionError("the library loaded without an engine");
    }

    public static void main(String[] args) throws Exception {
        if (Boolean.getBoolean("test.loadFails")) {
            Check.run(new String[] {"loadFails"}, new Check.Case[] {VoeJniTest::loadFails});
            return;
        }
        folder = freshFolder("voejni");
        System.loadLibrary("QvVoeJni");
        Check.run(
            new String[] {"initLogsTheFolderTheLibrarysVmAndTheContext", "callsReachTheEngineAndReturnItsResults",
                          "playNativesLeaveTheEngineAlone", "nullPathIsRefusedAndOtherPathsArriveAsStandardUtf8"},
            new Check.Case[] {VoeJniTest::initLogsTheFolderTheLibrarysVmAndTheContext,
                              VoeJniTest::callsReachTheEngineAndReturnItsResults,
                              VoeJniTest::playNativesLeaveTheEngineAlone,
                              VoeJniTest::nullPathIsRefusedAndOtherPathsArriveAsStandardUtf8});
    }
}
