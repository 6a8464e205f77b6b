// Feeds the viewer's screen messages (113, 114, 116, 117) with any data flag to a subscribed viewer
// whose thread hands the frames to a quiet sink. The first byte chooses the data flag; the rest is
// the message.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "ASBrowser.h"
#include "QuietAsSink.h"

namespace {

CASBrowser* Viewer() {
    static rttest::CQuietAsSink* s_sink = new rttest::CQuietAsSink;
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
