/*
 * Wraps one entry point that re-enters itself on the main worker thread, dropping the hand-off's
 * own result.
 */
#include "JNIDS.h"

#include "RtLog.h"

int CJNIDS::SendCommend(void* aCommand) {
    if (IsMainThread()) {
        RT_INFO_TRACE("CJNIDS::SendCommend");
        if (IDs* component = m_pComponent) component->SendCommend(aCommand);
        return 0;
    }
    HandOff("CJNIDS::SendCommend", Bind::bind(this, &CJNIDS::SendCommend, aCommand), 0);
    return 0;
}
