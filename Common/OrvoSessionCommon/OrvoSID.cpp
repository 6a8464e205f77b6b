/*
 * Checks, codes and prints the 12-byte identifier. The stream operators move the word and then the
 * virtual IP without judging them; Encode and Decode wrap them with the valid-or-empty check, made
 * before writing and after reading.
 */
#include "OrvoSID.h"

#include <stdio.h>

namespace {

enum { VIRTUAL_IP_BYTES = 8 };

// Least significant byte first on every host: 0x0102030405060708 goes out as 08 07 06 05 04 03 02
// 01.
void WriteVirtualIP(CRtByteStreamIntel& aStream, uint64_t aVirtualIP) {
    unsigned char bytes[VIRTUAL_IP_BYTES];
    for (unsigned i = 0; i < VIRTUAL_IP_BYTES; ++i)
        bytes[i] = static_cast<unsigned char>(aVirtualIP >> (8 * i));
    aStream.Write(bytes, sizeof(bytes));
}

// A failed read leaves the value as it was.
void ReadVirtualIP(CRtByteStreamIntel& aStream, uint64_t& aVirtualIP) {
    unsigned char bytes[VIRTUAL_IP_BYTES];
    aStream.Read(bytes, sizeof(bytes));
    if (RT_FAILED(aStream.GetResultRead())) return;
    uint64_t value = 0;
    // Widening comes before the shift, because a byte promoted to int cannot be shifted by 32 or
    // more.
    for (unsigned i = 0; i < VIRTUAL_IP_BYTES; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    aVirtualIP = value;
}

// The failed-check line names the check as the identifier's own members spell it.
bool CheckValidOrEmpty(COrvoSID const& aId) {
    // Empty means both parts are zero, so a zero word with a virtual IP is refused.
    if (aId.IsValid() || aId.IsEmpty()) return true;
    RT_ERROR_TRACE(__FILE__ << ":" << __LINE__
                            << " Assert failed: IsValid() || ( m_dwBuffer == 0 && m_VirtualIP == 0 )");
    return false;
}

}  // namespace

// 0x0A00000100000002 gives "10.0.0.1.0.0.0.2".
CRtString VirtualIPParser::Parser() const {
    char text[64];
    snprintf(text, sizeof(text), "%d.%d.%d.%d.%d.%d.%d.%d", static_cast<int>((m_VirtualIP >> 56) & 0xFF),
             static_cast<int>((m_VirtualIP >> 48) & 0xFF), static_cast<int>((m_VirtualIP >> 40) & 0xFF),
             static_cast<int>((m_VirtualIP >> 32) & 0xFF), static_cast<int>((m_VirtualIP >> 24) & 0xFF),
             static_cast<int>((m_VirtualIP >> 16) & 0xFF), static_cast<int>((m_VirtualIP >> 8) & 0xFF),
             static_cast<int>(m_VirtualIP & 0xFF));
    return CRtString(text);
}

bool COrvoSID::IsValid() const {
    if (m_dwBuffer == 0) return false;
    // The mask 0xD drops bit 1, so types 1 and 3 both give 1, while type 5 gives 5 and needs no
    // virtual IP.
    return (GetType() & 0xD) != 1 || m_VirtualIP != 0;
}

COrvoSID COrvoSID::GetNodeId() const {
    // 0x01200305 becomes 0x01200300. The constructor sets the virtual IP to 0, so it is copied
    // next; without it a node of type 1 or 3 would not be valid.
    COrvoSID node(m_dwBuffer & ~(static_cast<unsigned>(SUBID_MASK) << SUBID_SHIFT));
    node.m_VirtualIP = m_VirtualIP;
    return node;
}

int COrvoSID::Encode(CRtMessageBlock& aBlock) const {
    if (!CheckValidOrEmpty(*this)) return RT_ERROR_FAILURE;
    CRtByteStreamIntel stream(aBlock);
    stream << *this;
    return stream.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

int COrvoSID::Decode(CRtMessageBlock& aBlock) {
    CRtByteStreamIntel stream(aBlock);
    stream >> *this;
    // A short block is a read failure, not an invalid identifier.
    if (!stream.IsGood()) return RT_ERROR_FAILURE;
    return CheckValidOrEmpty(*this) ? RT_OK : RT_ERROR_FAILURE;
}

CRtString COrvoSID::ToString() const {
    char text[128];
    // The temporary string from Parser lives until the call ends, which keeps its c_str usable.
    snprintf(text, sizeof(text), "%u[S:%u T:%u N:%u V:%s]", m_dwBuffer, GetServerPart(), GetType(),
             GetNodeId().m_dwBuffer, VirtualIPParser(m_VirtualIP).Parser().c_str());
    return CRtString(text);
}

CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, COrvoSID const& aId) {
    aStream << aId.GetBuffer();
    WriteVirtualIP(aStream, aId.GetVirtualIP());
    return aStream;
}

CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, COrvoSID& aId) {
    // Starting from the present values lets a failed read of the virtual IP put the old one back.
    unsigned word = aId.GetBuffer();
    uint64_t virtualIP = aId.GetVirtualIP();
    aStream >> word;
    ReadVirtualIP(aStream, virtualIP);
    aId.SetId(word);
    aId.SetVirtualIP(virtualIP);
    return aStream;
}

CRtLog::CRtLogRecorder& operator<<(CRtLog::CRtLogRecorder& aRecorder, COrvoSID const& aId) {
    return aRecorder << aId.ToString();
}
