/*
 * Takes frames from the recorder's callbacks to the AS channel. Initialize fetches the codec and
 * registers this object with a new frame source; OnScreenInfo then stores the raw image size, sets
 * up the codec and announces the stream. OnGetData depends on that stored size and drops frames
 * while it is 0. Raw frames pass through the encoder and encoded ones go round it, but both end in
 * SendFrame, which numbers them with one frame sequence.
 */
#include "AsScreenDataMgr.h"

#include <string.h>

#include <algorithm>

#include "AsMgrData.h"
#include "AsPdu.h"
#include "RtDebug.h"
#include "RtH264Codec.h"

AsScreenDataMgr::AsScreenDataMgr(SHARE_MODE aMode, CAsMgrData* aSourceData)
    : m_dwFrameSequence(0),
      m_nImageSize(0),
      m_SourceData(aSourceData),
      m_nFps(DEFAULT_FPS),
      m_mode(aMode),
      m_nQuality(DEFAULT_QUALITY),
      m_pRcrdVideoSource(nullptr),
      m_pH264Codec(nullptr),
      m_screenInfo() {}

AsScreenDataMgr::~AsScreenDataMgr() = default;

void AsScreenDataMgr::SetSourceData(CAsMgrData* aSourceData) {
    RT_ASSERTE(NULL != aSourceData);
    m_SourceData = aSourceData;
}

// The values reach the codec at the next OnScreenInfo, not here. A quality outside 20 to 37
// becomes 30, so 37 stays and 38 turns into 30; the rate is stored unchecked, and OnScreenInfo
// replaces a 0.
void AsScreenDataMgr::SetShareParam(int aFps, int aQuality) {
    m_nFps = aFps;
    m_nQuality = aQuality >= 20 && aQuality <= 37 ? aQuality : DEFAULT_QUALITY;
}

int AsScreenDataMgr::Initialize(int aValue) {
    m_pH264Codec = CRtH264Codec::GetInstance();
    IRecorderVideoSource::Destroy(0);
    m_pRcrdVideoSource = IRecorderVideoSource::Create(0, 0, aValue);
    m_pRcrdVideoSource->Initialize(this, 24);
    return 0;
}

int AsScreenDataMgr::EndRecord() {
    RT_ASSERTE_RETURN(NULL != m_pRcrdVideoSource, RT_ERROR_FAILURE);
    m_pRcrdVideoSource->EndRecord();
    return 0;
}

void AsScreenDataMgr::OnFailure(int aReason, unsigned char*) {
    RT_ERROR_TRACE_THIS("[AS]AsScreenDataMgr::OnFailure Failed nReason = " << aReason);
    RT_ASSERTE(0);
}

void AsScreenDataMgr::OnScreenInfo(_SCREEN_INFO_TAG* aInfo, unsigned int aImageSize) {
    if (!aInfo) return;
    if (m_nQuality == 0) m_nQuality = DEFAULT_QUALITY;
    if (m_nFps == 0) m_nFps = DEFAULT_FPS;
    m_nImageSize = aImageSize;
    m_screenInfo = *aInfo;
    RT_ASSERTE_RETURN_VOID(NULL != m_pH264Codec);
    // The head goes out only after the codec has accepted these settings, so a failed setup
    // announces no stream.
    if (m_pH264Codec->Initialize(1, aInfo->m_nBitsPerPixel, m_nQuality, static_cast<unsigned>(m_nFps),
                                 aInfo->m_nWidth, aInfo->m_nHeight) != 0) {
        RT_ERROR_TRACE_THIS("[AS]AsScreenDataMgr::OnScreenInfo Initalize Init failed !");
        return;
    }
    SendScreenInfo();
}

int AsScreenDataMgr::SendScreenInfo() {
    CRtString head;
    if (!CAsFlashHead264Pdu(m_screenInfo.m_nBitsPerPixel, m_screenInfo.m_nWidth, m_screenInfo.m_nHeight, m_nQuality)
             .Encode(head)) {
        RT_ERROR_TRACE_THIS("[AS]AsScreenDataMgr::OnScreenInfo Encode Failed");
        return RT_ERROR_FAILURE;
    }
    RT_ASSERTE_RETURN(NULL != m_SourceData, RT_ERROR_FAILURE);
    // A failed SVC notify is only logged; the head still goes out, and its result alone is
    // returned.
    if (m_SourceData->SendSvcNotify(m_screenInfo.m_nWidth, m_screenInfo.m_nHeight) != 0)
        RT_ERROR_TRACE_THIS("[AS]AsScreenDataMgr::OnScreenInfo SendSvcNotify Failed");
    int ret = m_SourceData->SendScreenData(HEAD_DATA_FLAG, static_cast<unsigned>(head.size()),
                                           reinterpret_cast<unsigned char const*>(head.data()));
    if (ret != 0) RT_ERROR_TRACE_THIS("[AS]AsScreenDataMgr::OnScreenInfo SendScreenInfo Failed");
    return ret;
}

