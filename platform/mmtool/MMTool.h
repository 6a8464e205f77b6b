// The outside multimedia tool (libQXNMMTool) as this system calls it: its start, the local file
// recorder and the RTMP publisher with the stream record both take, and the log interface through
// which the tool reports. This host has none; the stand-in beside this header (MMToolStandIn.h)
// answers behind the same interface and records every call.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef int MMTResult;
enum { MMT_OK = 0, MMT_FAILED = -1 };

typedef int MMTLogType;
enum { MMT_LOG_ERROR = 0, MMT_LOG_INFO = 2 };

enum { MMT_MEDIA_VIDEO = 1, MMT_MEDIA_AUDIO = 2 };
// The stream kind written in both kind fields of the record.
enum { MMT_STREAM_KIND = 2 };

// The stream record of StartRecorder and Init. Laid out for the 32-bit target (offsets asserted
// below); on a 64-bit host the three text pointers are pointer-sized in the same order.
struct MMToolStreamConfig {
    unsigned char hasAudio;
    unsigned char pad0[3];
    int32_t audioKind;
    unsigned char audioRest[12];
    unsigned char hasVideo;
    unsigned char pad1[3];
    int32_t videoKind;
    unsigned char videoRest[12];
    char* url;
    char* application;
    char* stream;
    unsigned char reserved[28];
    unsigned char extension[8];
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(MMToolStreamConfig, audioKind) == 4, "audio kind at 4");
static_assert(offsetof(MMToolStreamConfig, hasVideo) == 20, "video flag at 20");
static_assert(offsetof(MMToolStreamConfig, videoKind) == 24, "video kind at 24");
static_assert(offsetof(MMToolStreamConfig, url) == 40, "path or URL at 40");
static_assert(offsetof(MMToolStreamConfig, application) == 44, "application at 44");
static_assert(offsetof(MMToolStreamConfig, stream) == 48, "stream at 48");
static_assert(offsetof(MMToolStreamConfig, reserved) == 52, "reserved from 52");
static_assert(sizeof(MMToolStreamConfig) == 88, "88 bytes on the 32-bit target");
#endif

class IMMToolLog {
public:
    virtual void OnMMToolLog(MMTLogType aType, char* aText) = 0;
    virtual ~IMMToolLog() = default;
};

class QXNFileRecorder {
public:
    virtual ~QXNFileRecorder() = default;
    virtual MMTResult StartRecorder(MMToolStreamConfig* aConfig) = 0;
    // aMediaType 1 video, 2 audio; aTime wall-clock seconds; aIsAudio 1 for audio, 0 for video.
    virtual MMTResult WriteMediaData(int aMediaType, unsigned char* aData, int aLength, int64_t aTime,
                                     int aIsAudio) = 0;
    virtual MMTResult StopRecorder() = 0;
};

class QXNRTMPPublisher {
public:
    virtual ~QXNRTMPPublisher() = default;
    virtual MMTResult Init(MMToolStreamConfig* aConfig) = 0;
    virtual MMTResult WriteMediaData(int aMediaType, unsigned char* aData, int aLength, int64_t aTime,
                                     int aIsAudio) = 0;
    virtual int GetPublisherStatus() = 0;
    virtual MMTResult StopPublisher() = 0;
};

extern "C" {
MMTResult InitMMTool();
MMTResult CreateQXNFileRecorder(QXNFileRecorder** aRecorder, IMMToolLog* aLog);
void DestroyQXNFileRecorder(QXNFileRecorder* aRecorder);
MMTResult CreateQXNRTMPPublisher(QXNRTMPPublisher** aPublisher, IMMToolLog* aLog);
void DestroyQXNRTMPPublisher(QXNRTMPPublisher* aPublisher);
}
