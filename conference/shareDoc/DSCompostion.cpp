/*
 * Holds child objects through raw pointers that it owns: a child handed to Insert is deleted on
 * removal, on Clear or with this object, so callers must neither delete it nor keep using it
 * afterwards.
 */
#include "DSCompostion.h"

#include <algorithm>

#include "QXAntBase.h"

CDSCompostion::~CDSCompostion() { Clear(); }

void CDSCompostion::Insert(CDSObjBase* aChild) {
    if (aChild) m_children.push_back(aChild);
}

CDSObjBase* CDSCompostion::FindByID(unsigned aID) const {
    for (CDSObjBase* child : m_children) {
        if (child->GetID() == aID) return child;
    }
    return nullptr;
}

CDSObjBase* CDSCompostion::FindByID(unsigned aObjectID, unsigned aUserID) const {
    for (CDSObjBase* child : m_children) {
        auto* annotation = dynamic_cast<qxnconf::CQXAntBase*>(child);
        if (annotation && annotation->GetAtnObjectID() == aObjectID && annotation->GetUserID() == aUserID)
            return child;
    }
    return nullptr;
}

void CDSCompostion::Remove(CDSObjBase* aChild) {
    auto it = std::find(m_children.begin(), m_children.end(), aChild);
    if (it == m_children.end()) return;
    m_children.erase(it);
    delete aChild;
}

void CDSCompostion::RemoveByID(unsigned aID) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if ((*it)->GetID() != aID) continue;
        // Erasing invalidates the iterator, so the pointer is saved first and the loop ends here.
        CDSObjBase* child = *it;
        m_children.erase(it);
        delete child;
        return;
    }
}

void CDSCompostion::Clear() {
    // The list is emptied before the deletes, so code run by a child's destructor finds no
    // half-deleted siblings here.
    std::vector<CDSObjBase*> children;
    children.swap(m_children);
    for (CDSObjBase* child : children) delete child;
}
