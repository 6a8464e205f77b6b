/*
 * Passes frames between threads by copying twice: Write copies the caller's bytes into an entry,
 * and Read copies the oldest entry into the reader's buffers and removes it. Abort only closes the
 * reading side: writes still queue up, entries stay until Reset, and Start lets Read continue with
 * them.
 */
#include "RtCodecQueue.h"

#include <string.h>

#include <algorithm>
#include <new>

namespace {
typedef CRtMutexGuardT<CRtMutexThread> CGuard;
}

// Never destroyed, like the codec front: a viewer thread may still read it while the process exits.
CRtCodecQueue* CRtCodecQueue::Instance() {
    static CRtCodecQueue* s_pQueue = new CRtCodecQueue;
    return s_pQueue;
}

CRtCodecQueue::CRtCodecQueue() : m_bAbort(false) {}

CRtCodecQueue::~CRtCodecQueue() = default;

int CRtCodecQueue::Write(unsigned char* aData, int aLength, void* aTag, int aTagLength) {
    // Tag and length must agree: null with 0 and a pointer with 4 pass, while a pointer with 0 or
    // null with 4 fail. The last test catches null with a negative length.
    if (!aData || aLength <= 0 || (aTag != nullptr) != (aTagLength > 0) || aTagLength < 0) return 0;
    // The copy is made before the lock is taken, so a reader does not wait for it.
    CEntry entry;
    try {
        entry.m_frame.assign(reinterpret_cast<char*>(aData), static_cast<size_t>(aLength));
        if (aTag) entry.m_tag.assign(static_cast<char*>(aTag), static_cast<size_t>(aTagLength));
    } catch (std::bad_alloc const&) {
        return 0;
    }
    CGuard guard(m_mutex);
    m_entries.push_back(std::move(entry));
    return 1;
}

int CRtCodecQueue::Read(unsigned char* aBuffer, int aCapacity, int& aLength, void* aTagBuffer, int aTagCapacity,
                        int& aTagLength) {
    CGuard guard(m_mutex);
    if (!aBuffer || m_bAbort || m_entries.empty()) return 0;
    CEntry const& entry = m_entries.front();
    // A frame of 100 bytes read with a capacity of 60 yields 60; the other 40 are lost when the
    // entry is popped. A negative capacity counts as 0.
    size_t length = std::min(entry.m_frame.size(), static_cast<size_t>(std::max(aCapacity, 0)));
    memcpy(aBuffer, entry.m_frame.data(), length);
    aLength = static_cast<int>(length);
    if (aTagBuffer) {
        size_t tag = std::min(entry.m_tag.size(), static_cast<size_t>(std::max(aTagCapacity, 0)));
        memcpy(aTagBuffer, entry.m_tag.data(), tag);
        aTagLength = static_cast<int>(tag);
    }
    m_entries.pop_front();
    return 1;
}

int CRtCodecQueue::GetNodeNum() {
    CGuard guard(m_mutex);
    return static_cast<int>(m_entries.size());
}

int CRtCodecQueue::Start() {
    CGuard guard(m_mutex);
    m_bAbort = false;
    return 0;
}

int CRtCodecQueue::Abort() {
    CGuard guard(m_mutex);
    m_bAbort = true;
    return 0;
}

int CRtCodecQueue::Reset() {
    CGuard guard(m_mutex);
    m_entries.clear();
    return 0;
}
