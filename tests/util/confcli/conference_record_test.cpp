// Recording of a conference: the server recording negotiated with the fake conference server and
// its time-outs on the fake clock, the cloud-record requests in hand-written bytes, and the local
// recorder, RTMP publisher and PCM file fed with outgoing media through the multimedia tool's
// stand-in, which records every call.
#include <functional>

#include "ConfJoinTest.h"
#include "MMToolStandIn.h"

namespace {

using namespace conftest;

class ConferenceRecordTest : public ConferenceJoinTest {
protected:
    void SetUp() override {
        ConferenceJoinTest::SetUp();
        mmtool::Reset();
    }
    CConference* Conf() { return static_cast<CConference*>(m_conf); }
    int RecordStatus() {
        int status = -1;
        OnConf([&] { status = Conf()->GetRecordStatus(); });
        return status;
    }
    int BeginRecord(bool aBegin) {
        int rv = -1;
        OnConf([&] { rv = m_conf->BeginRecord(aBegin); });
        return rv;
    }
    // Counts what the server has received so far. A request still on its way is not in it, so a
    // test that expects one waits with WaitRequests first.
    size_t Sent(unsigned short aType) {
        Kick();
        return m_server.RequestsOf(aType).size();
    }
    // Hands the answer to the conference directly instead of having the fake server send it, so
    // callers check the new state on the next line without waiting.
    void Answer(unsigned short aType, int aResult) { Deliver(Conf(), FromTop(aType).I32(aResult)); }
    // Takes the bytes by value because WriteLocalAVData wants a pointer to writable memory; the
    // shared constants such as kVoice are never handed out themselves.
    void Write(unsigned aFlag, std::string aBytes) {
        OnConf([&] {
            Conf()->WriteLocalAVData(aFlag, reinterpret_cast<unsigned char*>(&aBytes[0]),
                                     static_cast<unsigned>(aBytes.size()));
        });
    }
    // The names of the recording events, with their flag.
    std::vector<std::string> RecordEvents() {
        std::vector<std::string> out;
        // at(0) throws for an event without a value, so such an event fails the test instead of
        // being read as a flag.
        for (CConfEvent const& event : m_sink.Of(CConfEvent::OTHER))
            out.push_back(event.m_name + (event.m_values.at(0) ? "(true)" : "(false)"));
        return out;
    }
};

// The begin request names the node after the conference id; the end request has no such field.
std::string const kBeginRequest = ToTop(220).Str("1001").Sid(kNodeId).U32(3);
std::string const kEndRequest = ToTop(222).Str("1001").U32(3);

// How a request is answered: its result, or -1 for no answer within 15 s.
struct RecordRow {
    char const* m_name;
    bool m_begin;
    int m_answer;
    // Compared as a plain number with GetRecordStatus: 3 is RECORD_ON and 2 is
    // RECORD_BEGIN_FAILED. A failed end expects 3 again, since the recording is still running.
    int m_status;
    // The one event expected, as RecordEvents writes it. The flag tells which request it belongs
    // to: a failed end arrives as BeginRecordFailed(false).
    char const* m_event;
};

// googletest finds this by argument lookup and prints the row's name in a failure instead of its
// raw bytes.
void PrintTo(RecordRow const& aRow, std::ostream* aOut) {
    *aOut << aRow.m_name;
}

class ConferenceRecordAnswerTest : public ConferenceRecordTest,
                                   public ::testing::WithParamInterface<RecordRow> {};

TEST_P(ConferenceRecordAnswerTest, MovesTheStateAndTellsTheSink) {
    RecordRow const& row = GetParam();
    JoinToEnd();
    // An end is only sent while recording, so these rows first go through an accepted begin. Its
    // RecordNotify(true) is cleared, or the single event expected below would be two.
    if (!row.m_begin) {
        ASSERT_EQ(0, BeginRecord(true));
        Answer(221, 0);
        ASSERT_EQ(CConference::RECORD_ON, RecordStatus());
        m_sink.Clear();
    }
    ASSERT_EQ(0, BeginRecord(row.m_begin));
    // The count runs from the start of the test: two requests from the join, the begin as third,
    // the end as fourth. Waiting for it also makes sure that back() is the request just sent.
    ASSERT_TRUE(m_server.WaitRequests(row.m_begin ? 3 : 4));
    EXPECT_EQ(row.m_begin ? kBeginRequest : kEndRequest, m_server.Requests().back());
    EXPECT_EQ(row.m_begin ? CConference::RECORD_BEGIN_SENT : CConference::RECORD_END_SENT, RecordStatus());
    if (row.m_answer >= 0) {
        Answer(row.m_begin ? 221 : 223, row.m_answer);
    } else {
        // 14 s without an event and then one more second pin the time-out at 15 s from both sides.
        Elapse(14);
        EXPECT_TRUE(m_sink.Names().empty());
        Elapse(1);
    }
    EXPECT_EQ(row.m_status, RecordStatus());
    EXPECT_EQ(std::vector<std::string>{row.m_event}, RecordEvents());
    // The timer of an answered request no longer fires.
    Elapse(16);
    // 16 s is longer than the 15 s time-out, so a timer left running would have added a second
    // event. For the unanswered rows it shows that the time-out is reported once and does not
    // repeat.
    EXPECT_EQ(1u, m_sink.Names().size());
}

// A refusal and a missing answer must end alike, so each such pair of rows expects the same status
// and event.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConferenceRecordAnswerTest,
    ::testing::Values(RecordRow{"BeginAccepted", true, 0, 3, "RecordNotify(true)"},
                      RecordRow{"BeginRefused", true, 7, 2, "BeginRecordFailed(true)"},
                      RecordRow{"BeginUnanswered", true, -1, 2, "BeginRecordFailed(true)"},
                      RecordRow{"EndAccepted", false, 0, 5, "RecordNotify(false)"},
                      RecordRow{"EndRefused", false, 7, 3, "BeginRecordFailed(false)"},
                      RecordRow{"EndUnanswered", false, -1, 3, "BeginRecordFailed(false)"}),
    [](::testing::TestParamInfo<RecordRow> const& aInfo) { return std::string(aInfo.param.m_name); });

