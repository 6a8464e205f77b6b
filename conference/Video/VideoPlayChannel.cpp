/*
 * Gathers packets with the same RTP timestamp in a ring until one with another timestamp arrives.
 * That packet closes the frame without being stored, which is why the caller has to pass it again.
 * DecodeH264 and PacketToOneFrameBitstream share this path: AddPacket, then BuildBitstream over
 * the frame list, then StartFrame to empty the ring. Units are joined in order of arrival, with no
 * sorting by sequence number. Init has to succeed before packets are fed in.
 */
#include "VideoPlayChannel.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "H264SpsReader.h"
#include "VideoPacket.h"
#include "WqSimpleRtpHeader.h"

namespace {

const unsigned char kStartCode[4] = {0, 0, 0, 1};
const unsigned kStartCodeSize = sizeof(kStartCode);
const unsigned kNalTypeSps = 7;
const unsigned kNalTypeLastSingle = 23;
const unsigned kNalTypeFuA = 28;
const unsigned kFuHeaderSize = 2;  // FU indicator and FU header
const unsigned char kFuStart = 0x80;
const unsigned char kFuEnd = 0x40;
// H.264 codes whole macroblocks of 16 rows, and 1080 is not a multiple of 16, so such a picture is
// coded as 68 * 16 = 1088 rows.
const int kCodedHeight1080 = 1088;
const int kRtpClockPerMs = 90;

unsigned NalType(VideoPacket const& aPacket) {
    // The low five bits hold the type: 0x67 gives 7, an SPS. An empty packet gives 0, which
    // IsFrameUnit rejects.
    return aPacket.GetPayloadLength() > 0 ? (aPacket.GetPayloadPtr()[0] & 0x1F) : 0;
}

bool IsFrameUnit(unsigned aType) {
    // Aggregation packets (24 to 27) and FU-B (29) are refused, as the rebuild handles only single
    // units and FU-A.
    return (aType >= 1 && aType <= kNalTypeLastSingle) || aType == kNalTypeFuA;
}

}  // namespace

VideoPlayChannel::VideoPlayChannel()
    : m_pDecoder(nullptr),
      m_pRing(nullptr),
      m_ppFrameList(nullptr),
      m_nPacketCount(0),
      m_nListCount(0),
      m_bOverflow(false),
      m_bFrameTimestampSet(false),
      m_dwFrameTimestamp(0),
      m_wLastCopiedSequence(0),
      m_bFragmentOpen(false),
      m_nByteEstimate(0),
      m_pBitstream(nullptr),
      m_nBitstreamCapacity(0),
      m_nBitstreamLength(0),
      m_nSpsWidth(0),
      m_nSpsHeight(0),
      m_pixmap{0, 0, nullptr, 0},
      m_nDecodedLength(0),
      m_nDecodedWidth(0),
      m_nDecodedHeight(0) {}

VideoPlayChannel::~VideoPlayChannel() {
    ReleaseDecoder();
}

int VideoPlayChannel::Init() {
    if (!InitDecoder()) return 0;
    // Buffers that already exist are kept, so Init can be called again after a partial failure.
    if (!m_pRing) m_pRing = new (std::nothrow) VideoPacket[RING_SIZE];
    if (!m_ppFrameList) m_ppFrameList = new (std::nothrow) VideoPacket*[RING_SIZE];
    if (!m_pBitstream) {
        m_pBitstream = static_cast<unsigned char*>(malloc(INITIAL_BITSTREAM_SIZE));
        m_nBitstreamCapacity = m_pBitstream ? INITIAL_BITSTREAM_SIZE : 0;
    }
    return (m_pRing && m_ppFrameList && m_pBitstream) ? 1 : 0;
}

// With a decoder already present this acts as a reset: the decoder is kept, while the collected
// packets, the picture and the SPS size are forgotten.
int VideoPlayChannel::InitDecoder() {
    if (!m_pDecoder && (!Wq_CreateH264Decoder(&m_pDecoder) || !m_pDecoder)) {
        m_pDecoder = nullptr;
        return 0;
    }
    m_pDecoder->SetOutDataFormat(ORVO_DEC_FORMAT_I420);
    m_bFrameTimestampSet = false;
    StartFrame(0);
    m_pixmap = tagWqPixmap{0, 0, nullptr, 0};
    m_nDecodedLength = m_nDecodedWidth = m_nDecodedHeight = 0;
    m_nSpsWidth = m_nSpsHeight = 0;
    return 1;
}

void VideoPlayChannel::ReleaseDecoder() {
    Wq_DestroyH264Decoder(m_pDecoder);
    m_pDecoder = nullptr;
    delete[] m_pRing;
    // A null ring makes both packet methods return 0 until Init has run again.
    m_pRing = nullptr;
    delete[] m_ppFrameList;
    m_ppFrameList = nullptr;
    free(m_pBitstream);
    m_pBitstream = nullptr;
    m_nBitstreamCapacity = 0;
    // The picture lies in the decoder's buffer, so the pointer must not outlive the decoder.
    m_pixmap = tagWqPixmap{0, 0, nullptr, 0};
    m_nDecodedLength = m_nDecodedWidth = m_nDecodedHeight = 0;
}

