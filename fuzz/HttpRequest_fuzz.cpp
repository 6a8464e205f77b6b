// Feeds arbitrary bytes, in pieces of arbitrary sizes, to an HTTP server channel as the stream of
// one kept-alive connection; every request it delivers is answered and searched for an upload.
#include <stddef.h>
#include <stdint.h>

#include "FuzzHttpStream.h"
#include "RtChannelHttpServer.h"

namespace {

class CFuzzUser : public IRtTransportSink {
public:
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter*) override {
        IRtChannelHttpServer* pChannel = static_cast<IRtChannelHttpServer*>(aTransport);
        CRtString text;
        CRtString data;
        pChannel->GetRequestMethod(text);
        pChannel->GetRequestPath(text);
        pChannel->GetRequestHeader("Content-Type", text);
        pChannel->GetUploadFileInfo(aData, "file", text, data);
        pChannel->PrepareResponse(aData);
        pChannel->Response();
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override {}
    void OnDisconnect(int, IRtTransport*) override { m_bClosed = true; }

    bool m_bClosed = false;
};

}  // namespace

// The first byte chooses the piece sizes; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize < 1) return 0;
    unsigned const step = aData[0];
    char const* data = reinterpret_cast<char const*>(aData + 1);
    size_t const size = aSize - 1;

    CFuzzTransport transport;
    CFuzzUser user;
    CRtChannelHttpServer channel(&transport);
    channel.OpenWithSink(&user);
    IRtTransportSink* pBelow = static_cast<CRtChannelHttpBase*>(&channel);
    ForEachPiece(data, size, step, [&](CRtMessageBlock& aBlock) {
        pBelow->OnReceive(aBlock, &transport, nullptr);
        return !user.m_bClosed;
    });
    return 0;
}
