/*
 * Runs the viewing end of a desktop share. State changes start and stop a decoder thread, and
 * while it runs, incoming chunks are put together into whole H.264 frames and written to the
 * shared CRtCodecQueue. The picture size comes from a stream head or, failing that, from the first
 * usable key frame, and is used to initialize the shared codec and inform the sink. Control
 * requests travel the other way through m_SourceData, most of them addressed to m_RemoteId.
 */
#include "ASBrowser.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "AsBrowserThread.h"
#include "AsMgrData.h"
#include "AsPdu.h"
#include "H264ParseSps.h"
#include "RtCodecQueue.h"
#include "RtDebug.h"
#include "RtH264Codec.h"
#include "RtThreadManager.h"

namespace {

// One viewer per process: the frame being assembled survives from one share to the next.
struct CReassembly {
    // The three sequence marks start equal, so the first frame to arrive does not mark an earlier
    // one as abandoned.
    uint32_t m_dwAssembling = 0xFFFFFFFFu;
    uint32_t m_dwDelivered = 0xFFFFFFFFu;
    // The last frame left incomplete when a newer one began: it is lost, and its late chunks must
    // not restart assembly and lose the newer frame too.
    uint32_t m_dwAbandoned = 0xFFFFFFFFu;
    // Bytes gathered so far, which is also the offset where the next chunk is copied.
    unsigned m_nFill = 0;
    // The index the next chunk of the frame must carry; a gap breaks the frame, so that a lone
    // late chunk never passes for a whole frame.
    unsigned m_nNextIndex = 0;
    // Once set, the rest of the frame is dropped; only a chunk with a new sequence clears it.
    bool m_bBroken = false;
};
CReassembly g_reassembly;

// Gives a number from 0 to 2^31 - 1. Nothing here checks it against numbers already used.
uint32_t NewSequence() { return static_cast<uint32_t>(::lrand48()); }

}  // namespace

CASBrowser::CASBrowser()
    : m_bH323(false),
      m_bHardDecode(true),
      m_BrowserSink(nullptr),
      m_nState(0),
      m_SourceData(nullptr),
      m_pReassembly(nullptr),
      m_h264DecodeThread(nullptr),
      m_nWidth(0),
      m_nHeight(0),
      m_nBitsPerPixel(DEFAULT_BITS_PER_PIXEL),
      m_nQuality(DEFAULT_QUALITY),
      m_nSpsFailures(0) {}

// The thread is joined before the buffer goes. The test merely spares the warning that BrowserFree
// logs when there is no thread.
CASBrowser::~CASBrowser() {
    if (m_h264DecodeThread) BrowserFree();
    FreeReassembly();
}

// The value is kept for threads created later and also passed to the one now running, if there is
// one.
void CASBrowser::SetH323UserInside(bool aInside) {
    m_bH323 = aInside;
    if (m_h264DecodeThread) m_h264DecodeThread->SetH323UserInside(aInside);
}

void CASBrowser::SetHardDecodeSuport(bool aHard) {
    m_bHardDecode = aHard;
    if (m_h264DecodeThread) m_h264DecodeThread->SetHardDecodeSuport(aHard);
}

// The state is stored even without a sink, because the control requests below test it on their
// own.
void CASBrowser::OnNotifyBrowserState(ASComponentState aState) {
    m_nState = aState;
    if (!m_BrowserSink) {
        RT_ERROR_TRACE_THIS("CASBrowser::OnNotifyBrowserState m_BrowserSink is NULL");
        return;
    }
    if (aState == AS_STATE_VIEWING) {
        m_nSpsFailures = 0;
        RT_INFO_TRACE_THIS("CASBrowser::OnNotifyBrowserState OnStartDeskTop_Browser");
        // The sink hears of the start before the decoder thread exists.
        m_BrowserSink->OnStartDeskTop_Browser();
        BrowserRun();
    } else if (aState == AS_STATE_UNSUBSCRIBED) {
        RT_INFO_TRACE_THIS("CASBrowser::OnNotifyBrowserState UnSubscribe");
        BrowserFree();
    } else if (aState == AS_STATE_VIEW_ENDED) {
        m_nSpsFailures = 0;
        StopDesktopShareBrowser();
    }
}

