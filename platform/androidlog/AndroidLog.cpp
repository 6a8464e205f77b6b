#include "AndroidLog.h"

#include <stdio.h>

namespace {

// logcat's letters, indexed by priority (2 verbose to 7 fatal).
char PriorityLetter(int aPriority) {
    static char const kLetters[] = "??VDIWEF";
    return aPriority >= 0 && aPriority < 8 ? kLetters[aPriority] : '?';
}

}  // namespace

int __android_log_write(int aPriority, char const* aTag, char const* aText) {
    return fprintf(stderr, "%c/%s: %s\n", PriorityLetter(aPriority), aTag ? aTag : "", aText ? aText : "");
}
