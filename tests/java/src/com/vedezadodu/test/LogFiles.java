package com.vedezadodu.test;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;

// The bridge's log files under a directory: emptied before a scenario, read after.
public final class LogFiles {
    private LogFiles() {}

    public static String home() {
        return System.getenv("QXNOR_RT_HOME");
    }

    public static void clear(String dir) {
        File[] files = new File(dir).listFiles();
        if (files == null) return;
        for (File file : files) file.delete();
    }

    public static String read(String dir) throws IOException {
        StringBuilder text = new StringBuilder();
        File[] files = new File(dir).listFiles();
        if (files == null) return "";
        for (File file : files) text.append(new String(Files.readAllBytes(file.toPath()), StandardCharsets.UTF_8));
        return text.toString();
    }
}
