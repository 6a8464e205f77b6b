// The receiver's H.264 sequence parameter set reader: picture size and frame rate of one SPS unit,
// with the bit readers it is built on.
#pragma once

#include <stdint.h>

// Removes every 03 byte that follows two 00 bytes, in place; the new length.
unsigned de_emulation_prevention(unsigned char* aBuffer, unsigned aLength);

// Bit readers, most significant bit first, from bit aStartBit, which they advance. Bits past
// aLength bytes read as aPastEndBit (0 or 1) while aStartBit still advances, so
// aStartBit > 8 * aLength tells an overrun.
uint32_t u(unsigned aBitCount, const unsigned char* aBuffer, unsigned aLength, unsigned& aStartBit,
           unsigned aPastEndBit = 0);
// Exp-Golomb; more than 31 leading zero bits (no legal value) give UINT32_MAX. The zero run ends at
// the end of the buffer.
uint32_t Ue(const unsigned char* aBuffer, unsigned aLength, unsigned& aStartBit, unsigned aPastEndBit = 0);
int32_t Se(const unsigned char* aBuffer, unsigned aLength, unsigned& aStartBit, unsigned aPastEndBit = 0);

// aBuffer holds one NAL unit from its header byte on, emulation prevention still in (it is removed
// in place). 1 with width and height in whole macroblocks (no cropping) and fps from the timing
// information (0 without); 0, outputs untouched, when the unit is no SPS, ends before the size, or
// holds a value beyond its legal range.
int h264_decode_sps(unsigned char* aBuffer, unsigned aLength, int& aWidth, int& aHeight, int& aFps);
