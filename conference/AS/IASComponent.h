// IASComponent: the application-sharing component (type 2) as the container makes it: a facade over
// one CAS, which it creates and deletes; every operation forwards to it.
#pragma once

#include "ComponentBase.h"
#include "IAS.h"

// A forward declaration is enough because this header only holds and returns a pointer; users of
// the component need not include AS.h.
class CAS;

// Joins the container's interface and the sharing interface in one object. The two bases lie at
// different addresses inside it, so convert between them with typed casts, not through void*.
class IASComponent : public IComponentBaseEx, public IAS {
public:
    static int CreateInstance(IASComponent** aOut);
    static int DestoryInstance(IASComponent** aComponent);

    IASComponent();
    // Defined in the .cpp file, where CAS is a complete type; deleting it through the forward
    // declaration alone would not run its destructor properly.
    ~IASComponent() override;
    // Copying is ruled out because two facades with the same m_pAS would both delete it.
    IASComponent(IASComponent const&) = delete;
    IASComponent& operator=(IASComponent const&) = delete;

    // IComponentBaseEx
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_AS; }
    int Attach(ISessionClient* aSession) override;
    int Detach(int aReason) override;
    int SetUserInfo(COrvoRosterInfo const& aInfo) override;
    int SetSecurity(bool aOn) override;
    int BeginRecord(bool aBegin) override;
    int SetH323UserInside(bool aInside) override;
    int SetSvcSupportFlag(bool aSvc) override;

    virtual void SetSink(IASSink* aSink);

    // IAS
    int StartDesktopShare(SHARE_MODE aMode) override;
    int StopDesktopShare() override;
    int PauseDesktopShare() override;
    int ContinueDesktopShare() override;
    int PullProcessID2As(WndHandle_Type aType, unsigned int* aIds, int aCount) override;
    int StartApplyControl() override;
    int SendKeyBoardOrMouseData(const _tagActionNode& aAction) override;
    int ApplyControlRsp(unsigned int aRequester, bool aAccept) override;
    int CancleApplyCtrlRqst() override;
    int SendAnnotationDataNew(void* aAnnotation) override;
    int SendAnnotationDataDel(unsigned long aUserId, unsigned long aObjectId) override;
    int SendAnnotationDataCls() override;
    int SetBrowserPaint(bool aPaint) override;
    int GrantCtrlRqst(unsigned int aUserId) override;
    int GrantCtrlRsp(bool aAccept) override;
    int AllowOthersComment(bool aAllow) override;
    int AdmissionControl(int aAllow) override;
    int SetShareParam(int aFps, int aQuality, int aThird) override;
    int SubscribeWithMode(int aMode) override;
    int SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel) override;
    int SendScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength, bool aEncoded,
                       bool aKeyFrame) override;
    int SendAudioData(unsigned char* aPcm, int aLength, int aThird) override;

    // Not virtual and not part of IAS, so the caller needs an IASComponent pointer.
    void SetHardDecodeSuport(bool aHard);
    // The component behind the facade, for tests.
    CAS* GetImpl() { return m_pAS; }

private:
    // Owned by this object. Null when the allocation in the constructor failed, in which case
    // GetImpl returns null too.
    CAS* m_pAS;
};
