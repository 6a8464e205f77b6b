// tagH264VideoData: what a VPlayChannel hands out for one finished frame: its size and its bytes
// (RGB565 pixels or the frame's Annex-B stream), owned by the channel.
#pragma once

struct tagH264VideoData {
    int width;
    int height;
    int length;
    unsigned char* data;
};
