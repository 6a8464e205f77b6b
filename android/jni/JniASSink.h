// JniASSink: desktop sharing's events to the Java ShareDtCallback, each on the thread that raised
// it (received frames on the viewer thread). Received frames and sharing sound reach Java only
// while the receive switch is on.
#pragma once

#include <atomic>

#include "IAS.h"
#include "JniSinkBase.h"

class JniASSink : public IASSink, public CJniSinkBase {
public:
    void OnStartDeskTop_Browser() override;
    void OnStopDeskTop_Browser() override;
    void OnInitialize_Browser(int aWidth, int aHeight) override;
    void OnAsChannelStateChange(int aState) override;
    void OnRecieveData_Browser(void* aData, int aLength, SendDataType aType, int aWidth, int aHeight) override;
    void OnApplyDeskTopControl(bool aGranted) override;
    void OnApplyDeskTopControlRqst(unsigned int aRequester) override;
    void PushKeybMouseData2UI(_tagActionNode*) override {}
    void OnAsDeleteAnt(int aObjectId) override;
    void OnAsDeleteAll() override;
    // The component frees the annotation once this returns; it is only read here.
    void OnAsNewAnt(void* aAnnotation) override;
    void OnApplyDeskTopGrantCtrlRqst() override;
    void OnCancleApplyDeskTopCtrlRqst() override;
    void OnApplyCancleCtrl() override;
    void OnAdmissionControl(int aValue) override;
    void OnAsSharefailure(int aReason) override;
    void OnAsShareChangeDecodeMethod(bool) override {}
    void OnReceiveData_Audio(void* aPcm, int aLength) override;
    virtual void OnApplyDeskTopControlRqst();

    void SetIsReceive(bool aReceive) { m_bIsReceive = aReceive; }

private:
    // A control event of plain values, with its lines.
    template <class... Args>
    void Control(char const* aEvent, char const* aName, char const* aSignature, Args... aArgs);
    // A frame or a sound chunk as a new byte array, then the length and what follows.
    template <class... Args>
    void Data(char const* aEvent, void const* aData, int aLength, char const* aName, char const* aSignature,
              Args... aArgs);

    std::atomic<bool> m_bIsReceive{false};
};
