// CRtH264Codec: the process-wide H.264 front of desktop sharing: encodes screen frames on the
// sharing side, and on the viewing side holds frames back until a key frame and hands them on.
#pragma once

#include <stddef.h>

#include "IOrvoDecoder.h"
#include "IOrvoEncoder.h"
#include "RtMutex.h"

// How the front makes and frees its codecs; the library's exports unless a test says otherwise.
struct CRtH264CodecFactory {
    BOOL (*m_pCreateEncoder)(IOrvoEncoder**);
    void (*m_pDestroyEncoder)(IOrvoEncoder*);
    BOOL (*m_pCreateDecoder)(IOrvoDecoder**);
    void (*m_pDestroyDecoder)(IOrvoDecoder*);
};

class CRtH264Codec {
public:
    enum {
        KEY_FRAME_INTERVAL = 60,
        MAX_ENCODED_PARTS = ORVO_ENC_MAX_NAL_UNITS,
        // Pictures up to this size share one frame buffer of its size.
        DEFAULT_MAX_WIDTH = 1920,
        DEFAULT_MAX_HEIGHT = 1080,
        // Sizes beyond these come from no real screen or H.264 stream and are refused.
        MAX_SIDE = 8192,
        MAX_PIXELS = 139264 * 256  // the largest H.264 picture: 139264 macroblocks
    };

    static CRtH264Codec* GetInstance();

    explicit CRtH264Codec(CRtH264CodecFactory const& aFactory = DefaultFactory());
    virtual ~CRtH264Codec();
    CRtH264Codec(CRtH264Codec const&) = delete;
    CRtH264Codec& operator=(CRtH264Codec const&) = delete;

    // aEncoder non-zero: a new encoder for the size; zero: the viewing side's decoder mark.
    // 0, 10002 encoder refused its settings, 10005 no codec could be made, 10007 no frame
    // buffer, 10008 a size no picture can have.
    virtual int Initialize(int aEncoder, int aValue, int aQuality, unsigned int aFps, int aWidth,
                           int aHeight);
    // One access unit of a raw I420 frame: aOut[0] is its first part, aLengths has one entry per
    // part (room for MAX_ENCODED_PARTS). 0, or 10004 when nothing was encoded or aLength is short
    // of a picture of the initialised size.
    virtual int EncodeToH264Tag(char** aOut, int* aLengths, int* aKeyFrame, const char* aFrame, int aLength,
                                unsigned int aUnused);
    // 1 when the frame was copied into the frame buffer (aOut points at it until the next call),
    // else 0. aWidth and aHeight are left as they are.
    virtual int DecodeFromH264Tag(char** aOut, int& aOutLength, unsigned int* aUnused, const char* aFrame,
                                  int aLength, int aKeyFrame, int& aWidth, int& aHeight, int aUnused2);
    virtual void RequestIFrame();

    // Planar 4:2:0 to packed R, G, B bytes.
    static void ccvt_420p_rgb888(int aWidth, int aHeight, const unsigned char* aYuv, unsigned char* aRgb);

    size_t GetFrameBufferSize() const { return m_nFrameBufferSize; }

private:
    static CRtH264CodecFactory const& DefaultFactory();
    static bool IsValidSize(int aWidth, int aHeight);
    void PrepareFrameBuffer(int aWidth, int aHeight, bool aSameSize);
    void FreeFrameBuffer();
    int InitializeEncoder(int aQuality, unsigned int aFps, int aWidth, int aHeight);
    int InitializeDecoder(bool aSameSize);
    void DestroyEncoder();
    void DestroyDecoder();

    CRtMutexThread m_mutex;
    CRtH264CodecFactory m_factory;
    IOrvoDecoder* m_pH264Dec;
    IOrvoEncoder* m_pH264Enc;
    int m_nValue;
    int m_nQuality;
    int m_nWidth;
    int m_nHeight;
    bool m_bKeyFrameSeen;
    char* m_pFrameBuffer;
    size_t m_nFrameBufferSize;
};
