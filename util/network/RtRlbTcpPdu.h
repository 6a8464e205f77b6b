// Reliable TCP units: the frame classes "A" to "H" that write and read them, and the stream cutter
// that splits the bytes of one TCP connection into units.
#pragma once

#include "RtDefines.h"

class CRtMessageBlock;

// The largest payload accepted in one data unit: far above anything this system sends, low enough
// that no peer can make a receiver buffer without bound. A longer unit is an invalid unit.
#define RT_RLBTCP_MAX_UNIT_LENGTH (16u * 1024u * 1024u)

// Type bytes.
enum {
    RT_RLBTCP_PDU_CONN_REQ = 'A',
    RT_RLBTCP_PDU_CONN_RESP = 'B',
    RT_RLBTCP_PDU_DISCONN = 'C',
    RT_RLBTCP_PDU_KEEPALIVE = 'D',
    RT_RLBTCP_PDU_DATA = 'E',           // no ack field
    RT_RLBTCP_PDU_DATA_WITH_ACK = 'F',  // carries an ack, not itself acknowledged
    RT_RLBTCP_PDU_DATA_NEED_ACK = 'G',  // carries an ack, counted and acknowledged by the peer
    RT_RLBTCP_PDU_RTT = 'H',
};

// The connection type word: the low half names the transport below (always TCP), the high half
// the protocol's features.
enum {
    RT_RLBTCP_CONNTYPE_TCP = 1,
    RT_RLBTCP_FEATURE_FRAMING = 0x20000,
    RT_RLBTCP_FEATURE_KEEPALIVE = 0x40000,
    RT_RLBTCP_FEATURE_RECONNECT = 0x80000,
    RT_RLBTCP_FEATURE_ACK = 0x100000,
    RT_RLBTCP_FEATURE_MASK = 0x1E0000,
    RT_RLBTCP_CONNTYPE_PACKAGE = 0x60001,    // keep-alive only
    RT_RLBTCP_CONNTYPE_RELIABLE = 0x1E0001,  // every feature
};

// Header bytes of a unit, its type byte included; 0 for a byte that is no unit type.
unsigned RtRlbTcpPduHeaderLength(unsigned char aType);
// "[Package-TCP]", "[Reliable-TCP]" or "Unknown", for log lines.
char const* RtRlbTcpConnTypeName(unsigned aConnType);

// Every Encode appends the whole unit to the block's free space and every Decode reads the fields
// behind the type byte (which the receiver has consumed); both return 0 or 10001.

class CRtConnRlbTcpPduConnReq {
public:
    CRtConnRlbTcpPduConnReq() = default;
    CRtConnRlbTcpPduConnReq(unsigned short aConnTypeHigh, unsigned short aChannel, unsigned short aAck,
                            unsigned int aTicket)
        : m_wConnTypeHigh(aConnTypeHigh), m_wChannel(aChannel), m_wAck(aAck), m_dwTicket(aTicket) {}

    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock& aBlock);

    unsigned char m_cType = RT_RLBTCP_PDU_CONN_REQ;
    unsigned short m_wConnTypeHigh = 0;  // bits 16 to 31 of the sender's connection type word
    unsigned short m_wChannel = 0;       // 0 on a first connect
    unsigned short m_wAck = 0;
    unsigned int m_dwTicket = 0;  // 0 on a first connect
};

class CRtConnRlbTcpPduConnResp {
public:
    CRtConnRlbTcpPduConnResp() = default;
    CRtConnRlbTcpPduConnResp(int aResult, unsigned short aChannel, unsigned short aAck, unsigned int aTicket)
        : m_nResult(aResult), m_wChannel(aChannel), m_wAck(aAck), m_dwTicket(aTicket) {}

    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock& aBlock);

    unsigned char m_cType = RT_RLBTCP_PDU_CONN_RESP;
    int m_nResult = 0;  // 0 accepted, otherwise the reason
    unsigned short m_wChannel = 0;
    unsigned short m_wAck = 0;
    unsigned int m_dwTicket = 0;
};

class CRtConnRlbTcpPduDisconn {
public:
    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock&) { return RT_OK; }

    unsigned char m_cType = RT_RLBTCP_PDU_DISCONN;
};

class CRtConnRlbTcpPduKeepalive {
public:
    CRtConnRlbTcpPduKeepalive() = default;
    explicit CRtConnRlbTcpPduKeepalive(unsigned short aAck) : m_wAck(aAck) {}

    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock& aBlock);

    unsigned char m_cType = RT_RLBTCP_PDU_KEEPALIVE;
    unsigned short m_wAck = 0;
};

class CRtConnRlbTcpPduRtt {
public:
    CRtConnRlbTcpPduRtt() = default;
    explicit CRtConnRlbTcpPduRtt(unsigned int aTimeStamp) : m_dwTimeStamp(aTimeStamp) {}

    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock& aBlock);

    unsigned char m_cType = RT_RLBTCP_PDU_RTT;
    unsigned int m_dwTimeStamp = 0;  // low 32 bits of the client's millisecond clock
};

