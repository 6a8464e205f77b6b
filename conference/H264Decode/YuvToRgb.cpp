/*
 * Converts planar 4:2:0 pictures to packed RGB with integer arithmetic, clamping each component to
 * a byte. The two I420 functions share ForEachI420Pixel and full-range factors, yv12_to_rgb24_c
 * looks its limited-range factors up in the global tables, and yuv420_2_rgb8888 computes them per
 * pixel without tables. The tables hold zeros until colorspace_init has run and are only read
 * afterwards. Buffer sizes are not checked: callers provide room for the whole picture.
 */
#include "YuvToRgb.h"

#include <mutex>

int32_t RGB_Y_tab[256];
int32_t B_U_tab[256];
int32_t G_U_tab[256];
int32_t G_V_tab[256];
int32_t R_V_tab[256];

namespace {

// Table entries are factors times 8192, so 9535 stands for 1.164 and 13074 for 1.596. The largest
// sums stay below 5 million, well within 32 bits.
const int kTableShift = 13;

inline int Clamp255(int aValue) {
    return aValue < 0 ? 0 : (aValue > 255 ? 255 : aValue);
}

struct CRgb {
    int r, g, b;
};

// Full-range chroma terms scaled by 256, shared by the pixels of one chroma sample.
struct CChromaTerms {
    // 359 / 256 is 1.402 and 454 / 256 is 1.773. With Y 128, Cb 128 and Cr 228, red is (32768 +
    // 35900) >> 8 = 268, clamped to 255, green is 14468 >> 8 = 56 and blue stays 128.
    CChromaTerms(int aCb, int aCr)
        : r(359 * (aCr - 128)), g(-88 * (aCb - 128) - 183 * (aCr - 128)), b(454 * (aCb - 128)) {}
    CRgb Pixel(int aY) const {
        int y = aY << 8;
        return {Clamp255((y + r) >> 8), Clamp255((y + g) >> 8), Clamp255((y + b) >> 8)};
    }
    int r, g, b;
};

// Limited-range BT.601 (Y 16 to 235, chroma 16 to 240), rounded.
inline CRgb LimitedRange(int aY, int aCb, int aCr) {
    // 298 / 256 is 1.164, and the added 128 is half of 256, which rounds the later shift. Y 16
    // gives 0 and Y 235 gives 65390 >> 8 = 255 when chroma is neutral.
    int y = 298 * (aY - 16) + 128;
    int cb = aCb - 128;
    int cr = aCr - 128;
    return {Clamp255((y + 409 * cr) >> 8), Clamp255((y - 100 * cb - 208 * cr) >> 8), Clamp255((y + 516 * cb) >> 8)};
}

// Calls aWrite(row, column, rgb) for every pixel of a packed I420 picture. The last column and
// row of an odd-sized picture reuse the chroma before them, so nothing past the planes is read.
template <class WriteT>
void ForEachI420Pixel(const unsigned char* aI420, int aWidth, int aHeight, WriteT aWrite) {
    int chromaWidth = aWidth / 2;
    int chromaHeight = aHeight / 2;
    // A picture one pixel wide or high has no chroma sample to use, so nothing is written and the
    // output keeps its old contents.
    if (chromaWidth < 1 || chromaHeight < 1) return;
    size_t area = static_cast<size_t>(aWidth) * aHeight;
    const unsigned char* cbPlane = aI420 + area;
    // For 640 x 480, Cb starts at byte 307200 and Cr at 384000.
    const unsigned char* crPlane = aI420 + area * 5 / 4;
    for (int row = 0; row < aHeight; ++row) {
        // With height 5 there are 2 chroma rows; row 4 would ask for chroma row 2 and gets row 1.
        int chromaRow = row / 2 < chromaHeight ? row / 2 : chromaHeight - 1;
        const unsigned char* y = aI420 + static_cast<size_t>(row) * aWidth;
        const unsigned char* cb = cbPlane + static_cast<size_t>(chromaRow) * chromaWidth;
        const unsigned char* cr = crPlane + static_cast<size_t>(chromaRow) * chromaWidth;
        for (int chroma = 0; chroma < chromaWidth; ++chroma) {
            CChromaTerms terms(cb[chroma], cr[chroma]);
            aWrite(row, 2 * chroma, terms.Pixel(y[2 * chroma]));
            aWrite(row, 2 * chroma + 1, terms.Pixel(y[2 * chroma + 1]));
        }
        if (aWidth % 2) {
            aWrite(row, aWidth - 1, CChromaTerms(cb[chromaWidth - 1], cr[chromaWidth - 1]).Pixel(y[aWidth - 1]));
        }
    }
}

void FillTables() {
    for (int i = 0; i < 256; ++i) {
        // Entries are signed: luma below 16 and chroma below 128 give negative values. The two
        // green tables hold positive factors, so their values are subtracted when used.
        RGB_Y_tab[i] = (i - 16) * 9535;
        B_U_tab[i] = (i - 128) * 16531;
        G_U_tab[i] = (i - 128) * 3203;
        G_V_tab[i] = (i - 128) * 6660;
        R_V_tab[i] = (i - 128) * 13074;
    }
}

}  // namespace

