package com.vedezadodu.test;

// The site, CAS, controller, conference-server and IM peers of ManagePeers_prog, a process of their
// own driven one command a line.
final class ManagePeers extends PeersProcess {
    final String site;
    final String cas;
    final String controller;
    final String imController;

    ManagePeers() throws Exception {
        super(System.getProperty("test.managePeers"), "site");
        site = words[1];
        cas = words[3];
        controller = words[5];
        imController = words[7];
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
}
