/*
 * Keeps a doubly linked list that has a head pointer but no tail. Lookups, updates and deletions
 * go through Find, which takes the first match from the front; the plain and ByName forms differ
 * only in the flag they hand on. AddResource does not look for an equal entry, so a duplicate
 * stays hidden behind the earlier one until that is deleted.
 */
#include "ConfSessResource.h"

#include <new>

namespace {

bool Matches(COrvoResource const& aEntry, RESOURCE_TYPE aType, CRtString const& aName, bool aByName) {
    // Only the SVC subscriptions are told apart by name; any other type has one meaning per type.
    return aEntry.GetType() == aType && ((!aByName && aType != RESOURCE_SVC) || aEntry.GetName() == aName);
}

}  // namespace

CONF_SESSRESOURCE* CONF_SESSRESOURCE_MANAGE::Find(RESOURCE_TYPE aType, CRtString const& aName, bool aByName) const {
    for (CONF_SESSRESOURCE* entry = m_pFirst; entry; entry = entry->next) {
        if (Matches(entry->resource, aType, aName, aByName)) return entry;
    }
    return nullptr;
}

int CONF_SESSRESOURCE_MANAGE::AddResource(COrvoResource aResource) {
    CONF_SESSRESOURCE* added = new (std::nothrow) CONF_SESSRESOURCE;
    if (!added) return 0;
    added->resource = aResource;
    if (!m_pFirst) {
        m_pFirst = added;
        return 1;
    }
    CONF_SESSRESOURCE* last = m_pFirst;
    while (last->next) last = last->next;
    last->next = added;
    added->prev = last;
    return 1;
}

COrvoResource* CONF_SESSRESOURCE_MANAGE::GetConfSessResource(RESOURCE_TYPE aType, CRtString aName) {
    CONF_SESSRESOURCE* entry = Find(aType, aName, false);
    // The pointer leads into the list entry: a later update shows through it, and deleting the
    // entry leaves it dangling.
    return entry ? &entry->resource : nullptr;
}

COrvoResource* CONF_SESSRESOURCE_MANAGE::FindSessResource(COrvoResource aResource) {
    return GetConfSessResource(aResource.GetType(), aResource.GetName());
}

int CONF_SESSRESOURCE_MANAGE::UpdateResource(COrvoResource aResource) { return Update(aResource, false); }

int CONF_SESSRESOURCE_MANAGE::UpdateResourceByName(COrvoResource aResource) { return Update(aResource, true); }

int CONF_SESSRESOURCE_MANAGE::Update(COrvoResource const& aResource, bool aByName) {
    CONF_SESSRESOURCE* entry = Find(aResource.GetType(), aResource.GetName(), aByName);
    if (!entry) return 0;
    // The entry keeps its place and links. After a match by type alone its name is replaced too.
    entry->resource = aResource;
    return 1;
}

int CONF_SESSRESOURCE_MANAGE::DelResource(COrvoResource aResource) { return Delete(aResource, false); }

int CONF_SESSRESOURCE_MANAGE::DelResourceByName(COrvoResource aResource) { return Delete(aResource, true); }

int CONF_SESSRESOURCE_MANAGE::Delete(COrvoResource const& aResource, bool aByName) {
    CONF_SESSRESOURCE* entry = Find(aResource.GetType(), aResource.GetName(), aByName);
    if (!entry) return 0;
    // An entry without prev is the head, so m_pFirst has to move on.
    if (entry->prev) {
        entry->prev->next = entry->next;
    } else {
        m_pFirst = entry->next;
    }
    if (entry->next) entry->next->prev = entry->prev;
    delete entry;
    return 1;
}

void CONF_SESSRESOURCE_MANAGE::RemoveAll() {
    while (m_pFirst) {
        // The link is read before its entry is freed, and the loop ends with m_pFirst null, so the
        // list can be filled again.
        CONF_SESSRESOURCE* next = m_pFirst->next;
        delete m_pFirst;
        m_pFirst = next;
    }
}
