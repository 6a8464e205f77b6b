package com.vedezadodu.test;

import com.vedezadodu.conference.callback.CallbackManager;
import com.vedezadodu.conference.confctrl.jni.ConfCtrlJni;
import com.vedezadodu.conference.confmanage.callback.ConfManageCallback;
import com.vedezadodu.conference.confmanage.jni.ConfManageJni;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.concurrent.TimeUnit;

// The conference-management natives end to end: the real manager and components against the
// scripted site and CAS, and a join through the site that conference control carries to the fake
// conference server. The local time zone is Asia/Shanghai (eight hours ahead of the site's times).
public final class ConfManageTest {
    static final long WAIT = 30000;
    static final String MEETING = "/meeting/remoteServlet";

    static ConfManageCallback manage;

    // Whether python3's JSON reader takes the text.
    static boolean isJson(String text) throws Exception {
        File file = File.createTempFile("list", ".json");
        try {
            Files.write(file.toPath(), text.getBytes(StandardCharsets.UTF_8));
            Process reader = new ProcessBuilder("python3", "-c", "import json,sys;json.load(open(sys.argv[1]))",
                                                file.getPath()).start();
            Check.that(reader.waitFor(30, TimeUnit.SECONDS), "python3 ended");
            return reader.exitValue() == 0;
        } finally {
            file.delete();
        }
    }

    static String info(String subject) {
        return "<r><return>0</return><systemTime>2016-03-04T01:00:00</systemTime><message><confId>881</confId>"
               + "<subject>" + subject + "</subject><password>pw</password><hostName>Host</hostName>"
               + "<hostPassword>hp</hostPassword><startTime>2016-03-04T01:05:07</startTime>"
               + "<endTime>2016-03-04T02:35:07</endTime><status>1</status><attendeeAmount>12</attendeeAmount>"
               + "<confType>3</confType><svc>1</svc><recording>0</recording></message></r>";
    }

