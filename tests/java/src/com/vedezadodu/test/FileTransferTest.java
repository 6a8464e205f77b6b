package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;
import com.vedezadodu.conference.file.jni.FileJni;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;

// File-transfer natives and callbacks over the recording file-transfer component.
public final class FileTransferTest {
    static final long WAIT = 5000;
    static CallbackManager callbacks;

    static void start() {
        callbacks = Sdk.start();
    }

    static void everyNativeWithoutAWrapperRefuses() throws Exception {
        Check.equal(-1, FileJni.updateFile("/a", 1, 2, "d"), "updateFile");
        Check.equal(-1, FileJni.cancelUpdateFile(1), "cancelUpdateFile");
        Check.equal(-1, FileJni.downLoadFile(1, "/b"), "downLoadFile");
        Check.equal(-1, FileJni.cancelDownLoadFile(1), "cancelDownLoadFile");
        Check.equal(-1, FileJni.deleteFile(1), "deleteFile");
        Check.equal(null, FileJni.getFileDetails(1), "getFileDetails");
        Check.equal(-1, FileJni.setMaxFileSize(1), "setMaxFileSize");
        Check.equal(-1, FileJni.setTransferConfig(0, 16, 20), "setTransferConfig");
        Check.equal(-1, FileJni.initTransferConfig(0, 16, 20), "initTransferConfig");
        Check.equal(-1, FileJni.cleanUpFileList(), "cleanUpFileList");
    }

    static void transfersArePostedAndTheOthersSentWithTheirResults() throws Exception {
        start();
        MeetingHooks.setResult("ft", "FT_Delete_File", 9);
        MeetingHooks.setResult("ft", "FT_Set_TransferConfig", 4);
        Hooks.holdMainWorkerThread();
        Check.equal(0, FileJni.updateFile("/sd/a b.pdf", 5, 1000, "d\u00E9sc"), "updateFile: posted");
        Check.equal(0, FileJni.downLoadFile(6, "/sd/out"), "downLoadFile: posted");
        Check.equal("", MeetingHooks.calls("ft"), "neither has run yet");
        Hooks.releaseMainWorkerThread();
        Check.equal(9, FileJni.deleteFile(3), "deleteFile: the component's result");
        Check.equal(4, FileJni.setTransferConfig(0, 16, 20), "setTransferConfig");
        Check.equal(0, FileJni.cancelUpdateFile(5), "cancelUpdateFile");
        Check.equal(0, FileJni.cancelDownLoadFile(6), "cancelDownLoadFile");
        Check.equal(0, FileJni.setMaxFileSize(8), "setMaxFileSize");
        Check.equal(0, FileJni.initTransferConfig(1, 64, 2), "initTransferConfig");
        Check.equal(0, FileJni.cleanUpFileList(), "cleanUpFileList");
        Check.equal(-1, FileJni.updateFile(null, 5, 1, "d"), "a null path");
        Check.equal(-1, FileJni.downLoadFile(6, null), "a null save path");
        String expected = "FT_Update_File(/sd/a b.pdf,5,1000,d\u00E9sc)@main\nFT_DownLoad_File(6,/sd/out)@main\n"
                          + "FT_Delete_File(3)@main\nFT_Set_TransferConfig(0,16,20)@main\nFT_Cancel_UpdateFile(5)@main\n"
                          + "FT_Cancel_DownLoadFile(6)@main\nFT_Set_MaxFileSize(8)@main\nFT_init(1,64,2)@main\n"
                          + "FT_CleanUpFileList()@main\n";
        Check.equal(expected, MeetingHooks.calls("ft"), "calls in order, on the main worker thread");
        ConfManageJni.exitSDK();
    }

    static void fileDetailsAreJsonWithEscapedTexts() throws Exception {
        start();
        Check.equal(":1", FileJni.getFileDetails(12), "unknown handle");
        String description = "a \"quoted\" \\ back\tline " + "x".repeat(1200);
        byte[] texts = ("ann\n2026-12-27 09:30:00\nf.txt\n" + description + "\n/sd/f.txt").getBytes(StandardCharsets.UTF_8);
        MeetingHooks.raise("ft", "file", texts, new int[] {12, 4096, 1, 2}, MeetingHooks.HERE);
        String json = FileJni.getFileDetails(12);
        String escaped = description.replace("\\", "\\\\").replace("\"", "\\\"").replace("\t", "\\u0009");
        Check.equal("{\"return\":0,\"saveFileName\":\"/sd/f.txt\",\"uploadtime\":\"2026-12-27 09:30:00\","
                    + "\"UpdateUser\":\"ann\",\"IsMySelf\":1,\"nFileID\":12,\"nFileSize\":4096,\"strDescription\":\""
                    + escaped + "\",\"fileName\":\"f.txt\",\"nFileState\":2}", json, "details");
        ConfManageJni.exitSDK();
    }

    static void eventsReachTheirMethods() throws Exception {
        start();
        byte[] texts = "ann\nnow\nf.txt\nd\n/sd/f".getBytes(StandardCharsets.UTF_8);
        // Own flag 1 and state 2, which the component gives state first; Java takes the flag first.
        MeetingHooks.raise("ft", "new", texts, new int[] {12, 4096, 1, 2}, MeetingHooks.MAIN);
        Recorder.Event event = callbacks.file.expect("onNewUpdateFile", WAIT);
        Check.equal("[ann, now, f.txt, 12, d, /sd/f, 4096, 1, 2]", Arrays.deepToString(event.args), "new file");
        Check.that(event.onMainWorkerThread, "on the main worker thread");
        MeetingHooks.raise("ft", "progress", null, new int[] {20, 30, 40}, MeetingHooks.MAIN);
        String[][] expected = {{"onDownLoadFile", "[20, 30, 40]"}, {"onUpdateFile", "[21, 31, 41]"},
                               {"onDeleteFile", "[22]"}, {"onDownLoadState", "[30, 23]"}, {"onUpdateState", "[31, 24]"}};
        for (String[] row : expected)
            Check.equal(row[1], Arrays.deepToString(callbacks.file.expect(row[0], WAIT).args), row[0]);
        ConfManageJni.exitSDK();
    }

    public static void main(String[] args) {
        Hooks.useRecordingContainer();
        Check.run(new String[] {"everyNativeWithoutAWrapperRefuses", "transfersArePostedAndTheOthersSentWithTheirResults",
                                "fileDetailsAreJsonWithEscapedTexts", "eventsReachTheirMethods"},
                  new Check.Case[] {FileTransferTest::everyNativeWithoutAWrapperRefuses,
                                    FileTransferTest::transfersArePostedAndTheOthersSentWithTheirResults,
                                    FileTransferTest::fileDetailsAreJsonWithEscapedTexts,
                                    FileTransferTest::eventsReachTheirMethods});
    }
}
