// CConference: server and cloud recording, and the media fed to the multimedia tool's recorder and
// publisher and to the PCM file.
#include <string.h>

#include <string>

#include "RtLog.h"
#include "confconnection.h"
#include "conference.h"
#include "mmtoollog.h"

namespace {

// The record of the recorder's start or the publisher's Init; every byte not named is zero.
MMToolStreamConfig StreamConfig(bool aAudio, bool aVideo, char const* aUrl, char const* aApplication,
                                char const* aStream) {
    // The record only borrows the three strings, so they must stay valid while the tool reads
    // them. The casts are there because its fields are not const. The recorder passes a file path
    // as url and null for the other two names.
    MMToolStreamConfig config;
    memset(&config, 0, sizeof(config));
    config.hasAudio = aAudio ? 1 : 0;
    config.audioKind = MMT_STREAM_KIND;
    config.hasVideo = aVideo ? 1 : 0;
    config.videoKind = MMT_STREAM_KIND;
    config.url = const_cast<char*>(aUrl);
    config.application = const_cast<char*>(aApplication);
    config.stream = const_cast<char*>(aStream);
    return config;
}

// Makes the tool's object unless there is one; false, with aFailLine logged, when none can be had.
template <class ToolT>
bool MakeTool(ToolT*& aTool, CMMToolLog*& aLog, MMTResult (*aCreate)(ToolT**, IMMToolLog*),
              char const* aFailLine, void const* aOwner) {
    // An existing tool is reused together with its log. Otherwise the log is built first, because
    // the tool receives it at creation.
    if (!aTool) {
        aLog = new CMMToolLog;
        aCreate(&aTool, aLog);
    }
    // Success is judged by the pointer, not by the result of aCreate. On failure the log is
    // deleted and nulled, so a later start begins afresh and leaks nothing.
    if (aTool) return true;
    RT_WARNING_TRACE(aFailLine << " this=" << aOwner);
    delete aLog;
    aLog = nullptr;
    return false;
}

// Destroys the tool's object (already stopped) and its log object.
template <class ToolT>
void DropTool(ToolT*& aTool, CMMToolLog*& aLog, void (*aDestroy)(ToolT*)) {
    // The tool was given the log's pointer, so it goes first and the log after it. Nulling both
    // pointers lets MakeTool build a new pair on the next start.
    aDestroy(aTool);
    aTool = nullptr;
    delete aLog;
    aLog = nullptr;
}

// Both ends are included: 6 and 10 count as video, 5 and 11 do not.
bool IsVideoFlag(unsigned aDataFlag) {
    return aDataFlag >= 6 && aDataFlag <= 10;
}

}  // namespace

// ---- server recording

int CConference::BeginRecord(bool aBegin) {
    // Only sends the request; the answer arrives later in the response handlers. A full round runs
    // RECORD_NONE, RECORD_BEGIN_SENT, RECORD_ON, RECORD_END_SENT, RECORD_ENDED, and from there a
    // new begin is accepted.
    RT_INFO_TRACE_THIS("CConference::BeginRecord isBegin = " << aBegin
                                                             << " , m_lubo_status = " << m_lubo_status);
    int rv = RT_OK;
    if (aBegin) {
        // A begin that is pending, already on or being ended is left alone and reported as RT_OK,
        // so repeated calls send no second request.
        if (m_lubo_status != RECORD_NONE && m_lubo_status != RECORD_BEGIN_FAILED &&
            m_lubo_status != RECORD_ENDED)
            return RT_OK;
        COrvoSvrPduUserBeginRecordRqst request(m_selfRoster.GetNodeId(), m_topServerID, m_confDetail.ID,
                                               m_selfRoster.GetNodeId(), RECORD_REQUEST_WORD);
        rv = SendToTop(request);
    } else {
        // An end makes sense only once the server has confirmed the recording, so one asked for
        // while the begin is still pending sends nothing.
        if (m_lubo_status != RECORD_ON) return RT_OK;
        COrvoSvrPduUserEndRecordRqst request(m_selfRoster.GetNodeId(), m_topServerID, m_confDetail.ID,
                                             RECORD_REQUEST_WORD);
        rv = SendToTop(request);
    }
    // A failed send leaves the status and the timers as they were, so the caller can simply try
    // again.
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CConference::BeginRecord send failed ");
        return rv;
    }
    // The status and the one-shot timer for the answer change only after the request has gone out.
    m_lubo_status = aBegin ? RECORD_BEGIN_SENT : RECORD_END_SENT;
    (aBegin ? m_beginRecordTimer : m_endRecordTimer).Schedule(this, CRtTimeValue(RECORD_TIMEOUT_SEC, 0), 1);
    return RT_OK;
}

