// Feeds sharing messages from chosen sources, mixed with the component's own operations, to a
// component on a fake session, so that every message meets every state. The input is a list of
// steps: an operation byte, then for a message its source byte, a u16 length and the bytes.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "AS.h"
#include "FakeSession.h"
#include "QuietAsSink.h"

namespace {

unsigned const kWords[] = {0x01100101, 0x01100201, 0x01100301, 0x01100202};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    rttest::CFakeSessionBus bus;
    bus.AddChannel(COrvoChannel(COrvoSID(0x0F000010), COrvoSID(), 30, "def_channel_all", 0));
    bus.AddChannel(COrvoChannel(COrvoSID(0x0F000011), COrvoSID(), 13, "as", 0));
    rttest::CFakeSession* session = bus.AddSession(CSessionKey(0x800, 1), COrvoSID(kWords[0]));
    rttest::CQuietAsSink sink;
    CAS as;
    as.SetSink(&sink);
    as.Attach(session);
    bus.Pump();
    for (unsigned word : kWords) {
        CUpdateSessRoster change(CSessRosterInfo(COrvoSID(word), 0, CRtString()), 0);
        as.GetMgrData().OnRosterUpdate(1, &change);
    }
    size_t at = 0;
    while (at < aSize) {
        uint8_t op = aData[at++];
        unsigned source = at < aSize ? kWords[aData[at] % 4] : kWords[1];
        switch (op % 8) {
            case 0: {
                if (at + 3 > aSize) return 0;
                size_t length = aData[at + 1] | aData[at + 2] << 8;
                at += 3;
                if (length > aSize - at) length = aSize - at;
                std::vector<unsigned char> message(aData + at, aData + at + length);
                at += length;
                as.GetMgrData().OnReceiveData(COrvoSID(source), COrvoSID(0x0F000010), DATA_PRIORITY_LOWEST, op >> 3,
                                              static_cast<unsigned>(message.size()),
                                              message.empty() ? nullptr : message.data(), 0);
                continue;
            }
            case 1: as.StartDesktopShare(SHARE_MODE_DESKTOP); break;
            case 2: as.SubscribeWithMode(op >> 5); break;
            case 3: as.StopDesktopShare(); break;
            case 4: as.StartApplyControl(); break;
            case 5: as.ApplyControlRsp(source, (op & 0x80) != 0); break;
            case 6: {
                CUpdateSessRoster change(CSessRosterInfo(COrvoSID(source), 0, CRtString()), 1);
                as.GetMgrData().OnRosterUpdate(1, &change);
                break;
            }
            default: (op & 0x80) ? as.PauseDesktopShare() : as.ContinueDesktopShare(); break;
        }
        ++at;  // the source byte
    }
    return 0;
}
