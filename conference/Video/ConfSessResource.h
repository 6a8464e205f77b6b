// CONF_SESSRESOURCE_MANAGE: the copies of the typed resources a session or conference announced,
// kept in the order they came; lookups go by type (and by name for the SVC type). No lock: its
// owner serialises the calls.
#pragma once

#include "OrvoResource.h"

struct CONF_SESSRESOURCE {
    CONF_SESSRESOURCE() { Init(); }
    void Init() {
        next = nullptr;
        prev = nullptr;
    }

    COrvoResource resource;
    CONF_SESSRESOURCE* next;
    CONF_SESSRESOURCE* prev;
};

class CONF_SESSRESOURCE_MANAGE {
public:
    CONF_SESSRESOURCE_MANAGE() { Init(); }
    ~CONF_SESSRESOURCE_MANAGE() { RemoveAll(); }
    CONF_SESSRESOURCE_MANAGE(CONF_SESSRESOURCE_MANAGE const&) = delete;
    CONF_SESSRESOURCE_MANAGE& operator=(CONF_SESSRESOURCE_MANAGE const&) = delete;

    void Init() { m_pFirst = nullptr; }

    // Appends a copy after the last entry; 1, or 0 when no entry can be made.
    int AddResource(COrvoResource aResource);
    // The first entry of the type (for the SVC type also of the name), or null.
    COrvoResource* GetConfSessResource(RESOURCE_TYPE aType, CRtString aName);
    COrvoResource* FindSessResource(COrvoResource aResource);
    // Overwrites the first matching entry; 1, or 0 (nothing added) when none matches.
    int UpdateResource(COrvoResource aResource);
    // Unlinks and deletes the first matching entry; 1, or 0 when none matches.
    int DelResource(COrvoResource aResource);
    // The same, matching the name for every type: for resources that name one thing each (a
    // recorded channel) rather than one setting per type.
    int UpdateResourceByName(COrvoResource aResource);
    int DelResourceByName(COrvoResource aResource);
    void RemoveAll();

    CONF_SESSRESOURCE* GetFirst() const { return m_pFirst; }

private:
    CONF_SESSRESOURCE* Find(RESOURCE_TYPE aType, CRtString const& aName, bool aByName) const;
    int Update(COrvoResource const& aResource, bool aByName);
    int Delete(COrvoResource const& aResource, bool aByName);

    CONF_SESSRESOURCE* m_pFirst;
};
