// Failed checks of the block store whose log text names the condition as the design states it,
// where the code tests it in another form.
#pragma once

#include "RtDebug.h"

#define FM_CHECK_RETURN(ok, text, rv)                                               \
    do {                                                                            \
        if (!(ok)) {                                                                \
            RT_ERROR_TRACE(__FILE__ << ":" << __LINE__ << " Assert failed: " text); \
            return rv;                                                              \
        }                                                                           \
    } while (0)

#define FM_CHECK(ok, text)                                                          \
    do {                                                                            \
        if (!(ok)) RT_ERROR_TRACE(__FILE__ << ":" << __LINE__ << " Assert failed: " text); \
    } while (0)
