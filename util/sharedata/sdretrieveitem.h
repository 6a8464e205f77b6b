// CClientRetrieveItem: a block the client group fetches for its sessions: the sessions waiting for
// it, and its share in its file's count of requests out at the server.
#pragma once

#include <list>

#include "OrvoSID.h"
#include "RetrieveItem.h"

// A file's requests out at the server: priority-0 ones (u) and the others (o).
struct _SvrRequCount {
    // A file has at most this many requests of one class out at the server.
    enum : unsigned char { cmax_retrieve_fromserver = 2 };
    unsigned char u = 0;
    unsigned char o = 0;
};

class CClientRetrieveItem : public CRetrieveItem {
public:
    enum : uint64_t { TIMEOUT_URGENT_MS = 32768, TIMEOUT_MS = 98304 };

    // aCounts outlives the item: the group drops a file's items before its counters.
    CClientRetrieveItem(IFMBlock* aBlock, unsigned aFileHandle, _SvrRequCount* aCounts);

    // The item keeps the most urgent priority asked; the session goes to the end of the list.
    void AddingRetrieve(COrvoSID const& aSession, SDDataPriority aPriority);
    void SetStatus(BlockStatus aStatus) override;
    int IsTimeOut() override;

    std::list<COrvoSID>& GetSessions() { return m_sessions; }
    // Whether a request to the server may go, by the count of the item's class.
    bool ServerHasRoom() const;

protected:
    ~CClientRetrieveItem() override = default;
    BlockStatus AskedStatus(CSDUser* aSource) const override;

private:
    std::list<COrvoSID> m_sessions;
    _SvrRequCount* m_counts;
};
