#include "JniVideoConvert.h"

#include <limits.h>
#include <string.h>

namespace JniVideoConvert {

size_t I420Size(int aWidth, int aHeight) {
    if (aWidth <= 0 || aHeight <= 0 || aWidth % 2 || aHeight % 2) return 0;
    unsigned long long pixels = static_cast<unsigned long long>(aWidth) * static_cast<unsigned long long>(aHeight);
    // A picture larger than a Java array can hold is refused too.
    if (pixels > static_cast<unsigned long long>(INT_MAX) / 3) return 0;
    return static_cast<size_t>(pixels) * 3 / 2;
}

namespace {

// The widest row a conversion splits in one piece; longer rows go in pieces.
size_t const kPiece = 1024;

// The row conversion is plain C++; on x86-64 it is compiled a second time for AVX2 (the pixel
// split needs byte shuffles the base instruction set lacks) and the loader picks the copy the
// processor runs. Elsewhere there is the one copy.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__GLIBC__)
#define RT_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RT_ROW_CLONES
#endif

// One output row: its luma, then its chroma samples (even columns) into aChroma with the weights
// of Cr (even rows) or Cb (odd rows). The pixels are split into byte planes first so that the sums
// run over plain arrays; every sum fits 16 bits (luma below 65536, chroma within +-28688).
RT_ROW_CLONES void ConvertRow(unsigned char const* __restrict aIn, size_t aWidth, unsigned char* __restrict aY,
                              unsigned char* __restrict aChroma, short aR, short aG, short aB) {
    unsigned char r[kPiece], g[kPiece], b[kPiece];
    for (size_t start = 0; start < aWidth; start += kPiece) {
        size_t const count = aWidth - start < kPiece ? aWidth - start : kPiece;
        unsigned char const* __restrict in = aIn + 3 * start;
        for (size_t i = 0; i < count; ++i) {
            r[i] = in[3 * i];
            g[i] = in[3 * i + 1];
            b[i] = in[3 * i + 2];
        }
        unsigned char* __restrict y = aY + start;
        for (size_t i = 0; i < count; ++i)
            y[i] = static_cast<unsigned char>(
                (static_cast<unsigned short>(66 * r[i] + 129 * g[i] + 25 * b[i] + 128) >> 8) + 16);
        unsigned char* __restrict chroma = aChroma + start / 2;
        for (size_t k = 0; k < count / 2; ++k) {
            short const sum = static_cast<short>(aR * r[2 * k] + aG * g[2 * k] + aB * b[2 * k] + 128);
            chroma[k] = static_cast<unsigned char>((sum >> 8) + 128);
        }
    }
}

}  // namespace

void RGB24ToYUV420(int aWidth, int aHeight, unsigned char const* aRgb, unsigned char* aOut) {
    size_t const width = static_cast<size_t>(aWidth);
    size_t const pixels = width * static_cast<size_t>(aHeight);
    unsigned char* cb = aOut + pixels;
    unsigned char* cr = aOut + pixels * 5 / 4;
    for (int row = 0; row < aHeight; ++row) {
        // Output row i comes from input row height - 1 - i.
        unsigned char const* in = aRgb + static_cast<size_t>(aHeight - 1 - row) * width * 3;
        unsigned char* y = aOut + static_cast<size_t>(row) * width;
        size_t const chroma = static_cast<size_t>(row / 2) * (width / 2);
        if (row % 2 == 0)
            ConvertRow(in, width, y, cr + chroma, 112, -94, -18);
        else
            ConvertRow(in, width, y, cb + chroma, -38, -74, 112);
    }
}

void ChangeYUV420SP2P(int aWidth, int aHeight, unsigned char const* aNv21, unsigned char* aOut) {
    size_t const pixels = static_cast<size_t>(aWidth) * static_cast<size_t>(aHeight);
    memcpy(aOut, aNv21, pixels);
    unsigned char const* __restrict pairs = aNv21 + pixels;
    unsigned char* __restrict cb = aOut + pixels;
    unsigned char* __restrict cr = aOut + pixels * 5 / 4;
    for (size_t k = 0; k < pixels / 4; ++k) {
        cr[k] = pairs[2 * k];
        cb[k] = pairs[2 * k + 1];
    }
}

}  // namespace JniVideoConvert
