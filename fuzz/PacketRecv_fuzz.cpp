// Feeds arbitrary bytes to a length-packet connection, cut into reads and segments as the first byte
// says, and checks every packet it hands up against a plain parse of the same bytes.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "RtMessageBlock.h"
#include "RtPacketConnection.h"

namespace {

// Below the connection: takes nothing, counts the ends it is given. Lives on the stack.
class CLower : public IRtTransport {
public:
    unsigned AddReference() override { return 1; }
    unsigned ReleaseReference() override { return 1; }
    int OpenWithSink(IRtTransportSink* aSink) override {
        m_pSink = aSink;
        return RT_OK;
    }
    IRtTransportSink* GetSink() override { return m_pSink; }
    int SendData(CRtMessageBlock&, int, int, DataPriority, int) override { return RT_ERROR_PARTIAL_DATA; }
    int SetOption(unsigned, void*) override { return RT_OK; }
    int GetOption(unsigned, void*) override { return RT_OK; }
    int Disconnect(int) override {
        ++m_nEnds;
        m_pSink = nullptr;
        return RT_OK;
    }

    IRtTransportSink* m_pSink = nullptr;
    int m_nEnds = 0;
};

// Above the connection: takes it when it is reported and records what it delivers.
class CUpper : public IRtAcceptorConnectorSink, public IRtTransportSink {
public:
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) override {
        if (aReason == RT_OK) aTrpt->OpenWithSink(this);
    }
    void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
        m_Packets.push_back(aData.FlattenChained());
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override {}
    void OnDisconnect(int, IRtTransport*) override { ++m_nEnds; }

    std::vector<std::string> m_Packets;
    int m_nEnds = 0;
};

// The listener that made the connection, as the connection manager's template would be.
class CMaker : public IRtAcceptor {
public:
    explicit CMaker(IRtAcceptorConnectorSink* aSink) : m_pSink(aSink) {}
    IRtAcceptorConnectorSink* GetSink() { return m_pSink; }
    unsigned AddReference() override { return 1; }
    unsigned ReleaseReference() override { return 1; }
    int IsConnector() override { return 0; }
    int StartListen(IRtAcceptorConnectorSink*, CRtInetAddr const&) override { return RT_OK; }
    int StopListen(int) override { return RT_OK; }

private:
    IRtAcceptorConnectorSink* m_pSink;
};

// What the whole stream holds: its complete packets, and whether a length beyond the maximum ends it.
void Parse(uint8_t const* aData, size_t aSize, std::vector<std::string>& aPackets, bool& aFault) {
    aFault = false;
    size_t pos = 0;
    while (aSize - pos >= RT_PACKET_HEADER_LENGTH) {
        uint32_t length =
            aData[pos] | aData[pos + 1] << 8 | aData[pos + 2] << 16 | uint32_t(aData[pos + 3]) << 24;
        if (length > RT_PACKET_MAX_LENGTH) {
            aFault = true;
            return;
        }
        if (aSize - pos - RT_PACKET_HEADER_LENGTH < length) return;
        pos += RT_PACKET_HEADER_LENGTH;
        if (length) aPackets.emplace_back(reinterpret_cast<char const*>(aData + pos), length);
        pos += length;
    }
}

// One read, as one segment or two; the segments wrap the fuzzer's bytes, so an over-read is caught.
void Feed(CLenPkgConn& aConn, CLower& aLower, char const* aData, unsigned aSize, bool aSplit) {
    unsigned first = aSplit ? aSize / 2 : aSize;
    CRtMessageBlock head(first, aData, 0, first);
    CRtMessageBlock tail(aSize - first, aData + first, 0, aSize - first);
    if (aSplit) head.Append(&tail);
    aConn.OnReceive(head, &aLower);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize == 0) return 0;
    // First byte: the longest read (1 to 2048 bytes) and whether reads come in two segments.
    uint8_t const shape = aData[0];
    unsigned const maxRead = 1u << (shape % 12);
    bool const split = (shape & 0x80) != 0;
    uint8_t const* stream = aData + 1;
    size_t const size = aSize - 1;

    std::vector<std::string> expected;
    bool fault = false;
    Parse(stream, size, expected, fault);

    CLower lower;
    CUpper upper;
    CMaker maker(&upper);
    // Never referenced, so it goes with the stack rather than through a timer.
    CLenPkgConn conn(0x10000);
    conn.SetConnAcceptor(&maker);
    conn.OnConnectIndication(RT_OK, &lower, &maker);
    if (lower.GetSink() != &conn) __builtin_trap();

    uint32_t random = shape * 2654435761u + 1;
    for (size_t pos = 0; pos < size;) {
        random = random * 1103515245u + 12345u;
        unsigned length = 1 + (random >> 8) % maxRead;
        if (length > size - pos) length = static_cast<unsigned>(size - pos);
        Feed(conn, lower, reinterpret_cast<char const*>(stream + pos), length, split);
        pos += length;
    }

    if (upper.m_Packets != expected) __builtin_trap();
    if (upper.m_nEnds != (fault ? 1 : 0) || lower.m_nEnds != (fault ? 1 : 0)) __builtin_trap();
    return 0;
}
