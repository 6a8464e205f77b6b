/*
 * Carries one share from start to end: BeginShare prepares the screen data manager and starts the
 * sender thread on it, the push methods feed frames and sound in, and EndShare takes both down
 * again. An object serves a single share, because EndShare deletes the manager that the
 * constructor made; a further share needs a new object from CAsController. After the end, pushes
 * and screen descriptions return RT_ERROR_FAILURE.
 */
#include "AsBase.h"

#include "AsMgrData.h"
#include "AsScreenDataMgr.h"
#include "AsThreadDestopShare.h"
#include "RtDebug.h"
#include "RtThreadManager.h"

CAsBase::CAsBase(SHARE_MODE aMode, CASSharer* aSink, CAsMgrData* aSourceData)
    : m_pSink(aSink),
      m_screenDataMgr(new AsScreenDataMgr(aMode, aSourceData)),
      m_pSourceData(aSourceData),
      m_AsThread(nullptr) {}

// In a destructor this call reaches CAsBase's own EndShare, so an override in a derived kind would
// not run here.
CAsBase::~CAsBase() { EndShare(); }

unsigned CAsBase::ImageSize(int aWidth, int aHeight, int aBitsPerPixel) {
    if (aWidth <= 0 || aHeight <= 0 || aBitsPerPixel <= 0) return 0;
    // Computed in 64 bits so that a large picture is noticed instead of wrapping. 1366 pixels of
    // 24 bits take 4098 bytes, rounded up to 4100; 768 such rows make 3148800. Sizes beyond 32
    // bits give 0, as do arguments that are not positive.
    unsigned long long row = (static_cast<unsigned long long>(aWidth) * aBitsPerPixel / 8 + 3) / 4 * 4;
    unsigned long long size = row * static_cast<unsigned long long>(aHeight);
    return size > 0xFFFFFFFFull ? 0 : static_cast<unsigned>(size);
}

int CAsBase::BeginShare(int aValue) {
    if (!CanBegin()) return RT_ERROR_FAILURE;
    m_screenDataMgr->Initialize(aValue);
    AsThreadDestopShare* thread = new AsThreadDestopShare;
    // The thread gets its manager before it is started and created, so its first cycle already
    // finds it.
    thread->SetScreenDataMgr(m_screenDataMgr);
    thread->Start();
    if (thread->Create(CRtThreadManager::Instance()->GetAndIncreamUserType(), CRtThreadManager::TF_JOINABLE) != 0) {
        RT_ERROR_TRACE_THIS("[AS]" << Name() << "::BeginShare \t\t\tCreate thread  failed");
        thread->Destory(0);
        return RT_ERROR_FAILURE;
    }
    // Stored only after Create succeeded: a null m_AsThread means no share is running, which the
    // pause, continue and end methods rely on.
    m_AsThread = thread;
    return RT_OK;
}

int CAsBase::PauseShare() {
    RT_ASSERTE_RETURN(NULL != m_AsThread, RT_ERROR_FAILURE);
    m_AsThread->Pause();
    return RT_OK;
}

int CAsBase::ContinueShare() {
    if (m_AsThread) m_AsThread->Continue();
    return RT_OK;
}

int CAsBase::EndShare() {
    if (!m_AsThread || !m_screenDataMgr) return RT_OK;
    // The thread works on m_screenDataMgr, so it is ended and let go before the manager is closed
    // and deleted.
    m_AsThread->End();
    m_AsThread->Destory(0);
    m_AsThread = nullptr;
    m_screenDataMgr->EndRecord();
    delete m_screenDataMgr;
    m_screenDataMgr = nullptr;
    return RT_OK;
}

int CAsBase::SetShareParam(int aFps, int aQuality) {
    if (m_screenDataMgr) m_screenDataMgr->SetShareParam(aFps, aQuality);
    return RT_OK;
}

int CAsBase::SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel) {
    if (!m_screenDataMgr) return RT_ERROR_FAILURE;
    // Width, height and depth are narrowed to 16 bits here, so each must be at most 65535.
    _SCREEN_INFO_TAG info = {12, static_cast<unsigned short>(aWidth), static_cast<unsigned short>(aHeight),
                             static_cast<unsigned short>(aBitsPerPixel)};
    m_screenDataMgr->OnScreenInfo(&info, ImageSize(aWidth, aHeight, aBitsPerPixel));
    return RT_OK;
}

int CAsBase::PushScreenData(unsigned char* aData, int aLength, int aEncoded, int aKeyFrame) {
    if (!m_screenDataMgr || !m_screenDataMgr->GetVideoSrc()) return RT_ERROR_FAILURE;
    return m_screenDataMgr->GetVideoSrc()->PushScreenData(aData, aLength, aEncoded, aKeyFrame);
}

int CAsBase::PushAudioData(unsigned char* aPcm, int aLength, int) {
    // Sound goes straight to the data source; the manager is tested only to refuse sound after the
    // share has ended.
    if (!m_screenDataMgr || !m_pSourceData) return RT_ERROR_FAILURE;
    return m_pSourceData->SendAudioData(aPcm, aLength);
}

bool CAsAppShare::CanBegin() {
    RT_ASSERTE_RETURN(NULL != m_pSink, false);
    return true;
}

bool AsConfAppShare::CanBegin() {
    RT_ASSERTE_RETURN(NULL != m_screenDataMgr && NULL != m_pSink, false);
    return true;
}

CAsController* CAsController::Instance() {
    static CAsController s_controller;
    return &s_controller;
}

int CAsController::CreateAsInstance(SHARE_MODE aMode, CAsBase*& aOut, CASSharer* aSink, CAsMgrData* aSourceData) {
    // Callers may test the pointer instead of the result, as CASSharer does. The caller owns the
    // new object.
    aOut = nullptr;
    switch (aMode) {
        case SHARE_MODE_APP: aOut = new CAsAppShare(aMode, aSink, aSourceData); break;
        case SHARE_MODE_CONF_APP: aOut = new AsConfAppShare(aMode, aSink, aSourceData); break;
        case SHARE_MODE_DESKTOP: aOut = new CAsDestopShare(aMode, aSink, aSourceData); break;
        default:
            RT_ERROR_TRACE("[AS]CAsController::CreateAsInstance create object failed type = " << static_cast<int>(aMode));
            return RT_ERROR_FAILURE;
    }
    return RT_OK;
}
