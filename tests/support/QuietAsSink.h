// CQuietAsSink: an application-sharing sink that takes every event and only reads what it is
// given (every frame byte, the sound, the action record), as an application would; for fuzz
// targets and benchmarks, which record nothing. Header only.
#pragma once

#include "IAS.h"

namespace rttest {

class CQuietAsSink : public IASSink {
public:
    void OnStartDeskTop_Browser() override {}
    void OnStopDeskTop_Browser() override {}
    void OnInitialize_Browser(int, int) override {}
    void OnAsChannelStateChange(int) override {}
    void OnRecieveData_Browser(void* aData, int aLength, SendDataType, int, int) override { Touch(aData, aLength); }
    void OnApplyDeskTopControl(bool) override {}
    void OnApplyDeskTopControlRqst(unsigned int) override {}
    void PushKeybMouseData2UI(_tagActionNode* aAction) override { Touch(aAction->m_bytes, sizeof(aAction->m_bytes)); }
    void OnAsDeleteAnt(int) override {}
    void OnAsDeleteAll() override {}
    void OnAsNewAnt(void* aAnnotation) override { m_sum += aAnnotation != nullptr; }
    void OnApplyDeskTopGrantCtrlRqst() override {}
    void OnCancleApplyDeskTopCtrlRqst() override {}
    void OnApplyCancleCtrl() override {}
    void OnAdmissionControl(int) override {}
    void OnAsSharefailure(int) override {}
    void OnAsShareChangeDecodeMethod(bool) override {}
    void OnReceiveData_Audio(void* aPcm, int aLength) override { Touch(aPcm, aLength); }

    unsigned m_sum = 0;

private:
    void Touch(void const* aData, int aLength) {
        for (int i = 0; i < aLength; ++i) m_sum += static_cast<unsigned char const*>(aData)[i];
    }
};

}  // namespace rttest