// Every BeginRecord here returns 0, even when it is ignored, so only the request counts and the
// status tell what happened. Of the first four calls just the second sends something.
TEST_F(ConferenceRecordTest, RequestsOutsideTheirStatesSendNothingAndLateAnswersStillCount) {
    JoinToEnd();
    size_t const joined = m_server.RequestCount();
    // End before any begin; begin while the begin waits; begin while recording.
    EXPECT_EQ(0, BeginRecord(false));
    EXPECT_EQ(0, BeginRecord(true));
    EXPECT_EQ(0, BeginRecord(true));
    // An end asked for while the begin waits is dropped, not kept for later: the total at the end
    // is still one request, although recording did start.
    EXPECT_EQ(0, BeginRecord(false));
    // The one request that went out reaches the server's thread in its own time.
    ASSERT_TRUE(m_server.WaitRequests(joined + 1));
    EXPECT_EQ(1u, Sent(220));
    EXPECT_EQ(0u, Sent(222));
    Elapse(15);
    ASSERT_EQ(CConference::RECORD_BEGIN_FAILED, RecordStatus());
    EXPECT_EQ(0, BeginRecord(false));
    EXPECT_EQ(0u, Sent(222));
    // The begin answer after the time-out turns the failure into recording.
    Answer(221, 0);
    EXPECT_EQ(CConference::RECORD_ON, RecordStatus());
    EXPECT_EQ(0, BeginRecord(true));
    EXPECT_EQ(1u, Sent(220));
    EXPECT_EQ((std::vector<std::string>{"BeginRecordFailed(true)", "RecordNotify(true)"}), RecordEvents());
    // The total over all types also catches a request of a type that Sent was not asked about.
    EXPECT_EQ(joined + 1, m_server.RequestCount());
    // Recording survives the teardown.
    OnConf([&] { m_conf->ResetConference(0); });
    EXPECT_EQ(CConference::RECORD_ON, RecordStatus());
}

