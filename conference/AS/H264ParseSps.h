// h264_parse_sps: the viewer's reader of an H.264 sequence parameter set: picture size after
// cropping, sample aspect ratio, profile and constraint flags. Exported with a plain name.
#pragma once

#include <stdint.h>

struct h264_sps_info {
    uint16_t width;
    uint16_t height;
    uint32_t sar_width;
    uint32_t sar_height;
    uint8_t profile_idc;
    uint8_t constraint_flags;
};

extern "C" {
// aNal: one NAL unit, with or without a 3- or 4-byte start code, emulation prevention left in.
// 1 when aInfo was filled from an SPS; 0 when it is none, or a count, code or size no SPS can have.
__attribute__((visibility("default"))) int h264_parse_sps(const char* aNal, int aLength, h264_sps_info* aInfo);
}
