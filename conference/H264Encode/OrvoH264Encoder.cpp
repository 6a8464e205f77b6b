/*
 * Encodes raw pictures to H.264 with x264. Initialize fills m_pParam, opens the encoder and sets
 * m_bPicture, without which EncodeFrame refuses to run. Each EncodeFrame call then goes through
 * PreparePicture, NextFrameType, x264 and CopyUnits. m_pWorkBuffer serves twice per call, first
 * for the I420 conversion of packed input and then for the output units, so the bytes handed out
 * last only until the next call. Nothing here locks, so calls on one encoder must not overlap.
 */
#include "OrvoH264Encoder.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

extern "C" {
#include <x264.h>
}

#include "RGB2YUV.h"

namespace {

const int kMaxQp = 51;
const int kNalTypeSei = 6;
const int kNalTypeNonIdrSlice = 1;
const unsigned char kStartCode[4] = {0, 0, 0, 1};

// Average bit rate in kbit/s by picture area; larger pictures get no entry.
struct RateEntry {
    long area;
    int kbps;
};
// Must stay sorted by area, because ConfigureRate takes the first entry that is large enough.
const RateEntry kRateTable[] = {{352L * 288, 384}, {640L * 480, 512}, {1280L * 720, 1024}};
const int kTopTableRate = 1024;
const int kMinWidePlanarRate = 256;
const int kWidePlanarWidth = 640;

bool HasShortStartCode(x264_nal_t const& aNal) {
    // Annex-B units start with 0 0 1 or 0 0 0 1. The longer form has 0 in the third byte and fails
    // this test.
    return aNal.i_payload >= 3 && aNal.p_payload[0] == 0 && aNal.p_payload[1] == 0 && aNal.p_payload[2] == 1;
}

// Bytes a unit takes in the output, start code widened to 4 bytes.
size_t OutputSizeOf(x264_nal_t const& aNal) {
    return static_cast<size_t>(aNal.i_payload) + (HasShortStartCode(aNal) ? 1 : 0);
}

}  // namespace

int EncInitializeLibrary() {
    return 0;
}

void EncTerminateLibrary() {}

COrvoH264Encoder::COrvoH264Encoder()
    : m_pWorkBuffer(static_cast<unsigned char*>(malloc(INITIAL_WORK_BUFFER_SIZE))),
      m_nWorkSize(m_pWorkBuffer ? INITIAL_WORK_BUFFER_SIZE : 0),
      m_pParam(nullptr),
      m_pEncoder(nullptr),
      m_bPicture(false),
      m_nInputFormat(0),
      m_nInputKind(0),
      m_bForceKey(false),
      m_nFrameCounter(0),
      m_nOpenWidth(0),
      m_nOpenHeight(0),
      m_nPts(0) {}

COrvoH264Encoder::~COrvoH264Encoder() {
    Cleanup();
}

// Nulling each pointer makes this repeatable: a failed Initialize may run it and the destructor
// runs it again. The work buffer goes too, and Initialize does not make a new one, so a later
// Initialize on this object ends in 4.
void COrvoH264Encoder::Cleanup() {
    free(m_pWorkBuffer);
    m_pWorkBuffer = nullptr;
    m_nWorkSize = 0;
    if (m_pEncoder) {
        x264_encoder_close(m_pEncoder);
        m_pEncoder = nullptr;
    }
    delete m_pParam;
    m_pParam = nullptr;
    m_bPicture = false;
}

int COrvoH264Encoder::ColourSpaceOf(int aFormat) {
    switch (aFormat) {
        case VIDEO_FORMAT_RGB24:
            return X264_CSP_RGB;
        case VIDEO_FORMAT_BGR24:
            return X264_CSP_BGR;
        case VIDEO_FORMAT_BGRA32:
            return X264_CSP_BGRA;
        case VIDEO_FORMAT_I420:
            return X264_CSP_I420;
        case VIDEO_FORMAT_YV12:
            return X264_CSP_YV12;
        default:
            return X264_CSP_NONE;
    }
}

