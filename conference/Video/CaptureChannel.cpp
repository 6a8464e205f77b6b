/*
 * Feeds pictures and ready-made frames through one table of unit pointers and lengths. Encode or
 * SplitStream fills the table, PacketizeFrame walks it to the first empty entry and picks the
 * single-unit or fragment form, and SendPacket numbers each packet before WriteAndSendPacket
 * builds it for the sink. Init has to run first, since frames are dropped while the table is
 * missing, and pictures also need a successful InitializeEncoder. Timestamp, sequence number and
 * last NRI carry over from frame to frame.
 */
#include "CaptureChannel.h"

#include <string.h>

#include <new>

#include "RTPPacket.h"
#include "VideoPacket.h"

namespace {

const int kStartCodeSize = 4;
const int kNalTypeMask = 0x1F;
const int kNalTypeSps = 7;
const unsigned char kFuIndicatorType = 28;
const unsigned char kFuStartBit = 0x80;
const unsigned char kFuEndBit = 0x40;
const int kDefaultFps = 25;
const int kRtpClockRate = 90000;
const int kSliceModeFlag = 1;
const int kSliceModeIFramePeriod = 1;
const int kSliceModeKeyFrameInterval = 300;
const int kCameraQp = 27;

// A unit below kSingleUnitLimit bytes travels whole; larger ones as FU-A fragments of at most
// kFragmentLimit bytes: (1080 - 13) rounded down to a multiple of 4, and one less.
const int kSingleUnitLimit = (1080 - 13) / 4 * 4;
// 1067 / 4 * 4 gives 1064, so a unit of 1063 bytes still travels whole and one of 1064 is split.
const int kFragmentLimit = kSingleUnitLimit - 1;

const uint32_t kExtensionKeyFrame = 0x8000;
const uint32_t kExtensionFirstPacket = 0x80;

int EffectiveFps(int aFps) {
    return aFps > 0 ? aFps : kDefaultFps;
}

// Fragment size for n fragments of aDataSize bytes: a multiple of 4 less 2, so that with the
// two FU bytes the payload is a multiple of 4.
int FragmentSize(int aDataSize, int aCount) {
    return (aDataSize / aCount + 2) / 4 * 4 - 2;
}

bool IsStartCode(unsigned char const* aBytes) {
    return aBytes[0] == 0 && aBytes[1] == 0 && aBytes[2] == 0 && aBytes[3] == 1;
}

}  // namespace

CaptureChannel::CaptureChannel(CaptureChannelSink* aSink)
    : m_dwTimestamp(0),
      m_wSequence(0),
      m_dwLastNri(0),
      m_bFirstPacket(false),
      m_pEncoder(nullptr),
      m_ppUnits(nullptr),
      m_pUnitLengths(nullptr),
      m_pSink(aSink),
      m_wPriority(0),
      m_dwExtension(0) {}

CaptureChannel::~CaptureChannel() {
    ReleaseEncoder();
    delete[] m_ppUnits;
    delete[] m_pUnitLengths;
}

int CaptureChannel::Init() {
    delete[] m_ppUnits;
    delete[] m_pUnitLengths;
    m_ppUnits = new (std::nothrow) unsigned char*[MAX_NAL_UNITS]();
    m_pUnitLengths = new (std::nothrow) int[MAX_NAL_UNITS]();
    // Both arrays exist or neither does, so the other methods test m_ppUnits alone.
    if (!m_ppUnits || !m_pUnitLengths) {
        delete[] m_ppUnits;
        delete[] m_pUnitLengths;
        m_ppUnits = nullptr;
        m_pUnitLengths = nullptr;
        return 0;
    }
    // A repeated Init restarts the numbering and marks the next packet as the first again, but
    // keeps the encoder.
    m_dwTimestamp = INITIAL_TIMESTAMP;
    m_wSequence = INITIAL_SEQUENCE;
    m_bFirstPacket = true;
    return 1;
}

int CaptureChannel::InitializeEncoder(int aWidth, int aHeight, int aFps) {
    FillCameraParam(aWidth, aHeight, aFps);
    return MakeEncoder();
}

int CaptureChannel::InitializeEncoder(int aWidth, int aHeight, int aFps, bool aEncoded) {
    if (aEncoded) {
        return 1;
    }
    FillCameraParam(aWidth, aHeight, aFps);
    m_param.keyFrameInterval = 4 * aFps;
    m_param.referenceFrames = 1;
    m_param.qp = kCameraQp;
    return MakeEncoder();
}