// Every decoder calls this at construction, from whichever decoder thread makes it: the tables
// are written once so that those threads never race on them.
void colorspace_init() {
    static std::once_flag once;
    // A thread arriving while another fills the tables waits here until they are complete.
    std::call_once(once, FillTables);
}

void I420ToRGB565(const unsigned char* aI420, int aWidth, int aHeight, uint16_t* aOut) {
    ForEachI420Pixel(aI420, aWidth, aHeight, [aOut, aWidth](int aRow, int aColumn, CRgb aRgb) {
        // The low bits of each component are dropped: R 255, G 128, B 0 becomes 31 << 11 | 32 << 5
        // = 64512.
        aOut[static_cast<size_t>(aRow) * aWidth + aColumn] =
            static_cast<uint16_t>((aRgb.r >> 3) << 11 | (aRgb.g >> 2) << 5 | (aRgb.b >> 3));
    });
}

void I420ToRGB24(const unsigned char* aI420, int aWidth, int aHeight, unsigned char* aOut) {
    ForEachI420Pixel(aI420, aWidth, aHeight, [aOut, aWidth](int aRow, int aColumn, CRgb aRgb) {
        // Rows follow each other without padding, so the output takes width * height * 3 bytes.
        unsigned char* pixel = aOut + (static_cast<size_t>(aRow) * aWidth + aColumn) * 3;
        pixel[0] = static_cast<unsigned char>(aRgb.r);
        pixel[1] = static_cast<unsigned char>(aRgb.g);
        pixel[2] = static_cast<unsigned char>(aRgb.b);
    });
}

void yv12_to_rgb24_c(unsigned char* aDst, int aDstStride, const unsigned char* aY, const unsigned char* aU,
                     const unsigned char* aV, int aYStride, int aUvStride, int aWidth, int aHeight, bool aFlip) {
    // Makes the function usable before any decoder exists; after the first call it costs only the
    // once check.
    colorspace_init();
    for (int row = 0; row < aHeight; ++row) {
        // When flipped, row 0 of a 480-row picture lands in output row 479; the source is still
        // read top-down.
        int outRow = aFlip ? aHeight - 1 - row : row;
        unsigned char* out = aDst + static_cast<ptrdiff_t>(outRow) * aDstStride;
        const unsigned char* y = aY + static_cast<ptrdiff_t>(row) * aYStride;
        const unsigned char* u = aU + static_cast<ptrdiff_t>(row / 2) * aUvStride;
        const unsigned char* v = aV + static_cast<ptrdiff_t>(row / 2) * aUvStride;
        for (int column = 0; column < aWidth; ++column) {
            int luma = RGB_Y_tab[y[column]];
            int cb = u[column / 2];
            int cr = v[column / 2];
            // No rounding term is added, so Y 235 with neutral chroma gives 2088165 >> 13 = 254,
            // where LimitedRange gives 255.
            out[3 * column + 0] = static_cast<unsigned char>(Clamp255((luma + B_U_tab[cb]) >> kTableShift));
            out[3 * column + 1] =
                static_cast<unsigned char>(Clamp255((luma - G_U_tab[cb] - G_V_tab[cr]) >> kTableShift));
            out[3 * column + 2] = static_cast<unsigned char>(Clamp255((luma + R_V_tab[cr]) >> kTableShift));
        }
    }
}

void yuv420_2_rgb8888(unsigned char* aDst, const unsigned char* aY, const unsigned char* aU, const unsigned char* aV,
                      int aWidth, int aHeight, int aYStride, int aUvStride, int aDstStride) {
    for (int row = 0; row < aHeight; ++row) {
        unsigned char* out = aDst + static_cast<ptrdiff_t>(row) * aDstStride;
        const unsigned char* y = aY + static_cast<ptrdiff_t>(row) * aYStride;
        const unsigned char* u = aU + static_cast<ptrdiff_t>(row / 2) * aUvStride;
        // Halving rounds down, so an odd size reads one more chroma sample or row: width 5 uses
        // columns 0 to 2. The chroma planes must hold (width + 1) / 2 samples in each of (height +
        // 1) / 2 rows.
        const unsigned char* v = aV + static_cast<ptrdiff_t>(row / 2) * aUvStride;
        for (int column = 0; column < aWidth; ++column) {
            CRgb rgb = LimitedRange(y[column], u[column / 2], v[column / 2]);
            out[4 * column + 0] = static_cast<unsigned char>(rgb.b);
            out[4 * column + 1] = static_cast<unsigned char>(rgb.g);
            out[4 * column + 2] = static_cast<unsigned char>(rgb.r);
            // A reader that takes this byte for alpha would see a fully transparent pixel.
            out[4 * column + 3] = 0;
        }
    }
}