// A data unit ("E", "F" or "G") owning its payload chain; pooled by the send side.
class CRtConnRlbTcpPduData {
public:
    explicit CRtConnRlbTcpPduData(unsigned char aType = RT_RLBTCP_PDU_DATA) : m_cType(aType) {}
    // Takes over aPayload, a heap chain (DUPLICATED segments) of aLength bytes.
    CRtConnRlbTcpPduData(unsigned char aType, CRtMessageBlock* aPayload, unsigned int aLength)
        : m_cType(aType), m_dwLength(aLength), m_pPayload(aPayload) {}
    ~CRtConnRlbTcpPduData() { ReleasePayload(); }
    CRtConnRlbTcpPduData(CRtConnRlbTcpPduData const&) = delete;
    CRtConnRlbTcpPduData& operator=(CRtConnRlbTcpPduData const&) = delete;

    // Writes the header into the block and links the payload chain behind it without copying:
    // the block then borrows the payload, so the chain must be copied or unlinked before this
    // unit lets it go. A type other than "E", "F", "G" writes the type byte alone.
    int Encode(CRtMessageBlock& aBlock) const;
    // The rest of the fixed header by m_cType ("E": length; "F", "G": ack and length); the
    // payload stays in the block.
    int DecodeFixLength(CRtMessageBlock& aBlock);

    // Releases the current payload and takes over aPayload.
    void SetPayload(CRtMessageBlock* aPayload, unsigned int aLength);
    CRtMessageBlock* GetPayload() const { return m_pPayload; }
    // What a pool does with a unit that comes back: its payload goes.
    void Recycle() { SetPayload(nullptr, 0); }

    unsigned char m_cType;
    unsigned short m_wAck = 0;
    unsigned int m_dwLength = 0;

private:
    void ReleasePayload();

    CRtMessageBlock* m_pPayload = nullptr;
};

// What the cutter hands its connection. The sink may Reset or Feed the cutter from inside any call.
class IRtRlbTcpStreamSink {
public:
    virtual void OnRecvConnReq(CRtConnRlbTcpPduConnReq const& aPdu) = 0;
    virtual void OnRecvConnResp(CRtConnRlbTcpPduConnResp const& aPdu) = 0;
    // Nothing behind a "C" is looked at.
    virtual void OnRecvDisconn() = 0;
    virtual void OnRecvKeepalive(CRtConnRlbTcpPduKeepalive const& aPdu) = 0;
    virtual void OnRecvRtt(CRtConnRlbTcpPduRtt const& aPdu) = 0;
    // The ack of an "F" or "G" header, before its payload is complete.
    virtual void OnRecvDataAck(unsigned short aAck) = 0;
    // One whole data unit's payload, exactly its bytes, lent for the call.
    virtual void OnRecvData(CRtMessageBlock& aPayload, unsigned char aType) = 0;

protected:
    virtual ~IRtRlbTcpStreamSink() = default;
};

// Cuts a received byte stream into units: the bytes of a unit may come in any number of pieces,
// and one piece may hold many units. Keeps a copy of what it has not cut yet; a unit that lies whole
// in the piece given is handed up from that piece's own bytes.
class CRtRlbTcpStreamCutter {
public:
    explicit CRtRlbTcpStreamCutter(IRtRlbTcpStreamSink* aSink) : m_pSink(aSink) {}
    ~CRtRlbTcpStreamCutter() { Reset(); }
    CRtRlbTcpStreamCutter(CRtRlbTcpStreamCutter const&) = delete;
    CRtRlbTcpStreamCutter& operator=(CRtRlbTcpStreamCutter const&) = delete;

    // aData is lent: its readable bytes are copied. Hands every unit completed to the sink.
    // 0, or the end of the stream: RT_ERROR_NETWORK_RLBTCP_INVALID_PDU for a byte that is no
    // type or a payload longer than RT_RLBTCP_MAX_UNIT_LENGTH (nothing of that unit is handed
    // up), 10007 when the bytes could not be kept. A failure sticks until Reset.
    int Feed(CRtMessageBlock& aData);
    // Drops what is buffered and starts over with a new stream.
    void Reset();

    // The type of the unit under way, 0 when none; after an invalid unit its type byte.
    unsigned char GetType() const { return m_cType; }
    // Bytes received and not yet cut.
    unsigned GetBufferedLength() const { return m_dwLength; }

private:
    // Copies the readable bytes of aData behind or in front of what is kept; false when it could not.
    bool Keep(CRtMessageBlock const& aData, bool aInFront);
    // Cuts the units that lie whole in aData straight from its bytes; keeps a copy of the rest.
    void CutInPlace(CRtMessageBlock& aData);
    // The bytes the next step reads.
    unsigned NextNeed() const;
    // One step of cutting; false when more bytes are needed or the stream ended.
    bool CutNext();
    bool ReadType();
    bool ReadHeader();
    template <class Pdu>
    bool ReadControl(unsigned aNeed, void (IRtRlbTcpStreamSink::*aHandler)(Pdu const&));
    bool ReadDataHeader(unsigned aNeed);
    bool ReadPayload();
    void Consumed(unsigned aCount);
    bool Fail(int aResult);
    void DropBuffer();
    void UnitDone();

    IRtRlbTcpStreamSink* m_pSink;
    CRtMessageBlock* m_pChain = nullptr;  // DUPLICATED segments
    CRtMessageBlock* m_pTail = nullptr;   // its last segment; null when not known
    unsigned m_dwLength = 0;              // readable bytes of m_pChain
    unsigned char m_cType = 0;
    bool m_bInPayload = false;
    unsigned m_dwPayloadLength = 0;
    bool m_bEnded = false;  // after "C": the rest is ignored
    bool m_bFeeding = false;
    unsigned m_nResets = 0;  // tells a cut in place that the sink reset the cutter
    int m_nResult = RT_OK;
};
