package com.vedezadodu.test;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

// A peers program in a process of its own: its first line names where its peers listen, then it
// answers one command a line; closing its input ends it.
class PeersProcess implements AutoCloseable {
    // The first line's blank-separated words.
    final String[] words;
    private final Process process;
    private final BufferedReader out;
    private final PrintWriter in;

    PeersProcess(String program, String firstWord) throws Exception {
        process = new ProcessBuilder(program).redirectErrorStream(false).start();
        out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        in = new PrintWriter(new OutputStreamWriter(process.getOutputStream(), StandardCharsets.UTF_8), true);
        String line = out.readLine();
        Check.that(line != null && line.startsWith(firstWord + " "), "the peers started: " + line);
        words = line.split(" ");
    }

    // One command and its one-line answer.
    String command(String line) throws Exception {
        in.println(line);
        String answer = out.readLine();
        Check.that(answer != null, "the peers answered " + line);
        return answer;
    }

    // A command answered by lines up to "end".
    List<String> list(String line) throws Exception {
        in.println(line);
        List<String> lines = new ArrayList<>();
        for (String next = out.readLine(); next != null && !next.equals("end"); next = out.readLine()) lines.add(next);
        return lines;
    }

    @Override
    public void close() throws Exception {
        in.close();
        if (!process.waitFor(10, TimeUnit.SECONDS)) process.destroyForcibly();
    }
}