int CaptureChannel::InitializeEncoder(int aWidth, int aHeight, int aFps, int aSliceFlag, int aVbrFlag) {
    FillCameraParam(aWidth, aHeight, aFps);
    m_param.sliceSize = aSliceFlag;
    m_param.vbr = aVbrFlag;
    return MakeEncoder();
}

void CaptureChannel::FillCameraParam(int aWidth, int aHeight, int aFps) {
    m_param = OrvoVideoCodecParam();
    m_param.height = aHeight;
    m_param.width = aWidth;
    m_param.fps = aFps;
    m_param.inputFormat = VIDEO_FORMAT_I420;
    // 0.15 bit per pixel: 640 x 480 at 25 fps gives 1152000. The product is taken in double so
    // that large sizes do not overflow an int on the way.
    m_param.bitRate = static_cast<int>(static_cast<double>(aFps) * aHeight * aWidth * 0.15);
}

int CaptureChannel::InitializeEncoder(tagVIDEO_PARAMETER_SETTING const& aSetting) {
    m_param = OrvoVideoCodecParam();
    m_param.width = aSetting.width;
    m_param.height = aSetting.height;
    m_param.fps = aSetting.fps;
    m_param.keyFrameInterval = aSetting.keyFrameInterval;
    m_param.referenceFrames = aSetting.referenceFrames;
    m_param.inputFormat = VIDEO_FORMAT_YV12;
    m_param.sliceSize = aSetting.sliceMode;
    m_param.qp = aSetting.qpSwitch ? aSetting.qp : 0;
    m_param.bitRate = aSetting.bitRate;
    m_param.iFramePeriod = aSetting.iFramePeriod;
    // Slice mode replaces three of the values copied above, so this has to come after them.
    if (aSetting.sliceMode == kSliceModeFlag) {
        m_param.iFramePeriod = kSliceModeIFramePeriod;
        m_param.referenceFrames = 1;
        m_param.keyFrameInterval = kSliceModeKeyFrameInterval;
    }
    m_param.idrInterval = aSetting.idrInterval;
    m_param.vbr = aSetting.vbr;
    m_param.fieldCoding = 0;
    return MakeEncoder();
}

// The old encoder goes first, so a failure leaves the channel with none: m_param already holds the
// new values, and Encode returns 0 until a later call succeeds.
int CaptureChannel::MakeEncoder() {
    ReleaseEncoder();
    if (!Wq_CreateH264Encoder(&m_pEncoder)) {
        m_pEncoder = nullptr;
        return -1;
    }
    if (m_pEncoder->Initialize(m_param, true) != 0) {
        ReleaseEncoder();
        return -1;
    }
    return 1;
}

int CaptureChannel::ReleaseEncoder() {
    Wq_DestroyH264Encoder(m_pEncoder);
    m_pEncoder = nullptr;
    return 1;
}

int CaptureChannel::Encode(bool aForceKey, unsigned char const* aPicture, unsigned char** aUnits,
                           int* aLengths, unsigned char& aType) {
    if (!m_pEncoder) {
        return 0;
    }
    if (aForceKey) {
        m_pEncoder->ForceKeyFrame();
    }
    int result = m_pEncoder->EncodeFrame(aPicture, aUnits, aLengths, aType);
    if (result != ORVO_FRAME_IDR && result != ORVO_FRAME_P) {
        return 0;
    }
    aType = static_cast<unsigned char>(result);
    return 1;
}

void CaptureChannel::OnH264EncodeFrame(unsigned char const* aPicture) {
    EncodeAndSend(false, aPicture);
}

void CaptureChannel::OnH264EncodeFrame(unsigned char const* aPicture, int aWidth, int aHeight) {
    OnH264EncodeFrame(false, aPicture, aWidth, aHeight);
}

void CaptureChannel::OnH264EncodeFrame(bool aForceKey, unsigned char const* aPicture, int aWidth,
                                       int aHeight) {
    if (aWidth != m_param.width || aHeight != m_param.height) {
        return;
    }
    EncodeAndSend(aForceKey, aPicture);
}

void CaptureChannel::EncodeAndSend(bool aForceKey, unsigned char const* aPicture) {
    if (!m_ppUnits) {
        return;
    }
    // Empty entries end the list in PacketizeFrame, so units left from the previous frame must be
    // wiped first.
    ClearUnits();
    unsigned char frameType = ORVO_FRAME_IDR;
    int encoded = Encode(aForceKey, aPicture, m_ppUnits, m_pUnitLengths, frameType);
    // The clock moves on even when no frame comes out, so a skipped picture leaves a gap in time
    // and later ones keep their place.
    AdvanceTimestamp();
    if (encoded && m_pUnitLengths[0] > 0) {
        PacketizeFrame(frameType);
    }
}

