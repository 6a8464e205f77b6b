// Decodes one wideband Speex packet through libQvSpeexDecoder (320 samples, 640 bytes, expected) and
// finds libduvezed's H.264 decoder factory by name. Exit 0 when both work.
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "ISpeexDecoder.h"

namespace {

bool DecodesOnePacket(char const* aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::vector<unsigned char> packet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ISpeexDecoder* decoder = nullptr;
    // An unreadable file also gives an empty packet. That check comes first, so no decoder has
    // been made when it fails.
    if (packet.empty() || CreateSpeexDecoder(&decoder) != 1) return false;
    _SpeexDecConfig config = {16000, 1};
    unsigned char* samples = nullptr;
    unsigned long length = 0;
    // The chain stops at the first failure, so Decode does not run after a failed Create and
    // length stays 0. The expected 640 is 320 samples of two bytes.
    bool ok = decoder->Create(&config, nullptr) == 1 &&
              decoder->Decode(packet.data(), packet.size(), samples, length) == 1 && length == 640;
    std::printf("decoded %lu bytes\n", length);
    decoder->Destroy();
    DestroySpeexDecoder(decoder);
    return ok;
}

bool FindsTheDecoderFactory() {
    // RTLD_NOW resolves the library's undefined functions at once, so one that is missing shows up
    // here as a load error.
    void* library = dlopen(DUVEZED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::printf("dlopen: %s\n", dlerror());
        return false;
    }
    bool found = dlsym(library, "Wq_CreateH264Decoder") != nullptr;
    std::printf("Wq_CreateH264Decoder %s\n", found ? "found" : "missing");
    dlclose(library);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer <speex packet file>\n");
        return 2;
    }
    // Both checks run before their results are combined, so a failed decode does not hide the
    // outcome of the second.
    bool decoded = DecodesOnePacket(argv[1]);
    bool found = FindsTheDecoderFactory();
    return decoded && found ? 0 : 1;
}
