// Throughput of the cipher and digest helpers next to direct libcrypto calls on the same buffers.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "RtCipher.h"
#include "RtMd5.h"

namespace {

unsigned char const kIv[16] = {0xc7, 0xe1, 0x0a, 0x95, 0x3f, 0xd2, 0x68, 0xb4,
                               0xe5, 0xa0, 0x7c, 0x19, 0xd2, 0x4f, 0x86, 0xb3};
// Thirty-two key characters plus the closing null, so 32 bytes make the 256-bit key. It is not
// const because the reinterpret_cast to unsigned char* further down could not drop a const.
char kKey[33] = "0123456789abcdef0123456789ABCDEF";

// Gives a benchmark one run at 1,024 bytes, where the fixed cost of a call weighs more, and one at
// 65,536 bytes, where the cost per byte does. Sharing it keeps the rows comparable size by size.
void Sizes(benchmark::internal::Benchmark* aBench) {
    aBench->Arg(1024)->Arg(64 * 1024);
}

void BM_RtCryptoEncryptAes256Ofb(benchmark::State& aState) {
    // The output buffer has the input's size and no spare room, so this relies on a mode that adds
    // no padding. Both buffers are allocated ahead of the loop and stay out of the timing.
    std::vector<char> in(aState.range(0), 'p');
    std::vector<char> out(in.size());
    unsigned length = 0;
    for (auto _ : aState) {
        int rv = RtCryptoEncrypt(in.data(), static_cast<int>(in.size()), kKey, 32, 1, out.data(), &length, 1);
        benchmark::DoNotOptimize(rv);
        benchmark::ClobberMemory();
    }
    aState.SetBytesProcessed(int64_t(aState.iterations()) * in.size());
}
BENCHMARK(BM_RtCryptoEncryptAes256Ofb)->Apply(Sizes);

// The least a caller could do: one cipher context, fetched once, re-keyed per message.
void BM_EvpAes256Ofb(benchmark::State& aState) {
    std::vector<unsigned char> in(aState.range(0), 'p');
    std::vector<unsigned char> out(in.size());
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-OFB", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : aState) {
        int done = 0;
        int last = 0;
        // OFB carries its keystream state from one update to the next, so key and IV are set again
        // to start each message afresh.
        EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<unsigned char*>(kKey), kIv);
        EVP_EncryptUpdate(ctx, out.data(), &done, in.data(), static_cast<int>(in.size()));
        // A stream mode has no partial block to flush, so this adds no bytes and last stays 0.
        EVP_EncryptFinal_ex(ctx, out.data() + done, &last);
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    aState.SetBytesProcessed(int64_t(aState.iterations()) * in.size());
}
BENCHMARK(BM_EvpAes256Ofb)->Apply(Sizes);

void BM_RtMD5(benchmark::State& aState) {
    std::vector<unsigned char> in(aState.range(0), 'p');
    unsigned char digest[16];
    for (auto _ : aState) {
        benchmark::DoNotOptimize(RtMD5(in.data(), in.size(), digest));
        benchmark::ClobberMemory();
    }
    aState.SetBytesProcessed(int64_t(aState.iterations()) * in.size());
}
BENCHMARK(BM_RtMD5)->Apply(Sizes);

void BM_MD5Context(benchmark::State& aState) {
    std::vector<unsigned char> in(aState.range(0), 'p');
    unsigned char digest[16];
    for (auto _ : aState) {
        MD5_CTX context;
        // MD5Final ends the digest, so the next message needs a new MD5Init and the set-up counts
        // in the measured time.
        MD5Init(&context);
        MD5Update(&context, in.data(), static_cast<unsigned>(in.size()));
        MD5Final(digest, &context);
        benchmark::ClobberMemory();
    }
    aState.SetBytesProcessed(int64_t(aState.iterations()) * in.size());
}
BENCHMARK(BM_MD5Context)->Apply(Sizes);

// One digest context and one fetched MD5, reused for every message.
void BM_EvpMd5(benchmark::State& aState) {
    std::vector<unsigned char> in(aState.range(0), 'p');
    unsigned char digest[16];
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : aState) {
        unsigned size = 0;
        // Restarts the finished context for the next message, which is what lets one context serve
        // the whole loop.
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, in.data(), in.size());
        EVP_DigestFinal_ex(ctx, digest, &size);
        benchmark::ClobberMemory();
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    aState.SetBytesProcessed(int64_t(aState.iterations()) * in.size());
}
BENCHMARK(BM_EvpMd5)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