void CaptureChannel::OnH264StreamPacketAndSend(unsigned char const* aBytes, int aLength, bool aKey, int,
                                               int) {
    if (!m_ppUnits || !aBytes || aLength <= kStartCodeSize) {
        return;
    }
    ClearUnits();
    SplitStream(aBytes, aLength);
    if (m_param.fps == 0) {
        m_param.fps = kDefaultFps;
    }
    AdvanceTimestamp();
    PacketizeFrame(aKey ? ORVO_FRAME_IDR : ORVO_FRAME_P);
}

// Fills the unit table with pieces of aBytes, each starting at a 4-byte start code; the pieces
// point into aBytes, which is only read.
void CaptureChannel::SplitStream(unsigned char const* aBytes, int aLength) {
    unsigned char* bytes = const_cast<unsigned char*>(aBytes);
    m_ppUnits[0] = bytes;
    m_pUnitLengths[0] = aLength;
    // Only a frame that opens with an SPS (0x67 & 0x1F is 7) is searched for more units; any other
    // goes out as one unit with the length set above.
    if ((aBytes[kStartCodeSize] & kNalTypeMask) != kNalTypeSps) {
        return;
    }
    int count = 1;
    int start = 0;
    // The search starts past the first start code, and i + 3 < aLength keeps the four bytes read
    // by IsStartCode inside the frame. Start codes at 0, 20 and 28 in a frame of 100 bytes give
    // lengths 20, 8 and 72.
    for (int i = kStartCodeSize; i + 3 < aLength; ++i) {
        if (!IsStartCode(aBytes + i)) {
            continue;
        }
        m_pUnitLengths[count - 1] = i - start;
        if (count == MAX_NAL_UNITS) {
            return;
        }
        m_ppUnits[count] = bytes + i;
        start = i;
        ++count;
    }
    m_pUnitLengths[count - 1] = aLength - start;
}

void CaptureChannel::ClearUnits() {
    memset(m_ppUnits, 0, sizeof(*m_ppUnits) * MAX_NAL_UNITS);
    memset(m_pUnitLengths, 0, sizeof(*m_pUnitLengths) * MAX_NAL_UNITS);
}

void CaptureChannel::AdvanceTimestamp() {
    // Integer division gives 3600 ticks per frame at 25 fps and 3000 at 30.
    m_dwTimestamp += kRtpClockRate / EffectiveFps(m_param.fps);
}

uint32_t CaptureChannel::ExtensionWord(unsigned char aFrameType) const {
    // Width goes in bits 0 to 5 and height in bits 8 to 13, in units of 16 pixels: 640 x 480 gives
    // 40 and 30, so 0x1E28, or 0x9E28 for an IDR frame. Six bits hold sizes below 1024.
    uint32_t word = (static_cast<uint32_t>(m_param.width / 16) & 0x3F) |
                    ((static_cast<uint32_t>(m_param.height / 16) & 0x3F) << 8);
    return aFrameType == ORVO_FRAME_IDR ? word | kExtensionKeyFrame : word;
}

void CaptureChannel::PacketizeFrame(unsigned char aFrameType) {
    if (m_pUnitLengths[0] <= kStartCodeSize) {
        return;
    }
    uint32_t nri = (m_ppUnits[0][kStartCodeSize] >> 5) & 0x03;
    // In a run of frames with NRI 1 the first gets priority 1 and the following ones 0, because
    // m_dwLastNri stays 1; a frame with another NRI ends the run. Slice mode ignores the result.
    uint32_t multiplier = (m_dwLastNri == 1 && nri == 1) ? 0 : 1;
    m_dwLastNri = nri;
    m_wPriority = static_cast<uint16_t>(m_param.sliceSize == kSliceModeFlag
                                            ? static_cast<uint32_t>(SCALABILITY_PRIORITY_SLICE)
                                            : multiplier * nri);
    m_dwExtension = ExtensionWord(aFrameType);
    VideoPacket packet;
    for (int k = 0; k < MAX_NAL_UNITS && m_ppUnits[k] && m_pUnitLengths[k] > 0; ++k) {
        // The index test comes first so that m_pUnitLengths[k + 1] is not read past the table. The
        // final packet of the last unit carries the RTP marker, which tells the receiver that the
        // frame is complete.
        bool last = k == MAX_NAL_UNITS - 1 || m_pUnitLengths[k + 1] <= 0;
        unsigned size = m_pUnitLengths[k] > kStartCodeSize ? m_pUnitLengths[k] - kStartCodeSize : 0;
        unsigned char const* nal = m_ppUnits[k] + kStartCodeSize;
        if (size < static_cast<unsigned>(kSingleUnitLimit)) {
            SendSingleUnit(packet, nal, size, last);
        } else {
            SendFragments(packet, nal, size, last);
        }
    }
}

