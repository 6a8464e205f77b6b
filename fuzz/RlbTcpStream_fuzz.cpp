// Feeds arbitrary bytes to the reliable TCP stream cutter in pieces of arbitrary sizes, reads every
// unit it hands over and writes the control units out again.
#include <stddef.h>
#include <stdint.h>

#include "RtMessageBlock.h"
#include "RtRlbTcpPdu.h"

namespace {

template <class Pdu>
void Reencode(Pdu const& aPdu) {
    CRtMessageBlock block(RtRlbTcpPduHeaderLength(aPdu.m_cType));
    aPdu.Encode(block);
}

class CFuzzSink : public IRtRlbTcpStreamSink {
public:
    CRtRlbTcpStreamCutter* m_pCutter = nullptr;
    int m_nFed = 0;

    void OnRecvConnReq(CRtConnRlbTcpPduConnReq const& aPdu) override { Reencode(aPdu); }
    void OnRecvConnResp(CRtConnRlbTcpPduConnResp const& aPdu) override { Reencode(aPdu); }
    void OnRecvDisconn() override {}
    void OnRecvKeepalive(CRtConnRlbTcpPduKeepalive const& aPdu) override { Reencode(aPdu); }
    void OnRecvRtt(CRtConnRlbTcpPduRtt const& aPdu) override { Reencode(aPdu); }
    void OnRecvDataAck(unsigned short) override {}
    void OnRecvData(CRtMessageBlock& aPayload, unsigned char) override {
        // Every byte handed up is read, so a segment past its data is caught.
        CRtString bytes = aPayload.FlattenChained();
        // A connection that closes on a message drops the rest of the read.
        if (!bytes.empty() && bytes[0] == 'R') m_pCutter->Reset();
        // Bytes fed from inside a delivery: the rest of the message goes in again, behind what is
        // still to be cut.
        if (bytes.size() > 1 && bytes[0] == 'S' && ++m_nFed < 8) {
            CRtMessageBlock again(static_cast<unsigned>(bytes.size() - 1), bytes.data() + 1, 0,
                                  static_cast<unsigned>(bytes.size() - 1));
            m_pCutter->Feed(again);
        }
    }
};

}  // namespace

// The first byte chooses the piece sizes; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize < 1) return 0;
    unsigned step = aData[0];
    char const* data = reinterpret_cast<char const*>(aData + 1);
    size_t size = aSize - 1;

    CFuzzSink sink;
    CRtRlbTcpStreamCutter cutter(&sink);
    sink.m_pCutter = &cutter;
    for (size_t pos = 0; pos < size;) {
        // Pieces from 1 byte up, varying with the position.
        size_t piece = 1 + (step * (pos + 7) % 97);
        if (piece > size - pos) piece = size - pos;
        // Each piece wraps the fuzzer's buffer, as a transport lends its read buffer.
        CRtMessageBlock block(static_cast<unsigned>(piece), data + pos, 0, static_cast<unsigned>(piece));
        if (RT_FAILED(cutter.Feed(block))) break;
        pos += piece;
    }
    return 0;
}
