// Feeds arbitrary bytes, in pieces of arbitrary sizes, to an HTTP server channel as the stream of
// one kept-alive connection; every request it delivers is answered and searched for an upload.
#include <stddef.h>
#include <stdint.h>

#include "RtChannelHttpServer.h"

namespace {

// Takes every send; lives on the stack, so counting does nothing.
class CNullTransport : public IRtTransport {
public:
    unsigned AddReference() override { return 1; }
    unsigned ReleaseReference() override { return 1; }
    int OpenWithSink(IRtTransportSink*) override { return RT_OK; }
    IRtTransportSink* GetSink() override { return nullptr; }
    using IRtTransport::SendData;
    int SendData(CRtMessageBlock&, int, int, DataPriority, int) override { return RT_OK; }
    int SetOption(unsigned, void*) override { return RT_ERROR_NOT_IMPLEMENTED; }
    int GetOption(unsigned, void*) override { return RT_ERROR_NOT_IMPLEMENTED; }
    int Disconnect(int) override { return RT_OK; }
};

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

    CNullTransport transport;
    CFuzzUser user;
    CRtChannelHttpServer channel(&transport);
    channel.OpenWithSink(&user);
    IRtTransportSink* pBelow = static_cast<CRtChannelHttpBase*>(&channel);
    for (size_t pos = 0; pos < size && !user.m_bClosed;) {
        size_t piece = 1 + (step * (pos + 7) % 97);
        if (piece > size - pos) piece = size - pos;
        // Each piece wraps the fuzzer's buffer, as a transport lends its read buffer.
        CRtMessageBlock block(static_cast<unsigned>(piece), data + pos, 0, static_cast<unsigned>(piece));
        pos += piece;
        pBelow->OnReceive(block, &transport, nullptr);
    }
    return 0;
}
