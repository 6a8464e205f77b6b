// The camera pictures' conversions to planar 4:2:0 (I420: Y, then Cb, then Cr) before they reach
// the video component. Both need a positive, even width and height (an odd size would write past
// the chroma planes) and an output of width x height x 3/2 bytes.
#pragma once

#include <stddef.h>

namespace JniVideoConvert {

// Bytes of an I420 picture, or 0 for a size the converters refuse.
size_t I420Size(int aWidth, int aHeight);
// RGB24 (R, G, B per pixel, rows bottom-up; width x height x 3 bytes).
void RGB24ToYUV420(int aWidth, int aHeight, unsigned char const* aRgb, unsigned char* aOut);
// NV21 (the Y plane, then interleaved Cr, Cb pairs; width x height x 3/2 bytes).
void ChangeYUV420SP2P(int aWidth, int aHeight, unsigned char const* aNv21, unsigned char* aOut);

}  // namespace JniVideoConvert