// Both passwords travel to the recording service in the request, never into the log.
TEST_F(ConferenceRecordTest, CloudRecordRequestsCarryTheirFieldsInOrder) {
    JoinToEnd();
    int begin = -1;
    int stop = -1;
    OnConf([&] {
        // A writable array, because SetOption takes a non-const pointer.
        char password[] = "opt-secret";
        m_conf->SetOption(CConference::OPT_PASSWORD, password);
        // The numbers differ from one another so that swapped fields show in the bytes, and
        // 0xFFFFFFFF shows that the largest 32-bit value goes out unchanged.
        begin = m_conf->BeginCloudRecord("course-7", 1, 2, 3, 0xFFFFFFFF);
        stop = m_conf->StopCloudRecord();
    });
    EXPECT_EQ(0, begin);
    EXPECT_EQ(0, stop);
    // Both requests reach the server's thread in their own time.
    ASSERT_TRUE(m_server.WaitRequestsOf(156, 1));
    ASSERT_EQ(1u, m_server.RequestsOf(155).size());
    EXPECT_EQ(std::string(ToTop(155)
                              .Str("5")
                              .Str("course-7")
                              .Str(Detail().name)
                              .Str("opt-secret")
                              .Str("pw")
                              .U32(1)
                              .U32(2)
                              .U32(3)
                              .U32(0xFFFFFFFF)),
              m_server.RequestsOf(155)[0]);
    ASSERT_EQ(1u, m_server.RequestsOf(156).size());
    // The stop request is the header alone, with no field to say which recording is meant.
    EXPECT_EQ(std::string(ToTop(156)), m_server.RequestsOf(156)[0]);
    // Shows that the call was logged at all; without it the two checks for missing passwords could
    // pass on an empty log.
    EXPECT_TRUE(Logged("CConference::BeginCloudRecord, shortConfID=1001"));
    EXPECT_FALSE(Logged("opt-secret"));
    EXPECT_FALSE(Logged("pw"));
}

// ---- the multimedia tool

std::string const kVoice =
    "RTPHEADER12B"
    "voice";
std::string const kVideo =
    "\x05"
    "video-frame";

// Compares the parts of the config that the tests do not check by name. It goes array by array,
// since the named fields are set and padding between members has no defined content.
bool ConfigZeroBeyond(MMToolStreamConfig const& aConfig) {
    MMToolStreamConfig zero;
    memset(&zero, 0, sizeof(zero));
    return memcmp(aConfig.audioRest, zero.audioRest, sizeof(zero.audioRest)) == 0 &&
           memcmp(aConfig.videoRest, zero.videoRest, sizeof(zero.videoRest)) == 0 &&
           memcmp(aConfig.reserved, zero.reserved, sizeof(zero.reserved)) == 0 &&
           memcmp(aConfig.extension, zero.extension, sizeof(zero.extension)) == 0;
}

// Reduces the calls to their names, so that one comparison pins their order and rules out extra
// calls.
std::vector<std::string> Names(std::vector<mmtool::CCall> const& aCalls) {
    std::vector<std::string> names;
    for (mmtool::CCall const& call : aCalls) names.push_back(call.m_name);
    return names;
}

TEST_F(ConferenceRecordTest, TheLocalRecorderTakesVoiceAndVideoInOrder) {
    long const start = m_clock.Now().GetSec();
    OnConf([&] {
        char path[] = "/records/meeting.mp4";
        m_conf->StartLocalRecord(path, 1, true, 2, 3, 4, false, 5, 6, 7, 8);
    });
    Write(3, kVoice);
    // Moves the clock between voice and video so that the two writes carry different times, start
    // and start + 2.
    m_clock.Advance(CRtTimeValue(2, 0));
    // Only two of these five flags reach the recorder: of the seven calls expected, four are
    // create, start, stop and destroy, and one of the three writes is the voice packet.
    for (unsigned flag : {6u, 10u, 5u, 11u, 1u}) Write(flag, kVideo);
    OnConf([&] { m_conf->StopLocalRecord(); });
    // Written after the stop, this packet must add no call to the list.
    Write(3, kVoice);
    std::vector<mmtool::CCall> const calls = mmtool::Calls();
    EXPECT_EQ((std::vector<std::string>{"CreateQXNFileRecorder", "StartRecorder", "WriteMediaData",
                                        "WriteMediaData", "WriteMediaData", "StopRecorder",
                                        "DestroyQXNFileRecorder"}),
              Names(calls));
    ASSERT_EQ(7u, calls.size());
    void const* recorder = calls[0].m_object;
    for (mmtool::CCall const& call : calls) EXPECT_EQ(recorder, call.m_object) << call.m_name;
    MMToolStreamConfig const& config = calls[1].m_config;
    // The two switches, true and false, arrive as given. The kinds are 2 regardless of the
    // arguments: the numbers after the video switch are 5 to 8, and the publisher, which is given
    // none, has 2 as well.
    EXPECT_EQ(1, config.hasAudio);
    EXPECT_EQ(2, config.audioKind);
    EXPECT_EQ(0, config.hasVideo);
    EXPECT_EQ(2, config.videoKind);
    EXPECT_EQ("/records/meeting.mp4", calls[1].m_url);
    EXPECT_FALSE(calls[1].m_textsSet[1] || calls[1].m_textsSet[2]);
    EXPECT_TRUE(ConfigZeroBeyond(config));
    // Voice as audio with its header, video as video, each with the wall-clock second.
    EXPECT_EQ(MMT_MEDIA_AUDIO, calls[2].m_mediaType);
    EXPECT_EQ(1, calls[2].m_isAudio);
    EXPECT_EQ(kVoice, calls[2].m_data);
    EXPECT_EQ(start, calls[2].m_time);
    EXPECT_EQ(MMT_MEDIA_VIDEO, calls[3].m_mediaType);
    EXPECT_EQ(0, calls[3].m_isAudio);
    EXPECT_EQ(kVideo, calls[3].m_data);
    EXPECT_EQ(start + 2, calls[3].m_time);
    EXPECT_TRUE(Logged("CMMToolLog::OnMMToolLog, MMTLogType=2, log: recorder started"));
}