// Needs a sink: it is used unchecked here, and OnNotifyBrowserState has tested it before calling.
void CASBrowser::StopDesktopShareBrowser() {
    m_BrowserSink->OnStopDeskTop_Browser();
    BrowserFree();
}

// Calling it again while a thread exists does nothing. The member is set only after Create
// succeeds, so BrowserFree never tries to join a thread that did not start.
void CASBrowser::BrowserRun() {
    RT_INFO_TRACE_THIS("CASBrowser::BrowserRun enter");
    if (m_h264DecodeThread) return;
    AsBrowserThread* thread = new AsBrowserThread(m_bH323, m_bHardDecode, m_BrowserSink);
    // Set before Create, so the flag is already in place when the new thread begins to run.
    thread->SetRunning(true);
    if (thread->Create(CRtThreadManager::Instance()->GetAndIncreamUserType(), CRtThreadManager::TF_JOINABLE) != 0) {
        RT_ERROR_TRACE_THIS("CAsDestopShare::BrowserRun Create thread  failed");
        thread->Destory(0);
        return;
    }
    m_h264DecodeThread = thread;
}

// The order matters: the thread is told to stop, then joined, and only then destroyed, since
// destroying it earlier would pull the object from under running code. Clearing the pointer makes
// OnFrameChunk drop chunks and lets BrowserRun start afresh.
void CASBrowser::BrowserFree() {
    RT_INFO_TRACE_THIS("CASBrowser::BrowserRree enter");
    if (!m_h264DecodeThread) {
        RT_WARNING_TRACE_THIS("CASBrowser::BrowserRree m_h264DecodeThread is NULL?");
        return;
    }
    RT_INFO_TRACE_THIS("CASBrowser::BrowserFree() stop thread");
    m_h264DecodeThread->SetRunning(false);
    m_h264DecodeThread->Stop();
    m_h264DecodeThread->Join();
    m_h264DecodeThread->Destory(0);
    m_h264DecodeThread = nullptr;
}

// Dispatches on the PDU type. The data flag matters only to frame chunks, where it marks a key
// frame; unknown types are ignored.
void CASBrowser::OnScreenDataRecv(unsigned char* aData, unsigned aLength, unsigned aDataFlag) {
    switch (AsPduType(aData, aLength)) {
        case AS_PDU_FLASH_DATA_264: OnFrameChunk(aData, aLength, aDataFlag); break;
        case AS_PDU_FLASH_HEAD_264: OnStreamHead(aData, aLength); break;
        case AS_PDU_ADMISSION: OnAdmission(aData, aLength); break;
        case AS_PDU_FLASH_DATA_JPG: {
            CAsFlashDataJPGPdu pdu;
            pdu.Decode(aData, aLength);
            break;
        }
        default: break;
    }
}

void CASBrowser::FreeReassembly() {
    delete[] m_pReassembly;
    m_pReassembly = nullptr;
}

