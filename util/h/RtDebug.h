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

// The same, logging aText for the condition: for a check done in another form than the one it
// stands for (lengths for pointers, a lookup's result for its iterator).
#define RT_ASSERTE_TEXT(expr, aText)                                                   \
    do {                                                                               \
        if (!(expr)) {                                                                 \
            RT_ERROR_TRACE(__FILE__ << ":" << __LINE__ << " Assert failed: " aText);   \
        }                                                                              \
    } while (0)

#define RT_ASSERTE_RETURN_TEXT(expr, aText, rv)                                        \
    do {                                                                               \
        if (!(expr)) {                                                                 \
            RT_ERROR_TRACE(__FILE__ << ":" << __LINE__ << " Assert failed: " aText);   \
            return rv;                                                                 \
        }                                                                              \
    } while (0)
