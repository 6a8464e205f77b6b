// Feeds arbitrary datagrams to a reliable-UDP engine with reliable data of its own outstanding, its
// send cycles running between them, and checks that every packet it made or read goes back to the
// pool.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "RtLog.h"
#include "RtMessageBlock.h"
#include "RtRudpEngine.h"

namespace {

class CSink : public IRtRudpEngineSink {
public:
    unsigned short GetRudpState() const override { return RT_RUDP_STATE_CONNECTED; }
    int SendRudpDatagram(CRtMessageBlock& aDatagram) override {
        // What the engine writes must be readable by the same rules.
        if (aDatagram.GetTopLevelLength() > RT_RUDP_DATAGRAM_BUFFER_SIZE) __builtin_trap();
        return RT_OK;
    }
    void HandleReceivedPacket(RtRudpPacket& aPacket) override {
        if (aPacket.m_pPayload && aPacket.m_pPayload->GetChainedLength() != aPacket.m_dwLength)
            __builtin_trap();
        m_nBytes += aPacket.m_dwLength;
    }
    void OnRudpSendReady() override {}

    size_t m_nBytes = 0;
};

}  // namespace

// Lines are still built, not written: most inputs are unreadable and each would log its datagram.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CRtLog::Instance()->SetLogLevel(-1);
    return 0;
}

// Input: records of one length byte and that many bytes (a datagram); the length byte's top bit
// also runs a send cycle, 30 ms later than the last, before the datagram.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    RtRudpPacketPool pool("RudpPackPool");
    CSink sink;
    {
        CRtRudpEngine engine(&sink, pool);
        std::string message(3000, 'm');
        for (unsigned reliability = 0; reliability <= 4; ++reliability) {
            CRtMessageBlock block(static_cast<unsigned>(message.size()), message.data(), 0,
                                  static_cast<unsigned>(message.size()));
            engine.SendBuffered(RT_RUDP_PDU_DATA, block, reliability, reliability % 4, reliability, -1,
                                false);
        }
        uint64_t now = 1000000000ull;
        engine.RunSendCycle(now);
        for (size_t pos = 0; pos < aSize;) {
            uint8_t const head = aData[pos++];
            size_t length = head & 0x7F;
            if (length > aSize - pos) length = aSize - pos;
            if (head & 0x80) {
                // Far enough on that waits of 10 s expire now and then.
                now += 30000ull * (1 + (length % 64) * (length % 64));
                engine.RunSendCycle(now);
            }
            CRtMessageBlock datagram(static_cast<unsigned>(length),
                                     reinterpret_cast<char const*>(aData + pos), 0,
                                     static_cast<unsigned>(length));
            engine.OnReceive_i(datagram);
            pos += length;
        }
        engine.RunSendCycle(now + 30000);
    }
    if (pool.GetOutstanding() != 0) __builtin_trap();
    return 0;
}
