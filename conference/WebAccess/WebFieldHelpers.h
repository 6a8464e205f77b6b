// Free helpers of the site web-service clients: the text conversions (copies on this platform), the
// digest and cipher of login fields, the time zone and time stamp, and the folder helpers.
#pragma once

#include "RtString.h"

CRtString Ascii2UTF8(CRtString& aText);
CRtString UTF82Ascii(CRtString const& aText);
CRtString Unicode2Ascii(CRtString const& aText);
CRtString Ascii2Unicode(CRtString const& aText);
CRtString UTF82Unicode(CRtString const& aText);
CRtString Unicode2UTF8(CRtString const& aText);

// 32 upper-case hexadecimal digits of the MD5 digest.
CRtString MD5Field(CRtString const& aText);
// AES in OFB mode under the system's fixed IV with the key's bytes; encode: Base64 of the cipher of
// the text, else the cipher of the Base64-decoded text. aBuffer (new[], the caller's, freed with
// delete[]) grows only for a longer input; aSize is its length.
CRtString AES256Field(CRtString const& aText, unsigned char*& aBuffer, unsigned& aSize, CRtString const& aKey,
                      bool aEncode);

// Seconds west of UTC of the local zone, the zone setting read again.
long GetTimezone();
// The local time now as "%04d-%02d-%02d %02d:%02d:%02d".
CRtString GetTimeStamp();

bool DirExists(CRtString const& aPath);
// Creates the missing folders above the last component: 0, 10008 (no existing folder on the path)
// or 10006 (the last creation failed).
int MakeDir(CRtString const& aPath);
