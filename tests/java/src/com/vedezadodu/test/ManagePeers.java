package com.vedezadodu.test;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

// The site, CAS, controller, conference-server and IM peers of ManagePeers_prog, a process of their
// own driven one command a line.
final class ManagePeers implements AutoCloseable {
    final String site;
    final String cas;
    final String controller;
    final String imController;
    private final Process process;
    private final BufferedReader out;
    private final PrintWriter in;

    ManagePeers() throws Exception {
        process = new ProcessBuilder(System.getProperty("test.managePeers")).redirectErrorStream(false).start();
        out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        in = new PrintWriter(new OutputStreamWriter(process.getOutputStream(), StandardCharsets.UTF_8), true);
        String line = out.readLine();
        Check.that(line != null && line.startsWith("site "), "the peers started: " + line);
        String[] words = line.split(" ");
        site = words[1];
        cas = words[3];
        controller = words[5];
        imController = words[7];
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

    // The site (a path under /cas/: its CAS) answers the path with the one-line body.
    void script(String path, String body) throws Exception {
        Check.equal("ok", command("script " + path + " " + body), "scripted " + path);
    }

    // The last site request whose target starts with the prefix, or null.
    String lastRequest(String prefix) throws Exception {
        String found = null;
        for (String target : list("requests")) {
            if (target.startsWith(prefix)) found = target;
        }
        return found;
    }

    // The site information naming this CAS and the entry server below the site.
    String siteInfo() {
        return "<r><return>0</return><siteName>site</siteName><URLList><CASURL>" + cas + "/</CASURL><entryURL>"
               + site + "/entry/</entryURL></URLList><siteId>7</siteId></r>";
    }

    @Override
    public void close() throws Exception {
        in.close();
        if (!process.waitFor(10, TimeUnit.SECONDS)) process.destroyForcibly();
    }
}
