// The library's error log: the system log under the tag "QvSpeex" at error priority.
#pragma once

void QvSpeexLogError(char const* aText);