    static void endToEnd() throws Exception {
        try (ManagePeers peers = new ManagePeers()) {
            CallbackManager callbacks = new CallbackManager();
            manage = callbacks.confManage;
            Check.equal(0, ConfManageJni.initSDK(callbacks), "initSDK");

            peers.script("/", peers.siteInfo());
            Check.equal(0, ConfManageJni.setSite(peers.site), "setSite");
            Recorder.Event site = manage.expect("onSetSite", WAIT);
            Check.equal(0, site.args[0], "onSetSite");
            Check.that(site.onMainWorkerThread, "reported on the main worker thread");
            // Two empty texts are answered without a request.
            int requests = peers.list("requests").size();
            Check.equal(0, ConfManageJni.login("", ""), "login without texts");
            Check.equal(0, manage.expect("onLogin", WAIT).args[0], "onLogin without texts");
            Check.equal(requests, peers.list("requests").size(), "no request for two empty texts");
            Check.equal(0, ConfManageJni.login("alice", "S3cret pass"), "login");
            Check.equal(0, manage.expect("onLogin", WAIT).args[0], "onLogin");

            // The list: its text is JSON and it fills the conference cache.
            peers.script(MEETING, "<r><return>0</return><systemTime>2016-03-04T01:00:00</systemTime><publicConfs>"
                                  + "<conference><id>881</id><name>Weekly \"team\"</name><attendeeJoinUrl>j/881"
                                  + "</attendeeJoinUrl><startTime>2016-03-04T01:05:07</startTime><status>1</status>"
                                  + "<confType>1</confType></conference></publicConfs></r>");
            ConfManageJni.getConfList();
            String list = null;
            while (list == null || !list.contains("\"ConfID\":\"881\"")) list = (String) manage.await("onGetConfList", WAIT).args[0];
            Check.that(isJson(list), "the list text is JSON: " + list);
            Check.that(list.contains("\"ConfName\":\"Weekly \\\"team\\\"\""), "the name escaped: " + list);

            // An unknown meeting gives no callback: the next posted call's comes first.
            peers.script(MEETING, "<r><return>-1</return></r>");
            Check.equal(0, ConfManageJni.getConfInfo("404"), "getConfInfo unknown");
            Check.equal(0, ConfManageJni.setSite(peers.site), "setSite again");
            Check.equal("onSetSite", manage.poll(WAIT).name, "no details of an unknown meeting");

            // The details with a subject longer than the bridge's buffers.
            String subject = "S".repeat(300);
            String details = info(subject);
            peers.script(MEETING, details);
            Check.equal(0, ConfManageJni.getConfInfo("881"), "getConfInfo");
            Recorder.Event got = manage.expect("onGetConfInfo", WAIT);
            Object[] expected = {0, "881", "S".repeat(255), "pw", "Host", "hp", 3, "2016-3-4 09:05:07",
                                 "2016-3-4 10:35:07", 12, 2, 1, 0};
            Check.equal(expected.length, got.args.length, "onGetConfInfo arguments");
            for (int i = 0; i < expected.length; ++i) Check.equal(expected[i], got.args[i], "onGetConfInfo argument " + i);

            // A join the site refuses reaches neither conference control nor the conference server.
            peers.script(MEETING, "<r><return>-10</return></r>");
            Check.equal(0, ConfManageJni.joinConf("881", "Pa55-J0in", "Dis Play"), "joinConf refused");
            Recorder.Event refused = manage.expect("onJoinConf", WAIT);
            Check.equal(4017, refused.args[0], "refused");
            Check.equal("", refused.args[1], "no join text");
            Check.equal(details, refused.args[2], "the information text");

            // The site's join answer joins the fake conference server; the result loses character 38.
            String join = "<answer><return>0</return><message><confId>881</confId><ps>"
                          + "<p><n>MeetingNo</n><v>881</v></p><p><n>SiteID</n><v>1</v></p><p><n>UserID</n><v>77</v></p>"
                          + "<p><n>UserRole</n><v>attendee</v></p><p><n>ControllerList</n><v>tcp://" + peers.controller
                          + "</v></p></ps></message></answer>";
            peers.script(MEETING, join);
            Check.equal(0, ConfManageJni.joinConf("881", "Pa55-J0in", "Dis Play"), "joinConf");
            Recorder.Event joined = manage.expect("onJoinConf", WAIT);
            Check.equal(0, joined.args[0], "joined");
            Check.equal(join.substring(0, 38) + join.substring(39), joined.args[1], "the join text");
            Check.equal(details, joined.args[2], "the information text");
            Check.equal("joins 1", peers.command("joins"), "one join at the conference server");
            Check.that(ConfCtrlJni.getSelfID() != 0, "the node id is known");
            // The conference callback hears every event of conference control but the join result.
            for (Recorder.Event event = callbacks.conf.poll(0); event != null; event = callbacks.conf.poll(0))
                Check.that(!event.name.equals("onJoinConference"), "no join result on the conference callback");
            Check.equal(0, ConfCtrlJni.leaveConf(), "leaveConf");
            Check.equal(0, callbacks.conf.await("onConferenceLeave", WAIT).args[0], "the leave reaches the conference callback");

            // Logout: reported as a site change; the next request carries no token.
            Check.equal(0, ConfManageJni.logout(), "logout");
            Check.equal(-6, manage.expect("onSetSite", WAIT).args[0], "the empty site");
            Check.equal(0, ConfManageJni.setSite(peers.site), "setSite after logout");
            Check.equal(0, manage.expect("onSetSite", WAIT).args[0], "site after logout");
            peers.script(MEETING, "<r><return>0</return><message><confId>N1</confId></message></r>");
            long above = (1L << 32) + 45;
            Check.equal(0, ConfManageJni.scheduleImmediatelyConfEx("Plan", "pw", 0, false, above, 9, 0, (1L << 32) + 1457053507L,
                                                                  "", "", "", 1800), "scheduleImmediatelyConfEx");
            Recorder.Event scheduled = manage.expect("onScheduleConf", WAIT);
            Check.equal(0, scheduled.args[0], "scheduled");
            Check.equal("N1", scheduled.args[1], "the new meeting");
            String request = peers.lastRequest("/meeting/remoteServlet?funcName=getConf&");
            Check.that(request != null && request.contains("&token=&"), "no token after logout: " + request);
            Check.that(request.contains("&duration=45&"), "the low 32 bits of the duration: " + request);

            Check.equal(0, ConfManageJni.exitSDK(), "exitSDK");
            String log = LogFiles.read(LogFiles.home() + "logs");
            for (String secret : new String[] {"S3cret pass", "Pa55-J0in", "TICKET-1"})
                Check.that(!log.contains(secret), "the log holds no " + secret);
        }
    }

    public static void main(String[] args) {
        Hooks.load();
        Check.run(new String[] {"endToEnd"}, new Check.Case[] {ConfManageTest::endToEnd});
    }
}
