// Costs of chain duplication and of byte-stream encoding next to plain memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "RtByteStream.h"
#include "RtMessageBlock.h"

namespace {

// The chain benchmark and its memcpy baseline each count 512 * 3 = 1536 bytes per pass, and both
// header benchmarks count 32, so the byte rates within each pair compare directly.
unsigned const kSegmentSize = 512;
unsigned const kSegments = 3;
unsigned const kHeaderSize = 32;

// Three owned segments of 512 bytes: duplication shares the payloads.
void BM_DuplicateDestroyChained(benchmark::State& aState) {
    char bytes[kSegmentSize];
    ::memset(bytes, 'p', sizeof(bytes));
    CRtMessageBlock head(kSegmentSize, bytes, CRtMessageBlock::COPY_INTO_OWN_DATA, kSegmentSize);
    CRtMessageBlock second(kSegmentSize, bytes, CRtMessageBlock::COPY_INTO_OWN_DATA, kSegmentSize);
    CRtMessageBlock third(kSegmentSize, bytes, CRtMessageBlock::COPY_INTO_OWN_DATA, kSegmentSize);
    // Linked as head, second, third before timing starts, so one DuplicateChained call on head
    // covers all three blocks.
    head.Append(&second);
    second.Append(&third);
    for (auto _ : aState) {
        CRtMessageBlock* copy = head.DuplicateChained();
        benchmark::DoNotOptimize(copy);
        // Released in the same pass, so the measured cost includes the release and duplicates do
        // not pile up across iterations.
        copy->DestroyChained();
    }
    // Counts the payload the chain carries, not bytes copied.
    aState.SetBytesProcessed(int64_t(aState.iterations()) * kSegmentSize * kSegments);
}
BENCHMARK(BM_DuplicateDestroyChained);

void BM_MemcpyChainBytes(benchmark::State& aState) {
    std::vector<char> source(kSegmentSize * kSegments, 'p');
    std::vector<char> target(source.size());
    for (auto _ : aState) {
        benchmark::DoNotOptimize(source.data());
        ::memcpy(target.data(), source.data(), source.size());
        // Exposes the target's address, so the clobber that follows makes the compiler treat the
        // copied bytes as observed; otherwise it could drop the memcpy.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    aState.SetBytesProcessed(int64_t(aState.iterations()) * source.size());
}
BENCHMARK(BM_MemcpyChainBytes);

// A 32-byte protocol header: 4 x u8, 6 x u16, 4 x u32.
struct Header {
    unsigned char u8[4];
    unsigned short u16[6];
    unsigned u32[4];
};
// 4 + 6 * 2 + 4 * 4 = 32, with u32 at offset 16 and no padding. The memcpy benchmark copies
// sizeof(Header) into a kHeaderSize buffer, so a larger struct would overrun it.
static_assert(sizeof(Header) == kHeaderSize, "the header must pack to 32 bytes");

void BM_ByteStreamHeaderWriteRead(benchmark::State& aState) {
    Header in = {{1, 2, 3, 4}, {5, 6, 7, 8, 9, 10}, {11, 12, 13, 14}};
    Header out;
    char buffer[kHeaderSize] = {};
    CRtMessageBlock block(kHeaderSize, buffer);
    for (auto _ : aState) {
        // Each pass fills all 32 bytes, so the reused block must go back to its start first.
        block.RewindChained(0);
        CRtByteStreamIntel stream(block);
        for (unsigned char v : in.u8) stream << v;
        for (unsigned short v : in.u16) stream << v;
        for (unsigned v : in.u32) stream << v;
        // Reads follow the order and widths of the writes; the references store each value in out.
        for (unsigned char& v : out.u8) stream >> v;
        for (unsigned short& v : out.u16) stream >> v;
        for (unsigned& v : out.u32) stream >> v;
        benchmark::DoNotOptimize(out);
        if (!stream.IsGood()) aState.SkipWithError("stream failed");
    }
    // Counted once, although each byte is both written and read; the memcpy counterpart counts the
    // same way.
    aState.SetBytesProcessed(int64_t(aState.iterations()) * kHeaderSize);
}
BENCHMARK(BM_ByteStreamHeaderWriteRead);

void BM_MemcpyHeaderWriteRead(benchmark::State& aState) {
    Header in = {{1, 2, 3, 4}, {5, 6, 7, 8, 9, 10}, {11, 12, 13, 14}};
    Header out;
    char buffer[kHeaderSize] = {};
    for (auto _ : aState) {
        // Makes the compiler treat in as possibly changed, so its known constants cannot be folded
        // into the copy.
        benchmark::DoNotOptimize(in);
        ::memcpy(buffer, &in, sizeof(in));
        benchmark::ClobberMemory();
        ::memcpy(&out, buffer, sizeof(out));
        benchmark::DoNotOptimize(out);
    }
    aState.SetBytesProcessed(int64_t(aState.iterations()) * kHeaderSize);
}
BENCHMARK(BM_MemcpyHeaderWriteRead);

}  // namespace

BENCHMARK_MAIN();
