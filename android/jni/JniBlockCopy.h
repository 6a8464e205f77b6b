// Bytes that a call wrapper carries to the main worker thread: a deep copy made on the caller's
// thread, owned by the functor that carries it, and read back in one piece there.
#pragma once

#include "RtFunctor.h"
#include "RtString.h"

// A copy of aLength bytes of aData (none for null data or a length below 1).
CRtBindMessageBlockWrapper JniCarryBytes(void const* aData, int aLength);
// The carried bytes in one piece; empty for none.
CRtString JniFlatten(CRtMessageBlock* aBlock);
