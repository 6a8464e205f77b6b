/*
 * Holds one encoder, one decoder and one frame buffer behind a single mutex. Initialize must come
 * first: it checks the size, prepares the buffer and then creates either the encoder or the
 * decoder. EncodeToH264Tag runs raw pictures through the encoder, while DecodeFromH264Tag decodes
 * nothing: it waits for a first key frame and then copies the still encoded bytes into the frame
 * buffer. The decoder object serves there only as a sign that the viewing side was initialised.
 * Private helpers take no lock and rely on the caller holding it.
 */
#include "RtH264Codec.h"

#include <string.h>

#include <new>

#include "RtDebug.h"
#include "YuvToRgb.h"

CRtH264Codec* CRtH264Codec::GetInstance() {
    // Lives for the whole process: the sharer and viewer threads may use it until the end.
    static CRtH264Codec* s_pInstance = new CRtH264Codec();
    return s_pInstance;
}

CRtH264CodecFactory const& CRtH264Codec::DefaultFactory() {
    // The initialisers follow the field order of CRtH264CodecFactory: create and destroy for the
    // encoder, then the same for the decoder.
    static const CRtH264CodecFactory s_factory = {Wq_CreateH264Encoder, Wq_DestroyH264Encoder,
                                                  Wq_CreateH264Decoder, Wq_DestroyH264Decoder};
    return s_factory;
}

CRtH264Codec::CRtH264Codec(CRtH264CodecFactory const& aFactory)
    : m_factory(aFactory),
      m_pH264Dec(nullptr),
      m_pH264Enc(nullptr),
      m_nValue(0),
      m_nQuality(0),
      m_nWidth(0),
      m_nHeight(0),
      m_bKeyFrameSeen(false),
      m_pFrameBuffer(nullptr),
      m_nFrameBufferSize(0) {}

CRtH264Codec::~CRtH264Codec() {
    DestroyEncoder();
    DestroyDecoder();
    FreeFrameBuffer();
}

// A codec goes back through the factory that made it, not through delete. Clearing the pointer
// makes a second call harmless and lets EncodeToH264Tag see that there is no encoder.
void CRtH264Codec::DestroyEncoder() {
    if (!m_pH264Enc) return;
    m_factory.m_pDestroyEncoder(m_pH264Enc);
    m_pH264Enc = nullptr;
}

void CRtH264Codec::DestroyDecoder() {
    if (!m_pH264Dec) return;
    RT_INFO_TRACE_THIS("CRtH264Codec::DestroyH264Decoder()");
    m_factory.m_pDestroyDecoder(m_pH264Dec);
    m_pH264Dec = nullptr;
}

// Both sides and the area are limited: 8192 x 4352 is exactly MAX_PIXELS (35651584) and passes,
// while 8192 x 8192 has valid sides but too many pixels.
bool CRtH264Codec::IsValidSize(int aWidth, int aHeight) {
    return aWidth > 0 && aHeight > 0 && aWidth <= MAX_SIDE && aHeight <= MAX_SIDE &&
           static_cast<long long>(aWidth) * aHeight <= MAX_PIXELS;
}

int CRtH264Codec::Initialize(int aEncoder, int aValue, int aQuality, unsigned int aFps, int aWidth,
                             int aHeight) {
    CRtMutexGuardT<CRtMutexThread> guard(m_mutex);
    if (!IsValidSize(aWidth, aHeight)) {
        RT_WARNING_TRACE_THIS("CRtH264Codec::Initialize, invalid size width=" << aWidth
                                                                              << " height=" << aHeight);
        return RT_ERROR_INVALID_ARG;
    }
    // Must be worked out before the members below are overwritten. On the first call they are 0,
    // which no valid size equals, so the result is false.
    bool sameSize = aWidth == m_nWidth && aHeight == m_nHeight;
    m_nValue = aValue;
    m_nQuality = aQuality;
    m_nWidth = aWidth;
    m_nHeight = aHeight;
    PrepareFrameBuffer(aWidth, aHeight, sameSize);
    if (!m_pFrameBuffer) return RT_ERROR_OUT_OF_MEMORY;
    if (aEncoder) return InitializeEncoder(aQuality, aFps, aWidth, aHeight);
    return InitializeDecoder(sameSize);
}