// 0 for formats that cannot be encoded (BGRA).
int COrvoH264Encoder::InputKindOf(int aFormat) {
    switch (aFormat) {
        case VIDEO_FORMAT_I420:
        case VIDEO_FORMAT_YV12:
            return INPUT_PLANAR;
        case VIDEO_FORMAT_RGB24:
        case VIDEO_FORMAT_BGR24:
            return INPUT_PACKED24;
        default:
            return 0;
    }
}

int COrvoH264Encoder::Initialize(OrvoVideoCodecParam& aParam, bool) {
    // An unsupported format tears down a running encoder, while the size and qp checks below leave
    // it working as before.
    if (ColourSpaceOf(aParam.inputFormat) == X264_CSP_NONE) {
        Cleanup();
        return 1;
    }
    if (aParam.width < 1 || aParam.height < 1) {
        return 5;
    }
    if (aParam.qp < 0 || aParam.qp > kMaxQp) {
        return 1;
    }
    if (!m_pParam) {
        m_pParam = new (std::nothrow) x264_param_t;
        if (!m_pParam) {
            return 4;
        }
        // Defaults are loaded only when the record is new. A repeated Initialize starts from the
        // record the previous one left and overwrites the fields set below.
        x264_param_default(m_pParam);
    }
    ConfigureParam(aParam);
    m_nInputFormat = aParam.inputFormat;
    // Must precede ConfigureRate, which picks the rate by input kind.
    m_nInputKind = InputKindOf(aParam.inputFormat);
    aParam.bitRate = FIXED_PARAM_BIT_RATE;
    ConfigureRate(aParam.width, aParam.height);
    if (aParam.sliceSize != 0) {
        m_pParam->i_slice_max_size = MAX_SLICE_SIZE;
    }
    // Closed before reopening, since the pointer is overwritten next and the old encoder would
    // leak.
    if (m_pEncoder) {
        x264_encoder_close(m_pEncoder);
    }
    m_pEncoder = x264_encoder_open(m_pParam);
    if (!m_pEncoder) {
        Cleanup();
        return 1;
    }
    // Reads back the values x264 really uses, which may differ from those asked for. The open size
    // is remembered because SetFrameSize can change m_pParam later, and EncodeFrame compares the
    // two.
    x264_encoder_parameters(m_pEncoder, m_pParam);
    m_nOpenWidth = m_pParam->i_width;
    m_nOpenHeight = m_pParam->i_height;
    // Packed 32-bit pixels have no converter: such an encoder gets no picture.
    if (m_nInputKind == 0 || !m_pWorkBuffer) {
        Cleanup();
        return 4;
    }
    m_bPicture = true;
    // Makes the first picture of the new encoder an IDR. m_nPts is not reset and goes on counting.
    m_nFrameCounter = 0;
    return 0;
}

void COrvoH264Encoder::ConfigureParam(OrvoVideoCodecParam const& aParam) {
    x264_param_t& p = *m_pParam;
    // One thread, no lookahead and, below, no B-frames: x264 holds no picture back, so the units
    // an encode call returns belong to the picture just passed in.
    p.i_threads = 1;
    p.b_sliced_threads = 0;
    p.i_sync_lookahead = 0;
    p.i_width = aParam.width;
    p.i_height = aParam.height;
    p.i_frame_reference = 1;
    // Matches the counter in NextFrameType. With scene-cut detection off as well, x264 adds no key
    // frames of its own between those asked for.
    p.i_keyint_max = IDR_PERIOD;
    p.i_scenecut_threshold = 0;
    p.i_bframe = 0;
    p.i_bframe_adaptive = 0;
    p.b_deblocking_filter = 1;
    p.b_cabac = 0;
    p.i_log_level = X264_LOG_NONE;
    p.analyse.inter = X264_ANALYSE_I4x4 | X264_ANALYSE_I8x8;
    p.analyse.b_transform_8x8 = 0;
    p.analyse.i_weighted_pred = X264_WEIGHTP_NONE;
    p.analyse.b_weighted_bipred = 0;
    p.analyse.i_me_method = X264_ME_DIA;
    p.analyse.i_subpel_refine = 1;
    p.analyse.b_mixed_references = 0;
    p.analyse.i_trellis = 0;
    p.rc.i_aq_mode = X264_AQ_NONE;
    p.rc.b_mb_tree = 0;
    p.rc.i_lookahead = 0;
    // The quantiser stays between 25 and 34, so very simple or very busy content can miss the
    // target bit rate.
    p.rc.i_qp_min = 25;
    p.rc.i_qp_max = 34;
    p.rc.i_qp_step = 2;
    // Rate control goes by the frame rate instead of timestamps, which is why EncodeFrame can
    // simply count pts up by one.
    p.b_vfr_input = 0;
    p.i_fps_num = aParam.fps;
    p.i_fps_den = 1;
}

