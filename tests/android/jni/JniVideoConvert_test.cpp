// The camera conversions to I420: the documented samples, the refused sizes, and the luma of a
// full picture beside libyuv's conversion of the same bottom-up RGB picture.
#include "JniVideoConvert.h"

#include <gtest/gtest.h>
#include <libyuv.h>

#include <vector>

using namespace JniVideoConvert;

namespace {

typedef std::vector<unsigned char> CBytes;

}  // namespace

TEST(JniVideoConvert, PictureSizesOnlyForPositiveEvenSides) {
    struct {
        int width, height;
        size_t bytes;
    } const cases[] = {{2, 2, 6}, {640, 480, 460800}, {3, 2, 0}, {2, 3, 0}, {0, 2, 0}, {-2, 2, 0},
                       {2, -2, 0}, {0x40000000, 2, 0}, {65536, 65536, 0}};
    for (auto const& c : cases) EXPECT_EQ(c.bytes, I420Size(c.width, c.height)) << c.width << "x" << c.height;
}

TEST(JniVideoConvert, Rgb24RowsAreReadBottomUpWithCrFromEvenRowsAndCbFromOdd) {
    // The last input row begins with red; everything else is black.
    CBytes rgb = {0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0};
    CBytes out(6, 0xEE);
    RGB24ToYUV420(2, 2, rgb.data(), out.data());
    // Y 82 first; Cb (black, second output row) 128 at 4; Cr (red, first output row) 240 at 5.
    EXPECT_EQ((CBytes{82, 16, 16, 16, 128, 240}), out);
}

TEST(JniVideoConvert, Nv21PairsAreSplitIntoTheirPlanes) {
    CBytes nv21 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x80, 0x10, 0x81, 0x11, 0x82, 0x12, 0x83, 0x13};
    CBytes out(24, 0);
    ChangeYUV420SP2P(4, 4, nv21.data(), out.data());
    CBytes y(nv21.begin(), nv21.begin() + 16);
    EXPECT_EQ(y, CBytes(out.begin(), out.begin() + 16));
    EXPECT_EQ((CBytes{0x10, 0x11, 0x12, 0x13}), CBytes(out.begin() + 16, out.begin() + 20)) << "Cb at w x h";
    EXPECT_EQ((CBytes{0x80, 0x81, 0x82, 0x83}), CBytes(out.begin() + 20, out.end())) << "Cr at w x h x 5/4";
}

TEST(JniVideoConvert, LumaAgreesWithLibyuvOnABottomUpPicture) {
    int const width = 640, height = 480;
    CBytes rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>((i * 7 + (i / 1920) * 13) ^ (i >> 5));
    CBytes ours(I420Size(width, height));
    RGB24ToYUV420(width, height, rgb.data(), ours.data());
    CBytes y(size_t(width) * height), u(y.size() / 4), v(y.size() / 4);
    // libyuv's RAW is R, G, B in memory; a negative height reads the rows bottom-up.
    ASSERT_EQ(0, libyuv::RAWToI420(rgb.data(), width * 3, y.data(), width, u.data(), width / 2, v.data(), width / 2,
                                   width, -height));
    int worst = 0;
    for (size_t i = 0; i < y.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(y[i])));
    EXPECT_LE(worst, 1);
}