TEST_F(ConferenceRecordTest, ThePublisherTakesTheStreamAndReportsItsStatus) {
    int before = -1;
    int during = -1;
    int after = -1;
    mmtool::SetPublisherStatus(7);
    OnConf([&] {
        before = m_conf->GetRtmpStatus();
        m_conf->StartRtmpSend("rtmp://media.example/live", "live", "room-1001");
        during = m_conf->GetRtmpStatus();
    });
    Write(3, kVoice);
    Write(8, kVideo);
    OnConf([&] {
        m_conf->StopRtmpSend();
        after = m_conf->GetRtmpStatus();
    });
    EXPECT_EQ(0, before);
    EXPECT_EQ(7, during);
    EXPECT_EQ(0, after);
    EXPECT_EQ(
        (std::vector<std::string>{"CreateQXNRTMPPublisher", "Init", "GetPublisherStatus", "WriteMediaData",
                                  "WriteMediaData", "StopPublisher", "DestroyQXNRTMPPublisher"}),
        Names(mmtool::Calls()));
    mmtool::CCall const init = mmtool::CallsOf("Init").at(0);
    EXPECT_EQ(1, init.m_config.hasAudio);
    EXPECT_EQ(1, init.m_config.hasVideo);
    EXPECT_EQ(2, init.m_config.audioKind);
    EXPECT_EQ(2, init.m_config.videoKind);
    EXPECT_EQ("rtmp://media.example/live", init.m_url);
    EXPECT_EQ("live", init.m_application);
    EXPECT_EQ("room-1001", init.m_stream);
    EXPECT_TRUE(ConfigZeroBeyond(init.m_config));
    std::vector<mmtool::CCall> const writes = mmtool::CallsOf("WriteMediaData");
    EXPECT_EQ(MMT_MEDIA_AUDIO, writes.at(0).m_mediaType);
    EXPECT_EQ(MMT_MEDIA_VIDEO, writes.at(1).m_mediaType);
}

// Both starts return 0 although nothing was created, so the log is the caller's only sign. Later
// writes and stops must then make no call on the missing objects.
TEST_F(ConferenceRecordTest, AFailedCreationOnlyLogs) {
    mmtool::FailNextRecorder();
    mmtool::FailNextPublisher();
    int record = -1;
    int rtmp = -1;
    OnConf([&] {
        char path[] = "/records/x.mp4";
        record = m_conf->StartLocalRecord(path, 0, true, 0, 0, 0, true, 0, 0, 0, 0);
        rtmp = m_conf->StartRtmpSend("rtmp://h/a", "a", "s");
    });
    Write(3, kVoice);
    OnConf([&] {
        m_conf->StopLocalRecord();
        m_conf->StopRtmpSend();
    });
    EXPECT_EQ(0, record);
    EXPECT_EQ(0, rtmp);
    EXPECT_EQ((std::vector<std::string>{"CreateQXNFileRecorder", "CreateQXNRTMPPublisher"}),
              Names(mmtool::Calls()));
    EXPECT_TRUE(Logged("CConference::StartLocalRecord fail!"));
    EXPECT_TRUE(Logged("CConference::StartRtmpSend fail!"));
}