void COrvoH264Encoder::ConfigureRate(int aWidth, int aHeight) {
    x264_param_t& p = *m_pParam;
    long area = static_cast<long>(aWidth) * aHeight;
    p.rc.i_rc_method = X264_RC_ABR;
    bool inTable = false;
    for (RateEntry const& entry : kRateTable) {
        // The bound is inclusive: 640 x 480 has area 307200 and gets 512, one more column moves it
        // to 1024.
        if (area <= entry.area) {
            p.rc.i_bitrate = entry.kbps;
            inTable = true;
            break;
        }
    }
    // x264 refuses to open at rate 0, which a large packed picture would otherwise keep.
    if (!inTable && m_nInputKind == INPUT_PACKED24) {
        p.rc.i_bitrate = kTopTableRate;
    }
    // Applies to large planar pictures above all: 1920 x 1080 matches no entry, so with x264's
    // default rate of 0 it is raised to 256 here.
    if (m_nInputKind == INPUT_PLANAR && aWidth >= kWidePlanarWidth && p.rc.i_bitrate < kMinWidePlanarRate) {
        p.rc.i_bitrate = kMinWidePlanarRate;
    }
    // Derived last, once the rate is final. 512 gives a peak of 614 kbit/s and a buffer of 307
    // kbit, half a second at the peak.
    p.rc.i_vbv_max_bitrate = static_cast<int>(p.rc.i_bitrate * 1.2);
    p.rc.i_vbv_buffer_size = static_cast<int>(p.rc.i_vbv_max_bitrate * 0.5);
    p.rc.f_vbv_buffer_init = 0.9f;
    p.rc.f_rate_tolerance = 1.0f;
}

// Old contents are not carried over, and pointers handed out earlier become invalid when the
// buffer is replaced. Growing by at least half avoids a new allocation for each slightly larger
// frame: 1000 bytes asked to hold 1100 become 1500. On failure the old buffer stays in place.
bool COrvoH264Encoder::EnsureWorkBuffer(size_t aSize) {
    if (aSize <= m_nWorkSize) {
        return true;
    }
    size_t newSize = std::max(aSize, m_nWorkSize + m_nWorkSize / 2);
    unsigned char* buffer = static_cast<unsigned char*>(malloc(newSize));
    if (!buffer) {
        return false;
    }
    free(m_pWorkBuffer);
    m_pWorkBuffer = buffer;
    m_nWorkSize = newSize;
    return true;
}

