// Log macros of the reliable UDP classes: every line begins with "[RUDP] ".
#pragma once

#include "RtLog.h"

#define RT_RUDP_ERROR_TRACE(str) RT_ERROR_TRACE("[RUDP] " << str)
#define RT_RUDP_WARNING_TRACE(str) RT_WARNING_TRACE("[RUDP] " << str)
#define RT_RUDP_INFO_TRACE(str) RT_INFO_TRACE("[RUDP] " << str)
