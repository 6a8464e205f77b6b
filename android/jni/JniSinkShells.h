// The Java sinks of the components whose Java faces are not built yet: bound to their callback
// objects at each start, reporting nothing until their own bridge gives them events.
#pragma once

#include "JniSinkBase.h"

class JniIMClientSink : public CJniSinkBase {};
class JniConfManagerSink : public CJniSinkBase {};
