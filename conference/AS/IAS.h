// IAS: the application-sharing operations the Java bridge calls on the main worker thread;
// IASSink: the component's events to the application.
#pragma once

#include "AsTypes.h"

class IASBrowserSink {
public:
    virtual void OnStartDeskTop_Browser() = 0;
    virtual void OnStopDeskTop_Browser() = 0;
    virtual void OnInitialize_Browser(int aWidth, int aHeight) = 0;
    virtual void OnAsChannelStateChange(int aState) = 0;
    // On the viewer thread; the frame is valid only during the call.
    virtual void OnRecieveData_Browser(void* aData, int aLength, SendDataType aType, int aWidth, int aHeight) = 0;
    virtual void OnApplyDeskTopControl(bool aGranted) = 0;
    virtual void OnApplyDeskTopControlRqst(unsigned int aRequester) = 0;
    virtual void PushKeybMouseData2UI(_tagActionNode* aAction) = 0;
    virtual void OnAsDeleteAnt(int aObjectId) = 0;
    virtual void OnAsDeleteAll() = 0;
    // The annotation is deleted by the component as soon as the call returns.
    virtual void OnAsNewAnt(void* aAnnotation) = 0;
    virtual void OnApplyDeskTopGrantCtrlRqst() = 0;
    virtual void OnCancleApplyDeskTopCtrlRqst() = 0;
    virtual void OnApplyCancleCtrl() = 0;
    virtual void OnAdmissionControl(int aValue) = 0;
    virtual void OnAsSharefailure(int aCode) = 0;
    // On the viewer thread.
    virtual void OnAsShareChangeDecodeMethod(bool aSoftwareDecode) = 0;
    virtual void OnReceiveData_Audio(void* aPcm, int aLength) = 0;

protected:
    ~IASBrowserSink() = default;
};

class IASSharerSink {};

class IASSink : public IASBrowserSink, public IASSharerSink {
protected:
    ~IASSink() = default;
};

// The roles' own bases: the viewer (CASBrowser) and the sharer (CASSharer).
class IASBrowser {
public:
    virtual ~IASBrowser() = default;
};
class IASSharer {
public:
    virtual ~IASSharer() = default;
};

class IAS : public IASBrowser, public IASSharer {
public:
    virtual int StartDesktopShare(SHARE_MODE aMode) = 0;
    virtual int StopDesktopShare() = 0;
    virtual int PauseDesktopShare() = 0;
    virtual int ContinueDesktopShare() = 0;
    virtual int PullProcessID2As(WndHandle_Type aType, unsigned int* aIds, int aCount) = 0;
    virtual int StartApplyControl() = 0;
    virtual int SendKeyBoardOrMouseData(const _tagActionNode& aAction) = 0;
    virtual int ApplyControlRsp(unsigned int aRequester, bool aAccept) = 0;
    virtual int CancleApplyCtrlRqst() = 0;
    virtual int SendAnnotationDataNew(void* aAnnotation) = 0;
    virtual int SendAnnotationDataDel(unsigned long aUserId, unsigned long aObjectId) = 0;
    virtual int SendAnnotationDataCls() = 0;
    virtual int SetBrowserPaint(bool aPaint) = 0;
    virtual int AdmissionControl(int aAllow) = 0;
    virtual int GrantCtrlRqst(unsigned int aUserId) = 0;
    virtual int GrantCtrlRsp(bool aAccept) = 0;
    virtual int AllowOthersComment(bool aAllow) = 0;
    virtual int SetShareParam(int aFps, int aQuality, int aThird) = 0;
    virtual int SubscribeWithMode(int aMode) = 0;
    virtual int SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel) = 0;
    virtual int SendScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength,
                               bool aEncoded, bool aKeyFrame) = 0;
    virtual int SendAudioData(unsigned char* aPcm, int aLength, int aThird) = 0;
};
