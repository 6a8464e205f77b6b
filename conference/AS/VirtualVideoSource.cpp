/*
 * Feeds captured screen frames to a recorder sink through a bounded queue. PushScreenData copies a
 * frame in, and each GetData call takes one out, gives it to the sink and frees it. Initialize
 * must run first, because without a queue pushes are ignored. The source's lock is taken before
 * the queue's own, an order that changes here must keep.
 */
#include "VirtualVideoSource.h"

#include <string.h>

#include <new>

#include "RtLog.h"

namespace {
typedef CRtMutexGuardT<CRtMutexThread> CGuard;
CVirtualVideoSource* g_pSource = nullptr;
}  // namespace

IRecorderVideoSource* IRecorderVideoSource::Create(int, int, int) {
    // One source is shared by all callers, and the three arguments have no effect.
    if (!g_pSource) g_pSource = new CVirtualVideoSource;
    return g_pSource;
}

void IRecorderVideoSource::Destroy(int) {
    // Pointers obtained from Create are invalid after this; the next Create makes a new source.
    delete g_pSource;
    g_pSource = nullptr;
}

CScreenDataQueue::CScreenDataQueue() : m_nBytes(0), m_bWaitKeyFrame(true) {}

CScreenDataQueue::~CScreenDataQueue() { Flush(); }

void CScreenDataQueue::Free(CScreenData& aFrame) {
    delete[] aFrame.m_pData;
    aFrame.m_pData = nullptr;
}

// Expects the caller to hold m_mutex. What follows a flush may depend on the dropped frames, so
// the queue waits for a key frame again.
void CScreenDataQueue::Flush_i() {
    for (CScreenData& frame : m_frames) Free(frame);
    m_frames.clear();
    m_nBytes = 0;
    m_bWaitKeyFrame = true;
}

void CScreenDataQueue::Flush() {
    CGuard guard(m_mutex);
    Flush_i();
}

void CScreenDataQueue::InsertPacket(unsigned char const* aData, int aLength, int aEncoded, int aKeyFrame) {
    CGuard guard(m_mutex);
    size_t length = aLength > 0 ? static_cast<size_t>(aLength) : 0;
    // When full, the whole backlog goes, not just the oldest frame. The new frame is then judged
    // afresh: a key frame restarts the queue, another is dropped.
    if (m_frames.size() >= MAX_FRAMES || m_nBytes + length > MAX_QUEUE_BYTES) {
        RT_WARNING_TRACE_THIS("[AS]CScreenDataQueue::InsertPacket flush, frames=" << static_cast<unsigned>(m_frames.size())
                                                                                 << " bytes=" << m_nBytes);
        Flush_i();
    }
    // The length is tested alone as well, since a frame over the byte limit does not fit even an
    // empty queue.
    if ((m_bWaitKeyFrame && !aKeyFrame) || !aData || !length || length > MAX_QUEUE_BYTES) return;
    unsigned char* copy = new (std::nothrow) unsigned char[length];
    if (!copy) return;
    memcpy(copy, aData, length);
    m_frames.push_back(CScreenData{static_cast<unsigned>(length), copy, static_cast<unsigned>(aEncoded),
                                   static_cast<unsigned>(aKeyFrame)});
    m_nBytes += length;
    m_bWaitKeyFrame = false;
}

bool CScreenDataQueue::TakeFirst(CScreenData& aOut) {
    CGuard guard(m_mutex);
    if (m_frames.empty()) return false;
    // The bytes now belong to the caller, who must release them with Free.
    aOut = m_frames.front();
    m_frames.pop_front();
    m_nBytes -= aOut.m_nLength;
    return true;
}

size_t CScreenDataQueue::Count() const {
    CGuard guard(m_mutex);
    return m_frames.size();
}

size_t CScreenDataQueue::Bytes() const {
    CGuard guard(m_mutex);
    return m_nBytes;
}

bool CScreenDataQueue::IsWaitingForKeyFrame() const {
    CGuard guard(m_mutex);
    return m_bWaitKeyFrame;
}

CVirtualVideoSource::CVirtualVideoSource() : m_pSink(nullptr), m_pQueue(nullptr) {}

CVirtualVideoSource::~CVirtualVideoSource() { delete m_pQueue; }

int CVirtualVideoSource::Initialize(IRecorderVideoSourceSink* aSink, unsigned int) {
    CGuard guard(m_mutex);
    m_pSink = aSink;
    // Frames still queued for the previous sink are freed with the old queue.
    delete m_pQueue;
    m_pQueue = new CScreenDataQueue;
    return 0;
}

int CVirtualVideoSource::PushScreenData(unsigned char* aData, int aLength, int aEncoded, int aKeyFrame) {
    CGuard guard(m_mutex);
    if (m_pQueue) m_pQueue->InsertPacket(aData, aLength, aEncoded, aKeyFrame);
    return 0;
}

// The frame is encoded and sent under the source's lock, so a push waits for it.
int CVirtualVideoSource::GetData() {
    CGuard guard(m_mutex);
    CScreenData frame;
    if (!m_pQueue || !m_pQueue->TakeFirst(frame)) return 0;
    if (m_pSink)
        m_pSink->OnGetDataEx(&frame.m_pData, static_cast<int>(frame.m_nLength), static_cast<int>(frame.m_nEncoded),
                             static_cast<int>(frame.m_nKeyFrame));
    // The sink was given the address of m_pData, so whatever that pointer holds after the call is
    // released here.
    CScreenDataQueue::Free(frame);
    return 0;
}

int CVirtualVideoSource::EndRecord() {
    CGuard guard(m_mutex);
    // Only the frames go; sink and queue stay, and recording can resume with a key frame.
    if (m_pQueue) m_pQueue->Flush();
    return 0;
}
