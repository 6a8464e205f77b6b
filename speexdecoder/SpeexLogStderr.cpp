// Hosts without the Android log: the same line, in its "E/tag: text" form, on standard error.
#include <stdio.h>

#include "SpeexLog.h"

void QvSpeexLogError(char const* aText) {
    fprintf(stderr, "E/QvSpeex: %s\n", aText);
}
