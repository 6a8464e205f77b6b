/*
 * Holds one host's resolver result and walks its addresses. The hostent points into m_Buffer, so
 * the two must live and be reset together.
 */
#include "RtDnsRecord.h"

#include <string.h>
#include <sys/socket.h>

CRtDnsRecord::iterator::iterator(char* const* aAddrList)
    : m_ppAddr(aAddrList && *aAddrList ? aAddrList : nullptr) {}

unsigned int CRtDnsRecord::iterator::operator*() const {
    if (!m_ppAddr) return kNoAddress;
    unsigned int addr;
    ::memcpy(&addr, *m_ppAddr, sizeof(addr));
    return addr;
}

CRtDnsRecord::iterator& CRtDnsRecord::iterator::operator++() {
    // Becoming null at the list's end makes the iterator equal to end().
    if (m_ppAddr && !*++m_ppAddr) m_ppAddr = nullptr;
    return *this;
}

CRtDnsRecord::iterator CRtDnsRecord::iterator::operator++(int) {
    iterator old(*this);
    ++*this;
    return old;
}

CRtDnsRecord::CRtDnsRecord(CRtString const& aHostName)
    : m_strHostName(aHostName), m_State(RSV_IDLE), m_Buffer(kFirstBufferSize) {
    ::memset(&m_HostEntry, 0, sizeof(m_HostEntry));
}

CRtDnsRecord::iterator CRtDnsRecord::begin() const {
    // Other families or lengths yield no addresses, because operator* copies exactly 4 bytes.
    if (GetState() != RSV_SUCCESS || m_HostEntry.h_addrtype != AF_INET ||
        m_HostEntry.h_length != static_cast<int>(sizeof(unsigned int)))
        return end();
    return iterator(m_HostEntry.h_addr_list);
}

void CRtDnsRecord::ClearResult() {
    ::memset(&m_HostEntry, 0, sizeof(m_HostEntry));
    ::memset(m_Buffer.data(), 0, m_Buffer.size());
}

// Doubles from 1004 up to 64256, then stops at 65536. Old contents are lost, so the lookup must be
// repeated.
bool CRtDnsRecord::GrowBuffer() {
    if (m_Buffer.size() >= kMaxBufferSize) return false;
    m_Buffer.assign(m_Buffer.size() * 2 < kMaxBufferSize ? m_Buffer.size() * 2 : kMaxBufferSize, 0);
    return true;
}
