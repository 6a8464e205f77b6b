// What the HTTP fuzz programs share: the stream cut into pieces as a connection delivers it, and
// a transport below the channel under test.
#pragma once

#include <stddef.h>

#include "RtMessageBlock.h"
#include "RtTransportInterface.h"

// Calls aRead with aData in pieces whose sizes aStep chooses, while aRead returns true. Each piece
// wraps the fuzzer's buffer, as a transport lends its read buffer, so a read past it is caught.
template <class ReadT>
void ForEachPiece(char const* aData, size_t aSize, unsigned aStep, ReadT aRead) {
    for (size_t pos = 0; pos < aSize;) {
        size_t piece = 1 + (aStep * (pos + 7) % 97);
        if (piece > aSize - pos) piece = aSize - pos;
        CRtMessageBlock block(static_cast<unsigned>(piece), aData + pos, 0, static_cast<unsigned>(piece));
        pos += piece;
        if (!aRead(block)) return;
    }
}

// Takes every send and stays alive until the channel disconnects it, so that a client answers a
// challenge on the same connection; lives on the stack, so counting does nothing.
class CFuzzTransport : public IRtTransport {
public:
    unsigned AddReference() override { return 1; }
    unsigned ReleaseReference() override { return 1; }
    int OpenWithSink(IRtTransportSink*) override { return RT_OK; }
    IRtTransportSink* GetSink() override { return nullptr; }
    using IRtTransport::SendData;
    int SendData(CRtMessageBlock&, int, int, DataPriority, int) override { return RT_OK; }
    int SetOption(unsigned, void*) override { return RT_ERROR_NOT_IMPLEMENTED; }
    int GetOption(unsigned aCommand, void* aArg) override {
        if (aCommand != RT_OPT_TRANSPORT_SOCK_ALIVE) return RT_ERROR_NOT_IMPLEMENTED;
        *static_cast<int*>(aArg) = m_bClosed ? 0 : 1;
        return RT_OK;
    }
    int Disconnect(int) override {
        m_bClosed = true;
        return RT_OK;
    }

    bool m_bClosed = false;
};