// Chunks must arrive in index order, starting at 0. Each is appended to m_pReassembly, and the
// last one sends the frame on through FindPictureSize to QueueFrame. Without a running decoder the
// chunk is dropped before any state changes.
void CASBrowser::OnFrameChunk(unsigned char* aData, unsigned aLength, unsigned aDataFlag) {
    if (!m_h264DecodeThread || m_h264DecodeThread->IsFlagStopped()) return;
    CAsFlashData264Pdu pdu;
    if (!pdu.Decode(aData, aLength)) {
        RT_ERROR_TRACE_THIS("CASBrowser::OnScreenDataRecv CAsFlashData264Pdu Decode Failed");
        return;
    }
    // Exactly the chunk length's bytes are taken; a length beyond the chunk limit or beyond what
    // follows is a broken chunk.
    if (pdu.m_dwChunkLength > CAsDataPduBase::MAX_CHUNK || pdu.m_dwChunkLength > pdu.m_nFollowing) {
        RT_WARNING_TRACE_THIS("[AS]CASBrowser::OnScreenDataRecv bad chunk length=" << pdu.m_dwChunkLength
                                                                                   << " following=" << pdu.m_nFollowing);
        return;
    }
    CReassembly& state = g_reassembly;
    // A chunk of a frame already delivered (a repeat) or given up comes late: dropped.
    if (pdu.m_dwSequence == state.m_dwDelivered || pdu.m_dwSequence == state.m_dwAbandoned) return;
    if (pdu.m_dwSequence != state.m_dwAssembling) {
        // If frame 7 is unfinished when a chunk of 8 arrives, 7 becomes the abandoned one and its
        // later chunks are dropped. Had 7 been delivered, the two marks would be equal and nothing
        // would be recorded.
        if (state.m_dwAssembling != state.m_dwDelivered) state.m_dwAbandoned = state.m_dwAssembling;
        state.m_dwAssembling = pdu.m_dwSequence;
        state.m_nFill = 0;
        state.m_nNextIndex = 0;
        state.m_bBroken = false;
    }
    // A repeated chunk breaks the frame just as a gap does: after index 1 the next must be 2, so a
    // second 1 ends assembly of that frame.
    if (state.m_bBroken || pdu.m_byIndex != state.m_nNextIndex) {
        state.m_bBroken = true;
        return;
    }
    ++state.m_nNextIndex;
    // Allocated on demand, as the buffer is released after each completed frame. If allocation
    // fails, the frame is marked broken instead of throwing.
    if (!m_pReassembly) m_pReassembly = new (std::nothrow) unsigned char[REASSEMBLY_BUFFER];
    if (!m_pReassembly || state.m_nFill + pdu.m_dwChunkLength > REASSEMBLY_BUFFER) {
        state.m_bBroken = true;
        return;
    }
    memcpy(m_pReassembly + state.m_nFill, pdu.m_pChunk, pdu.m_dwChunkLength);
    state.m_nFill += pdu.m_dwChunkLength;
    // With a count of 3, indexes 0 and 1 are below 2 and wait for more, while index 2 completes
    // the frame. A count of 0 gives -1, so chunk 0 completes it at once.
    if (static_cast<int>(pdu.m_byIndex) < static_cast<int>(pdu.m_byCount) - 1) return;
    // Marked before the size check, so repeats are dropped even if the frame itself is then
    // refused.
    state.m_dwDelivered = pdu.m_dwSequence;
    bool key = aDataFlag == 13;
    CRtCodecQueue* queue = CRtCodecQueue::Instance();
    // A key frame can be decoded without the frames before it, so those still waiting are
    // discarded and the viewer catches up.
    if (key && queue->GetNodeNum() > 0) queue->Reset();
    if (!FindPictureSize(m_pReassembly, state.m_nFill, key)) {
        state.m_nFill = 0;
        FreeReassembly();
        return;
    }
    QueueFrame(state.m_nFill, key);
}

