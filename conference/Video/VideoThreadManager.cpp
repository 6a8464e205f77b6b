/*
 * Keeps one decoder thread per video id and routes packets, pause and decoder switches to it.
 * NewThread has to come first for an id: before that, packets are dropped with a log line and the
 * other calls do nothing. A paused thread keeps its map entry until KillAllThread, which the
 * destructor also runs.
 */
#include "VideoThreadManager.h"

#include "RtLog.h"
#include "RtThreadManager.h"
#include "VideoDecoderThread.h"

typedef CRtMutexGuardT<CRtMutexThread> CGuard;

namespace {
// Lets a stopped loop reach its end before the object is handed over for deletion.
const unsigned kStopGraceMs = 100;
}  // namespace

CVideoThreadManager::~CVideoThreadManager() {
    KillAllThread();
}

// aSink is used only when a thread is made; resuming an existing one does not pass it on.
void CVideoThreadManager::NewThread(uint32_t aVideoId, IVideoSink* aSink) {
    CGuard guard(m_mutex);
    if (CVideoDecoderThread* thread = Find_l(aVideoId)) {
        thread->Resum();
        return;
    }
    CVideoDecoderThread* thread = new CVideoDecoderThread(aVideoId, aSink);
    m_threads[aVideoId] = thread;
    thread->NewThread();
}

void CVideoThreadManager::StopThread(uint32_t aVideoId) {
    CGuard guard(m_mutex);
    if (CVideoDecoderThread* thread = Find_l(aVideoId)) thread->Pause();
}

void CVideoThreadManager::SetHardDecoder(uint32_t aVideoId, bool aHard) {
    CGuard guard(m_mutex);
    if (CVideoDecoderThread* thread = Find_l(aVideoId)) thread->SetHardDecoder(aHard);
}

void CVideoThreadManager::InsertPacket(uint32_t aVideoId, const unsigned char* aBytes, int aLength) {
    CGuard guard(m_mutex);
    CVideoDecoderThread* thread = Find_l(aVideoId);
    if (!thread) {
        RT_INFO_TRACE_THIS("Unable to Instert the packet, videoId=" << aVideoId);
        return;
    }
    thread->InsertPacket(aVideoId, aBytes, aLength);
}

void CVideoThreadManager::KillAllThread() {
    CGuard guard(m_mutex);
    for (ThreadMap::value_type const& entry : m_threads) DestoryThread(entry.second);
    m_threads.clear();
}

// Runs with the mutex held, so three threads keep other callers waiting at least 300 ms.
void CVideoThreadManager::DestoryThread(CVideoDecoderThread* aThread) {
    aThread->Stop();
    CRtThreadManager::SleepMs(kStopGraceMs);
    aThread->Destory(0);
}

// Callers hold m_mutex, which keeps the returned pointer from being released by KillAllThread.
CVideoDecoderThread* CVideoThreadManager::Find_l(uint32_t aVideoId) const {
    ThreadMap::const_iterator found = m_threads.find(aVideoId);
    return found == m_threads.end() ? nullptr : found->second;
}
