// Small C helpers: case-insensitive reverse search and a millisecond sleep.
#pragma once

extern "C" {

// The last occurrence of aNeedle in aText, ignoring case, as a pointer into aText; null when either
// is null or empty or there is none.
char* rt_strcaserstr(char* aText, char* aNeedle);

// Sleeps aMsec milliseconds, continuing after interrupting signals.
void Sleep(unsigned aMsec);

}  // extern "C"