// True means the frame may be queued. That holds at once if the size is known, the frame is not a
// key frame, or the search has been given up; otherwise the frame's SPS is parsed for the size.
bool CASBrowser::FindPictureSize(unsigned char const* aFrame, unsigned aLength, bool aKeyFrame) {
    if ((m_nWidth != 0 && m_nHeight != 0) || !aKeyFrame || m_nSpsFailures > MAX_SPS_FAILURES) return true;
    CRtH264Codec* codec = CRtH264Codec::GetInstance();
    h264_sps_info sps = {};
    if (h264_parse_sps(reinterpret_cast<char const*>(aFrame), static_cast<int>(aLength), &sps)) {
        m_nWidth = sps.width;
        m_nHeight = sps.height;
        if (codec->Initialize(0, m_nBitsPerPixel, m_nQuality, 0, m_nWidth, m_nHeight) != 0) return false;
        if (m_BrowserSink) m_BrowserSink->OnInitialize_Browser(m_nWidth, m_nHeight);
        return true;
    }
    // The first MAX_SPS_FAILURES failures each refuse their key frame. The next one falls through
    // to the default size, and later key frames then skip the search until the counter is reset.
    if (++m_nSpsFailures <= MAX_SPS_FAILURES) return false;
    // No size to be found: the codec front is readied for the largest default picture.
    if (codec->Initialize(0, m_nBitsPerPixel, m_nQuality, 0, FALLBACK_WIDTH, FALLBACK_HEIGHT) == 0 && m_BrowserSink)
        m_BrowserSink->OnInitialize_Browser(-1, -1);
    return true;
}

// The tag's second word is 1 for a key frame and 0 otherwise. The buffer is freed right after
// Write, so the queue must not hold on to the pointer.
void CASBrowser::QueueFrame(unsigned aLength, bool aKeyFrame) {
    unsigned tag[2] = {0, aKeyFrame ? 1u : 0u};
    CRtCodecQueue::Instance()->Write(m_pReassembly, static_cast<int>(aLength), tag, sizeof(tag));
    g_reassembly.m_nFill = 0;
    FreeReassembly();
}

void CASBrowser::OnStreamHead(unsigned char* aData, unsigned aLength) {
    CAsFlashHead264Pdu head;
    if (!head.Decode(aData, aLength)) return;
    m_nWidth = head.m_nWidth;
    m_nHeight = head.m_nHeight;
    m_nBitsPerPixel = head.m_nBitsPerPixel;
    m_nQuality = head.m_nQuality;
    // Frames still queued came before this head, so they are dropped before the codec is set up
    // again.
    CRtCodecQueue::Instance()->Reset();
    // A head without a size leaves a zero in the fields, which makes FindPictureSize search the
    // next key frame.
    if (m_nWidth == 0 || m_nHeight == 0) return;
    if (CRtH264Codec::GetInstance()->Initialize(0, m_nBitsPerPixel, m_nQuality, 0, m_nWidth, m_nHeight) == 0 &&
        m_BrowserSink)
        m_BrowserSink->OnInitialize_Browser(m_nWidth, m_nHeight);
}

void CASBrowser::OnAdmission(unsigned char* aData, unsigned aLength) {
    CAsAdmissionPdu pdu;
    if (!pdu.Decode(aData, aLength)) return;
    RT_ASSERTE_RETURN_VOID(NULL != m_BrowserSink);
    m_BrowserSink->OnAdmissionControl(static_cast<int>(pdu.m_dwValue));
}

void CASBrowser::OnReceiveAudio(void* aPcm, int aLength) {
    RT_INFO_TRACE_THIS("[AS]CASBrowser::OnReceiveAudio");
    if (!m_BrowserSink) return;
    RT_INFO_TRACE_THIS("[AS]CASBrowser::OnReceiveAudio 1");
    m_BrowserSink->OnReceiveData_Audio(aPcm, aLength);
}

void CASBrowser::OnAsSharefailure(int aCode) {
    RT_INFO_TRACE_THIS("CASBrowser::OnAsSharefailure error:" << aCode);
    if (!m_BrowserSink) return;
    m_BrowserSink->OnAsSharefailure(aCode);
    RT_INFO_TRACE_THIS("CASBrowser::OnAsSharefailure end");
}

// Returns 1 when the request was handed over and 0 when not viewing or without a data source,
// unlike its neighbours, which return RT error codes. The send result is not passed on.
int CASBrowser::ApplyDeskTopControl() {
    if (m_nState != AS_STATE_VIEWING || !m_SourceData) {
        RT_INFO_TRACE_THIS("CASBrowser::ApplyDeskTopControl fail");
        return 0;
    }
    m_SourceData->SendControlCommand(m_RemoteId, CAsControlPdu::CMD_APPLY, NewSequence(), 0);
    RT_INFO_TRACE_THIS("CASBrowser::ApplyDeskTopControl end");
    return 1;
}

