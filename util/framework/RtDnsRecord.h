// CRtDnsRecord: the lookup result of one host name, shared by reference count; iterates its IPv4 addresses.
#pragma once

#include <netdb.h>

#include <atomic>
#include <vector>

#include "RtReferenceControl.h"
#include "RtString.h"
#include "RtTimeValue.h"

class CRtDnsRecord : public CRtReferenceControlT<CRtMutexThread> {
public:
    enum RESOLVE_STATE { RSV_IDLE = 0, RSV_PROCESSING = 1, RSV_SUCCESS = 2, RSV_FAILED = 3 };

    // Walks the IPv4 addresses (network order); an iterator with no address yields 0xFFFFFFFF.
    class iterator {
    public:
        static constexpr unsigned int kNoAddress = 0xFFFFFFFF;

        // aAddrList: a null-terminated list of 4-byte addresses, or null for none.
        explicit iterator(char* const* aAddrList = nullptr);

        unsigned int operator*() const;
        iterator& operator++();
        iterator operator++(int);
        bool operator==(iterator const& aRight) const { return m_ppAddr == aRight.m_ppAddr; }
        bool operator!=(iterator const& aRight) const { return m_ppAddr != aRight.m_ppAddr; }

    private:
        // Null once past the last address.
        char* const* m_ppAddr;
    };

    explicit CRtDnsRecord(CRtString const& aHostName);

    // Addresses only in state RSV_SUCCESS; begin() == end() otherwise.
    iterator begin() const;
    iterator end() const { return iterator(); }

    CRtString const& GetHostName() const { return m_strHostName; }
    RESOLVE_STATE GetState() const { return m_State.load(std::memory_order_acquire); }
    // When the record became resolved or failed.
    CRtTimeValue const& GetStateTime() const { return m_tvStateChanged; }

private:
    friend class CRtDnsManager;

    ~CRtDnsRecord() override = default;

    void SetState(RESOLVE_STATE aState) { m_State.store(aState, std::memory_order_release); }
    // Empties the result area (hostent and work buffer) before a lookup.
    void ClearResult();
    // Enlarges the work buffer after the resolver found it too small; false at the size limit.
    bool GrowBuffer();

    static constexpr size_t kFirstBufferSize = 1004;
    static constexpr size_t kMaxBufferSize = 64 * 1024;

    CRtString const m_strHostName;
    std::atomic<RESOLVE_STATE> m_State;
    CRtTimeValue m_tvStateChanged;
    hostent m_HostEntry;
    std::vector<char> m_Buffer;
};
