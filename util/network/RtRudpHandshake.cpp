/*
 * Converts the handshake units to and from bytes. A control datagram is a kind byte followed by
 * 0xFF, while the connect request and response are fixed-length payloads passed through a byte
 * stream. Each Encode and its Decode must keep the same field order and widths, since nothing in
 * the bytes names the fields.
 */
#include "RtRudpHandshake.h"

#include "RtByteStream.h"

// The length is tested first, so a shorter datagram is not read past its end. The casts matter
// where char is signed: 0xFF would otherwise compare as -1. The bytes 05 FF give 5, a RESET.
int RtRudpControlKind(char const* aData, unsigned aLength) {
    if (aLength != RT_RUDP_CONTROL_LENGTH || static_cast<uint8_t>(aData[1]) != 0xFF) return -1;
    return static_cast<uint8_t>(aData[0]);
}

void RtRudpMakeControl(int aKind, char (&aBytes)[RT_RUDP_CONTROL_LENGTH]) {
    aBytes[0] = static_cast<char>(aKind);
    aBytes[1] = static_cast<char>(0xFF);
}

// The fields add up to LENGTH: 1 byte of version, 4 of constant, 4 of address and 2 of port make
// 11.
int CRtRudpConnReq::Encode(CRtMessageBlock& aBlock) const {
    CRtByteStreamIntel stream(aBlock);
    stream << static_cast<unsigned char>(m_cVersion) << static_cast<unsigned>(m_dwConstant);
    stream.Write(m_Ip, sizeof(m_Ip));
    stream << static_cast<unsigned short>(m_wPort);
    return stream.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

int CRtRudpConnReq::Decode(CRtMessageBlock& aBlock) {
    // Only the size is judged here; whether version and constant are acceptable is left to
    // IsValid.
    if (aBlock.GetChainedLength() != LENGTH) return RT_ERROR_FAILURE;
    CRtByteStreamIntel stream(aBlock);
    unsigned char version = 0;
    unsigned constant = 0;
    unsigned short port = 0;
    stream >> version >> constant;
    stream.Read(m_Ip, sizeof(m_Ip));
    stream >> port;
    if (!stream.IsGood()) return RT_ERROR_FAILURE;
    m_cVersion = version;
    m_dwConstant = constant;
    m_wPort = port;
    return RT_OK;
}

int CRtRudpConnResp::Encode(CRtMessageBlock& aBlock) const {
    CRtByteStreamIntel stream(aBlock);
    stream << static_cast<unsigned char>(m_cVersion) << static_cast<unsigned char>(m_cResult);
    return stream.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

int CRtRudpConnResp::Decode(CRtMessageBlock& aBlock) {
    if (aBlock.GetChainedLength() != LENGTH) return RT_ERROR_FAILURE;
    CRtByteStreamIntel stream(aBlock);
    unsigned char version = 0;
    unsigned char result = 0;
    stream >> version >> result;
    if (!stream.IsGood()) return RT_ERROR_FAILURE;
    // The members change only after both reads have succeeded, so a failed decode leaves them as
    // they were.
    m_cVersion = version;
    m_cResult = result;
    return RT_OK;
}
