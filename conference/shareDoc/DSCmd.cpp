/*
 * Builds commands from a type number; a failed allocation yields null, just as an unlisted type
 * does.
 */
#include "DSCmd.h"

#include <new>

CDSCmdBase* CDSCmdFactory::CreateCmd(int aType) {
    switch (aType) {
        case DSCMD_BASE: return new (std::nothrow) CDSCmdBase;
        case DSCMD_PAGEDATA: return new (std::nothrow) CDSCmdPageData;
        case DSCMD_PAGESTEPDATA: return new (std::nothrow) CDSCmdPageStepData;
        default: return nullptr;
    }
}
