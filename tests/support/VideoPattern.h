// Synthetic camera pictures for encoder tests: a moving, textured I420 scene whose detail gives
// the encoder real work at every size, the same bytes on every run.
#pragma once

#include <string>

namespace rttest {

// One I420 picture (w x h luma, then Cb and Cr of (w / 2) x (h / 2)) of frame aIndex.
std::string MakeI420Pattern(int aWidth, int aHeight, int aIndex);
// The same scene in YV12 order (Cr plane before Cb).
std::string I420ToYv12(std::string const& aI420, int aWidth, int aHeight);

}  // namespace rttest
