// Feeds arbitrary bytes, in pieces of arbitrary sizes, to the HTTP message parser as a response
// stream and as a request stream, one message after another as on a kept-alive connection, and
// reads every body it completes; then to a client channel as the responses it reads, challenges
// and their answers included.
#include <stddef.h>
#include <stdint.h>

#include "FuzzHttpStream.h"
#include "RtAutoPtr.h"
#include "RtChannelHttpClient.h"
#include "RtChannelManager.h"
#include "RtHttpAuthInfoGetter.h"
#include "RtHttpParser.h"
#include "RtHttpUrl.h"

namespace {

struct CFuzzOwner {
    void OnResponseFinished() {}
};

template <class HeadType>
void ParseStream(char const* aData, size_t aSize, unsigned aStep) {
    HeadType head;
    CFuzzOwner owner;
    CRtHttpParserT<HeadType, CFuzzOwner> parser(&head, &owner);
    bool failed = false;
    ForEachPiece(aData, aSize, aStep, [&](CRtMessageBlock& aBlock) {
        while (aBlock.GetChainedLength() > 0) {
            if (parser.IsFinished()) parser.Clear();
            failed = RT_FAILED(parser.ParseHead(aBlock));
            if (failed || !parser.HaveAllHeaders()) break;
            int const rv = parser.HandleContent(aBlock);
            if (rv == RT_ERROR_PARTIAL_DATA) break;
            failed = RT_FAILED(rv);
            if (failed) break;
            CRtMessageBlock* pBody = nullptr;
            if (RT_SUCCEEDED(parser.GetContent(pBody)) && pBody) pBody->DestroyChained();
        }
        return !failed;
    });
    if (failed) return;
    if (RT_SUCCEEDED(parser.FinishAtClose())) {
        CRtMessageBlock* pBody = nullptr;
        if (RT_SUCCEEDED(parser.GetContent(pBody)) && pBody) pBody->DestroyChained();
    }
}

void ReadAsClient(char const* aData, size_t aSize, unsigned aStep) {
    CRtAutoPtr<CRtHttpUrl> url;
    if (RT_FAILED(CRtChannelManager::Instance()->CreateUrl(*url.ParaOut(), "http://server:8080/path")))
        return;
    CFuzzTransport transport;
    // On the stack: the reference held here keeps the last release from deferring a deletion.
    CRtChannelHttpClient channel(url.Get(), 0u);
    channel.AddReference();
    channel.OnConnectIndication(RT_OK, &transport, nullptr);
    IRtTransportSink* pBelow = static_cast<CRtChannelHttpBase*>(&channel);
    // A closed connection delivers nothing more.
    ForEachPiece(aData, aSize, aStep, [&](CRtMessageBlock& aBlock) {
        pBelow->OnReceive(aBlock, &transport, nullptr);
        return !transport.m_bClosed;
    });
    // A body read until the close ends here.
    if (!transport.m_bClosed) pBelow->OnDisconnect(RT_OK, &transport);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Challenges are answered without asking anyone.
    CRtHttpAuthInfoGetterByUpperLayer::Instance()->SetUserNameAndPassword("user", "secret");
    return 0;
}

// The first byte chooses the piece sizes; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize < 1) return 0;
    char const* data = reinterpret_cast<char const*>(aData + 1);
    ParseStream<CRtHttpResponseHead>(data, aSize - 1, aData[0]);
    ParseStream<CRtHttpRequestHead>(data, aSize - 1, aData[0]);
    ReadAsClient(data, aSize - 1, aData[0]);
    return 0;
}
