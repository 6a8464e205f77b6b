// The colour converters against values worked out from their formulas.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "YuvToRgb.h"

namespace {

struct CSample {
    unsigned char y, cb, cr;
    uint16_t rgb565;
    unsigned char r, g, b;
};

// Full range, factors 359, 88, 183, 454 over 256, clamped; worked out by hand.
const CSample kFullRange[] = {
    {255, 128, 128, 0xFFFF, 255, 255, 255}, {235, 128, 128, 0xEF5D, 235, 235, 235},
    {16, 128, 128, 0x1082, 16, 16, 16},     {0, 128, 128, 0x0000, 0, 0, 0},
    {128, 0, 0, 0x07E0, 0, 255, 0},         {128, 255, 255, 0xF81F, 255, 0, 255},
    {100, 90, 200, 0xC9E4, 200, 61, 32},
};

// A 2 x 2 picture of one luma value and one chroma sample, in the packed layout.
std::vector<unsigned char> Flat2x2(CSample const& aSample) {
    return {aSample.y, aSample.y, aSample.y, aSample.y, aSample.cb, aSample.cr};
}

TEST(I420ToRgb, FullRangeSamplesGiveTheirWorkedValues) {
    for (CSample const& sample : kFullRange) {
        std::vector<unsigned char> picture = Flat2x2(sample);
        std::vector<uint16_t> rgb565(4);
        I420ToRGB565(picture.data(), 2, 2, rgb565.data());
        std::vector<unsigned char> rgb24(12);
        I420ToRGB24(picture.data(), 2, 2, rgb24.data());
        for (int pixel = 0; pixel < 4; ++pixel) {
            EXPECT_EQ(rgb565[pixel], sample.rgb565) << int(sample.y) << "/" << int(sample.cb) << "/" << int(sample.cr);
            EXPECT_EQ(rgb24[3 * pixel], sample.r);
            EXPECT_EQ(rgb24[3 * pixel + 1], sample.g);
            EXPECT_EQ(rgb24[3 * pixel + 2], sample.b);
        }
    }
}

// 4 x 4: each chroma sample serves one 2 x 2 block; the planes sit at w*h and w*h*5/4.
TEST(I420ToRgb, EachChromaSampleServesATwoByTwoBlock) {
    std::vector<unsigned char> picture(24, 128);
    picture[16 + 1] = 255;  // Cb of the top-right block: blue
    picture[20 + 2] = 255;  // Cr of the bottom-left block: red
    std::vector<uint16_t> out(16);
    I420ToRGB565(picture.data(), 4, 4, out.data());
    uint16_t const grey = 0x8410;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            uint16_t pixel = out[row * 4 + column];
            bool top = row < 2, left = column < 2;
            if (top == left) {
                EXPECT_EQ(pixel, grey) << row << "," << column;
            } else if (top) {
                EXPECT_EQ(pixel & 0x1F, 0x1F) << row << "," << column;  // B saturated
            } else {
                EXPECT_EQ(pixel >> 11, 0x1F) << row << "," << column;  // R saturated
            }
        }
    }
}

// An odd size must not read chroma past the planes: the buffer here ends exactly after Cr.
TEST(I420ToRgb, OddSizeReadsOnlyThePlanes) {
    // 3 x 3: Y 9 bytes, Cb at 9 (one sample), Cr at 11 (one sample).
    std::vector<unsigned char> picture = {235, 235, 235, 235, 235, 235, 235, 235, 235, 128, 0, 128};
    std::vector<uint16_t> out(9, 1);
    I420ToRGB565(picture.data(), 3, 3, out.data());
    for (uint16_t pixel : out) EXPECT_EQ(pixel, 0xEF5D);

    std::vector<uint16_t> untouched(1, 7);
    I420ToRGB565(picture.data(), 1, 1, untouched.data());  // no chroma sample at all
    EXPECT_EQ(untouched[0], 7);
}

struct CLimited {
    unsigned char y, cb, cr;
    unsigned char b, g, r;
};

// Limited range: 298 (Y - 16), 409, 100, 208, 516 over 256, rounded and saturated.
const CLimited kLimitedRange[] = {
    {16, 128, 128, 0, 0, 0},         {235, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128},
    {255, 255, 128, 255, 229, 255}, {0, 128, 0, 0, 85, 0},          {81, 90, 240, 0, 0, 255},
};

TEST(Yuv420ToRgb8888, LimitedRangeWithSaturationAndStrides) {
    for (CLimited const& sample : kLimitedRange) {
        // 2 x 2 picture with padded rows: luma stride 5, chroma stride 3, output stride 12.
        std::vector<unsigned char> y = {sample.y, sample.y, 9, 9, 9, sample.y, sample.y, 9, 9, 9};
        std::vector<unsigned char> u = {sample.cb, 9, 9};
        std::vector<unsigned char> v = {sample.cr, 9, 9};
        std::vector<unsigned char> out(24, 0xAA);
        yuv420_2_rgb8888(out.data(), y.data(), u.data(), v.data(), 2, 2, 5, 3, 12);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                unsigned char const* pixel = &out[row * 12 + column * 4];
                EXPECT_EQ(pixel[0], sample.b) << int(sample.y) << "/" << int(sample.cb) << "/" << int(sample.cr);
                EXPECT_EQ(pixel[1], sample.g) << int(sample.y) << "/" << int(sample.cb) << "/" << int(sample.cr);
                EXPECT_EQ(pixel[2], sample.r) << int(sample.y) << "/" << int(sample.cb) << "/" << int(sample.cr);
                EXPECT_EQ(pixel[3], 0);
            }
            EXPECT_EQ(out[row * 12 + 8], 0xAA);  // past the row's pixels: untouched
        }
    }
}

TEST(ColourTables, ThirteenBitFactorsAndTheTableConverter) {
    colorspace_init();
    EXPECT_EQ(RGB_Y_tab[16], 0);
    EXPECT_EQ(RGB_Y_tab[235], 219 * 9535);
    EXPECT_EQ(B_U_tab[0], -128 * 16531);
    EXPECT_EQ(G_U_tab[255], 127 * 3203);
    EXPECT_EQ(G_V_tab[128], 0);
    EXPECT_EQ(R_V_tab[200], 72 * 13074);

    // Two rows: white over black, grey chroma; flipped the black row comes first. B, G, R bytes.
    std::vector<unsigned char> y = {235, 235, 16, 16};
    std::vector<unsigned char> u = {128}, v = {128};
    std::vector<unsigned char> out(12);
    yv12_to_rgb24_c(out.data(), 6, y.data(), u.data(), v.data(), 2, 1, 2, 2, false);
    EXPECT_EQ(out, std::vector<unsigned char>({254, 254, 254, 254, 254, 254, 0, 0, 0, 0, 0, 0}));
    yv12_to_rgb24_c(out.data(), 6, y.data(), u.data(), v.data(), 2, 1, 2, 2, true);
    EXPECT_EQ(out, std::vector<unsigned char>({0, 0, 0, 0, 0, 0, 254, 254, 254, 254, 254, 254}));

    // Blue chroma: B = (Y + 16531 (Cb - 128)) >> 13, G = (Y - 3203 (Cb - 128)) >> 13.
    u[0] = 200;
    y = {126, 126, 126, 126};
    yv12_to_rgb24_c(out.data(), 6, y.data(), u.data(), v.data(), 2, 1, 2, 2, false);
    EXPECT_EQ(out[0], 255);  // 273 saturated
    EXPECT_EQ(out[1], (110 * 9535 - 72 * 3203) >> 13);
    EXPECT_EQ(out[2], (110 * 9535) >> 13);
}

}  // namespace
