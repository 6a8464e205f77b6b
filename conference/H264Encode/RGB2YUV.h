// RGB2YUV: packed 24-bit pixels (B, G, R, rows top-down) to planar I420 with BT.601 studio range.
#pragma once

// aYuv receives Y (w x h), then Cb and Cr ((w / 2) x (h / 2) each, averaged over 2 x 2 blocks).
void RGB2YUV(unsigned char const* aBgr, unsigned char* aYuv, int aWidth, int aHeight);
