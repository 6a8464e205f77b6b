// CRtCodecQueue: the process-wide hand-over of reassembled frames from the main worker thread to
// the viewer thread: entries of frame bytes with a small tag, first in first out, under one mutex.
#pragma once

#include <deque>
#include <string>

#include "RtMutex.h"

class CRtCodecQueue {
public:
    static CRtCodecQueue* Instance();

    CRtCodecQueue();
    virtual ~CRtCodecQueue();
    CRtCodecQueue(CRtCodecQueue const&) = delete;
    CRtCodecQueue& operator=(CRtCodecQueue const&) = delete;

    // 1 when a copy of the frame and its tag was queued; 0 for no frame, or a tag and length
    // that do not go together.
    virtual int Write(unsigned char* aData, int aLength, void* aTag, int aTagLength);
    // 1 when the head entry was copied out (at most the capacities) and removed; 0 when empty,
    // aborted or without a buffer.
    virtual int Read(unsigned char* aBuffer, int aCapacity, int& aLength, void* aTagBuffer, int aTagCapacity,
                     int& aTagLength);
    virtual int GetNodeNum();
    virtual int Start();
    virtual int Abort();
    virtual int Reset();

private:
    struct CEntry {
        std::string m_frame;
        std::string m_tag;
    };
    CRtMutexThread m_mutex;
    std::deque<CEntry> m_entries;
    bool m_bAbort;
};
