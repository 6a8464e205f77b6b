/*
 * Passes each multimedia tool message to the info log, null text as empty.
 */
#include "mmtoollog.h"

#include "RtLog.h"

void CMMToolLog::OnMMToolLog(MMTLogType aType, char* aText) {
    RT_INFO_TRACE_THIS("CMMToolLog::OnMMToolLog, MMTLogType=" << aType << ", log: " << (aText ? aText : ""));
}
