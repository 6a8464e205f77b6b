// Feeds arbitrary session data and retrieved blocks to a file-transfer component that is fetching
// one announced file. Each input is a run of records (u8 kind, u16 length, bytes): kind 0 is session
// data from the file's owner, 1 from another participant, 2 a retrieved block (its number 1 + the
// first byte modulo 5, the rest its bytes), 3 one millisecond of ticks on the fake clock. Every
// input gets a fresh component, session bus and save file.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "FakeSession.h"
#include "Ft.h"
#include "PduWire.h"
#include "RtThreadManager.h"
#include "RtTimerQueueBase.h"
#include "SessionKey.h"
#include "TestSupport.h"

namespace {

using rttest::CFakeSession;
using rttest::CWireBytes;

const unsigned kOwner = 0x00300100;
const unsigned kSelf = 0x00300200;
const unsigned kOther = 0x00300300;
const unsigned kHandle = 5;
const unsigned kBlocks = 4;
const unsigned kBlockBytes = 1000;

std::string const& SavePath() {
    static std::string path = [] {
        char dir[] = "/tmp/ftfuzz.XXXXXX";
        return std::string(mkdtemp(dir) ? dir : "/tmp") + "/save";
    }();
    return path;
}

void Deliver(CFakeSession& aSession, unsigned aFrom, std::string aBytes) {
    if (!aSession.m_pSink || aBytes.empty()) return;
    aSession.m_pSink->OnReceiveData(COrvoSID(aFrom), COrvoSID(kSelf), DATA_Priority(1), 2,
                                    static_cast<unsigned>(aBytes.size()), reinterpret_cast<unsigned char*>(&aBytes[0]),
                                    0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    static CRtTimerQueueBase* queue =
        static_cast<CRtTimerQueueBase*>(CRtThreadManager::Instance()->GetThreadTimerQueue(0));
    rttest::CFakeClock clock;
    rttest::CFakeSessionBus bus;
    CFakeSession* session = bus.AddSession(CSessionKey(8, 1), COrvoSID(kSelf));
    for (unsigned block = 1; block <= kBlocks; ++block) {
        bus.Store().Store(kHandle, block, CWireBytes().U32(kBlockBytes).U32(kBlockBytes).U8(0).Raw(
                                              std::string(kBlockBytes, static_cast<char>(block))));
    }
    auto step = [&] {
        clock.Advance(CRtTimeValue(0, 1000));
        if (queue) queue->CheckExpire();
        bus.Pump(1000);
    };
    {
        CFt ft;
        ft.FT_init(0, 8, 64);
        ft.Attach(session);
        bus.Pump();
        Deliver(*session, kOwner,
                CWireBytes()
                    .U16(4103)
                    .Str(bus.Crypt("t"))
                    .Str(bus.Crypt("file.bin"))
                    .Str(bus.Crypt("d"))
                    .U32(kBlocks * kBlockBytes)
                    .U32(kHandle)
                    .U32(65536)
                    .U32(1)
                    .U32(kBlocks)
                    .Sid(kOwner)
                    .Str("Owner")
                    .U32(0));
        ft.FT_DownLoad_File(kHandle, SavePath());
        step();

        size_t at = 0;
        while (at + 3 <= aSize) {
            unsigned kind = aData[at] & 3;
            size_t length = aData[at + 1] | (static_cast<size_t>(aData[at + 2]) << 8);
            at += 3;
            if (length > aSize - at) length = aSize - at;
            std::string bytes(reinterpret_cast<char const*>(aData + at), length);
            at += length;
            if (kind == 0 || kind == 1) {
                Deliver(*session, kind == 0 ? kOwner : kOther, bytes);
            } else if (kind == 2 && !bytes.empty() && session->m_pShareSink) {
                unsigned block = 1 + static_cast<unsigned char>(bytes[0]) % (kBlocks + 1);
                session->m_pShareSink->OnRetrieveShareDataConfirm(
                    kHandle, block, static_cast<unsigned>(bytes.size() - 1),
                    bytes.size() > 1 ? reinterpret_cast<unsigned char*>(&bytes[1]) : nullptr);
            } else if (kind == 3) {
                step();
            }
        }
    }
    bus.Pump(1000);
    remove(SavePath().c_str());
    return 0;
}
