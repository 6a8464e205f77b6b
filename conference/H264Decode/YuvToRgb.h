// Planar 4:2:0 to packed RGB converters used after decoding, and the BT.601 colour tables.
#pragma once

#include <stdint.h>

// 13-bit fixed-point BT.601 factors for limited-range input, filled by colorspace_init.
extern int32_t RGB_Y_tab[256];
extern int32_t B_U_tab[256];
extern int32_t G_U_tab[256];
extern int32_t G_V_tab[256];
extern int32_t R_V_tab[256];
void colorspace_init();

// Packed I420 input (Cb at width * height, Cr at width * height * 5 / 4, chroma rows width / 2
// bytes), full-range factors scaled by 256. RGB565: R in bits 11-15, G 5-10, B 0-4, one 16-bit
// pixel per input pixel. RGB24: bytes R, G, B.
void I420ToRGB565(const unsigned char* aI420, int aWidth, int aHeight, uint16_t* aOut);
void I420ToRGB24(const unsigned char* aI420, int aWidth, int aHeight, unsigned char* aOut);

// Bytes B, G, R per pixel through the colour tables; aFlip writes the rows bottom-up.
void yv12_to_rgb24_c(unsigned char* aDst, int aDstStride, const unsigned char* aY, const unsigned char* aU,
                     const unsigned char* aV, int aYStride, int aUvStride, int aWidth, int aHeight, bool aFlip);

extern "C" {
// Limited-range BT.601 to bytes B, G, R, 0 with saturation; one chroma sample serves a 2 x 2 block.
// Strides are in bytes.
__attribute__((visibility("default"))) void yuv420_2_rgb8888(unsigned char* aDst, const unsigned char* aY,
                                                             const unsigned char* aU, const unsigned char* aV,
                                                             int aWidth, int aHeight, int aYStride,
                                                             int aUvStride, int aDstStride);
}
