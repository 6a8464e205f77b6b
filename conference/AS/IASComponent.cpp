/*
 * Carries each application-sharing call from the container or the Java bridge to one CAS object,
 * held in m_pAS. The pointer is set in the constructor and released in the destructor, and nothing
 * in between reassigns it, so a facade either has its CAS for life or never has one. Each
 * forwarding method tests the pointer, passes its arguments on unchanged and returns what CAS
 * returns. No state, locking or argument checking is added here, so threading and validity rules
 * are those of CAS.
 */
#include "IASComponent.h"

#include <new>

#include "AS.h"

// Allocation and storing through aOut are left to NewComponent, whose result is returned as it is.
int IASComponent::CreateInstance(IASComponent** aOut) { return NewComponent(aOut); }

// The counterpart of CreateInstance: it takes the address of the caller's pointer, not the pointer
// itself.
int IASComponent::DestoryInstance(IASComponent** aComponent) { return DeleteComponent(aComponent); }

// With nothrow, a failed allocation of the CAS leaves m_pAS null instead of throwing, so the
// facade still exists and its methods must test the pointer.
IASComponent::IASComponent() : m_pAS(new (std::nothrow) CAS) {}

// Deleting a null pointer does nothing, so this also holds when the CAS could not be allocated.
IASComponent::~IASComponent() { delete m_pAS; }

// Every operation does nothing (0) without a component.
int IASComponent::Attach(ISessionClient* aSession) { return m_pAS ? m_pAS->Attach(aSession) : 0; }
// A 0 alone does not prove that a CAS received the call, since the fallback gives the same value.
int IASComponent::Detach(int aReason) { return m_pAS ? m_pAS->Detach(aReason) : 0; }
int IASComponent::SetUserInfo(COrvoRosterInfo const& aInfo) { return m_pAS ? m_pAS->SetUserInfo(aInfo) : 0; }
int IASComponent::SetSecurity(bool aOn) { return m_pAS ? m_pAS->SetSecurity(aOn) : 0; }
int IASComponent::BeginRecord(bool aBegin) { return m_pAS ? m_pAS->BeginRecord(aBegin) : 0; }
int IASComponent::SetH323UserInside(bool aInside) { return m_pAS ? m_pAS->SetH323UserInside(aInside) : 0; }
int IASComponent::SetSvcSupportFlag(bool aSvc) { return m_pAS ? m_pAS->SetSvcSupportFlag(aSvc) : 0; }
int IASComponent::StartDesktopShare(SHARE_MODE aMode) { return m_pAS ? m_pAS->StartDesktopShare(aMode) : 0; }
int IASComponent::StopDesktopShare() { return m_pAS ? m_pAS->StopDesktopShare() : 0; }
int IASComponent::PauseDesktopShare() { return m_pAS ? m_pAS->PauseDesktopShare() : 0; }
int IASComponent::ContinueDesktopShare() { return m_pAS ? m_pAS->ContinueDesktopShare() : 0; }
int IASComponent::PullProcessID2As(WndHandle_Type aType, unsigned int* aIds, int aCount) { return m_pAS ? m_pAS->PullProcessID2As(aType, aIds, aCount) : 0; }
int IASComponent::StartApplyControl() { return m_pAS ? m_pAS->StartApplyControl() : 0; }
int IASComponent::SendKeyBoardOrMouseData(const _tagActionNode& aAction) { return m_pAS ? m_pAS->SendKeyBoardOrMouseData(aAction) : 0; }
int IASComponent::ApplyControlRsp(unsigned int aRequester, bool aAccept) { return m_pAS ? m_pAS->ApplyControlRsp(aRequester, aAccept) : 0; }
int IASComponent::CancleApplyCtrlRqst() { return m_pAS ? m_pAS->CancleApplyCtrlRqst() : 0; }
int IASComponent::SendAnnotationDataNew(void* aAnnotation) { return m_pAS ? m_pAS->SendAnnotationDataNew(aAnnotation) : 0; }
int IASComponent::SendAnnotationDataDel(unsigned long aUserId, unsigned long aObjectId) { return m_pAS ? m_pAS->SendAnnotationDataDel(aUserId, aObjectId) : 0; }
int IASComponent::SendAnnotationDataCls() { return m_pAS ? m_pAS->SendAnnotationDataCls() : 0; }
int IASComponent::SetBrowserPaint(bool aPaint) { return m_pAS ? m_pAS->SetBrowserPaint(aPaint) : 0; }
int IASComponent::GrantCtrlRqst(unsigned int aUserId) { return m_pAS ? m_pAS->GrantCtrlRqst(aUserId) : 0; }
int IASComponent::GrantCtrlRsp(bool aAccept) { return m_pAS ? m_pAS->GrantCtrlRsp(aAccept) : 0; }
int IASComponent::AllowOthersComment(bool aAllow) { return m_pAS ? m_pAS->AllowOthersComment(aAllow) : 0; }
int IASComponent::AdmissionControl(int aAllow) { return m_pAS ? m_pAS->AdmissionControl(aAllow) : 0; }
int IASComponent::SetShareParam(int aFps, int aQuality, int aThird) { return m_pAS ? m_pAS->SetShareParam(aFps, aQuality, aThird) : 0; }
int IASComponent::SubscribeWithMode(int aMode) { return m_pAS ? m_pAS->SubscribeWithMode(aMode) : 0; }
int IASComponent::SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel) { return m_pAS ? m_pAS->SetScreenInfo(aWidth, aHeight, aBitsPerPixel) : 0; }
// The facade makes no copy of the picture: aData goes on as the caller's own pointer, together
// with its length and flags.
int IASComponent::SendScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength, bool aEncoded, bool aKeyFrame) { return m_pAS ? m_pAS->SendScreenData(aWidth, aHeight, aBitsPerPixel, aData, aLength, aEncoded, aKeyFrame) : 0; }
int IASComponent::SendAudioData(unsigned char* aPcm, int aLength, int aThird) { return m_pAS ? m_pAS->SendAudioData(aPcm, aLength, aThird) : 0; }

// Returns nothing, so without a CAS the sink is dropped and the caller gets no sign of it.
void IASComponent::SetSink(IASSink* aSink) {
    if (m_pAS) m_pAS->SetSink(aSink);
}

void IASComponent::SetHardDecodeSuport(bool aHard) {
    if (m_pAS) m_pAS->SetHardDecodeSuport(aHard);
}
