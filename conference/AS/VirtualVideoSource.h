// The sharer's frame source: the application pushes screen frames, which wait in a bounded queue
// until the sharer thread takes them one per cycle. One source per process (IRecorderVideoSource).
#pragma once

#include <stddef.h>

#include <deque>

#include "RtMutex.h"

struct _SCREEN_INFO_TAG {
    unsigned int m_nSize;  // 12
    unsigned short m_nWidth;
    unsigned short m_nHeight;
    unsigned short m_nBitsPerPixel;
};

struct __tagAsPoint {
    int x;
    int y;
};

class IRecorderVideoSourceSink {
public:
    virtual void OnFailure(int aReason, unsigned char* aData) = 0;
    virtual void OnScreenInfo(_SCREEN_INFO_TAG* aInfo, unsigned int aImageSize) = 0;
    virtual void OnGetData(unsigned char** aFrame) = 0;
    virtual void OnGetDataEx(unsigned char** aFrame, int aLength, int aEncoded, int aKeyFrame) = 0;

protected:
    ~IRecorderVideoSourceSink() = default;
};

class IRecorderVideoSource {
public:
    // The process-wide source, made when there is none; the arguments are not used.
    static IRecorderVideoSource* Create(int, int, int);
    static void Destroy(int);

    virtual int Initialize(IRecorderVideoSourceSink* aSink, unsigned int aValue) = 0;
    virtual int BeginRecord() = 0;
    virtual int PauseRecord(int) = 0;
    virtual int EndRecord() = 0;
    // Hands at most one queued frame to the sink.
    virtual int GetData() = 0;
    virtual int VECheckValidatePoint(const __tagAsPoint&) = 0;
    virtual int AddRecordProgID(unsigned int) = 0;
    virtual int DelRecordProgID(unsigned int) = 0;
    virtual int SaveRecordFromDesktop(int) = 0;
    virtual int PushScreenData(unsigned char* aData, int aLength, int aEncoded, int aKeyFrame) = 0;

protected:
    ~IRecorderVideoSource() = default;
};

struct CScreenData {
    unsigned int m_nLength;
    unsigned char* m_pData;
    unsigned int m_nEncoded;
    unsigned int m_nKeyFrame;
};

// First in, first out; flushed (and then waiting for a key frame) when too many frames or bytes wait.
class CScreenDataQueue {
public:
    enum {
        MAX_FRAMES = 500,
    };
    // Far below what a 32-bit process can hold: 500 raw 1080p frames would be 1.5 GB.
    static constexpr size_t MAX_QUEUE_BYTES = 64u << 20;

    CScreenDataQueue();
    ~CScreenDataQueue();
    CScreenDataQueue(CScreenDataQueue const&) = delete;
    CScreenDataQueue& operator=(CScreenDataQueue const&) = delete;

    void InsertPacket(unsigned char const* aData, int aLength, int aEncoded, int aKeyFrame);
    // The oldest frame, which the caller frees with Free; false when empty.
    bool TakeFirst(CScreenData& aOut);
    static void Free(CScreenData& aFrame);
    // Every frame deleted; waiting for a key frame again.
    void Flush();

    size_t Count() const;
    size_t Bytes() const;
    bool IsWaitingForKeyFrame() const;

private:
    void Flush_i();

    mutable CRtMutexThread m_mutex;
    std::deque<CScreenData> m_frames;
    size_t m_nBytes;
    bool m_bWaitKeyFrame;
};

class CVirtualVideoSource final : public IRecorderVideoSource {
public:
    CVirtualVideoSource();
    ~CVirtualVideoSource();

    int Initialize(IRecorderVideoSourceSink* aSink, unsigned int aValue) override;
    int BeginRecord() override { return 0; }
    int PauseRecord(int) override { return 0; }
    int EndRecord() override;
    int GetData() override;
    int VECheckValidatePoint(const __tagAsPoint&) override { return 0; }
    int AddRecordProgID(unsigned int) override { return 0; }
    int DelRecordProgID(unsigned int) override { return 0; }
    int SaveRecordFromDesktop(int) override { return 0; }
    int PushScreenData(unsigned char* aData, int aLength, int aEncoded, int aKeyFrame) override;

    CScreenDataQueue* GetQueue() { return m_pQueue; }

private:
    IRecorderVideoSourceSink* m_pSink;
    CRtMutexThread m_mutex;
    CScreenDataQueue* m_pQueue;
};
