#include "VideoSvcLevel.h"

namespace {

struct CLevelRow {
    int width;
    int height;
    int bitrate;
};

// Row 0 is no level.
const CLevelRow kLevels[VideoSvcLevel::LEVEL_COUNT + 1] = {
    {0, 0, 0},
    {1920, 1080, 4194304}, {1920, 1080, 3670016}, {1920, 1080, 3145728},
    {1280, 720, 2621440},  {1280, 720, 2097152},  {1280, 720, 1572864}, {1280, 720, 1048576},
    {1024, 768, 917504},   {1024, 768, 786432},
    {640, 480, 655360},    {640, 480, 524288},    {640, 480, 372736},   {640, 480, 262144},
    {320, 240, 262144},    {320, 240, 196608},    {320, 240, 131072},
    {176, 144, 131072},    {176, 144, 65536},
};

bool SameSize(CLevelRow const& aRow, int aWidth, int aHeight) {
    return aRow.width == aWidth && aRow.height == aHeight;
}

}  // namespace

namespace VideoSvcLevel {

// The best row the size fits whose bit rate the stream reaches; failing that the last fitting row
// of the first fitting size (the size itself must match a row for lower rows of it to count).
int GetVideoSvcLevel(int aWidth, int aHeight, int aBitrate) {
    int candidate = 0;
    for (int level = 1; level <= LEVEL_COUNT; ++level) {
        CLevelRow const& row = kLevels[level];
        if (aWidth < row.width || aHeight < row.height) continue;
        if (candidate) {
            CLevelRow const& chosen = kLevels[candidate];
            if (!SameSize(row, chosen.width, chosen.height) || !SameSize(chosen, aWidth, aHeight)) return candidate;
        }
        if (aBitrate >= row.bitrate) return level;
        candidate = level;
    }
    return candidate ? candidate : 1;
}

int TransResolutionToLevel(int aWidth, int aHeight) {
    struct CThreshold {
        int width;
        int height;
        int level;
    };
    static const CThreshold kThresholds[] = {{1920, 1080, 3}, {1280, 720, 7}, {1024, 768, 9}, {640, 480, 13},
                                             {320, 240, 16}};
    if (aWidth == 0 && aHeight == 0) return 0;
    for (CThreshold const& threshold : kThresholds)
        if (aWidth >= threshold.width && aHeight >= threshold.height) return threshold.level;
    return LEVEL_COUNT;
}

int TransLevelToResolution(int aLevel, int& aWidth, int& aHeight) {
    bool known = aLevel >= 1 && aLevel <= LEVEL_COUNT;
    aWidth = known ? kLevels[aLevel].width : 0;
    aHeight = known ? kLevels[aLevel].height : 0;
    return aLevel;
}

}  // namespace VideoSvcLevel