TEST_F(ConferenceRecordTest, DeletingTheConferenceStopsRecorderAndPublisher) {
    OnConf([&] {
        char path[] = "/records/x.mp4";
        m_conf->StartLocalRecord(path, 0, true, 0, 0, 0, true, 0, 0, 0, 0);
        m_conf->StartRtmpSend("rtmp://h/a", "a", "s");
        IConference::DestoryInstance(m_conf);
        m_conf = nullptr;
    });
    std::vector<std::string> const names = Names(mmtool::Calls());
    // Only the last four calls matter here: each object is stopped before it is destroyed, the
    // recorder before the publisher.
    std::vector<std::string> const tail(names.end() - 4, names.end());
    EXPECT_EQ((std::vector<std::string>{"StopRecorder", "DestroyQXNFileRecorder", "StopPublisher",
                                        "DestroyQXNRTMPPublisher"}),
              tail);
}

// ---- the PCM file

TEST_F(ConferenceRecordTest, ThePcmFileKeepsVoicePayloadsOfTheFirstFile) {
    rttest::CTempDir dir;
    std::string first = dir.Path() + "/first.pcm";
    std::string second = dir.Path() + "/second.pcm";
    int again = -1;
    OnConf([&] {
        EXPECT_EQ(0, m_conf->StartRecordPCMFile(&first[0]));
        // A second start while a file is open returns 0 but changes nothing; the directory listing
        // at the end shows that second.pcm was never created.
        again = m_conf->StartRecordPCMFile(&second[0]);
    });
    EXPECT_EQ(0, again);
    // The first 12 bytes are cut off as header: this 17-byte packet leaves the 5 bytes "voice",
    // the bare header leaves none, and the packet shorter than a header is skipped.
    Write(3, kVoice);
    Write(3, "RTPHEADER12B");  // the header alone
    Write(3, "short");         // less than a header
    Write(7, "RTPHEADER12Bvideo");
    // The explicit length keeps the zero byte, which would otherwise end the literal. It shows
    // that payloads are written by length and not as text, giving 5 + 2 = 7 bytes in the file.
    Write(3, "RTPHEADER12B" + std::string("\0\1", 2));
    OnConf([&] { m_conf->StopRecordPCMFile(); });
    Write(3, kVoice);
    EXPECT_EQ("voice" + std::string("\0\1", 2), rttest::ReadFile(first));
    EXPECT_EQ(std::vector<std::string>{"first.pcm"}, rttest::ListDir(dir.Path()));
}

TEST_F(ConferenceRecordTest, ThePcmFileIsClosedWithTheConference) {
    rttest::CTempDir dir;
    std::string path = dir.Path() + "/left-open.pcm";
    OnConf([&] { m_conf->StartRecordPCMFile(&path[0]); });
    Write(3, kVoice);
    OnConf([&] {
        IConference::DestoryInstance(m_conf);
        m_conf = nullptr;
    });
    // No StopRecordPCMFile was called, so the payload is complete on disk only if deleting the
    // conference closed the file.
    EXPECT_EQ("voice", rttest::ReadFile(path));
    OnConf([&] {
        std::string missing = dir.Path() + "/no/such/dir.pcm";
        // The first conference is gone, so a new one is made in m_conf for the failing open.
        IConference::CreateInstance("1002", CCmUserID(kSiteId, kUserId), 0, &m_sink, m_conf);
        // Unlike a repeated start, a file that cannot be opened gives a non-zero result. The voice
        // packet that follows must be dropped without a file to write to.
        EXPECT_NE(0, m_conf->StartRecordPCMFile(&missing[0]));
        std::string bytes = kVoice;
        static_cast<CConference*>(m_conf)->WriteLocalAVData(3, reinterpret_cast<unsigned char*>(&bytes[0]),
                                                            static_cast<unsigned>(bytes.size()));
    });
    EXPECT_TRUE(Logged("CConference::StartRecordPCMFile(), fopen Failed"));
}

}  // namespace
