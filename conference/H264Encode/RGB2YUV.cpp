/*
 * Fills the planes in two passes over the pixels: the first writes one luma byte per pixel, the
 * second converts each 2 x 2 block again and stores the average of its four Cb and four Cr values.
 * Null pointers or sizes below 1 leave aYuv untouched.
 */
#include "RGB2YUV.h"

#include <stddef.h>

namespace {

int Clamp(double aValue) {
    // The cast truncates rather than rounds: white (255, 255, 255) gives 234.9999 and so Y 234.
    int value = static_cast<int>(aValue);
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

struct Ycc {
    int y, cb, cr;
};

Ycc ToYcc(unsigned char const* aPixel) {
    double b = aPixel[0], g = aPixel[1], r = aPixel[2];
    return {Clamp(0.256788 * r + 0.504129 * g + 0.097906 * b + 16),
            Clamp(-0.148233 * r - 0.290993 * g + 0.439216 * b + 128),
            Clamp(0.439216 * r - 0.367788 * g - 0.071427 * b + 128)};
}

}  // namespace

void RGB2YUV(unsigned char const* aBgr, unsigned char* aYuv, int aWidth, int aHeight) {
    if (!aBgr || !aYuv || aWidth < 1 || aHeight < 1) {
        return;
    }
    size_t area = static_cast<size_t>(aWidth) * aHeight;
    unsigned char* cbPlane = aYuv + area;
    // A quarter of the area past the start of Cb: a 4 x 2 picture has area 8, so Cb starts at 8
    // and Cr at 10.
    unsigned char* crPlane = aYuv + area * 5 / 4;
    int chromaWidth = aWidth / 2;
    for (int y = 0; y < aHeight; ++y) {
        for (int x = 0; x < aWidth; ++x) {
            aYuv[static_cast<size_t>(y) * aWidth + x] =
                static_cast<unsigned char>(ToYcc(aBgr + (static_cast<size_t>(y) * aWidth + x) * 3).y);
        }
    }
    for (int cy = 0; cy < aHeight / 2; ++cy) {
        for (int cx = 0; cx < chromaWidth; ++cx) {
            int cbSum = 0, crSum = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    size_t pixel = static_cast<size_t>(2 * cy + dy) * aWidth + 2 * cx + dx;
                    Ycc ycc = ToYcc(aBgr + pixel * 3);
                    cbSum += ycc.cb;
                    crSum += ycc.cr;
                }
            }
            size_t chroma = static_cast<size_t>(cy) * chromaWidth + cx;
            cbPlane[chroma] = static_cast<unsigned char>(cbSum >> 2);
            crPlane[chroma] = static_cast<unsigned char>(crSum >> 2);
        }
    }
}
