// The texts of the file transfer: file names taken from paths, safe names of received files, and
// the local time shown with an upload.
#pragma once

#include "RtString.h"

// The text after the last backslash of the path, else after its last slash, else the whole path.
CRtString GetFileName(CRtString const& aPath);

// A received name fit to be a file name in the application's download folder: the text after its
// last backslash or slash, without NUL and control characters; "file-<handle>" when that leaves
// nothing, "." or "..".
CRtString SafeReceivedName(CRtString const& aName, unsigned aHandle);

// The time now on the runtime's clock, local, as "%4d-%02d-%02d %02d:%02d:%02d".
CRtString LocalTimeText();
