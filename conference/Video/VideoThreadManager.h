// CVideoThreadManager: the decoder threads of the opened remote videos, by video id (the node
// form of the channel id). Every operation holds the manager's mutex for its whole run.
#pragma once

#include <stdint.h>

#include <map>

#include "RtMutex.h"

class CVideoDecoderThread;
class IVideoSink;

class CVideoThreadManager {
public:
    CVideoThreadManager() = default;
    ~CVideoThreadManager();
    CVideoThreadManager(CVideoThreadManager const&) = delete;
    CVideoThreadManager& operator=(CVideoThreadManager const&) = delete;

    // Resumes the video's thread, or makes and starts one.
    void NewThread(uint32_t aVideoId, IVideoSink* aSink);
    // Pauses the video's thread, which stays for a later NewThread.
    void StopThread(uint32_t aVideoId);
    void SetHardDecoder(uint32_t aVideoId, bool aHard);
    void InsertPacket(uint32_t aVideoId, const unsigned char* aBytes, int aLength);
    // Stops and releases every thread.
    void KillAllThread();

private:
    typedef std::map<uint32_t, CVideoDecoderThread*> ThreadMap;

    static void DestoryThread(CVideoDecoderThread* aThread);
    CVideoDecoderThread* Find_l(uint32_t aVideoId) const;

    // Lock order: this mutex, then a decoder thread's queue lock, then its queue's mutex.
    CRtMutexThread m_mutex;
    ThreadMap m_threads;
};