// Points the planes of aIn at the caller's I420/YV12 picture, or at its I420 conversion in the
// work buffer; the caller's bytes are only read.
bool COrvoH264Encoder::PreparePicture(const unsigned char* aPicture, x264_picture_t& aIn) {
    // EncodeFrame has already checked that this is the size the encoder was opened with. The
    // caller's picture must hold that many pixels, as no length is passed in.
    int width = m_pParam->i_width;
    int height = m_pParam->i_height;
    size_t area = static_cast<size_t>(width) * height;
    unsigned char const* base = aPicture;
    if (m_nInputKind == INPUT_PACKED24) {
        if (!EnsureWorkBuffer(area * 3 / 2)) {
            return false;
        }
        RGB2YUV(aPicture, m_pWorkBuffer, width, height);
        base = m_pWorkBuffer;
    }
    // For 640 x 480 the chroma planes start at bytes 307200 and 384000. YV12 stores Cr first while
    // x264 expects Cb in plane 1, hence the swap; converted packed input is already in I420 order.
    unsigned char const* first = base + area;
    unsigned char const* second = base + area * 5 / 4;
    bool swapped = m_nInputKind == INPUT_PLANAR && m_nInputFormat == VIDEO_FORMAT_YV12;
    // Resets the whole structure, so it has to come before the fields are set.
    x264_picture_init(&aIn);
    aIn.img.i_csp = X264_CSP_I420;
    aIn.img.i_plane = 3;
    aIn.img.i_stride[0] = width;
    aIn.img.i_stride[1] = width / 2;
    aIn.img.i_stride[2] = width / 2;
    // x264 only reads the planes.
    aIn.img.plane[0] = const_cast<unsigned char*>(base);
    aIn.img.plane[1] = const_cast<unsigned char*>(swapped ? second : first);
    aIn.img.plane[2] = const_cast<unsigned char*>(swapped ? first : second);
    return true;
}

// A forced key frame is used up by one picture and leaves the counter alone, so the periodic IDR
// still comes at its usual place. The counter is 1 after an IDR of the period and reaches
// IDR_PERIOD after that many pictures, which makes the next one an IDR.
int COrvoH264Encoder::NextFrameType() {
    int type = X264_TYPE_P;
    if (m_bForceKey) {
        type = X264_TYPE_IDR;
        m_bForceKey = false;
    }
    if (m_nFrameCounter == 0 || m_nFrameCounter == IDR_PERIOD) {
        type = X264_TYPE_IDR;
        m_nFrameCounter = 0;
    }
    ++m_nFrameCounter;
    return type;
}

int COrvoH264Encoder::EncodeFrame(const unsigned char* aPicture, unsigned char** aOut, int* aLength,
                                  unsigned char& aType) {
    if (!aPicture || !aOut || !aLength || !m_bPicture || !m_pParam || !m_pWorkBuffer || !m_pEncoder) {
        return ORVO_FRAME_FAILED;
    }
    // x264 reads planes by the size it was opened with, so a picture of another size would be read
    // wrongly or past its end. After SetFrameSize changes the size, encoding fails until
    // Initialize reopens or the old size is set again.
    if (m_pParam->i_width != m_nOpenWidth || m_pParam->i_height != m_nOpenHeight) {
        return ORVO_FRAME_FAILED;
    }
    x264_picture_t in;
    if (!PreparePicture(aPicture, in)) {
        return ORVO_FRAME_FAILED;
    }
    in.i_type = NextFrameType();
    in.i_pts = m_nPts++;
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_encode(m_pEncoder, &nals, &count, &in, &out) < 0) {
        return ORVO_FRAME_FAILED;
    }
    // x264 has taken its own copy of the picture by now, so CopyUnits may overwrite or replace the
    // work buffer that held the conversion.
    return CopyUnits(nals, count, aOut, aLength, aType);
}