void CConference::HandleUserBeginRecordRspn(COrvoSvrPduUserBeginRecordRspn& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleUserBeginRecordRspn, m_lubo_status="
                       << m_lubo_status << ", result=" << aPdu.m_result);
    // The sink's callback may drop the last outside reference to the conference; this one keeps it
    // alive until the timer has been cancelled.
    CRtAutoPtr<CConference> self(this);
    if (aPdu.m_result == 0) {
        m_lubo_status = RECORD_ON;
        if (m_pSink) m_pSink->OnRecordNotify(true);
    } else {
        // This status is among those BeginRecord accepts, so a refused begin can be asked for
        // again.
        m_lubo_status = RECORD_BEGIN_FAILED;
        if (m_pSink) m_pSink->OnBeginRecordFailed(true);
    }
    m_beginRecordTimer.Cancel();
}

void CConference::HandleUserEndRecordRspn(COrvoSvrPduUserEndRecordRspn& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleUserEndRecordRspn, m_lubo_status=" << m_lubo_status << ", result="
                                                                              << aPdu.m_result);
    CRtAutoPtr<CConference> self(this);
    if (aPdu.m_result == 0) {
        m_lubo_status = RECORD_ENDED;
        if (m_pSink) m_pSink->OnRecordNotify(false);
    } else {
        // A refused end means the server is still recording, so the status returns to RECORD_ON
        // and another end can be sent.
        m_lubo_status = RECORD_ON;
        if (m_pSink) m_pSink->OnBeginRecordFailed(false);
    }
    m_endRecordTimer.Cancel();
}

void CConference::RecordFailed(bool aBegin, int aStatus) {
    if (!m_pSink) return;
    // The caller picks the status to fall back to. It is stored before the sink is told, so a sink
    // that queries or retries from the callback meets the new state.
    m_lubo_status = aStatus;
    m_pSink->OnBeginRecordFailed(aBegin);
}

// ---- cloud recording

int CConference::BeginCloudRecord(CRtString aName, unsigned aValue1, unsigned aValue2, unsigned aValue3,
                                  unsigned aValue4) {
    // The request carries both passwords in clear (the recording service's contract): never logged.
    RT_INFO_TRACE_THIS("CConference::BeginCloudRecord, shortConfID=" << m_confDetail.ID);
    // The texts and numbers are told apart only by their index, so their order here is part of the
    // message and must not be changed.
    COrvoStartRecordPdu request(m_selfRoster.GetNodeId(), m_topServerID);
    request.m_texts[0] = std::to_string(GetUserId().GetSiteId());
    request.m_texts[1] = aName;
    request.m_texts[2] = m_confDetail.name;
    request.m_texts[3] = m_password;
    request.m_texts[4] = m_confDetail.pass;
    unsigned const values[COrvoStartRecordPdu::NUMBER_COUNT] = {aValue1, aValue2, aValue3, aValue4};
    for (int i = 0; i < COrvoStartRecordPdu::NUMBER_COUNT; ++i) request.m_numbers[i] = values[i];
    return SendToTop(request);
}

int CConference::StopCloudRecord() {
    RT_INFO_TRACE_THIS("CConference::StopCloudRecord");
    COrvoStopRecordPdu request(m_selfRoster.GetNodeId(), m_topServerID);
    return SendToTop(request);
}

// ---- local recorder and RTMP publisher

int CConference::StartLocalRecord(char* aPath, int, bool aAudio, int, int, int, bool aVideo, int, int, int,
                                  int) {
    // The unnamed parameters are ignored; only the path and the two media switches reach the
    // recorder.
    if (!MakeTool(m_pFileRecorder, m_pRecorderLog, &CreateQXNFileRecorder,
                  "CConference::StartLocalRecord fail!", this))
        return RT_OK;
    MMToolStreamConfig config = StreamConfig(aAudio, aVideo, aPath, nullptr, nullptr);
    m_pFileRecorder->StartRecorder(&config);
    // WriteLocalAVData feeds the recorder only while this flag is set, so it is raised after the
    // recorder has been started.
    m_localRecordOn = 1;
    return RT_OK;
}

int CConference::StopLocalRecord() {
    if (!m_pFileRecorder) return RT_OK;
    // The feed is switched off before the recorder is stopped and destroyed. The tool must be
    // stopped before DropTool, which only destroys.
    m_localRecordOn = 0;
    m_pFileRecorder->StopRecorder();
    DropTool(m_pFileRecorder, m_pRecorderLog, &DestroyQXNFileRecorder);
    return RT_OK;
}

