/*
 * Holds the last step of cloning, which copies the model id.
 */
#include "DSObjBase.h"

CDSObjBase::~CDSObjBase() = default;

void CDSObjBase::CloneObject(CDSObjBase* aTarget) {
    if (aTarget) aTarget->SetID(m_dwID);
}
