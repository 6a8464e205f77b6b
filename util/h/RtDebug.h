// Failed-check lines: a check that fails logs "<file>:<line> Assert failed: <expr>" at level 0
// and the caller returns an error code; the program never stops.
#pragma once

#include "RtDefines.h"
#include "RtLog.h"

#define RT_ASSERTE(expr)                                                             \
    do {                                                                             \
        if (!(expr)) {                                                               \
            RT_ERROR_TRACE(__FILE__ << ":" << __LINE__ << " Assert failed: " #expr); \
        }                                                                            \
    } while (0)

#define RT_ASSERTE_RETURN(expr, rv)                                                  \
    do {                                                                             \
        if (!(expr)) {                                                               \
            RT_ERROR_TRACE(__FILE__ << ":" << __LINE__ << " Assert failed: " #expr); \
            return rv;                                                               \
        }                                                                            \
    } while (0)

#define RT_ASSERTE_RETURN_VOID(expr)                                                 \
    do {                                                                             \
        if (!(expr)) {                                                               \
            RT_ERROR_TRACE(__FILE__ << ":" << __LINE__ << " Assert failed: " #expr); \
            return;                                                                  \
        }                                                                            \
    } while (0)
