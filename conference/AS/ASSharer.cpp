/*
 * Runs one outgoing share at a time through a CAsBase object that it creates, owns and replaces.
 * StartShareDeskTop announces the share and builds the object for the wanted mode; the screen
 * description, frames and sound then go through that object and are refused with RT_ERROR_FAILURE
 * while there is none. Frame rate, quality and the third value are only stored, so they count from
 * the next start.
 */
#include "ASSharer.h"

#include "AsBase.h"
#include "AsMgrData.h"
#include "AsPdu.h"
#include "RtDebug.h"

CASSharer::CASSharer()
    : m_pSourceData(nullptr),
      m_pShareSink(nullptr),
      m_nState(STATE_CREATED),
      m_nWidth(0),
      m_nHeight(0),
      m_nFps(DEFAULT_FPS),
      m_nQuality(DEFAULT_QUALITY),
      m_nThird(DEFAULT_THIRD),
      m_mode(SHARE_MODE_DESKTOP),
      m_nProcessId(-1),
      m_pKind(nullptr),
      m_bH323(false) {}

CASSharer::~CASSharer() { delete m_pKind; }

int CASSharer::StartShareDeskTop(SHARE_MODE aMode) {
    m_mode = aMode;
    m_nState = STATE_SHARING;
    // The CAsBase destructor ends a share that is still running, so the old one is over before the
    // new one is announced.
    delete m_pKind;
    m_pKind = nullptr;
    if (m_pSourceData) m_pSourceData->SendNotify(m_pSourceData->GetAllChannelId(), CAsNotifyPduEx::KIND_START, 0);
    CAsBase* as = nullptr;
    CAsController::Instance()->CreateAsInstance(aMode, as, this, m_pSourceData);
    // The result of CreateAsInstance is not looked at: it leaves a null pointer for a mode it does
    // not know, and that is what is tested here.
    RT_ASSERTE_RETURN(NULL != as, RT_ERROR_FAILURE);
    m_pKind = as;
    m_pKind->SetShareParam(m_nFps, m_nQuality);
    return m_pKind->BeginShare(m_nThird);
}

int CASSharer::PauseShareDeskTop() {
    if (!m_pKind || m_nState != STATE_SHARING) return RT_OK;
    m_pKind->PauseShare();
    m_nState = STATE_PAUSED;
    return RT_OK;
}

int CASSharer::ContinueShareDestop() {
    if (m_pKind && m_nState == STATE_PAUSED) m_pKind->ContinueShare();
    m_nState = STATE_SHARING;
    return RT_OK;
}

// The ended kind stays in m_pKind until the next start or the destructor. With the size back at
// zero, the first sized frame of the next share describes the screen again.
int CASSharer::StopShareDeskTop() {
    m_nState = STATE_STOPPED;
    m_nWidth = 0;
    m_nHeight = 0;
    if (!m_pKind) return RT_OK;
    if (m_pSourceData) m_pSourceData->SendNotify(m_pSourceData->GetAllChannelId(), CAsNotifyPduEx::KIND_STOP, 0);
    return m_pKind->EndShare();
}

int CASSharer::SetShareParam(int aFps, int aQuality, int aThird) {
    m_nFps = aFps;
    m_nQuality = aQuality;
    m_nThird = aThird;
    return RT_OK;
}

int CASSharer::SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel) {
    RT_INFO_TRACE_THIS("CASSharer::SetScreenInfo nWidth = " << aWidth << " nHeight = " << aHeight
                                                            << " nBitsPerPix = " << aBitsPerPixel);
    if (!m_pKind) return RT_ERROR_FAILURE;
    m_nWidth = aWidth;
    m_nHeight = aHeight;
    return m_pKind->SetScreenInfo(aWidth, aHeight, aBitsPerPixel);
}

int CASSharer::PushScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength,
                              bool aEncoded, bool aKeyFrame) {
    if (!m_pKind) return RT_ERROR_FAILURE;
    // Only an unknown size is filled in: once 1280 by 720 is set, a 1920 by 1080 frame passes
    // without another SetScreenInfo.
    if ((m_nWidth == 0 || m_nHeight == 0) && aWidth > 0 && aHeight > 0) {
        m_nWidth = aWidth;
        m_nHeight = aHeight;
        m_pKind->SetScreenInfo(aWidth, aHeight, aBitsPerPixel);
    }
    return m_pKind->PushScreenData(aData, aLength, aEncoded ? 1 : 0, aKeyFrame ? 1 : 0);
}

int CASSharer::PushAudioData(unsigned char* aPcm, int aLength, int aUnused) {
    if (!m_pKind) return RT_ERROR_FAILURE;
    return m_pKind->PushAudioData(aPcm, aLength, aUnused);
}

void CASSharer::SetProcessID(WndHandle_Type aType, unsigned int const* aIds, int aCount) {
    // The old choice is dropped before aIds is tested, so a null aIds clears it: to -1 or to an
    // empty list.
    if (aType == WND_HANDLE_ONE) m_nProcessId = -1;
    if (aType == WND_HANDLE_LIST) m_processIds.clear();
    if (!aIds) return;
    if (aType == WND_HANDLE_ONE) m_nProcessId = static_cast<int>(aIds[0]);
    if (aType == WND_HANDLE_LIST && aCount > 0) m_processIds.assign(aIds, aIds + aCount);
}