int CConference::StartRtmpSend(char const* aUrl, char const* aApplication, char const* aStream) {
    if (!MakeTool(m_pRtmpPublisher, m_pPublisherLog, &CreateQXNRTMPPublisher,
                  "CConference::StartRtmpSend fail!", this))
        return RT_OK;
    RT_INFO_TRACE_THIS("CConference::StartRtmpSend m_pRtmpPublisher->Init!");
    // Unlike the local recorder, the publisher is always set up for both audio and video.
    MMToolStreamConfig config = StreamConfig(true, true, aUrl, aApplication, aStream);
    m_pRtmpPublisher->Init(&config);
    m_rtmpOn = 1;
    return RT_OK;
}

int CConference::StopRtmpSend() {
    if (!m_pRtmpPublisher) return RT_OK;
    // Same order as in StopLocalRecord: feed off, publisher stopped, then objects destroyed.
    m_rtmpOn = 0;
    m_pRtmpPublisher->StopPublisher();
    DropTool(m_pRtmpPublisher, m_pPublisherLog, &DestroyQXNRTMPPublisher);
    return RT_OK;
}

int CConference::GetRtmpStatus() {
    // Zero is returned when there is no publisher; otherwise the value is the tool's own status,
    // passed on unchanged.
    return m_pRtmpPublisher ? m_pRtmpPublisher->GetPublisherStatus() : 0;
}

// ---- PCM file

int CConference::StartRecordPCMFile(char* aPath) {
    RT_INFO_TRACE_THIS("CConference::StartRecordPCMFile(), FileName = " << (aPath ? aPath : ""));
    // While a file is open, a second start keeps writing to it and ignores the new path.
    if (m_pcmFile) return RT_OK;
    // A null path takes the same failure branch as a file that cannot be opened. An existing file
    // is truncated.
    m_pcmFile = aPath ? fopen(aPath, "wb") : nullptr;
    if (!m_pcmFile) {
        RT_ERROR_TRACE_THIS("CConference::StartRecordPCMFile(), fopen Failed");
        return RT_ERROR_FAILURE;
    }
    return RT_OK;
}

int CConference::StopRecordPCMFile() {
    RT_INFO_TRACE_THIS("CConference::StopRecordPCMFile()");
    // Stopping without an open file is harmless, and nulling the pointer ends the writes in
    // WriteLocalAVData.
    if (m_pcmFile) fclose(m_pcmFile);
    m_pcmFile = nullptr;
    return RT_OK;
}

// ---- the media feed

template <class WriterT>
void CConference::WriteMedia(WriterT* aWriter, unsigned aDataFlag, unsigned char* aData, unsigned aLength) {
    // The time passed on is the wall clock at the moment of writing, in whole seconds, not a
    // timestamp taken from the packet.
    int64_t const now = CRtTimeValue::GetTimeOfDay().GetSec();
    int const length = static_cast<int>(aLength);
    // Voice goes out as audio and flags 6 to 10 as video; data with another flag is dropped
    // silently.
    if (aDataFlag == CONF_DATA_FLAG_VOICE)
        aWriter->WriteMediaData(MMT_MEDIA_AUDIO, aData, length, now, 1);
    else if (IsVideoFlag(aDataFlag))
        aWriter->WriteMediaData(MMT_MEDIA_VIDEO, aData, length, now, 0);
}

void CConference::WriteLocalAVData(unsigned aDataFlag, unsigned char* aData, unsigned aLength) {
    // One packet can go to up to three outputs, each with its own condition, so stopping one does
    // not disturb the others.
    if (!aData) return;
    if (m_localRecordOn && m_pFileRecorder) WriteMedia(m_pFileRecorder, aDataFlag, aData, aLength);
    // The file takes voice payload only, while the recorder and publisher get the packet with its
    // header. The strict comparison skips packets that are header alone and keeps the unsigned
    // subtraction from wrapping. A packet 320 bytes longer than the header adds 320 bytes to the
    // file.
    if (m_pcmFile && aDataFlag == CONF_DATA_FLAG_VOICE && aLength > RTP_HEADER_LENGTH)
        fwrite(aData + RTP_HEADER_LENGTH, 1, aLength - RTP_HEADER_LENGTH, m_pcmFile);
    if (m_rtmpOn && m_pRtmpPublisher) WriteMedia(m_pRtmpPublisher, aDataFlag, aData, aLength);
}
