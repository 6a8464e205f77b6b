#include "VideoPattern.h"

#include <stdint.h>

namespace rttest {

namespace {

// A fixed value per lattice point, so the picture has detail but no randomness.
int LatticeValue(int aX, int aY) {
    uint32_t h = static_cast<uint32_t>(aX) * 73856093u ^ static_cast<uint32_t>(aY) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<int>((h >> 24) & 0x3F);
}

// Smooth texture: lattice values bilinearly blended over cells of aCell pixels.
int Texture(int aX, int aY, int aCell) {
    int cx = aX / aCell, cy = aY / aCell;
    int fx = aX % aCell, fy = aY % aCell;
    int top = LatticeValue(cx, cy) * (aCell - fx) + LatticeValue(cx + 1, cy) * fx;
    int bottom = LatticeValue(cx, cy + 1) * (aCell - fx) + LatticeValue(cx + 1, cy + 1) * fx;
    return (top * (aCell - fy) + bottom * fy) / (aCell * aCell);
}

}  // namespace

std::string MakeI420Pattern(int aWidth, int aHeight, int aIndex) {
    size_t area = static_cast<size_t>(aWidth) * aHeight;
    std::string picture(area * 3 / 2, '\0');
    // The scene slides right and down; larger pictures show the same scene with finer sampling,
    // as a camera of higher resolution would.
    int scale = aWidth >= 320 ? aWidth / 320 : 1;
    // Small pictures carry per-pixel detail, larger ones smooth detail over 4 x 4 cells.
    bool small = aWidth < 640;
    int cell = small ? 1 : 4 * scale;
    int amplitude = small ? 3 : 2;
    int originX = 1 << 16, originY = 1 << 16;  // keeps coordinates positive
    for (int y = 0; y < aHeight; ++y) {
        for (int x = 0; x < aWidth; ++x) {
            int sx = originX + x - 3 * scale * aIndex;
            int sy = originY + y - scale * aIndex;
            int bands = (((sx / (32 * scale)) + (sy / (32 * scale))) & 1) ? 96 : 48;
            picture[static_cast<size_t>(y) * aWidth + x] =
                static_cast<char>((bands + Texture(sx, sy, cell) * amplitude) & 0xFF);
        }
    }
    int cw = aWidth / 2, ch = aHeight / 2;
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            size_t i = static_cast<size_t>(y) * cw + x;
            picture[area + i] = static_cast<char>(96 + (((x / scale) - aIndex) & 0x3F));
            picture[area + area / 4 + i] = static_cast<char>(96 + (((y / scale) + aIndex) & 0x3F));
        }
    }
    return picture;
}

std::string I420ToYv12(std::string const& aI420, int aWidth, int aHeight) {
    size_t area = static_cast<size_t>(aWidth) * aHeight;
    size_t quarter = area / 4;
    return aI420.substr(0, area) + aI420.substr(area + quarter, quarter) + aI420.substr(area, quarter);
}

}  // namespace rttest
