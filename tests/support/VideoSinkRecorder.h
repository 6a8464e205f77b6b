// CVideoSinkRecorder: an IVideoSink that records every event with its arguments, a copy of the
// frame bytes and the thread it came on; readable and awaitable from any thread.
#pragma once

#include <pthread.h>

#include <string>

#include "EventLog.h"
#include "IVideoSink.h"

namespace rttest {

// One callback as a flat record. What the three numbers mean depends on m_Kind, and numbers a
// callback does not use are 0. For example, OnResolutionChanged(7, 640, 480) gives m_nFirst 7,
// m_nSecond 640 and m_nThird 480. Record() fills the members by position, so their order here must
// match its braces.
struct CVideoSinkEvent {
    enum EKind {
        VIDEO_DATA, OPEN_VIDEO, NEW_VIDEO, VIDEO_CLOSE, DECODER_RELEASE, DEVICE_UPDATE, RESOLUTION_CHANGED,
        DECODER_RESOLUTION_CHANGED, CHANNEL_LIVE_UPDATE, SWITCH_TO_SOFT_DECODE, SWITCH_TO_SOFT_ENCODE,
        ENROLL_COMPLETED, NEED_CHANGE_SVC_LEVEL, FORCE_KEY_FRAME, SYNC_LAYOUT, FULL_SCREEN, PTZ, LOOP_VIDEO
    } m_Kind;
    unsigned long m_nFirst;   // channel, user, open flag, parameter, layout or loop count
    unsigned long m_nSecond;  // channel of OnNewVideo and OnDeviceUpdate, width, flag or action
    // Also holds the reserved argument of OnVideoClose and OnDecoderRelease. It is signed, so
    // negative values stay readable.
    long m_nThird;            // height, remove flag, type
    std::string m_Data;       // OnVideoData
    // The thread that made the callback; compare it with pthread_equal.
    pthread_t m_Thread;
};

// Each override only maps its arguments to the record's fields and returns; none calls back into
// the code that raised the event.
class CVideoSinkRecorder : public IVideoSink, public CEventLogT<CVideoSinkEvent> {
public:
    typedef CVideoSinkEvent CEvent;

    void OnVideoData(const unsigned char* aData, int aLength, int aChannelId) override {
        // Null data or a length of 0 or less is recorded as an empty string. The explicit length
        // keeps zero bytes inside a frame, and the copy stays valid after the caller reuses its
        // buffer.
        std::string data = aData && aLength > 0 ? std::string(reinterpret_cast<const char*>(aData), aLength) : "";
        // The cast goes through unsigned, so where unsigned long has 64 bits a channel of -1 is
        // recorded as 4294967295 and not sign-extended.
        Record(CEvent::VIDEO_DATA, static_cast<unsigned>(aChannelId), 0, 0, data);
    }
    void OnOpenVideo(int aOpen) override { Record(CEvent::OPEN_VIDEO, aOpen, 0, 0); }
    // The user comes first and the channel second, as in OnDeviceUpdate; the other callbacks with
    // a channel put it in m_nFirst.
    void OnNewVideo(unsigned long aUser, unsigned long aChannel) override { Record(CEvent::NEW_VIDEO, aUser, aChannel, 0); }
    void OnVideoClose(unsigned long aChannel, int aReserved) override {
        Record(CEvent::VIDEO_CLOSE, aChannel, 0, aReserved);
    }
    void OnDecoderRelease(unsigned long aChannel, int aReserved) override {
        Record(CEvent::DECODER_RELEASE, aChannel, 0, aReserved);
    }
    void OnDeviceUpdate(unsigned long aUser, unsigned long aChannel, int aRemove) override {
        Record(CEvent::DEVICE_UPDATE, aUser, aChannel, aRemove);
    }
    void OnResolutionChanged(unsigned long aChannel, int aWidth, int aHeight) override {
        Record(CEvent::RESOLUTION_CHANGED, aChannel, aWidth, aHeight);
    }
    void OnDecoderResolutionChanged(unsigned long aChannel, int aWidth, int aHeight) override {
        Record(CEvent::DECODER_RESOLUTION_CHANGED, aChannel, aWidth, aHeight);
    }
    void OnChannelLiveUpdate(unsigned long aChannel, bool aLive) override {
        // Flags are stored as 1 for true and 0 for false.
        Record(CEvent::CHANNEL_LIVE_UPDATE, aChannel, aLive, 0);
    }
    void OnSwitchToSoftDecode(unsigned long aChannel, bool aNeed) override {
        Record(CEvent::SWITCH_TO_SOFT_DECODE, aChannel, aNeed, 0);
    }
    void OnSwitchToSoftEncode(bool aNeed) override { Record(CEvent::SWITCH_TO_SOFT_ENCODE, aNeed, 0, 0); }
    void OnEnrollCompleted() override { Record(CEvent::ENROLL_COMPLETED, 0, 0, 0); }
    void OnNeedChangeSvcLevel(bool aLocal, int aReason, int aType) override {
        // No channel here: m_nFirst is the local flag, m_nSecond the reason and m_nThird the type.
        Record(CEvent::NEED_CHANGE_SVC_LEVEL, aLocal, static_cast<unsigned long>(aReason), aType);
    }
    void OnForceKeyFrame(unsigned long aParam) override { Record(CEvent::FORCE_KEY_FRAME, aParam, 0, 0); }
    void OnSyncLayout(unsigned long aLayout) override { Record(CEvent::SYNC_LAYOUT, aLayout, 0, 0); }
    void OnFullScreen(unsigned long aChannel, bool aFull) override { Record(CEvent::FULL_SCREEN, aChannel, aFull, 0); }
    void OnPTZ(unsigned long aChannel, unsigned long aAction) override { Record(CEvent::PTZ, aChannel, aAction, 0); }
    void OnLoopVideo(unsigned long aLoop) override { Record(CEvent::LOOP_VIDEO, aLoop, 0, 0); }

private:
    // The one way into the log for all overrides. It must run directly in the callback, because
    // pthread_self() names whichever thread executes it.
    void Record(CEvent::EKind aKind, unsigned long aFirst, unsigned long aSecond, long aThird,
                std::string const& aData = std::string()) {
        Add({aKind, aFirst, aSecond, aThird, aData, ::pthread_self()});
    }
};

}  // namespace rttest
