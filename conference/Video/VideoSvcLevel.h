// The SVC levels of a camera stream: 18 rows of size and bit rate, level 1 the best, and the
// level a stream of a given size and bit rate travels at.
#pragma once

namespace VideoSvcLevel {

enum { LEVEL_COUNT = 18 };

// The level of a stream of aWidth x aHeight at aBitrate bit/s; 1 for a size below every row.
int GetVideoSvcLevel(int aWidth, int aHeight, int aBitrate);

// The level a viewer wants for a picture of this size: 0 for 0 x 0.
int TransResolutionToLevel(int aWidth, int aHeight);
// The picture size of a level's rows (0 x 0 outside 1 to 18); returns the level.
int TransLevelToResolution(int aLevel, int& aWidth, int& aHeight);

// Bits 24 to 31 of a channel's flags word.
inline int GetSvcLevel(unsigned aFlags) { return static_cast<int>(aFlags >> 24); }
inline void SetSvcLevel(unsigned& aFlags, int aLevel) {
    aFlags = (aFlags & 0x00FFFFFFu) | ((static_cast<unsigned>(aLevel) & 0xFFu) << 24);
}

}  // namespace VideoSvcLevel
