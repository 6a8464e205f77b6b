// Decode and encode rates of the data carriers (application data with a 1 KB payload, the voice
// packet), with the heap allocations each message costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "OrvoSvrDataPdu.h"
#include "RtDataBlock.h"

// Every operator new of the program is counted; data blocks of up to 128 bytes (header included)
// come from the framework's small-object pool instead, which asks operator new only for refills.
#include "CountingAllocator.h"

using rtbench::g_allocations;

namespace {

unsigned const kPayloadSize = 1024;
COrvoSID const kSource(0x01234567);
COrvoSID const kDestination(0x05000101);

// Reports messages per second and operator-new calls per message for the timed loop.
class CMessageCounters {
public:
    explicit CMessageCounters(benchmark::State& aState) : m_State(aState), m_Start(g_allocations.load()) {}
    ~CMessageCounters() {
        double allocations = static_cast<double>(g_allocations.load() - m_Start);
        m_State.counters["allocs_per_msg"] =
            benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
        m_State.SetItemsProcessed(m_State.iterations());
    }

private:
    benchmark::State& m_State;
    unsigned long long m_Start;
};

// A received message as the network hands it up: one data block holding the wire bytes.
class CReceived {
public:
    explicit CReceived(COrvoSvrPduBase& aPdu) : m_pData(nullptr) {
        CRtMessageBlock block(static_cast<unsigned>(aPdu.GetLength()));
        aPdu.Encode(block);
        std::string bytes = block.FlattenChained();
        block.DestroyChained();
        CRtDataBlock::CreateInstance(m_pData, static_cast<unsigned>(bytes.size()), bytes.data());
        m_nLength = static_cast<unsigned>(bytes.size());
    }
    ~CReceived() { m_pData->ReleaseReference(); }

    // A fresh window on the shared bytes; a stack segment, so it costs no allocation.
    void Fill(CRtMessageBlock& aBlock) const {
        aBlock.Reset(m_pData);
        aBlock.AdvanceTopLevelWritePtr(m_nLength);
    }

private:
    CRtDataBlock* m_pData;
    unsigned m_nLength;
};

std::string Payload() {
    return std::string(kPayloadSize, 'p');
}

template <class PduT>
void BM_DecodeApplicationData(benchmark::State& aState) {
    std::string const bytes = Payload();
    CRtMessageBlock payload(kPayloadSize, bytes.data(), CRtMessageBlock::COPY_INTO_OWN_DATA, kPayloadSize);
    PduT sent(kSource, kDestination, DATA_PRIORITY_NORMAL, 2, payload);
    CReceived received(sent);
    CRtMessageBlock block(nullptr);
    CMessageCounters counters(aState);
    for (auto _ : aState) {
        received.Fill(block);
        COrvoSvrPduBase* pdu = nullptr;
        COrvoSvrPduBase::DecodePdu(block, pdu);
        benchmark::DoNotOptimize(static_cast<PduT*>(pdu)->GetData());
        pdu->ReleaseReference();
    }
}
BENCHMARK_TEMPLATE(BM_DecodeApplicationData, COrvoSvrConfApplicationData);
BENCHMARK_TEMPLATE(BM_DecodeApplicationData, COrvoSvrSessApplicationData);

// For comparison: the same message with its payload copied into a block of its own.
void BM_DecodeApplicationDataCopyingPayload(benchmark::State& aState) {
    std::string const bytes = Payload();
    CRtMessageBlock payload(kPayloadSize, bytes.data(), CRtMessageBlock::COPY_INTO_OWN_DATA, kPayloadSize);
    COrvoSvrConfApplicationData sent(kSource, kDestination, DATA_PRIORITY_NORMAL, 2, payload);
    CReceived received(sent);
    CRtMessageBlock block(nullptr);
    CMessageCounters counters(aState);
    for (auto _ : aState) {
        received.Fill(block);
        COrvoSvrPduBase* pdu = new COrvoSvrConfApplicationData;
        pdu->COrvoSvrPduBase::Decode(block);
        unsigned length = block.GetChainedLength();
        CRtMessageBlock* copy =
            new CRtMessageBlock(length, block.GetTopLevelReadPtr(),
                                CRtMessageBlock::COPY_INTO_OWN_DATA | CRtMessageBlock::DUPLICATED, length);
        block.AdvanceChainedReadPtr(length);
        benchmark::DoNotOptimize(copy->GetTopLevelReadPtr());
        copy->DestroyChained();
        delete pdu;
    }
}
BENCHMARK(BM_DecodeApplicationDataCopyingPayload);

// As a session sends: build from the caller's block, size, encode, hand over, free the chain.
template <class PduT>
void BM_EncodeApplicationData(benchmark::State& aState) {
    std::string const bytes = Payload();
    CRtMessageBlock payload(kPayloadSize, bytes.data(), CRtMessageBlock::COPY_INTO_OWN_DATA, kPayloadSize);
    CMessageCounters counters(aState);
    for (auto _ : aState) {
        PduT pdu(kSource, kDestination, DATA_PRIORITY_NORMAL, 2, payload);
        CRtMessageBlock block(static_cast<unsigned>(pdu.GetLength()));
        pdu.Encode(block);
        benchmark::DoNotOptimize(block.GetNext());
        block.DestroyChained();
    }
}
BENCHMARK_TEMPLATE(BM_EncodeApplicationData, COrvoSvrConfApplicationData);
BENCHMARK_TEMPLATE(BM_EncodeApplicationData, COrvoSvrSessApplicationData);

// Voice packets of 40 bytes and of 160 bytes (20 ms of G.711).
void BM_DecodeAudioData(benchmark::State& aState) {
    COrvoSvrAudioDataPdu sent(kSource, std::string(static_cast<size_t>(aState.range(0)), 'v'));
    CReceived received(sent);
    CRtMessageBlock block(nullptr);
    CMessageCounters counters(aState);
    for (auto _ : aState) {
        received.Fill(block);
        COrvoSvrPduBase* pdu = nullptr;
        COrvoSvrPduBase::DecodePdu(block, pdu);
        benchmark::DoNotOptimize(static_cast<COrvoSvrAudioDataPdu*>(pdu)->m_Data.data());
        pdu->ReleaseReference();
    }
}
BENCHMARK(BM_DecodeAudioData)->Arg(40)->Arg(160);

void BM_EncodeAudioData(benchmark::State& aState) {
    CRtString const voice(static_cast<size_t>(aState.range(0)), 'v');
    CMessageCounters counters(aState);
    for (auto _ : aState) {
        COrvoSvrAudioDataPdu pdu(kSource, voice);
        CRtMessageBlock block(static_cast<unsigned>(pdu.GetLength()));
        pdu.Encode(block);
        benchmark::DoNotOptimize(block.GetTopLevelReadPtr());
    }
}
BENCHMARK(BM_EncodeAudioData)->Arg(40)->Arg(160);

}  // namespace

BENCHMARK_MAIN();