// Keeps the buffer when the size is unchanged, otherwise replaces it. Failure shows only as a null
// m_pFrameBuffer, which Initialize tests afterwards.
void CRtH264Codec::PrepareFrameBuffer(int aWidth, int aHeight, bool aSameSize) {
    // Three bytes per pixel: up to 1920 x 1080 the buffer has 6220800 bytes, so 1280 x 720 gets
    // that too, while 2560 x 1440 gets 11059200.
    size_t size = static_cast<size_t>(DEFAULT_MAX_WIDTH) * DEFAULT_MAX_HEIGHT * 3;
    if (aWidth > DEFAULT_MAX_WIDTH || aHeight > DEFAULT_MAX_HEIGHT)
        size = static_cast<size_t>(aWidth) * aHeight * 3;
    if (!aSameSize) FreeFrameBuffer();
    // Tests the pointer and not aSameSize, because the buffer can be missing for an unchanged size
    // after an earlier failure.
    if (!m_pFrameBuffer) {
        m_pFrameBuffer = new (std::nothrow) char[size];
        m_nFrameBufferSize = m_pFrameBuffer ? size : 0;
    }
    if (m_pFrameBuffer) memset(m_pFrameBuffer, 0, m_nFrameBufferSize);
}

void CRtH264Codec::FreeFrameBuffer() {
    delete[] m_pFrameBuffer;
    m_pFrameBuffer = nullptr;
    m_nFrameBufferSize = 0;
}

int CRtH264Codec::InitializeEncoder(int aQuality, unsigned int aFps, int aWidth, int aHeight) {
    // An encoder is never reused, even for the same size, since quality and frame rate are given
    // to it only at creation.
    DestroyEncoder();
    if (!m_factory.m_pCreateEncoder(&m_pH264Enc) || !m_pH264Enc) {
        // The create call may have written the pointer and still reported failure, so it is
        // cleared before returning.
        m_pH264Enc = nullptr;
        RT_ERROR_TRACE_THIS("CRtH264Codec::Can not create H264 Encoder");
        return RT_ERROR_NULL_POINTER;
    }
    OrvoVideoCodecParam param;
    param.height = aHeight;
    param.width = aWidth;
    param.keyFrameInterval = KEY_FRAME_INTERVAL;
    param.referenceFrames = 1;
    param.fps = static_cast<int32_t>(aFps);
    param.inputFormat = VIDEO_FORMAT_I420;
    param.outputFormat = VIDEO_FORMAT_I420;
    param.qp = aQuality;
    RT_INFO_TRACE_THIS("CRtH264Codec::Initialize encoder height="
                       << param.height << " width=" << param.width << " keyFrameInterval="
                       << param.keyFrameInterval << " referenceFrames=" << param.referenceFrames
                       << " fps=" << param.fps << " inputFormat=" << param.inputFormat
                       << " outputFormat=" << param.outputFormat << " qp=" << param.qp);
    if (m_pH264Enc->Initialize(param, true) != 0) {
        // An encoder that refused its settings must not stay, or EncodeToH264Tag would take it as
        // ready.
        DestroyEncoder();
        RT_WARNING_TRACE_THIS("CRtH264Codec::init Encoder fail!");
        return RT_ERROR_NOT_INITIALIZED;
    }
    return RT_OK;
}

// Creates a decoder only when there is none. An existing one is kept, and for an unchanged size
// its output format is set again.
int CRtH264Codec::InitializeDecoder(bool aSameSize) {
    // A size change leaves the existing decoder as it is.
    if (!aSameSize && m_pH264Dec) return RT_OK;
    if (m_pH264Dec) {
        RT_WARNING_TRACE_THIS("[AS]CRtH264Codec::Initialize NULL != m_pH264Dec ");
    } else {
        RT_ERROR_TRACE_THIS("CRtH264Codec::create H264 Decoder!");
        if (!m_factory.m_pCreateDecoder(&m_pH264Dec) || !m_pH264Dec) {
            m_pH264Dec = nullptr;
            RT_ERROR_TRACE_THIS("CRtH264Codec::Can not create H264 Decoder!");
            // Size 0 goes with the missing buffer. The next Initialize allocates it anew, even for
            // the same size.
            FreeFrameBuffer();
            return RT_ERROR_NULL_POINTER;
        }
        RT_INFO_TRACE_THIS("CRtH264Codec::CreateH264Decoder()");
    }
    m_pH264Dec->SetOutDataFormat(ORVO_DEC_FORMAT_BGR0);
    return RT_OK;
}