// Only an accepted requester becomes m_RemoteId, the address later used for grant answers,
// cancellations and input. The answer itself goes to the requester either way.
int CASBrowser::ApplyDeskTopControlRsp(COrvoSID const& aRequester, bool aAccept) {
    RT_ASSERTE_RETURN(NULL != m_SourceData, RT_ERROR_FAILURE);
    if (aAccept) m_RemoteId = aRequester;
    return m_SourceData->SendControlCommand(aRequester, CAsControlPdu::CMD_APPLY_ANSWER, NewSequence(), aAccept ? 1 : 0);
}

int CASBrowser::GrantCtrlRsp(bool aAccept) {
    RT_ASSERTE_RETURN(NULL != m_SourceData, RT_ERROR_FAILURE);
    return m_SourceData->SendControlCommand(m_RemoteId, CAsControlPdu::CMD_GRANT_ANSWER, NewSequence(), aAccept ? 1 : 0);
}

// Valid only while viewing; in any other state nothing is sent and RT_ERROR_FAILURE is returned.
int CASBrowser::CancleApplyDesktopCtrlRqst() {
    RT_ASSERTE_RETURN(NULL != m_SourceData, RT_ERROR_FAILURE);
    if (m_nState != AS_STATE_VIEWING) return RT_ERROR_FAILURE;
    return m_SourceData->SendControlCommand(m_RemoteId, CAsControlPdu::CMD_CANCEL_CTRL, NewSequence(), 0);
}

int CASBrowser::SendMouseKeyb(unsigned char const* aBytes, unsigned aLength) {
    RT_ASSERTE_RETURN(NULL != m_SourceData, RT_ERROR_FAILURE);
    if (m_nState != AS_STATE_VIEWING) return RT_ERROR_FAILURE;
    return m_SourceData->SendMouseKeyb(m_RemoteId, aBytes, aLength);
}

// Like the relays after it, this passes the event straight to the sink. Most of them assert that a
// sink is set, whereas OnApplyCancleCtrl quietly returns without one.
void CASBrowser::OnApplyDeskTopControl(bool aGranted) {
    RT_ASSERTE_RETURN_VOID(NULL != m_BrowserSink);
    m_BrowserSink->OnApplyDeskTopControl(aGranted);
}

void CASBrowser::OnApplyDeskTopControlRqst(unsigned aRequester) {
    RT_ASSERTE_RETURN_VOID(NULL != m_BrowserSink);
    m_BrowserSink->OnApplyDeskTopControlRqst(aRequester);
}

void CASBrowser::OnApplyDeskTopGrantCtrlRqst() {
    RT_ASSERTE_RETURN_VOID(NULL != m_BrowserSink);
    m_BrowserSink->OnApplyDeskTopGrantCtrlRqst();
}

void CASBrowser::OnCancleAppleDesktopCtrlRqst() {
    RT_ASSERTE_RETURN_VOID(NULL != m_BrowserSink);
    m_BrowserSink->OnCancleApplyDeskTopCtrlRqst();
}

void CASBrowser::OnApplyCancleCtrl() {
    RT_INFO_TRACE_THIS("CASBrowser::OnApplyCancleCtrl");
    if (!m_BrowserSink) return;
    m_BrowserSink->OnApplyCancleCtrl();
    RT_INFO_TRACE_THIS("CASBrowser::OnApplyCancleCtrl end");
}

void CASBrowser::PushKeybMouseData2UI(_tagActionNode* aAction) {
    RT_ASSERTE_RETURN_VOID(NULL != m_BrowserSink);
    m_BrowserSink->PushKeybMouseData2UI(aAction);
}
