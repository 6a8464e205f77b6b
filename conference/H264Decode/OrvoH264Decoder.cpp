/*
 * Decodes H.264 with libavcodec and hands back packed I420 or BGR0 pictures. DecodeFrame settles
 * the format, DecodeAccessUnit leaves the picture in m_pFrame, and CopyI420 or ConvertBgr0 writes
 * it to m_pOutput, which the decoder owns and only lends out. The codec context carries reference
 * pictures between calls, so the access units of one stream go to one decoder, in order. Nothing
 * here locks an instance.
 */
#include "OrvoH264Decoder.h"

#include <string.h>

#include <mutex>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "YuvToRgb.h"

namespace {

// The 32-bit output is sized once for the largest picture it serves.
const int kMaxBgr0Width = 1920;
const int kMaxBgr0Height = 1088;
// 1920 * 1088 * 4 + 16 = 8355856 bytes, reserved whatever the actual picture size.
const size_t kBgr0BufferSize = static_cast<size_t>(kMaxBgr0Width) * kMaxBgr0Height * 4 + 16;

// Decoders are made on the decoder threads of several channels at once: the process-wide log
// level is set only by the first.
void SilenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

bool IsPlanar420(int aFormat) {
    return aFormat == AV_PIX_FMT_YUV420P || aFormat == AV_PIX_FMT_YUVJ420P;
}

// aOut is a reference and moves past each row, so successive calls lay planes end to end. The
// source stride can exceed the row's bytes because libavcodec pads rows; that padding is dropped
// here.
void CopyPlane(unsigned char*& aOut, const uint8_t* aPlane, int aStride, int aRowBytes, int aRows) {
    for (int row = 0; row < aRows; ++row) {
        memcpy(aOut, aPlane + static_cast<ptrdiff_t>(row) * aStride, aRowBytes);
        aOut += aRowBytes;
    }
}

}  // namespace

COrvoH264Decoder::COrvoH264Decoder()
    : m_pCodec(nullptr),
      m_pContext(nullptr),
      m_pFrame(nullptr),
      m_pPacket(nullptr),
      m_pOutput(nullptr),
      m_nOutputSize(0),
      m_nOutFormat(ORVO_DEC_FORMAT_I420),
      m_nWidth(0),
      m_nHeight(0) {
    SilenceLibraryLog();
    m_pFrame = av_frame_alloc();
    m_pCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
    m_pContext = avcodec_alloc_context3(m_pCodec);
    m_pPacket = av_packet_alloc();
    // One thread avoids the picture delay of frame threading. If opening fails,
    // avcodec_free_context also nulls m_pContext, and DecodeAccessUnit then returns false on each
    // call.
    if (m_pCodec && m_pContext) {
        m_pContext->thread_count = 1;
        if (avcodec_open2(m_pContext, m_pCodec, nullptr) < 0) avcodec_free_context(&m_pContext);
    }
    colorspace_init();
}

COrvoH264Decoder::~COrvoH264Decoder() {
    avcodec_free_context(&m_pContext);
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
    av_free(m_pOutput);
}

void COrvoH264Decoder::SetOutDataFormat(int aFormat) {
    // 0 and 25 both become I420, while 2 to 23 are stored as they are and make DecodeFrame return
    // true with a zero length.
    m_nOutFormat = (aFormat < ORVO_DEC_FORMAT_BGR0 || aFormat > ORVO_DEC_FORMAT_I420) ? ORVO_DEC_FORMAT_I420 : aFormat;
}

bool COrvoH264Decoder::IsKeyFrame(unsigned char*, int) {
    return true;
}

bool COrvoH264Decoder::DecodeFrame(const unsigned char* aData, int& aLength, unsigned char** aOut, int& aOutputLength,
                                   int& aWidth, int& aHeight, unsigned long&) {
    if (!aData || aLength < 1) return false;
    aOutputLength = 0;
    // True with aOutputLength 0 means no picture was written, so a caller must look at the length
    // too. The codec does not see this access unit.
    if (m_nOutFormat != ORVO_DEC_FORMAT_I420 && m_nOutFormat != ORVO_DEC_FORMAT_BGR0) return true;
    if (!aOut || !DecodeAccessUnit(aData, aLength)) return false;
    int length = m_nOutFormat == ORVO_DEC_FORMAT_I420 ? CopyI420() : ConvertBgr0();
    // On failure aOut, aWidth and aHeight keep what the caller had; only aOutputLength has been
    // zeroed.
    if (length < 0) return false;
    *aOut = m_pOutput;
    aWidth = m_pFrame->width;
    aHeight = m_pFrame->height;
    aOutputLength = length;
    return true;
}

