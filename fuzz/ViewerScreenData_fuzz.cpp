// Feeds the viewer's screen messages (113, 114, 116, 117) with any data flag to a subscribed viewer
// whose thread hands the frames to a quiet sink. The first byte chooses the data flag; the rest is
// the message.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "ASBrowser.h"

namespace {

class CQuietSink : public IASSink {
public:
    void OnStartDeskTop_Browser() override {}
    void OnStopDeskTop_Browser() override {}
    void OnInitialize_Browser(int, int) override {}
    void OnAsChannelStateChange(int) override {}
    void OnRecieveData_Browser(void* aData, int aLength, SendDataType, int, int) override {
        // Touch the whole frame, as an application would.
        unsigned sum = 0;
        for (int i = 0; i < aLength; ++i) sum += static_cast<unsigned char*>(aData)[i];
        m_sum += sum;
    }
    void OnApplyDeskTopControl(bool) override {}
    void OnApplyDeskTopControlRqst(unsigned int) override {}
    void PushKeybMouseData2UI(_tagActionNode*) override {}
    void OnAsDeleteAnt(int) override {}
    void OnAsDeleteAll() override {}
    void OnAsNewAnt(void*) override {}
    void OnApplyDeskTopGrantCtrlRqst() override {}
    void OnCancleApplyDeskTopCtrlRqst() override {}
    void OnApplyCancleCtrl() override {}
    void OnAdmissionControl(int) override {}
    void OnAsSharefailure(int) override {}
    void OnAsShareChangeDecodeMethod(bool) override {}
    void OnReceiveData_Audio(void*, int) override {}
    unsigned m_sum = 0;
};

CASBrowser* Viewer() {
    static CQuietSink* s_sink = new CQuietSink;
    static CASBrowser* s_viewer = [] {
        CASBrowser* viewer = new CASBrowser;
        viewer->SetBrowseSink(s_sink);
        viewer->OnNotifyBrowserState(AS_STATE_VIEWING);
        return viewer;
    }();
    return s_viewer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize < 1) return 0;
    std::vector<unsigned char> message(aData + 1, aData + aSize);
    Viewer()->OnScreenDataRecv(message.empty() ? nullptr : message.data(), static_cast<unsigned>(message.size()),
                               aData[0]);
    return 0;
}