int COrvoH264Encoder::CopyUnits(x264_nal_t const* aNals, int aCount, unsigned char** aOut, int* aLength,
                                unsigned char& aType) {
    // The total is reserved before copying: growing halfway would lose the units already written
    // and leave aOut entries pointing at freed memory. SEI units are left out of both passes.
    size_t needed = 0;
    for (int i = 0; i < aCount; ++i) {
        if (aNals[i].i_type != kNalTypeSei) {
            needed += OutputSizeOf(aNals[i]);
        }
    }
    if (!EnsureWorkBuffer(needed)) {
        return ORVO_FRAME_FAILED;
    }
    bool planar = m_nInputKind == INPUT_PLANAR;
    size_t offset = 0;
    int entries = 0;
    int lastType = -1;
    for (int i = 0; i < aCount; ++i) {
        x264_nal_t const& nal = aNals[i];
        if (nal.i_type == kNalTypeSei || (planar && entries == ORVO_ENC_MAX_NAL_UNITS)) {
            continue;
        }
        size_t unitStart = offset;
        // A payload 0 0 1 followed by data becomes 0 0 0 1 followed by the same data, so receivers
        // can skip a fixed 4 bytes.
        if (HasShortStartCode(nal)) {
            m_pWorkBuffer[offset++] = kStartCode[0];
        }
        memcpy(m_pWorkBuffer + offset, nal.p_payload, nal.i_payload);
        offset += nal.i_payload;
        lastType = nal.i_type;
        if (planar) {
            aOut[entries] = m_pWorkBuffer + unitStart;
            aLength[entries] = static_cast<int>(offset - unitStart);
            ++entries;
        }
    }
    // Nothing but SEI, or no unit at all: aOut and aLength are not written, and the result is the
    // aType the caller passed in.
    if (lastType < 0) {
        return aType;
    }
    if (!planar) {
        aOut[0] = m_pWorkBuffer;
        aLength[0] = static_cast<int>(offset);
    }
    // Parameter sets come before the slices, so the last unit tells the frame type: SPS, PPS, IDR
    // slice reports IDR, while a final unit of type 1 reports P.
    aType = lastType == kNalTypeNonIdrSlice ? ORVO_FRAME_P : ORVO_FRAME_IDR;
    return aType;
}

// Only sets a flag, which NextFrameType takes at the next picture; several calls before that still
// give one key frame.
bool COrvoH264Encoder::ForceKeyFrame() {
    if (m_pParam) {
        m_bForceKey = true;
    }
    return IsInitialized();
}

void COrvoH264Encoder::SetFps(int aFps) {
    if (m_pParam) {
        m_pParam->i_fps_num = aFps;
    }
}

int COrvoH264Encoder::GetFps() {
    return m_pParam ? m_pParam->i_fps_num : 0;
}

int COrvoH264Encoder::GetBitRate() {
    // The rate in kbit/s chosen by ConfigureRate, not the fixed value Initialize writes to
    // aParam.bitRate.
    return m_pParam ? m_pParam->rc.i_bitrate : 0;
}

// Returns 1 for success and 0 for failure, the reverse of Initialize. Only the record changes; the
// open encoder keeps its size.
int COrvoH264Encoder::SetFrameSize(int aWidth, int aHeight) {
    if (aWidth < 1 || aHeight < 1 || !m_pParam) {
        return 0;
    }
    // Planes point at the caller's picture, so a new size needs no new picture buffer.
    m_pParam->i_width = aWidth;
    m_pParam->i_height = aHeight;
    return 1;
}

// Every format is encoded through an I420 picture, so a change needs no new picture.
int COrvoH264Encoder::SetInDataFormat(int aFormat) {
    if (!IsInitialized() || !m_bPicture || ColourSpaceOf(aFormat) == X264_CSP_NONE) {
        return 0;
    }
    if (InputKindOf(aFormat) == 0) {
        // BGRA stops encoding altogether: EncodeFrame and further calls here fail until an
        // Initialize succeeds. An unknown format is refused above and changes nothing.
        m_bPicture = false;
        return 0;
    }
    // The bit rate is not chosen again, so it stays the one picked for the format given to
    // Initialize.
    m_nInputFormat = aFormat;
    m_nInputKind = InputKindOf(aFormat);
    return 1;
}

extern "C" {

BOOL Wq_CreateH264Encoder(IOrvoEncoder** aOut) {
    if (!aOut) {
        return FALSE;
    }
    *aOut = new (std::nothrow) COrvoH264Encoder();
    return *aOut ? TRUE : FALSE;
}

void Wq_DestroyH264Encoder(IOrvoEncoder* aEncoder) {
    // The cast reaches the concrete destructor, which the interface keeps protected, and so closes
    // the codec and frees the buffers.
    delete static_cast<COrvoH264Encoder*>(aEncoder);
}
}