bool COrvoH264Decoder::DecodeAccessUnit(const unsigned char* aData, int aLength) {
    if (!m_pContext || !m_pFrame || !m_pPacket) return false;
    try {
        m_input.resize(static_cast<size_t>(aLength) + AV_INPUT_BUFFER_PADDING_SIZE);
    } catch (std::bad_alloc const&) {
        return false;
    }
    memcpy(m_input.data(), aData, aLength);
    // The vector is reused, so without zeroing, bytes of an earlier, longer unit could be parsed
    // as a tail of this one.
    memset(m_input.data() + aLength, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_pPacket->data = m_input.data();
    m_pPacket->size = aLength;
    int sent = avcodec_send_packet(m_pContext, m_pPacket);
    // The packet only borrows m_input; a later resize may move those bytes, so the pointer is not
    // kept.
    m_pPacket->data = nullptr;
    m_pPacket->size = 0;
    // A unit holding only parameter sets is accepted but has no picture to receive, which also
    // ends in false.
    if (sent < 0 || avcodec_receive_frame(m_pContext, m_pFrame) < 0) return false;
    // Only 8-bit 4:2:0 has the planes the copies and converters read; other streams give no picture.
    return IsPlanar420(m_pFrame->format) && m_pFrame->width > 0 && m_pFrame->height > 0;
}

// The old buffer goes only once a new one is there, so a failure leaves the last picture readable.
bool COrvoH264Decoder::ReserveOutput(size_t aSize, bool aReplace) {
    if (!aReplace && m_pOutput && m_nOutputSize >= aSize) return true;
    unsigned char* buffer = static_cast<unsigned char*>(av_malloc(aSize));
    if (!buffer) return false;
    av_free(m_pOutput);
    m_pOutput = buffer;
    m_nOutputSize = aSize;
    return true;
}

int COrvoH264Decoder::CopyI420() {
    int width = m_pFrame->width;
    int height = m_pFrame->height;
    size_t area = static_cast<size_t>(width) * height;
    bool resized = width != m_nWidth || height != m_nHeight;
    // m_nWidth and m_nHeight start at 0, so the first picture allocates. 640 x 480 reserves 921616
    // bytes and fills 460800: 307200 for Y and 76800 for each chroma plane.
    if (!ReserveOutput(area * 3 + 16, resized)) return -1;
    unsigned char* out = m_pOutput;
    CopyPlane(out, m_pFrame->data[0], m_pFrame->linesize[0], width, height);
    CopyPlane(out, m_pFrame->data[1], m_pFrame->linesize[1], width / 2, height / 2);
    CopyPlane(out, m_pFrame->data[2], m_pFrame->linesize[2], width / 2, height / 2);
    m_nWidth = width;
    m_nHeight = height;
    return static_cast<int>(area * 3 / 2);
}

int COrvoH264Decoder::ConvertBgr0() {
    int width = m_pFrame->width;
    int height = m_pFrame->height;
    // The limit is on area, not on each side: 1088 x 1920 passes, 2560 x 1440 is refused.
    if (static_cast<size_t>(width) * height > static_cast<size_t>(kMaxBgr0Width) * kMaxBgr0Height) return -1;
    if (!ReserveOutput(kBgr0BufferSize, false)) return -1;
    yuv420_2_rgb8888(m_pOutput, m_pFrame->data[0], m_pFrame->data[1], m_pFrame->data[2], width, height,
                     m_pFrame->linesize[0], m_pFrame->linesize[1], width * 4);
    return width * 4 * height;
}

BOOL Wq_CreateH264Decoder(IOrvoDecoder** aOut) {
    if (!aOut) return FALSE;
    *aOut = new (std::nothrow) COrvoH264Decoder();
    return *aOut ? TRUE : FALSE;
}

void Wq_DestroyH264Decoder(IOrvoDecoder* aDecoder) {
    // The interface's destructor is protected and not virtual, so the delete must go through the
    // concrete class. Only pointers from Wq_CreateH264Decoder fit this cast.
    delete static_cast<COrvoH264Decoder*>(aDecoder);
}
