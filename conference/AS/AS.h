// CAS: the application-sharing component: its session side (CAsMgrData) and its control side
// (CAsMgr) joined behind IAS and the session-bound component operations.
#pragma once

#include "AsMgr.h"
#include "AsMgrData.h"
#include "ComponentBase.h"
#include "IAS.h"

// Callers reach one object through two interfaces: IAS for sharing commands and IComponentBaseEx
// for the session's life cycle. The sink is set separately through SetSink, which belongs to
// neither.
class CAS : public IAS, public IComponentBaseEx {
public:
    CAS();
    ~CAS() override;
    // Copying is barred because m_mgr holds a pointer to this object's own m_data; a copied m_mgr
    // would still point into the source object.
    CAS(CAS const&) = delete;
    CAS& operator=(CAS const&) = delete;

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
    // Accepted and ignored: 0 is returned whatever the argument, as in SetSecurity and
    // BeginRecord.
    int SetBrowserPaint(bool) override { return 0; }
    int AdmissionControl(int aAllow) override;
    int GrantCtrlRqst(unsigned int aUserId) override;
    int GrantCtrlRsp(bool aAccept) override;
    int AllowOthersComment(bool aAllow) override;
    int SetShareParam(int aFps, int aQuality, int aThird) override;
    int SubscribeWithMode(int aMode) override;
    int SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel) override;
    int SendScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength, bool aEncoded,
                       bool aKeyFrame) override;
    int SendAudioData(unsigned char* aPcm, int aLength, int aThird) override;

    void SetSink(IASSink* aSink);
    void SetHardDecodeSuport(bool aHard);

    // IComponentBaseEx
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_AS; }
    int Attach(ISessionClient* aSession) override;
    int Detach(int aReason) override;
    int SetUserInfo(COrvoRosterInfo const& aInfo) override;
    int SetSecurity(bool) override { return 0; }
    int BeginRecord(bool) override { return 0; }
    int SetH323UserInside(bool aInside) override;
    int SetSvcSupportFlag(bool aSvc) override;

    // Both accessors hand out the members themselves, so the references must not be kept beyond
    // the life of this object.
    CAsMgr& GetMgr() { return m_mgr; }
    CAsMgrData& GetMgrData() { return m_data; }

private:
    // The session side outlives the control side, whose sharer may still be sending through it.
    CAsMgrData m_data;
    // Must stay declared after m_data: members are destroyed in reverse order, so this one goes
    // first while its data source still exists.
    CAsMgr m_mgr;
    // Not owned: the destructor leaves it alone, so whoever set it manages its life.
    IASSink* m_pSink;
    bool m_bH323;
    bool m_bHardDecode;
};