void AsScreenDataMgr::OnGetData(unsigned char** aFrame) {
    if (!aFrame || !*aFrame || !m_nImageSize) return;
    // A raw frame's length is the image size from OnScreenInfo. The key flag of 1 has no effect
    // here, as the encoder reports its own for raw frames.
    OnGetDataEx(aFrame, static_cast<int>(m_nImageSize), 0, 1);
}

void AsScreenDataMgr::OnGetDataEx(unsigned char** aFrame, int aLength, int aEncoded, int aKeyFrame) {
    if (!aFrame || !*aFrame || aLength <= 0) return;
    RT_ASSERTE_RETURN_VOID(NULL != m_pH264Codec);
    if (aEncoded) {
        SendFrame(*aFrame, static_cast<size_t>(aLength), aKeyFrame != 0);
        return;
    }
    // One pointer and one length per part; the parts lie back to back from the first.
    char* parts[CRtH264Codec::MAX_ENCODED_PARTS] = {};
    int lengths[CRtH264Codec::MAX_ENCODED_PARTS];
    memset(lengths, 0, sizeof(lengths));
    int keyFrame = 0;
    if (m_pH264Codec->EncodeToH264Tag(parts, lengths, &keyFrame, reinterpret_cast<char const*>(*aFrame), aLength,
                                      0) != 0 ||
        !parts[0])
        return;
    // As the parts are contiguous, the first pointer and the summed lengths describe the whole
    // access unit without a copy: parts of 20, 5 and 3000 bytes make one unit of 3025.
    size_t total = 0;
    for (int length : lengths) total += length > 0 ? static_cast<size_t>(length) : 0;
    if (!total) return;
    SendFrame(reinterpret_cast<unsigned char const*>(parts[0]), total, keyFrame != 0);
}

bool AsScreenDataMgr::SendFrame(unsigned char const* aUnit, size_t aLength, bool aKeyFrame) {
    size_t const chunk = CAsDataPduBase::MAX_CHUNK;
    if (!aUnit || !aLength) return false;
    // Rounds up: 10000 bytes give 3 chunks of 4096, 4096 and 1808, while exactly 4096 give 1.
    size_t count = (aLength + chunk - 1) / chunk;
    // Count and index each travel in one byte; 255 chunks carry at most 1044480 bytes.
    if (count > CAsDataPduBase::MAX_CHUNKS) {
        RT_WARNING_TRACE_THIS("[AS]AsScreenDataMgr::OnGetData frame too long, length=" << static_cast<unsigned>(aLength));
        // The dropped frame uses up its number, so the sequence shows a gap before the next frame.
        ++m_dwFrameSequence;
        return false;
    }
    RT_ASSERTE_RETURN(NULL != m_SourceData, false);
    unsigned flag = aKeyFrame ? DATA_FLAG_KEY : DATA_FLAG_OTHER;
    // A chunk that fails to encode or send is logged and the rest still go out, so a result of
    // true does not mean that every chunk was sent.
    for (size_t i = 0; i < count; ++i) {
        size_t begin = i * chunk;
        size_t length = std::min(chunk, aLength - begin);
        CRtString bytes;
        if (!CAsFlashData264Pdu(m_dwFrameSequence, static_cast<unsigned char>(count), static_cast<unsigned char>(i),
                                aUnit + begin, static_cast<uint32_t>(length))
                 .Encode(bytes)) {
            RT_ERROR_TRACE_THIS("AsScreenDataMgr::OnGetData");
            continue;
        }
        if (m_SourceData->SendAsfData(flag, static_cast<unsigned>(bytes.size()),
                                      reinterpret_cast<unsigned char const*>(bytes.data())) != 0)
            RT_ERROR_TRACE_THIS("[AS]AsScreenDataMgr::OnGetData SendScreenAsfData Failed");
    }
    ++m_dwFrameSequence;
    return true;
}
