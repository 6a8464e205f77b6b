// Feeds arbitrary bytes, in pieces of arbitrary sizes, to the HTTP message parser as a response
// stream and as a request stream, one message after another as on a kept-alive connection, and
// reads every body it completes.
#include <stddef.h>
#include <stdint.h>

#include "RtHttpParser.h"

namespace {

struct CFuzzOwner {
    void OnResponseFinished() {}
};

template <class HeadType>
void ParseStream(char const* aData, size_t aSize, unsigned aStep) {
    HeadType head;
    CFuzzOwner owner;
    CRtHttpParserT<HeadType, CFuzzOwner> parser(&head, &owner);
    for (size_t pos = 0; pos < aSize;) {
        size_t piece = 1 + (aStep * (pos + 7) % 97);
        if (piece > aSize - pos) piece = aSize - pos;
        // Each piece wraps the fuzzer's buffer, as a transport lends its read buffer.
        CRtMessageBlock block(static_cast<unsigned>(piece), aData + pos, 0, static_cast<unsigned>(piece));
        pos += piece;
        while (block.GetChainedLength() > 0) {
            if (parser.IsFinished()) parser.Clear();
            if (RT_FAILED(parser.ParseHead(block))) return;
            if (!parser.HaveAllHeaders()) break;
            int const rv = parser.HandleContent(block);
            if (rv == RT_ERROR_PARTIAL_DATA) break;
            if (RT_FAILED(rv)) return;
            CRtMessageBlock* pBody = nullptr;
            if (RT_SUCCEEDED(parser.GetContent(pBody)) && pBody) pBody->DestroyChained();
        }
    }
    if (RT_SUCCEEDED(parser.FinishAtClose())) {
        CRtMessageBlock* pBody = nullptr;
        if (RT_SUCCEEDED(parser.GetContent(pBody)) && pBody) pBody->DestroyChained();
    }
}

}  // namespace

// The first byte chooses the piece sizes; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize < 1) return 0;
    char const* data = reinterpret_cast<char const*>(aData + 1);
    ParseStream<CRtHttpResponseHead>(data, aSize - 1, aData[0]);
    ParseStream<CRtHttpRequestHead>(data, aSize - 1, aData[0]);
    return 0;
}