void CaptureChannel::SendSingleUnit(VideoPacket& aPacket, unsigned char const* aNal, unsigned aSize,
                                    bool aLast) {
    aPacket.SetPayloadPtr(aNal, aSize);
    SendPacket(aPacket, aLast);
}

void CaptureChannel::SendFragments(VideoPacket& aPacket, unsigned char const* aNal, unsigned aSize,
                                   bool aLast) {
    int dataSize = static_cast<int>(aSize) - 1;  // the unit's header byte travels in the FU bytes
    int count = (dataSize + kFragmentLimit - 1) / kFragmentLimit;
    int fragment = FragmentSize(dataSize, count);
    // Near the limit there is no room to add 4 bytes, so the count grows until the last fragment
    // has at most 1061. The smallest split unit, 1064 bytes, has dataSize 1063 and count 1; the
    // loop makes it 2, with fragments of 530 and 533, so that no packet has both the start and the
    // end bit.
    if (kFragmentLimit - fragment - 2 < 4) {
        do {
            ++count;
            fragment = FragmentSize(dataSize, count);
        } while (dataSize - fragment * (count - 1) > kFragmentLimit - 2);
    } else {
        // The extra 4 bytes make the last fragment the short one: 2999 bytes go as 1002, 1002 and
        // 995 instead of 998, 998 and 1003.
        fragment += 4;
    }
    unsigned char const header = aNal[0];
    for (int i = 0; i < count; ++i) {
        // The indicator keeps the top three bits of the unit's header and the second byte keeps
        // its type: 0x65 becomes 0x7C and 0x05, with 0x85 in the first fragment and 0x45 in the
        // last.
        unsigned char fu[2] = {static_cast<unsigned char>((header & 0xE0) | kFuIndicatorType),
                               static_cast<unsigned char>(header & kNalTypeMask)};
        if (i == 0) {
            fu[1] |= kFuStartBit;
        }
        if (i == count - 1) {
            fu[1] |= kFuEndBit;
        }
        int offset = i * fragment;
        int size = i == count - 1 ? dataSize - offset : fragment;
        aPacket.SetPayloadPtr(fu, 2u);
        aPacket.AddData(aNal + 1 + offset, static_cast<unsigned>(size));
        SendPacket(aPacket, aLast && i == count - 1);
    }
}

void CaptureChannel::SendPacket(VideoPacket& aPacket, bool aMarker) {
    aPacket.SetTimestamp(m_dwTimestamp);
    // The number is used up even if WriteAndSendPacket drops the packet, and it wraps from 65535
    // to 0.
    aPacket.SetSequenceNumber(m_wSequence++);
    aPacket.SetMarker(aMarker ? 1 : 0);
    aPacket.SetPriority(m_wPriority);
    // The flag marks one packet per Init, not one per frame.
    aPacket.SetExtension(m_bFirstPacket ? m_dwExtension | kExtensionFirstPacket : m_dwExtension);
    m_bFirstPacket = false;
    WriteAndSendPacket(&aPacket, RTP_PAYLOAD_TYPE_H264);
}

void CaptureChannel::WriteAndSendPacket(VideoPacket* aPacket, unsigned char aPayloadType) {
    if (!aPacket || !m_pSink || aPacket->GetPayloadLength() > MAX_SENT_PAYLOAD) {
        return;
    }
    unsigned payload = aPacket->GetPayloadLength();
    RTPPacket rtp(RTPHeader::RTP_FIXED_HEADER_SIZE + payload);
    RTPHeader& header = rtp.GetHeader();
    if (header.get_packet_size() == 0) {
        return;
    }
    header.set_version(RTPHeader::RTP_VERSION);
    header.set_payload_type(aPayloadType);
    header.set_sync_source(RTP_SSRC);
    header.set_timestamp(aPacket->GetTimestamp());
    header.set_sequence_number(aPacket->GetSequenceNumber());
    header.set_marker_flag(aPacket->GetMarker() != 0);
    if (payload > 0) {
        memcpy(header.get_buffer() + RTPHeader::RTP_FIXED_HEADER_SIZE, aPacket->GetPayloadPtr(), payload);
    }
    m_pSink->SendVideoRtpPacket(header.get_buffer(), static_cast<int>(header.get_packet_size()),
                                static_cast<SCALABILITY_PRIORITY>(aPacket->GetPriority()));
}
