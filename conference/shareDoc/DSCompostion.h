// CDSCompostion: a model object that owns an ordered list of children (the documents of the
// manager, the pages of a document, the annotations of a page).
#pragma once

#include <vector>

#include "DSObjBase.h"

class CDSCompostion : public CDSObjBase {
public:
    CDSCompostion() = default;
    CDSCompostion(CDSCompostion const&) = delete;
    CDSCompostion& operator=(CDSCompostion const&) = delete;
    ~CDSCompostion() override;

    // Appends and takes the child; a missing one is ignored.
    void Insert(CDSObjBase* aChild);
    CDSObjBase* FindByID(unsigned aID) const;
    // The first annotation (other children are skipped) with that object id and user id.
    CDSObjBase* FindByID(unsigned aObjectID, unsigned aUserID) const;
    // Deletes the child, when it is one of this object's.
    void Remove(CDSObjBase* aChild);
    // Deletes the first child with that id.
    void RemoveByID(unsigned aID);
    void Clear();
    unsigned GetCompostorCount() const { return static_cast<unsigned>(m_children.size()); }
    CDSObjBase* First() const { return m_children.empty() ? nullptr : m_children.front(); }

protected:
    std::vector<CDSObjBase*> const& Children() const { return m_children; }
    // Deletes every child for which aDrop says so.
    template <class Predicate>
    void RemoveIf(Predicate aDrop) {
        std::vector<CDSObjBase*> kept;
        std::vector<CDSObjBase*> dropped;
        for (CDSObjBase* child : m_children) (aDrop(child) ? dropped : kept).push_back(child);
        m_children.swap(kept);
        for (CDSObjBase* child : dropped) delete child;
    }

private:
    std::vector<CDSObjBase*> m_children;
};