bool VideoPlayChannel::HasPicture(int aWidth, int aHeight) const {
    // Compares the decoded size and not the pixmap's, because DecodeH264 overwrites the latter
    // with the SPS size when a frame yields no bytes.
    return m_pixmap.data && m_nDecodedLength > 0 && m_nDecodedWidth == aWidth && m_nDecodedHeight == aHeight;
}

int VideoPlayChannel::PacketToOneFrameBitstream(const unsigned char* aPacket, int aLength, unsigned char** aOut,
                                                int* aOutLength, int& aWidth, int& aHeight) {
    WqSimpleRtpHeader header(aPacket, aLength > 0 ? static_cast<unsigned>(aLength) : 0);
    if (!m_pRing || !header.HeaderFits() || !AddPacket(header)) return 0;
    int length = BuildBitstream(STREAM_SIZE_LIMIT);
    // The buffer stays owned by this object, and the next frame overwrites or reallocates it, so
    // the caller has to use it before then.
    if (aOut) *aOut = m_pBitstream;
    if (aOutLength) *aOutLength = length > 0 ? length : 0;
    aWidth = m_nSpsWidth;
    aHeight = m_nSpsHeight;
    StartFrame(header.get_timestamp());
    return 1;
}

int VideoPlayChannel::DecodeH264(const unsigned char* aPacket, int aLength) {
    WqSimpleRtpHeader header(aPacket, aLength > 0 ? static_cast<unsigned>(aLength) : 0);
    if (!m_pRing || !header.HeaderFits() || !AddPacket(header)) return 0;
    int length = BuildBitstream(DECODE_SIZE_LIMIT);
    if (length >= 0) {
        // The unsigned difference stays right when the timestamp wraps; 3000 ticks of the 90 kHz
        // clock give 33 ms.
        int duration = static_cast<int>((header.get_timestamp() - m_dwFrameTimestamp) / kRtpClockPerMs);
        Decode(m_pBitstream, length, duration, m_pixmap, m_dwFrameTimestamp, m_nDecodedLength);
        if (length == 0) {
            m_pixmap.width = m_nSpsWidth;
            m_pixmap.height = m_nSpsHeight;
        }
    }
    StartFrame(header.get_timestamp());
    return 1;
}

int VideoPlayChannel::Decode(const unsigned char* aBytes, int aLength, int, tagWqPixmap& aPixmap,
                             uint32_t aTimestamp, int& aDecodedLength) {
    if (!m_pDecoder) return 0;
    unsigned long timestamp = aTimestamp;
    int outLength = 0;
    if (m_pDecoder->DecodeFrame(aBytes, aLength, &aPixmap.data, outLength, aPixmap.width, aPixmap.height,
                                timestamp) &&
        outLength > 0) {
        // Lengths and decoded size change only with a new picture, so they still describe the last
        // good one after a failure.
        aPixmap.length = outLength;
        aDecodedLength = outLength;
        m_nDecodedWidth = aPixmap.width;
        m_nDecodedHeight = aPixmap.height;
    }
    return 0;
}

bool VideoPlayChannel::AddPacket(WqSimpleRtpHeader const& aHeader) {
    uint32_t timestamp = aHeader.get_timestamp();
    if (m_nPacketCount == 0 || !m_bFrameTimestampSet) {
        m_dwFrameTimestamp = timestamp;
        m_bFrameTimestampSet = true;
    } else if (timestamp != m_dwFrameTimestamp) {
        // Tested before the ring limit, so that even an overfull frame is closed by the next
        // timestamp.
        return true;
    }
    if (m_nPacketCount == RING_SIZE) {
        // Packet 501 is dropped, and the flag makes BuildBitstream discard the whole frame.
        m_bOverflow = true;
        return false;
    }
    VideoPacket& slot = m_pRing[m_nPacketCount++];
    // The cast selects the receiving overload, which empties the slot when the payload exceeds
    // 1500 bytes; its type is then 0 and it stays out of the frame list.
    slot.SetPayloadPtr(aHeader.get_payload_ptr(), static_cast<unsigned long>(aHeader.get_payload_size()));
    slot.SetMarker(aHeader.get_marker_flag());
    slot.SetSequenceNumber(aHeader.get_sequence_number());
    slot.SetTimestamp(timestamp);
    if (IsFrameUnit(NalType(slot))) m_ppFrameList[m_nListCount++] = &slot;
    // An upper bound that Append relies on, as it checks no capacity itself. A 1400-byte start
    // fragment writes 4 + 1 + 1398 = 1403 bytes against 1404 counted.
    m_nByteEstimate += slot.GetPayloadLength() + kStartCodeSize;
    return false;
}

