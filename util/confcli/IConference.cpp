/*
 * Holds the interface's out-of-line destructor, which only writes a trace line.
 */
#include "IConference.h"

#include "RtLog.h"

IConference::~IConference() {
    RT_INFO_TRACE_THIS("~IConference()");
}