int CRtH264Codec::EncodeToH264Tag(char** aOut, int* aLengths, int* aKeyFrame, const char* aFrame, int aLength,
                                  unsigned int) {
    CRtMutexGuardT<CRtMutexThread> guard(m_mutex);
    if (!m_pH264Enc) return RT_ERROR_NOT_IMPLEMENTED;
    RT_ASSERTE_RETURN(aOut && aLengths && aKeyFrame && aFrame, RT_ERROR_INVALID_ARG);
    // The encoder reads a whole I420 picture of the initialised size, whatever the length says.
    long long pictureBytes = static_cast<long long>(m_nWidth) * m_nHeight * 3 / 2;
    // For 1280 x 720 the picture takes 1382400 bytes; a shorter input would make the encoder read
    // past its end. A longer one is accepted and the rest ignored.
    if (aLength < pictureBytes) {
        RT_WARNING_TRACE_THIS(
            "CRtH264Codec::EncodeToH264Tag, frame too short, length=" << aLength << " need=" << pictureBytes);
        return RT_ERROR_NOT_IMPLEMENTED;
    }
    unsigned char type = 0;
    int frameType = m_pH264Enc->EncodeFrame(reinterpret_cast<const unsigned char*>(aFrame),
                                            reinterpret_cast<unsigned char**>(aOut), aLengths, type);
    if (frameType == 0) {
        RT_ERROR_TRACE_THIS("CRtH264Codec::EncodeToH264Tag, can not encode frame.");
        // Clearing the first part leads into the common failure test below. aKeyFrame is not
        // written on this path.
        aOut[0] = nullptr;
        aLengths[0] = 0;
    } else {
        *aKeyFrame = (frameType == 1 || frameType == 2) ? 1 : 0;
    }
    if (aLengths[0] == 0 || !aOut[0]) {
        RT_WARNING_TRACE_THIS("CRtH264Codec::EncodeToH264Tag failed"
                              << " *pOutLength = " << aLengths[0] << " *ppOutTag " << (void const*)aOut[0]);
        return RT_ERROR_NOT_IMPLEMENTED;
    }
    return RT_OK;
}

int CRtH264Codec::DecodeFromH264Tag(char** aOut, int& aOutLength, unsigned int*, const char* aFrame,
                                    int aLength, int aKeyFrame, int&, int&, int) {
    CRtMutexGuardT<CRtMutexThread> guard(m_mutex);
    if (!aFrame || aLength == 0) return 0;
    if (aLength < 0) {
        RT_WARNING_TRACE_THIS("CRtH264Codec::DecodeFromH264Tag, negative length=" << aLength);
        return 0;
    }
    // Later frames build on a key frame, so nothing is handed on before one arrives. Once
    // m_bKeyFrameSeen is set, frames of both kinds pass.
    if (!aKeyFrame && !m_bKeyFrameSeen) {
        RT_WARNING_TRACE_THIS("CRtH264Codec::pInData is not keyfreme in first frame.");
        return 0;
    }
    // A frame the buffer cannot hold is refused before it can count as the first key frame.
    if (m_pH264Dec && static_cast<size_t>(aLength) > m_nFrameBufferSize) {
        RT_WARNING_TRACE_THIS("CRtH264Codec::DecodeFromH264Tag, frame does not fit, length="
                              << aLength << " buffer=" << m_nFrameBufferSize);
        return 0;
    }
    m_bKeyFrameSeen = true;
    if (!m_pH264Dec) return 0;
    RT_ASSERTE_RETURN(aOut, 0);
    // The size test above keeps this copy within the buffer. It also covers a missing buffer,
    // whose size is 0 and so refuses any positive length.
    memcpy(m_pFrameBuffer, aFrame, static_cast<size_t>(aLength));
    *aOut = m_pFrameBuffer;
    aOutLength = aLength;
    return 1;
}

// Without an encoder the request is dropped, not remembered for the next one.
void CRtH264Codec::RequestIFrame() {
    CRtMutexGuardT<CRtMutexThread> guard(m_mutex);
    if (m_pH264Enc) m_pH264Enc->ForceKeyFrame();
}

// The converter takes the source first and the sizes after it, unlike this function.
void CRtH264Codec::ccvt_420p_rgb888(int aWidth, int aHeight, const unsigned char* aYuv, unsigned char* aRgb) {
    I420ToRGB24(aYuv, aWidth, aHeight, aRgb);
}
