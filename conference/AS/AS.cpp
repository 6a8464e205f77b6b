/*
 * Joins the two halves of application sharing by forwarding calls. Desktop sharing, remote
 * control, screen and audio go to m_mgr, while annotations, user info and session attachment go to
 * m_data. The constructor hands m_mgr a pointer to m_data, so the control side works on the same
 * session data that Attach binds. The SVC flag goes to both halves. Forwarded calls pass the
 * callee's result back unchanged, whereas the plain setters that return int always give 0.
 */
#include "AS.h"

#include "QXAntBase.h"
#include "RtDebug.h"

// The defaults are pushed into m_mgr as well, so that its settings agree with the copies kept here
// from the start.
CAS::CAS() : m_pSink(nullptr), m_bH323(false), m_bHardDecode(true) {
    m_mgr.SetDataSource(&m_data);
    m_mgr.SetH323UserInside(false);
    m_mgr.SetHardDecodeSuport(true);
}

CAS::~CAS() = default;

int CAS::StartDesktopShare(SHARE_MODE aMode) { return m_mgr.StartDesktopShare(aMode); }
int CAS::StopDesktopShare() { return m_mgr.StopDesktopShare(); }
int CAS::PauseDesktopShare() { return m_mgr.PauseDesktopShare(); }
int CAS::ContinueDesktopShare() { return m_mgr.ContinueDesktopShare(); }
int CAS::PullProcessID2As(WndHandle_Type aType, unsigned int* aIds, int aCount) {
    return m_mgr.PullProcessID2As(aType, aIds, aCount);
}
int CAS::StartApplyControl() { return m_mgr.ApplyDeskTopControl(); }
int CAS::SendKeyBoardOrMouseData(const _tagActionNode& aAction) { return m_mgr.SendKeyBoardOrMouseData(aAction); }
int CAS::ApplyControlRsp(unsigned int aRequester, bool aAccept) {
    return m_mgr.ApplyDeskTopControlRsp(aRequester, aAccept);
}
int CAS::CancleApplyCtrlRqst() { return m_mgr.CancleApplyCtrlRqst(); }

// The cast from void* checks nothing: the caller must pass what was a CQXAntBase pointer when it
// was converted, or the object is misread.
int CAS::SendAnnotationDataNew(void* aAnnotation) {
    return m_data.SendCommentDataNew(static_cast<qxnconf::CQXAntBase*>(aAnnotation));
}
// Both ids are cut to 32 bits; where long has 64, 0x100000001 would arrive as 1.
int CAS::SendAnnotationDataDel(unsigned long aUserId, unsigned long aObjectId) {
    return m_data.SendCommentDataDel(static_cast<uint32_t>(aUserId), static_cast<uint32_t>(aObjectId));
}
int CAS::SendAnnotationDataCls() { return m_data.SendCommentDataCls(); }
int CAS::AdmissionControl(int aAllow) { return m_mgr.AdmissionControl(aAllow); }
int CAS::GrantCtrlRqst(unsigned int aUserId) { return m_mgr.GrantCtrlRqst(aUserId); }
int CAS::GrantCtrlRsp(bool aAccept) { return m_mgr.GrantCtrlRsp(aAccept); }
int CAS::AllowOthersComment(bool aAllow) { return m_mgr.AllowOthersComment(aAllow); }
int CAS::SetShareParam(int aFps, int aQuality, int aThird) { return m_mgr.SetShareParam(aFps, aQuality, aThird); }
int CAS::SubscribeWithMode(int aMode) { return m_mgr.SubscribeWithMode(aMode); }
int CAS::SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel) {
    return m_mgr.SetScreenInfo(aWidth, aHeight, aBitsPerPixel);
}
int CAS::SendScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength, bool aEncoded,
                        bool aKeyFrame) {
    return m_mgr.SendScreenData(aWidth, aHeight, aBitsPerPixel, aData, aLength, aEncoded, aKeyFrame);
}
int CAS::SendAudioData(unsigned char* aPcm, int aLength, int) { return m_mgr.SendAudioData(aPcm, aLength); }

void CAS::SetSink(IASSink* aSink) {
    m_pSink = aSink;
    m_mgr.SetSink(aSink);
}

void CAS::SetHardDecodeSuport(bool aHard) {
    m_bHardDecode = aHard;
    m_mgr.SetHardDecodeSuport(aHard);
}

// A failed attach is returned to the caller and leaves the data source set by the constructor in
// place.
int CAS::Attach(ISessionClient* aSession) {
    int ret = m_data.Attach(aSession);
    RT_ASSERTE(RT_OK == ret);
    if (ret == RT_OK) m_mgr.SetDataSource(&m_data);
    return ret;
}

int CAS::Detach(int aReason) { return m_data.Detach(aReason); }

int CAS::SetUserInfo(COrvoRosterInfo const& aInfo) {
    m_data.SetUserInfo(aInfo);
    return 0;
}

int CAS::SetH323UserInside(bool aInside) {
    m_bH323 = aInside;
    m_mgr.SetH323UserInside(aInside);
    return 0;
}

int CAS::SetSvcSupportFlag(bool aSvc) {
    m_mgr.SetSvcSupportFlag(aSvc);
    m_data.SetSvcSupportFlag(aSvc);
    return 0;
}
