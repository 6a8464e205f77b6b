// Feeds arbitrary RTP packets to the video receiver, decoding and undecoded. The input is a run of
// packets, each behind a 2-byte little-endian length (cut to the bytes left); every packet is
// copied to a buffer of its own size so that a read past it is caught.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "VPlayChannel.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    VPlayChannel decoding;
    VPlayChannel streaming;
    decoding.Init(300, 300);
    streaming.Init(300, 300);
    size_t at = 0;
    while (at + 2 <= aSize) {
        size_t length = aData[at] | static_cast<size_t>(aData[at + 1]) << 8;
        at += 2;
        if (length > aSize - at) length = aSize - at;
        std::vector<unsigned char> packet(aData + at, aData + at + length);
        at += length;

        tagH264VideoData picture{0, 0, 0, nullptr};
        if (decoding.ReceivePacket(packet.data(), static_cast<int>(packet.size()), picture) == 1) {
            if (picture.length != picture.width * picture.height * 2 || !picture.data) __builtin_trap();
            volatile unsigned char last = picture.data[picture.length - 1];
            (void)last;
        }
        tagH264VideoData stream{0, 0, 0, nullptr};
        if (streaming.ReceivePacketAndGetOneFrameStream(packet.data(), static_cast<int>(packet.size()), stream) == 1 &&
            stream.length > 0) {
            volatile unsigned char last = stream.data[stream.length - 1];
            (void)last;
        }
    }
    return 0;
}