int VideoPlayChannel::BuildBitstream(int aSizeLimit) {
    m_nBitstreamLength = 0;
    m_bFragmentOpen = false;
    if (m_bOverflow || !ReserveBitstream()) return -1;
    for (int i = 0; i < m_nListCount; ++i) {
        VideoPacket const& packet = *m_ppFrameList[i];
        unsigned type = NalType(packet);
        if (type == kNalTypeSps) {
            ReadSpsSize(packet);
            // Both sides must reach the limit: 1920x1080 passes, while 1920x1920 is refused at
            // 1920 but not at 1921.
            if (m_nSpsWidth >= aSizeLimit && m_nSpsHeight >= aSizeLimit) return -1;
        }
        if (type == kNalTypeFuA) {
            AppendFragment(packet);
        } else {
            AppendUnit(packet);
        }
    }
    return static_cast<int>(m_nBitstreamLength);
}

bool VideoPlayChannel::ReserveBitstream() {
    if (m_nByteEstimate <= m_nBitstreamCapacity) return true;
    // Grows by half or to the estimate, whichever is larger: 8192 becomes 12288, or 20000 if that
    // much is needed.
    size_t capacity = std::max(m_nBitstreamCapacity + m_nBitstreamCapacity / 2, m_nByteEstimate);
    unsigned char* grown = static_cast<unsigned char*>(realloc(m_pBitstream, capacity));
    // After a failed realloc the old buffer is still valid and still owned, so only this frame is
    // lost.
    if (!grown) return false;
    m_pBitstream = grown;
    m_nBitstreamCapacity = capacity;
    return true;
}

void VideoPlayChannel::AppendUnit(VideoPacket const& aPacket) {
    Append(kStartCode, kStartCodeSize);
    Append(aPacket.GetPayloadPtr(), aPacket.GetPayloadLength());
    m_wLastCopiedSequence = aPacket.GetSequenceNumber();
    // A whole unit in between ends a pending FU-A unit, so its later fragments are skipped.
    m_bFragmentOpen = false;
}

// A start fragment opens a unit; a later one joins it only when it follows the last fragment
// copied, so a lost fragment cuts the unit short and never glues the rest onto another unit.
void VideoPlayChannel::AppendFragment(VideoPacket const& aPacket) {
    if (aPacket.GetPayloadLength() < kFuHeaderSize) return;
    const unsigned char* payload = aPacket.GetPayloadPtr();
    unsigned char fuHeader = payload[1];
    uint16_t sequence = aPacket.GetSequenceNumber();
    if (fuHeader & kFuStart) {
        // Restores the header that fragmentation split: the top three bits come from the FU
        // indicator, the type from the FU header. 0x7C and 0x85 give 0x60 | 0x05 = 0x65.
        unsigned char nalHeader = static_cast<unsigned char>((payload[0] & 0xE0) | (fuHeader & 0x1F));
        Append(kStartCode, kStartCodeSize);
        Append(&nalHeader, 1);
    } else if (!m_bFragmentOpen || sequence != static_cast<uint16_t>(m_wLastCopiedSequence + 1)) {
        // The 16-bit cast in the test lets sequence 0 follow 65535.
        return;
    }
    Append(payload + kFuHeaderSize, aPacket.GetPayloadLength() - kFuHeaderSize);
    m_wLastCopiedSequence = sequence;
    m_bFragmentOpen = (fuHeader & kFuEnd) == 0;
}

void VideoPlayChannel::Append(const unsigned char* aBytes, size_t aLength) {
    if (aLength == 0) return;
    memcpy(m_pBitstream + m_nBitstreamLength, aBytes, aLength);
    m_nBitstreamLength += aLength;
}

// The SPS is read on a copy: the reader removes emulation prevention bytes in place.
void VideoPlayChannel::ReadSpsSize(VideoPacket const& aPacket) {
    // Large enough because AddPacket stores no payload above this size.
    unsigned char copy[VideoPacket::MAX_RECEIVED_PAYLOAD_SIZE];
    unsigned length = aPacket.GetPayloadLength();
    memcpy(copy, aPacket.GetPayloadPtr(), length);
    int width = 0, height = 0, fps = 0;
    // An unreadable SPS leaves the previous size in force.
    if (!h264_decode_sps(copy, length, width, height, fps)) return;
    m_nSpsWidth = width;
    m_nSpsHeight = height == kCodedHeight1080 ? 1080 : height;
}

void VideoPlayChannel::StartFrame(uint32_t aTimestamp) {
    // Provisional: AddPacket takes the timestamp of the first packet it stores.
    m_dwFrameTimestamp = aTimestamp;
    m_nPacketCount = 0;
    m_nListCount = 0;
    m_bOverflow = false;
    m_wLastCopiedSequence = 0;
    m_bFragmentOpen = false;
    m_nByteEstimate = 0;
}
